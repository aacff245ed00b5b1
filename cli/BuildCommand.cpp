#include "BuildCommand.h"

#include "TerminalPlatform.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/Quoted.h"
#include "builder/VLPDate.h"
#include "description/LoadReportText.h"
#include "description/partitions.h"

namespace vlp::cli {

namespace {

// The desktop program shows the same sentences from the same report.
void ExplainLoadFailure(const std::string& description, Console& console) {
    console.Error(LoadFailureSentence(description, LastLoadReport()));
}

// The description's warnings, one line each; how many warnings the load
// gave, the missing partitions folder (already printed) included.
std::size_t PrintLoadWarnings(const std::string& description, Console& console) {
    const LoadReport& report = LastLoadReport();
    for (const std::string& warning : report.warnings) {
        console.Warning(LoadWarningSentence(description, warning));
    }
    return report.warnings.size() + (report.partitionsFoldersTried.empty() ? 0 : 1);
}

void ExplainTooLarge(const PartitionEntry& entry, Console& console) {
    console.Error(TooLargeMessage(entry));
    console.Error(TooLargeSizes(entry));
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
    const std::size_t warnings = PrintLoadWarnings(options.description, console);
    if (!loaded) {
        ExplainLoadFailure(options.description, console);
        return kRefused;
    }
    if (options.strict && warnings > 0) {
        console.Error(Quoted(options.description) + ": " + Counted(warnings, "warning") +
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
    console.Out() << PackageWrittenSummary(options.package) << '\n';
    return kDone;
}

}  // namespace vlp::cli
