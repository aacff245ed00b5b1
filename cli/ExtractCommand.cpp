#include "ExtractCommand.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "PackageText.h"
#include "builder/DblHexConversion.h"
#include "builder/NativeFiles.h"
#include "builder/PackageReader.h"
#include "builder/Quoted.h"

namespace vlp::cli {

namespace {

constexpr const char* kDescriptionName = "update.xml";
// The largest first version byte vlptool build (and the version dialog) accepts.
constexpr std::uint8_t kLargestFirstVersionByte = 50;


bool IsProgrammed(const PackageRecordFields& record) { return record.Command == 1; }

// "03-KERNEL.bin": the record's index on the chain and its partition.
std::string ImageFileName(std::size_t index, const PackageRecordFields& record) {
    std::string name = PartitionNameOf(record);
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", index);
    return std::string(number) + "-" + (name.empty() ? "UNKNOWN" : name) + ".bin";
}

// One file that extract writes.
struct Output {
    std::string path;
    std::span<const std::uint8_t> bytes;
};

// With --force an existing file is replaced, but a link is never followed:
// extract writes inside DIR only.
native::ExistingFile WhenItExists(bool force) {
    return force ? native::ExistingFile::ReplaceButNotLinks : native::ExistingFile::Keep;
}

void WriteFile(const Output& output, bool force) {
    std::array<std::span<const std::uint8_t>, 1> pieces{output.bytes};
    native::ReplaceFileAtomically(output.path, pieces, WhenItExists(force));
}

// Whether every output may be written; otherwise each one that may not is
// named, before anything is written.
bool OutputsMayBeWritten(const std::vector<Output>& outputs, bool force, Console& console) {
    bool allowed = true;
    for (const Output& output : outputs) {
        try {
            if (!native::DestinationExists(output.path)) continue;
            if (std::filesystem::is_symlink(
                    std::filesystem::path(std::u8string(output.path.begin(), output.path.end())))) {
                console.Error(Quoted(output.path) +
                              " is a symbolic link; extract writes only inside the folder, so "
                              "remove the link first");
                allowed = false;
            } else if (force) {
                native::CheckDestination(output.path);
            } else {
                console.AlreadyExists(output.path);
                allowed = false;
            }
        } catch (const std::exception& error) {
            console.Error(error.what());
            allowed = false;
        }
    }
    return allowed;
}

// Why a description cannot give back this record exactly: the loader only
// makes NAND records with version, limit and flags 0, takes its range from
// the flash map and reads a non-empty image for a programmed record.
std::string WhyNotDescribable(const PackageRecordFields& r) {
    if (PartitionNameOf(r).empty()) {
        return "its address " + AddressText(r.Address) + " and length " + std::to_string(r.Length) +
               " match no partition of the flash map";
    }
    if (r.MemoryType != 2)
        return "its memory type is " + MemoryTypeText(r.MemoryType) + ", not NAND";
    if (r.Version != 0 || r.Limit != 0 || r.Compressed != 0 || r.Scrambled != 0) {
        return "its version, limit, compressed or scrambled field is not 0";
    }
    if (!IsProgrammed(r) && r.DataLength != 0) {
        return "it only erases but carries " + std::to_string(r.DataLength) + " data bytes";
    }
    if (IsProgrammed(r) && r.DataLength == 0) return "it programs an empty image";
    return {};
}

std::string DescriptionText(const PackageReport& report) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<!-- package version " + VersionText(report.Header->PackageVersion) + " -->\n";
    text += "<velt_update>\n";
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        const PackageRecordFields& record = report.Records[i];
        text += "  <partition name=\"" + PartitionNameOf(record) + "\"";
        if (IsProgrammed(record)) text += " filename=\"" + ImageFileName(i, record) + "\"";
        text += "/>\n";
    }
    // An empty root would not load; an element of another name is skipped
    // and gives a description of no records.
    if (report.Records.empty()) text += "  <no_partition/>\n";
    text += "</velt_update>\n";
    return text;
}

// True when every record could be described; otherwise each reason is printed.
bool CheckDescribable(const PackageReport& report, Console& console) {
    bool describable = true;
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        std::string why = WhyNotDescribable(report.Records[i]);
        if (why.empty()) continue;
        console.Error("record " + std::to_string(i) + ": " + why);
        describable = false;
    }
    return describable;
}

void WarnIfHeaderNotRebuildable(const PackageHeaderFields& header, Console& console) {
    std::array<std::uint8_t, 4> version =
        SplitBigEndian32(static_cast<double>(header.PackageVersion));
    if (version[0] > kLargestFirstVersionByte || header.PackageOption1 != 0 ||
        header.PackageOption2 != 0) {
        console.Warning("the package's version " + VersionText(header.PackageVersion) +
                        " or option bytes cannot be given to vlptool build; a rebuilt package "
                        "has the same records but a different header");
    }
}

bool CreateFolder(const std::string& folder, Console& console) {
    try {
        native::CheckNameCanBeHeld(folder);
    } catch (const native::FileError& problem) {
        console.Error(std::string(problem.what()) + "; nothing was extracted");
        return false;
    }
    std::error_code error;
    std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
    std::filesystem::create_directories(path, error);
    if (!error && std::filesystem::is_directory(path, error)) return true;
    console.Error("cannot create the folder " + Quoted(folder) +
                  (error ? ": " + error.message() : ": something else has that name"));
    return false;
}

}  // namespace

ExitStatus RunExtract(const ExtractOptions& options, Console& console) {
    // The bytes are kept for as long as the outputs point into them.
    std::optional<std::vector<std::uint8_t>> bytes = ReadPackageFile(options.package, console);
    if (!bytes) return kRefused;
    PackageReport report = ReadPackage(*bytes);
    if (!report.Valid()) {
        PrintViolations(options.package, report, console);
        console.Error(Quoted(options.package) + " is not a valid package; nothing was extracted");
        return kRefused;
    }
    if (!CreateFolder(options.folder, console)) return kRefused;

    std::vector<Output> outputs;
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        const PackageRecordFields& record = report.Records[i];
        if (!IsProgrammed(record)) continue;
        outputs.push_back({native::JoinPath(options.folder, ImageFileName(i, record)),
                           RecordData(*bytes, record)});
    }
    const std::size_t imageCount = outputs.size();
    const bool describable = CheckDescribable(report, console);
    const std::string description = DescriptionText(report);
    if (describable) {
        outputs.push_back({native::JoinPath(options.folder, kDescriptionName),
                           {reinterpret_cast<const std::uint8_t*>(description.data()),
                            description.size()}});
    }
    if (!OutputsMayBeWritten(outputs, options.force, console)) {
        console.Error("nothing was extracted");
        return kRefused;
    }

    try {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            WriteFile(outputs[i], options.force);
            console.Out() << Escaped(outputs[i].path) << ": ";
            if (i < imageCount) {
                console.Out() << outputs[i].bytes.size() << " bytes\n";
            } else {
                std::size_t count = report.Records.size();
                console.Out() << count << (count == 1 ? " partition\n" : " partitions\n");
            }
        }
    } catch (const native::DestinationExistsError& error) {
        // It appeared after the check above.
        console.Error(std::string(error.what()) + "; add --force to replace it");
        return kRefused;
    } catch (const native::FileError& error) {
        console.Error(error.what());
        return kRefused;
    }
    if (!describable) {
        console.Error("no " + std::string(kDescriptionName) +
                      " was written: an update description cannot give back every record");
        return kRefused;
    }
    WarnIfHeaderNotRebuildable(*report.Header, console);
    return kDone;
}

}  // namespace vlp::cli
