/*
 * Renders a PackageDiff as text lines: HeaderChangeLines gives the changed header fields and the
 * filler, RecordDiffText describes one record, and DiffSummaryText gives the totals. Every field
 * value goes through FieldText, which picks the formatter of PackageFieldText for that field, so
 * values read the same as in info; fields with no special form print in decimal. A record is
 * labelled by its partition name when it has one, else by its address.
 */
#include "description/PackageDiffText.h"

#include <cstdio>

#include "builder/Quoted.h"
#include "description/PackageFieldText.h"

namespace vlp {

namespace {

std::string Checksum(std::uint32_t value) {
    char text[8];
    // "0x" and at least four upper-case hex digits: 5 becomes "0x0005", 0x1A2B becomes "0x1A2B".
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// A field's value as info shows it.
std::string FieldText(DiffField field, std::uint32_t value) {
    switch (field) {
        case DiffField::PackageVersion:
            return VersionText(value);
        case DiffField::Checksum:
            return Checksum(value);
        case DiffField::MemoryType:
            // Memory type and command codes are narrowed to a byte before lookup, so the names
            // print as MemoryTypeText and CommandText show them.
            return MemoryTypeText(static_cast<std::uint8_t>(value));
        case DiffField::Command:
            return CommandText(static_cast<std::uint8_t>(value));
        case DiffField::Address:
            return AddressText(value);
        default:
            return std::to_string(value);
    }
}

// "record count", "memory type": the field's name in the text output.
std::string FieldLabel(DiffField field) {
    // The options get short labels of their own; other names have their underscores turned into
    // spaces, as in "memory type".
    std::string label(DiffFieldName(field));
    if (field == DiffField::PackageOption1) return "option 1";
    if (field == DiffField::PackageOption2) return "option 2";
    for (char& c : label) {
        if (c == '_') c = ' ';
    }
    return label;
}

std::string ChangeText(const FieldChange& change) {
    return FieldLabel(change.field) + " " + FieldText(change.field, change.before) + " -> " +
           FieldText(change.field, change.after);
}

// Only a count of exactly 1 takes the singular: 1 gives "1 block", 0 gives "0 blocks".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string DataText(const DataChange& data) {
    // The verb follows DifferingBlocks and the noun follows Blocks, giving "1 of 4 blocks of 1024
    // bytes differs".
    return "data " + std::to_string(data.OldLength) + " -> " + std::to_string(data.NewLength) +
           " bytes, " + std::to_string(data.DifferingBlocks) + " of " +
           Plural(data.Blocks, "block", "blocks") + " of 1024 bytes " +
           (data.DifferingBlocks == 1 ? "differs" : "differ") + ", first at data offset " +
           std::to_string(data.FirstDifference);
}

// "KERNEL, record 0 -> 2": the partition (or the address of a record outside
// the map) and its place on each chain it is on.
std::string RecordLabel(const RecordDiff& d) {
    // The address comes from the new record when there is one, else from the old.
    const PackageRecordFields& r = d.New ? *d.New : *d.Old;
    std::string label = d.Partition.empty() ? AddressText(r.Address) : d.Partition;
    label += ", record ";
    // Both places known and different: "KERNEL, record 0 -> 2"; otherwise one index, the new one
    // when present.
    if (d.OldIndex && d.NewIndex && *d.OldIndex != *d.NewIndex) {
        return label + std::to_string(*d.OldIndex) + " -> " + std::to_string(*d.NewIndex);
    }
    return label + std::to_string(d.NewIndex ? *d.NewIndex : *d.OldIndex);
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        // High nibble first, so 0xA5 becomes "a5".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::vector<std::string> HeaderChangeLines(const PackageDiff& diff) {
    std::vector<std::string> lines;
    for (const FieldChange& change : diff.Header) lines.push_back(ChangeText(change));
    if (diff.Filler) {
        // Element 0 is the filler before the change and element 1 the filler after it.
        lines.push_back("filler " + HexBytes((*diff.Filler)[0]) + " -> " +
                        HexBytes((*diff.Filler)[1]));
    }
    return lines;
}

std::string RecordDiffText(const RecordDiff& d) {
    std::string text = RecordLabel(d) + ": " + std::string(RecordChangeName(d.Change));
    // An added or removed record has no field changes to list, so its command and data size are
    // shown instead.
    if (d.Change == RecordChange::Added || d.Change == RecordChange::Removed) {
        const PackageRecordFields& r = d.New ? *d.New : *d.Old;
        return text + ": " + CommandText(r.Command) + ", " +
               Plural(r.DataLength, "data byte", "data bytes");
    }
    std::vector<std::string> parts;
    // "moved" is listed only for records that also changed; a record that only moved is told by
    // its change name.
    if (d.Change == RecordChange::Changed && d.Moved) parts.push_back("moved");
    for (const FieldChange& change : d.Fields) parts.push_back(ChangeText(change));
    if (d.Data) parts.push_back(DataText(*d.Data));
    // The first part follows ": " and the rest follow ", ", as in "KERNEL, record 0: changed:
    // moved, data 1024 -> 2048 bytes, ...".
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? ": " : ", ") + parts[i];
    return text;
}

std::string DiffSummaryText(const PackageDiff& diff) {
    std::string text = Plural(diff.Records.size(), "record differs", "records differ");
    if (!diff.Records.empty()) {
        // One count per kind of change, always in this order, even when some are 0.
        text += " (" + std::to_string(diff.Count(RecordChange::Changed)) + " changed, " +
                std::to_string(diff.Count(RecordChange::Added)) + " added, " +
                std::to_string(diff.Count(RecordChange::Removed)) + " removed, " +
                std::to_string(diff.Count(RecordChange::Moved)) + " moved)";
    }
    // The programmed byte total is added even when no record differs.
    return text + "; the box will program " + Plural(diff.ProgrammedBytes, "byte", "bytes");
}

std::string ViolationText(const std::string& path, const PackageViolation& violation) {
    return Quoted(path) + ": " + violation.message;
}

}  // namespace vlp
