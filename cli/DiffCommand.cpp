#include "DiffCommand.h"

#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "PackageText.h"
#include "builder/PackageDiff.h"
#include "builder/PackageFingerprint.h"
#include "builder/PackageReader.h"
#include "builder/Quoted.h"
#include "description/PackageDiffText.h"

namespace vlp::cli {

namespace {

constexpr int kSame = 0, kDifferent = 1, kTrouble = 2;

// One package as diff holds it: its bytes and what the reader found.
struct Package {
    std::vector<std::uint8_t> bytes;
    PackageReport report;

    PackageView View() const { return {bytes, report}; }
};

// Reads and checks one package; says why it cannot be compared, in info's
// words, and returns nothing then.
std::optional<Package> ReadValid(const std::string& path, Console& console) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadPackageFile(path, console);
    if (!bytes) return std::nullopt;
    Package package{std::move(*bytes), {}};
    package.report = ReadPackage(package.bytes);
    if (package.report.Valid()) return package;
    PrintViolations(path, package.report, console);
    return std::nullopt;
}

void PrintText(const PackageDiff& diff, std::ostream& out) {
    for (const std::string& line : HeaderChangeLines(diff)) out << line << '\n';
    for (const RecordDiff& d : diff.Records) out << RecordDiffText(d) << '\n';
    out << DiffSummaryText(diff) << '\n';
}

nlohmann::json FieldJson(const FieldChange& change) {
    if (change.field == DiffField::PackageVersion) {
        return {{"field", DiffFieldName(change.field)},
                {"old", VersionText(change.before)},
                {"new", VersionText(change.after)}};
    }
    return {{"field", DiffFieldName(change.field)}, {"old", change.before}, {"new", change.after}};
}

nlohmann::json SideJson(const std::string& path, const Package& package) {
    const PackageHeaderFields& h = *package.report.Header;
    std::optional<Sha256Digest> fingerprint = ContentFingerprint(package.bytes);
    return {{"file", path},
            {"size", package.report.FileSize},
            {"version", VersionText(h.PackageVersion)},
            {"record_count", h.RecordCount},
            {"fingerprint", fingerprint ? nlohmann::json(HexText(*fingerprint)) : nullptr}};
}

nlohmann::json RecordSideJson(const std::optional<std::size_t>& index,
                              const std::optional<PackageRecordFields>& record,
                              const Package& package) {
    if (!record) return nullptr;
    std::optional<Sha256Digest> digest = RecordDigest(package.bytes, *record);
    return {{"index", *index},
            {"offset", record->Offset},
            {"address", record->Address},
            {"length", record->Length},
            {"command", record->Command},
            {"data_length", record->DataLength},
            {"sha256", digest ? nlohmann::json(HexText(*digest)) : nullptr}};
}

nlohmann::json RecordJson(const RecordDiff& d, const Package& before, const Package& after) {
    nlohmann::json fields = nlohmann::json::array();
    for (const FieldChange& change : d.Fields) fields.push_back(FieldJson(change));
    nlohmann::json data = nullptr;
    if (d.Data) {
        data = {{"old_length", d.Data->OldLength},
                {"new_length", d.Data->NewLength},
                {"blocks", d.Data->Blocks},
                {"differing_blocks", d.Data->DifferingBlocks},
                {"first_difference", d.Data->FirstDifference}};
    }
    return {{"change", RecordChangeName(d.Change)},
            {"partition", d.Partition.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.Partition)},
            {"moved", d.Moved},
            {"old", RecordSideJson(d.OldIndex, d.Old, before)},
            {"new", RecordSideJson(d.NewIndex, d.New, after)},
            {"fields", std::move(fields)},
            {"data", std::move(data)}};
}

// A value as it stands inside the object, `depth` levels down. A path that
// is not UTF-8 must not stop the output.
std::string Indented(const nlohmann::json& value, std::size_t depth) {
    std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string indented;
    for (char c : text) {
        indented += c;
        if (c == '\n') indented.append(2 * depth, ' ');
    }
    return indented;
}

// One object, written a record at a time: a JSON tree of every differing
// record would take far more memory than the packages themselves.
void PrintJson(const DiffOptions& options, const Package& before, const Package& after,
               const PackageDiff& diff, std::ostream& out) {
    nlohmann::json header = nlohmann::json::array();
    for (const FieldChange& change : diff.Header) header.push_back(FieldJson(change));
    if (diff.Filler) {
        header.push_back({{"field", "filler"},
                          {"old", HexBytes((*diff.Filler)[0])},
                          {"new", HexBytes((*diff.Filler)[1])}});
    }
    out << "{\n  \"old\": " << Indented(SideJson(options.before, before), 1)
        << ",\n  \"new\": " << Indented(SideJson(options.after, after), 1)
        << ",\n  \"same\": " << (diff.Same() ? "true" : "false")
        << ",\n  \"header\": " << Indented(header, 1) << ",\n  \"records\": [";
    for (std::size_t i = 0; i < diff.Records.size(); ++i) {
        out << (i == 0 ? "\n    " : ",\n    ")
            << Indented(RecordJson(diff.Records[i], before, after), 2);
    }
    nlohmann::json summary = {{"differing_records", diff.Records.size()},
                              {"changed", diff.Count(RecordChange::Changed)},
                              {"added", diff.Count(RecordChange::Added)},
                              {"removed", diff.Count(RecordChange::Removed)},
                              {"moved", diff.Count(RecordChange::Moved)},
                              {"programmed_bytes", diff.ProgrammedBytes}};
    out << (diff.Records.empty() ? "]" : "\n  ]") << ",\n  \"summary\": " << Indented(summary, 1)
        << "\n}\n";
}

int Compare(const DiffOptions& options, Console& console) {
    // Both are checked, so that every reason is told at once.
    std::optional<Package> before = ReadValid(options.before, console);
    std::optional<Package> after = ReadValid(options.after, console);
    if (!before || !after) return kTrouble;
    PackageDiff diff = DiffPackages(before->View(), after->View(), options.all);
    if (options.json) {
        PrintJson(options, *before, *after, diff, console.Out());
    } else {
        PrintText(diff, console.Out());
    }
    // A comparison that did not reach its reader is trouble, not "same":
    // the exit status would otherwise claim a result nobody saw. The reason
    // is told when standard output is closed.
    if (!console.Out().flush()) return kTrouble;
    return diff.Same() ? kSame : kDifferent;
}

}  // namespace

int RunDiff(const DiffOptions& options, Console& console) {
    // Trouble is status 2 here, whatever its kind: 1 means differences.
    try {
        return Compare(options, console);
    } catch (const std::bad_alloc&) {
        console.Error("not enough memory to compare " + Quoted(options.before) + " and " +
                      Quoted(options.after));
    } catch (const std::exception& error) {
        console.Error(error.what());
    }
    return kTrouble;
}

}  // namespace vlp::cli
