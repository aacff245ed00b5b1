// vlptool info on arbitrary bytes as a package. The reader must stay inside
// the bytes and report consistently; a package it finds valid must be
// exactly what the writer makes of the same fields, byte for byte; and info
// must print its report (text and JSON) with the reader's verdict.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Console.h"
#include "FuzzCheck.h"
#include "InfoCommand.h"
#include "builder/BuildState.h"
#include "builder/PackageReader.h"
#include "builder/VLPDate.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using vlp::kHeaderSize;
using vlp::kRecordHeadSize;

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

// The writer's package for the fields of a valid report, with the file's
// filler; the checksum stored as the writer stores it.
Bytes Rebuild(const Bytes& file, const vlp::PackageReport& report) {
    const vlp::PackageHeaderFields& header = *report.Header;
    vlp::ResetBuildState();
    vlp::InitPackageHeader(header.PackageVersion, header.PackageOption1, header.PackageOption2);
    std::copy_n(file.begin() + vlp::kFillerOffset, vlp::kFillerSize,
                vlp::state.PackageImage.begin() + vlp::kFillerOffset);
    for (const vlp::PackageRecordFields& r : report.Records) {
        const std::span<const std::uint8_t> stored = vlp::RecordData(file, r);
        Bytes data(stored.begin(), stored.end());
        double dataLength = r.DataLength;
        FUZZ_CHECK(vlp::AppendRecord(r.Version, r.MemoryType, r.Address, r.Length, r.Command,
                                     r.Limit, r.Compressed, r.Scrambled, data, dataLength) == -1,
                   "the writer refuses a record the reader accepts");
    }
    Bytes image = vlp::state.PackageImage;
    const auto sum = static_cast<std::uint32_t>(
        vlp::ComputeChecksum(image, vlp::header::RecordCount, static_cast<double>(image.size())));
    image[vlp::header::Checksum] = static_cast<std::uint8_t>(sum >> 8);
    image[vlp::header::Checksum + 1] = static_cast<std::uint8_t>(sum & 0xFF);
    return image;
}

// The rules a reader relies on, checked on the bytes without the reader.
void CheckValidPackage(const Bytes& file, const vlp::PackageReport& report) {
    std::uint8_t odd = 0, even = 0;
    for (std::size_t i = 3; i < file.size(); ++i) (i % 2 ? odd : even) ^= file[i];
    FUZZ_CHECK(odd == 0 && even == 0, "the checksum does not balance");
    FUZZ_CHECK(std::equal(file.begin(), file.begin() + 3, "VLP"), "magic");
    FUZZ_CHECK(report.Header->RecordCount == report.Records.size(), "record count");
    FUZZ_CHECK(Rebuild(file, report) == file, "the writer makes other bytes of the same fields");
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
        FUZZ_CHECK(report.Valid() == err.str().empty(), "stderr: %s", err.str().c_str());
        if (!json) continue;
        const nlohmann::json parsed = nlohmann::json::parse(out.str(), nullptr, false);
        FUZZ_CHECK(!parsed.is_discarded(), "info --json printed no JSON");
        FUZZ_CHECK(parsed.at("valid") == report.Valid(), "JSON verdict");
        FUZZ_CHECK(parsed.at("violations").size() == report.Violations.size(), "JSON violations");
        FUZZ_CHECK(parsed.at("records").size() == report.Records.size(), "JSON records");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    std::string folder = base + "/vlp-fuzz-info-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    packagePath = folder + "/package.VLP";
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
