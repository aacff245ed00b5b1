#include "ExtractCommand.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "PackageText.h"
#include "builder/DblHexConversion.h"
#include "builder/FolderWriter.h"
#include "builder/NativeFiles.h"
#include "builder/PackageReader.h"
#include "builder/Quoted.h"

namespace vlp::cli {

namespace {

constexpr const char* kDescriptionName = "update.xml";
// The images go to the folder the loader looks for beside a description.
constexpr const char* kImagesFolder = "partitions";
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

// One file that extract writes, at a name relative to DIR.
struct Output {
    std::string name;
    std::span<const std::uint8_t> bytes;
};

// With --force an existing file is replaced, but a link is never followed:
// extract writes inside DIR only.
native::ExistingFile WhenItExists(bool force) {
    return force ? native::ExistingFile::ReplaceButNotLinks : native::ExistingFile::Keep;
}

bool IsLink(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_symlink(
        std::filesystem::symlink_status(std::u8string(path.begin(), path.end()), error));
}

std::string LinkRefused(const std::string& path) {
    return Quoted(path) +
           " is a symbolic link; extract writes only inside the folder, so remove the link first";
}

// Whether every output may be written; otherwise each one that may not is
// named, before anything is written.
bool OutputsMayBeWritten(const std::string& folder, const std::vector<Output>& outputs, bool force,
                         Console& console) {
    const std::string images = native::JoinPath(folder, kImagesFolder);
    if (IsLink(images)) {
        console.Error(LinkRefused(images));
        return false;
    }
    bool allowed = true;
    for (const Output& output : outputs) {
        const std::string path = native::JoinPath(folder, output.name);
        try {
            if (!native::DestinationExists(path)) continue;
            if (IsLink(path)) {
                console.Error(LinkRefused(path));
                allowed = false;
            } else if (force) {
                native::CheckDestination(path);
            } else {
                console.AlreadyExists(path);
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
    text += "<!-- package version " + VersionText(report.Header->PackageVersion) +
            "; the images are in the " + kImagesFolder + " folder beside this file -->\n";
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
    // Half an extract is no use: without a description for every record,
    // nothing is written.
    if (!CheckDescribable(report, console)) {
        console.Error("nothing was extracted: an update description cannot give back every "
                      "record");
        return kRefused;
    }

    try {
        native::CheckNameCanBeHeld(options.folder);
    } catch (const native::FileError& problem) {
        console.Error(std::string(problem.what()) + "; nothing was extracted");
        return kRefused;
    }

    std::vector<Output> outputs;
    for (std::size_t i = 0; i < report.Records.size(); ++i) {
        const PackageRecordFields& record = report.Records[i];
        if (!IsProgrammed(record)) continue;
        outputs.push_back({std::string(kImagesFolder) + "/" + ImageFileName(i, record),
                           RecordData(*bytes, record)});
    }
    const std::string description = DescriptionText(report);
    outputs.push_back({kDescriptionName,
                       {reinterpret_cast<const std::uint8_t*>(description.data()),
                        description.size()}});
    if (!OutputsMayBeWritten(options.folder, outputs, options.force, console)) {
        console.Error("nothing was extracted");
        return kRefused;
    }

    try {
        native::FolderWriter writer(options.folder, WhenItExists(options.force));
        // Always there, so that vlptool build finds it beside the description.
        writer.AddFolder(kImagesFolder);
        for (const Output& output : outputs) writer.AddFile(output.name, output.bytes);
        writer.Commit();
    } catch (const native::DestinationExistsError& error) {
        // It appeared after the check above.
        console.Error(std::string(error.what()) + "; add --force to replace it; nothing was "
                      "extracted");
        return kRefused;
    } catch (const native::FileError& error) {
        console.Error(std::string(error.what()) + "; nothing was extracted");
        return kRefused;
    }
    for (const Output& output : outputs) {
        console.Out() << Escaped(native::JoinPath(options.folder, output.name)) << ": ";
        if (output.name != kDescriptionName) {
            console.Out() << output.bytes.size() << " bytes\n";
        } else {
            std::size_t count = report.Records.size();
            console.Out() << count << (count == 1 ? " partition\n" : " partitions\n");
        }
    }
    WarnIfHeaderNotRebuildable(*report.Header, console);
    return kDone;
}

}  // namespace vlp::cli
