#include "InfoCommand.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "PackageText.h"
#include "builder/PackageFingerprint.h"
#include "builder/PackageReader.h"
#include "builder/Quoted.h"

namespace vlp::cli {

namespace {

using Row = std::vector<std::string>;

// Warnings of one kind listed one by one; the rest are counted.
constexpr std::size_t kWarningsListed = 10;

// Left-aligned columns, two blanks apart, as wide as their widest cell.
class Table {
  public:
    // Widens the columns for a row (the first pass).
    void Measure(const Row& row) {
        widths_.resize(std::max(widths_.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths_[i] = std::max(widths_[i], row[i].size());
    }
    // Prints a row in the widths measured (the second pass).
    void Print(const Row& row, std::ostream& out) const {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths_[i] - row[i].size() + 2, ' ');
        }
        line += '\n';
        out << line;
    }

  private:
    std::vector<std::size_t> widths_;
};

void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
    Table table;
    for (const Row& row : rows) table.Measure(row);
    for (const Row& row : rows) table.Print(row, out);
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

void PrintHeader(const std::string& path, const std::vector<std::uint8_t>& bytes,
                 const PackageReport& report, std::ostream& out) {
    std::vector<Row> rows{
        {"file", Escaped(path) + " (" + std::to_string(report.FileSize) + " bytes)"}};
    if (const std::optional<PackageHeaderFields>& h = report.Header) {
        rows.push_back({"magic", MagicText(h->Magic)});
        rows.push_back({"checksum", ChecksumText(*h)});
        rows.push_back({"record count", std::to_string(h->RecordCount)});
        rows.push_back({"version", VersionText(h->PackageVersion)});
        rows.push_back({"options", std::to_string(h->PackageOption1) + " " +
                                       std::to_string(h->PackageOption2)});
        rows.push_back({"first record", std::to_string(h->FirstRecord)});
        rows.push_back({"fingerprint", DigestText(ContentFingerprint(bytes))});
    }
    PrintTable(out, rows);
}

const Row kRecordColumns{"#",       "offset",  "next",  "type",       "address",
                         "length",  "partition", "command", "version",  "limit",
                         "compressed", "scrambled", "data offset", "data length"};

Row RecordRow(const PackageRecordFields& r, std::size_t index) {
    return {std::to_string(index),        std::to_string(r.Offset),
            std::to_string(r.NextRecord), MemoryTypeText(r.MemoryType),
            AddressText(r.Address),       std::to_string(r.Length),
            OrDash(PartitionNameOf(r)),   CommandText(r.Command),
            std::to_string(r.Version),    std::to_string(r.Limit),
            std::to_string(r.Compressed), std::to_string(r.Scrambled),
            std::to_string(r.DataOffset), std::to_string(r.DataLength)};
}

// Each record's data digest, in a table of its own beside the wide one.
const Row kDigestColumns{"#", "partition", "data sha-256"};

Row DigestRow(const std::vector<std::uint8_t>& bytes, const PackageRecordFields& r,
              std::size_t index) {
    return {std::to_string(index), OrDash(PartitionNameOf(r)), DigestText(RecordDigest(bytes, r))};
}

void PrintVerdict(const PackageReport& report, std::ostream& out) {
    std::size_t count = report.Violations.size();
    out << '\n';
    if (count == 0) {
        out << "valid package\n";
    } else {
        out << count << (count == 1 ? " violation" : " violations") << " (listed on stderr)\n";
    }
}

// The format allows a record for any range of the flash; one that is not a
// partition of the map is shown, and a reader is told, but it breaks no rule.
// The first few are named, the rest counted.
class RangeWarnings {
  public:
    explicit RangeWarnings(const std::string& path) : path_(path) {}

    void Visit(const PackageRecordFields& r, std::size_t index) {
        if (!PartitionNameOf(r).empty()) return;
        if (lines_.size() == kWarningsListed) {
            ++unlisted_;
            return;
        }
        lines_.push_back(Quoted(path_) + ": record " + std::to_string(index) + " at offset " +
                         std::to_string(r.Offset) + ": address " + AddressText(r.Address) +
                         " and length " + std::to_string(r.Length) +
                         " match no partition of the flash map");
    }

    void Print(Console& console) const {
        for (const std::string& line : lines_) console.Warning(line);
        if (unlisted_ == 0) return;
        console.Warning(Quoted(path_) + ": and " + std::to_string(unlisted_) +
                        " more records match no partition of the flash map");
    }

