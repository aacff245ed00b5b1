#include "BuildCommand.h"

#include <string_view>

#include "TerminalPlatform.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/Quoted.h"
#include "builder/VLPDate.h"
#include "description/PartitionMap.h"
#include "description/partitions.h"

namespace vlp::cli {

namespace {


std::string KnownPartitionNames() {
    std::string names;
    for (const FlashPartition& partition : FlashPartitionMap()) {
        if (!names.empty()) names += ", ";
        names += partition.name;
    }
    return names;
}

// The desktop program ends some loads without a word; vlptool says why. The
// loads that showed a message get a line naming the file as well.
void ExplainLoadFailure(const std::string& description, Console& console) {
    const LoadReport& report = LastLoadReport();
    const std::string file = Quoted(description);
    switch (report.reason) {
        case LoadReason::Loaded:
            break;
        case LoadReason::DescriptionNotFound:
            console.Error(file + " is not a file");
            break;
        case LoadReason::NotWellFormed:
            console.Error(file + ": " + report.detail);
            break;
        case LoadReason::RootMissing:
            console.Error(file + " has no <velt_update> root element: " + report.detail);
            break;
        case LoadReason::EmptyRoot:
            console.Error(file + ": the <velt_update> element is empty");
            break;
        case LoadReason::NameNotInMap:
            if (report.detail.empty()) {
                console.Error(file + ": a <partition> element has no name, or an empty one");
                break;
            }
            console.Error(file + ": the partition name " + Quoted(report.detail) +
                          " is not in the flash map (" + KnownPartitionNames() + ")");
            break;
        case LoadReason::ImageNotFound:
            console.Error(file + ": the image file " + Quoted(report.detail) +
                          " does not exist or is not a regular file");
            break;
        case LoadReason::NotCorrect:
            console.Error(file + ": " + report.detail);
            break;
    }
}

std::string Plural(std::uint64_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// The description's warnings, one line each; how many warnings the load
// gave, the missing partitions folder (already printed) included.
std::size_t PrintLoadWarnings(const std::string& description, Console& console) {
    const LoadReport& report = LastLoadReport();
    for (const std::string& warning : report.warnings) {
        console.Warning(Quoted(description) + ": " + warning);
    }
    return report.warnings.size() + (report.partitionsFoldersTried.empty() ? 0 : 1);
}

void ExplainTooLarge(const PartitionEntry& entry, Console& console) {
    console.Error(TooLargeMessage(entry));
    console.Error("partition " + Quoted(entry.Name) + " holds " +
                  std::to_string(static_cast<std::uint64_t>(entry.Length)) +
                  " bytes; the image takes " +
                  std::to_string(static_cast<std::uint64_t>(entry.DataLength)) +
                  " once filled to a multiple of 1024");
}

}  // namespace

ExitStatus RunBuild(const BuildOptions& options, Console& console) {
    // Refused before the slow load; the writer checks again at the end.
    try {
        native::CheckDestination(options.package);
    } catch (const native::FileError& error) {
        console.Error(NotWrittenMessage(options.package, error.what()));
        return kRefused;
    }
    if (!options.force && native::DestinationExists(options.package)) {
        console.AlreadyExists(options.package);
        return kRefused;
    }

    TerminalPlatform platform(console, options.partitionsFolder);
    ScopedPlatform installed(platform);
    const bool loaded = LoadPartitions(options.description) == kTrue;
    std::size_t warnings = PrintLoadWarnings(options.description, console);
    if (!loaded) {
        ExplainLoadFailure(options.description, console);
        return kRefused;
    }
    if (state.PartitionCount == 0) {
        console.Warning(Quoted(options.description) +
                        " has no <partition> element; the package holds no records");
        ++warnings;
    }
    if (options.strict && warnings > 0) {
        console.Error(Quoted(options.description) + ": " + Plural(warnings, "warning") +
                      "; --strict refuses the build, nothing written");
        return kRefused;
    }

    state.PackageVersion = options.packageVersion;
    state.PackageOption1 = 0;
    state.PackageOption2 = 0;
    SetFillerSeed(options.fillerSeed);
    // Without --force, a file that appeared during the build is kept too.
    const native::ExistingFile existing =
        options.force ? native::ExistingFile::Replace : native::ExistingFile::Keep;
    try {
        if (std::optional<std::size_t> tooLarge = BuildPackage(options.package, existing)) {
            ExplainTooLarge(state.PartitionEntries.at(*tooLarge), console);
            return kRefused;
        }
    } catch (const DestinationExistsError&) {
        console.AlreadyExists(options.package);
        return kRefused;
    } catch (const WriteError& error) {
        console.Error(error.what());
        return kRefused;
    }
    console.Out() << Escaped(options.package) << ": "
                  << Plural(static_cast<std::uint64_t>(state.RecordCount), "record") << ", "
                  << Plural(static_cast<std::uint64_t>(state.PackageLength), "byte") << '\n';
    return kDone;
}

}  // namespace vlp::cli
