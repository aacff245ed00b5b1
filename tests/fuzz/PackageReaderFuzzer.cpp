// vlptool info on arbitrary bytes as a package. The reader must stay inside
// the bytes and report consistently; a package it finds valid must be
// exactly what a writer in this file makes of the fields it reported, byte
// for byte; and info must print its report (text and JSON) with the
// reader's verdict.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Console.h"
#include "FuzzCheck.h"
#include "InfoCommand.h"
#include "ReferencePackage.h"
#include "builder/PackageReader.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;
constexpr std::size_t kHeaderSize = 49;
constexpr std::size_t kRecordHeadSize = 32;

std::string packagePath;

void RemoveWorkspace() {
    std::error_code ignored;
    fs::remove_all(fs::path(packagePath).parent_path(), ignored);
}

bool Inside(const Bytes& bytes, std::span<const std::uint8_t> part) {
    if (part.empty()) return true;
    const std::uint8_t* begin = bytes.data();
    return part.data() >= begin && part.data() + part.size() <= begin + bytes.size();
}

// What holds for every report, valid or not.
void CheckConsistent(const Bytes& bytes, const vlp::PackageReport& report) {
    FUZZ_CHECK(report.FileSize == bytes.size(), "FileSize %zu", report.FileSize);
    FUZZ_CHECK(report.Header.has_value() == (bytes.size() >= kHeaderSize), "header presence");
    FUZZ_CHECK(report.Records.size() <= bytes.size() / kRecordHeadSize, "%zu records in %zu bytes",
               report.Records.size(), bytes.size());
    std::size_t previousEnd = kHeaderSize;
    for (const vlp::PackageRecordFields& record : report.Records) {
        FUZZ_CHECK(record.Offset >= previousEnd, "record at %zu overlaps the one before",
                   record.Offset);
        FUZZ_CHECK(record.Offset + kRecordHeadSize <= bytes.size(), "record head outside");
        FUZZ_CHECK(Inside(bytes, vlp::RecordData(bytes, record)), "record data outside");
        previousEnd = record.Offset + kRecordHeadSize;
    }
    for (const vlp::PackageViolation& violation : report.Violations) {
        FUZZ_CHECK(!violation.message.empty(), "a violation without a message");
        FUZZ_CHECK(!vlp::CheckName(violation.check).empty(), "a check without a name");
        FUZZ_CHECK(!violation.record || *violation.record <= report.Records.size(),
                   "violation of record %zu", *violation.record);
    }
}

// The package for the fields the reader reported, written here from the
// layout with the file's filler: a valid file is exactly that.
Bytes Rebuild(const Bytes& file, const vlp::PackageReport& report) {
    const vlp::PackageHeaderFields& header = *report.Header;
    fuzz::ReferenceHeader reference;
    reference.version = header.PackageVersion;
    reference.option1 = header.PackageOption1;
    reference.option2 = header.PackageOption2;
    std::copy(file.begin() + 19, file.begin() + 49, reference.filler.begin());
    std::vector<fuzz::ReferenceRecord> records;
    for (const vlp::PackageRecordFields& r : report.Records) {
        const std::span<const std::uint8_t> stored = vlp::RecordData(file, r);
        records.push_back({r.MemoryType, r.Address, r.Length, r.Command, r.Version, r.Limit,
                           r.Compressed, r.Scrambled, Bytes(stored.begin(), stored.end())});
    }
    return fuzz::ReferencePackage(reference, records);
}

// The rules a reader relies on, checked on the bytes without the reader.
void CheckValidPackage(const Bytes& file, const vlp::PackageReport& report) {
    std::uint8_t odd = 0, even = 0;
    for (std::size_t i = 3; i < file.size(); ++i) (i % 2 ? odd : even) ^= file[i];
    FUZZ_CHECK(odd == 0 && even == 0, "the checksum does not balance");
    FUZZ_CHECK(std::equal(file.begin(), file.begin() + 3, "VLP"), "magic");
    FUZZ_CHECK(report.Header->RecordCount == report.Records.size(), "record count");
    const Bytes rebuilt = Rebuild(file, report);
    FUZZ_CHECK(rebuilt == file, "the reported fields make other bytes, from offset %zu",
               fuzz::FirstDifference(rebuilt, file));
}

// The lines of stderr that report an error: every line but the warnings,
// which a valid package may have (a record outside the flash map).
std::size_t ErrorLineCount(const std::string& err) {
    std::istringstream lines(err);
    std::size_t errors = 0;
    for (std::string line; std::getline(lines, line);) {
        FUZZ_CHECK(line.rfind("vlptool: ", 0) == 0, "stderr line: %s", line.c_str());
        if (line.rfind("vlptool: warning: ", 0) != 0) ++errors;
    }
    return errors;
}

// info reads the file itself; its status and both outputs follow the report.
void CheckInfo(const Bytes& bytes, const vlp::PackageReport& report) {
    std::ofstream(packagePath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (bool json : {false, true}) {
        std::ostringstream out, err;
        vlp::cli::Console console(out, err);
        const vlp::cli::ExitStatus status = vlp::cli::RunInfo({packagePath, json}, console);
        FUZZ_CHECK((status == vlp::cli::kDone) == report.Valid(), "info status %d", status);
        FUZZ_CHECK(report.Valid() == (ErrorLineCount(err.str()) == 0), "stderr: %s",
                   err.str().c_str());
        if (!json) continue;
        const nlohmann::json parsed = nlohmann::json::parse(out.str(), nullptr, false);
        FUZZ_CHECK(!parsed.is_discarded(), "info --json printed no JSON");
        FUZZ_CHECK(parsed.at("valid") == report.Valid(), "JSON verdict");
        FUZZ_CHECK(parsed.at("violations").size() == report.Violations.size(), "JSON violations");
        FUZZ_CHECK(parsed.at("records").size() == report.Records.size(), "JSON records");
    }
}

}  // namespace

// A folder of its own, in memory-backed storage when there is one; made by
// this call only, never someone else's.
fs::path MakeWorkspace() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = base / ("vlp-fuzz-info-" + std::to_string(random()));
        if (fs::create_directory(folder)) return folder;
    }
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    packagePath = (MakeWorkspace() / "package.VLP").string();
    std::atexit(RemoveWorkspace);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    const vlp::PackageReport report = vlp::ReadPackage(bytes);
    CheckConsistent(bytes, report);
    if (report.Valid()) CheckValidPackage(bytes, report);
    CheckInfo(bytes, report);
    return 0;
}
