#include "InfoCommand.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "PackageText.h"
#include "builder/PackageFingerprint.h"
#include "builder/PackageReader.h"
#include "builder/Quoted.h"

namespace vlp::cli {

namespace {

using Row = std::vector<std::string>;

// Left-aligned columns, two blanks apart, as wide as their widest cell.
void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
    std::vector<std::size_t> widths;
    for (const Row& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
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

void PrintRecords(const PackageReport& report, std::ostream& out) {
    if (report.Records.empty()) return;
    std::vector<Row> rows{{"#", "offset", "next", "type", "address", "length", "partition",
                           "command", "version", "limit", "compressed", "scrambled", "data offset",
                           "data length"}};
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        const PackageRecordFields& r = report.Records[i];
        rows.push_back({std::to_string(i), std::to_string(r.Offset), std::to_string(r.NextRecord),
                        MemoryTypeText(r.MemoryType), AddressText(r.Address),
                        std::to_string(r.Length), OrDash(PartitionNameOf(r)),
                        CommandText(r.Command), std::to_string(r.Version), std::to_string(r.Limit),
                        std::to_string(r.Compressed), std::to_string(r.Scrambled),
                        std::to_string(r.DataOffset), std::to_string(r.DataLength)});
    }
    out << '\n';
    PrintTable(out, rows);
}

// Each record's data digest, apart from the wide table above.
void PrintDigests(const std::vector<std::uint8_t>& bytes, const PackageReport& report,
                  std::ostream& out) {
    if (report.Records.empty()) return;
    std::vector<Row> rows{{"#", "partition", "data sha-256"}};
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        const PackageRecordFields& r = report.Records[i];
        rows.push_back({std::to_string(i), OrDash(PartitionNameOf(r)),
                        DigestText(RecordDigest(bytes, r))});
    }
    out << '\n';
    PrintTable(out, rows);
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

nlohmann::json DigestJson(const std::optional<Sha256Digest>& digest) {
    return digest ? nlohmann::json(HexText(*digest)) : nlohmann::json(nullptr);
}

nlohmann::json RecordJson(const std::vector<std::uint8_t>& bytes, const PackageRecordFields& r,
                          std::size_t index) {
    std::string partition = PartitionNameOf(r);
    return {{"index", index},
            {"offset", r.Offset},
            {"next", r.NextRecord},
            {"memory_type", MemoryTypeText(r.MemoryType)},
            {"memory_type_code", r.MemoryType},
            {"address", r.Address},
            {"address_hex", AddressText(r.Address)},
            {"length", r.Length},
            {"partition", partition.empty() ? nlohmann::json(nullptr) : nlohmann::json(partition)},
            {"command", CommandText(r.Command)},
            {"command_code", r.Command},
            {"version", r.Version},
            {"limit", r.Limit},
            {"compressed", r.Compressed},
            {"scrambled", r.Scrambled},
            {"data_offset", r.DataOffset},
            {"data_length", r.DataLength},
            {"sha256", DigestJson(RecordDigest(bytes, r))}};
}

nlohmann::json ViolationJson(const PackageViolation& v) {
    return {{"check", std::string(CheckName(v.check))},
            {"record", v.record ? nlohmann::json(*v.record) : nlohmann::json(nullptr)},
            {"message", v.message}};
}

nlohmann::json ReportJson(const std::string& path, const std::vector<std::uint8_t>& bytes,
                          const PackageReport& report) {
    nlohmann::json records = nlohmann::json::array();
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        records.push_back(RecordJson(bytes, report.Records[i], i));
    }
    nlohmann::json violations = nlohmann::json::array();
    for (const PackageViolation& v : report.Violations) violations.push_back(ViolationJson(v));
    return {{"file", path},
            {"size", report.FileSize},
            {"header", report.Header ? HeaderJson(*report.Header) : nlohmann::json(nullptr)},
            {"fingerprint", DigestJson(ContentFingerprint(bytes))},
            {"records", std::move(records)},
            {"valid", report.Valid()},
            {"violations", std::move(violations)}};
}

// The format allows a record for any range of the flash; one that is not a
// partition of the map is shown, and a reader is told, but it breaks no rule.
void WarnAboutRangesOutsideTheMap(const std::string& path, const PackageReport& report,
                                  Console& console) {
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        const PackageRecordFields& r = report.Records[i];
        if (!PartitionNameOf(r).empty()) continue;
        console.Warning(Quoted(path) + ": record " + std::to_string(i) + " at offset " +
                        std::to_string(r.Offset) + ": address " + AddressText(r.Address) +
                        " and length " + std::to_string(r.Length) +
                        " match no partition of the flash map");
    }
}

}  // namespace

ExitStatus RunInfo(const InfoOptions& options, Console& console) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadPackageFile(options.package, console);
    if (!bytes) return kRefused;
    PackageReport report = ReadPackage(*bytes);
    if (options.json) {
        // A path that is not UTF-8 must not stop the output.
        console.Out() << ReportJson(options.package, *bytes, report)
                             .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                      << '\n';
    } else {
        PrintHeader(options.package, *bytes, report, console.Out());
        PrintRecords(report, console.Out());
        PrintDigests(*bytes, report, console.Out());
        PrintVerdict(report, console.Out());
    }
    WarnAboutRangesOutsideTheMap(options.package, report, console);
    PrintViolations(options.package, report, console);
    return report.Valid() ? kDone : kRefused;
}

}  // namespace vlp::cli