  private:
    std::string path_;
    std::vector<std::string> lines_;
    std::size_t unlisted_ = 0;
};

nlohmann::json HeaderJson(const PackageHeaderFields& h) {
    return {{"magic", MagicText(h.Magic)},
            {"stored_checksum", h.StoredChecksum},
            {"computed_checksum", h.ComputedChecksum},
            {"record_count", h.RecordCount},
            {"version", VersionText(h.PackageVersion)},
            {"option1", h.PackageOption1},
            {"option2", h.PackageOption2},
            {"first_record", h.FirstRecord}};
}

// One record as an object at depth 2 of the document, written field by
// field: a million records go out in a second instead of twenty. The keys
// are in the order of a dump of the object; every text is plain ASCII.
std::string RecordJsonText(const std::vector<std::uint8_t>& bytes, const PackageRecordFields& r,
                           std::size_t index) {
    const std::string partition = PartitionNameOf(r);
    std::string text = "{";
    auto field = [&text](std::string_view key, const std::string& value) {
        text += (text.size() == 1 ? "\n      \"" : ",\n      \"");
        text += key;
        text += "\": ";
        text += value;
    };
    auto quoted = [](const std::string& value) { return "\"" + value + "\""; };
    field("address", std::to_string(r.Address));
    field("address_hex", quoted(AddressText(r.Address)));
    field("command", quoted(CommandText(r.Command)));
    field("command_code", std::to_string(r.Command));
    field("compressed", std::to_string(r.Compressed));
    field("data_length", std::to_string(r.DataLength));
    field("data_offset", std::to_string(r.DataOffset));
    field("index", std::to_string(index));
    field("length", std::to_string(r.Length));
    field("limit", std::to_string(r.Limit));
    field("memory_type", quoted(MemoryTypeText(r.MemoryType)));
    field("memory_type_code", std::to_string(r.MemoryType));
    field("next", std::to_string(r.NextRecord));
    field("offset", std::to_string(r.Offset));
    field("partition", partition.empty() ? "null" : quoted(partition));
    field("scrambled", std::to_string(r.Scrambled));
    const std::optional<Sha256Digest> digest = RecordDigest(bytes, r);
    field("sha256", digest ? quoted(HexText(*digest)) : "null");
    field("version", std::to_string(r.Version));
    return text + "\n    }";
}

nlohmann::json ViolationJson(const PackageViolation& v) {
    return {{"check", std::string(CheckName(v.check))},
            {"record", v.record ? nlohmann::json(*v.record) : nlohmann::json(nullptr)},
            {"message", v.message}};
}

// A value as it stands at a depth of the document, two blanks a level.
// A path that is not UTF-8 must not stop the output.
std::string Nested(const nlohmann::json& value, std::size_t depth) {
    std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string indent(2 * depth, ' ');
    std::string nested;
    nested.reserve(text.size());
    for (char c : text) {
        nested += c;
        if (c == '\n') nested += indent;
    }
    return nested;
}

// One JSON object, written as the chain is followed: the records are never
// all held at once. The keys come in the order of a dump of one object.
PackageReport PrintJson(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        RangeWarnings& warnings, std::ostream& out) {
    std::optional<PackageHeaderFields> header = ReadPackage(bytes, [](auto&&...) {}).Header;
    const std::optional<Sha256Digest> fingerprint = ContentFingerprint(bytes);
    out << "{\n  \"file\": " << Nested(path, 1) << ",\n  \"fingerprint\": "
        << (fingerprint ? "\"" + HexText(*fingerprint) + "\"" : std::string("null"))
        << ",\n  \"header\": "
        << Nested(header ? HeaderJson(*header) : nlohmann::json(nullptr), 1)
        << ",\n  \"records\": [";
    PackageReport report = ReadPackage(bytes, [&](const PackageRecordFields& r, std::size_t i) {
        out << (i == 0 ? "\n    " : ",\n    ") << RecordJsonText(bytes, r, i);
        warnings.Visit(r, i);
    });
    out << (report.RecordsOnChain == 0 ? "]" : "\n  ]");
    nlohmann::json violations = nlohmann::json::array();
    for (const PackageViolation& v : report.Violations) violations.push_back(ViolationJson(v));
    out << ",\n  \"size\": " << report.FileSize << ",\n  \"valid\": "
        << (report.Valid() ? "true" : "false") << ",\n  \"violations\": " << Nested(violations, 1)
        << "\n}\n";
    return report;
}

// The text: the header, then the records in columns as wide as their widest
// cell, measured in a first pass over the chain and printed in a second.
PackageReport PrintText(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        RangeWarnings& warnings, std::ostream& out) {
    Table records;
    Table digests;
    records.Measure(kRecordColumns);
    digests.Measure(kDigestColumns);
    PackageReport report = ReadPackage(bytes, [&](const PackageRecordFields& r, std::size_t i) {
        records.Measure(RecordRow(r, i));
        // The digest is the last column, never padded: it needs no measure.
        digests.Measure({std::to_string(i), OrDash(PartitionNameOf(r))});
    });
    PrintHeader(path, bytes, report, out);
    if (report.RecordsOnChain > 0) {
        out << '\n';
        records.Print(kRecordColumns, out);
        ReadPackage(bytes, [&](const PackageRecordFields& r, std::size_t i) {
            records.Print(RecordRow(r, i), out);
            warnings.Visit(r, i);
        });
        out << '\n';
        digests.Print(kDigestColumns, out);
        ReadPackage(bytes, [&](const PackageRecordFields& r, std::size_t i) {
            digests.Print(DigestRow(bytes, r, i), out);
        });
    }
    PrintVerdict(report, out);
    return report;
}

}  // namespace

ExitStatus RunInfo(const InfoOptions& options, Console& console) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadPackageFile(options.package, console);
    if (!bytes) return kRefused;
    RangeWarnings warnings(options.package);
    PackageReport report = options.json ? PrintJson(options.package, *bytes, warnings, console.Out())
                                        : PrintText(options.package, *bytes, warnings, console.Out());
    warnings.Print(console);
    PrintViolations(options.package, report, console);
    return report.Valid() ? kDone : kRefused;
}

}  // namespace vlp::cli
