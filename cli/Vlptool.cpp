/*
 * Builds the command line with CLI11, binding each subcommand's arguments to fields of one
 * Commands value, parses it, and runs the one subcommand that was parsed. Parse errors and escaped
 * exceptions become an error line and an exit status. The Add functions must run before parsing,
 * and Commands must outlive the parse, since the parser writes through references into its fields.
 * FinishStandardOutput then checks that standard output was really written, and VlptoolMain sets
 * up the whole-line buffers and SOURCE_DATE_EPOCH around both.
 */
#include "Vlptool.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "Arguments.h"
#include "BuildCommand.h"
#include "Console.h"
#include "DiffCommand.h"
#include "ExtractCommand.h"
#include "InfoCommand.h"
#include "WholeLines.h"
#include "builder/NativeFiles.h"
#include "builder/Quoted.h"

namespace vlp::cli {

namespace {

// Shown as the footer of the top-level help, after the options of every subcommand.
constexpr const char* kSynopsis = R"(Usage:
  vlptool build DESCRIPTION -o PACKAGE [--pkg-version A.B.C.D] [--partitions DIR] [--force]
                [--strict]
  vlptool info PACKAGE [--json]
  vlptool extract PACKAGE -d DIR [--force]
  vlptool diff OLD NEW [--json] [--all]

Exit status: 0 done; 1 the work was refused or failed (description not loaded,
image too large, package invalid, file not written); 2 usage error. diff, as
diff(1): 0 same content, 1 differences, 2 trouble (a package unreadable or
invalid).
Errors go to stderr, one line each, starting with "vlptool: ".

Environment: SOURCE_DATE_EPOCH, a whole number of seconds, makes build draw the
header's filler from it, so that two builds of the same inputs are identical;
any other value (empty included) is a usage error.)";

constexpr const char* kBuildHelp =
    "Load DESCRIPTION as VLPCreator does and write its package to PACKAGE. A "
    "description whose root holds no <partition> element gives a valid 49-byte "
    "package without records (with a warning).";
constexpr const char* kInfoHelp =
    "Show the header and every record of PACKAGE and check every rule of the format; "
    "exit 1 when any is broken (ten violations of a rule are listed, the rest counted).";
constexpr const char* kExtractHelp =
    "Write the data of each programmed record of a valid PACKAGE to DIR/partitions/NN-NAME.bin, "
    "with DIR/update.xml describing them: vlptool build DIR/update.xml then rebuilds the same "
    "records. All or nothing: after a failure nothing of the run is left in DIR.";
constexpr const char* kDiffHelp =
    "Compare two valid packages: the header, then the records matched by partition name "
    "and order. The filler and the checksum differ between any two builds and are left "
    "out unless --all is given.";

// The subcommand pointers tell after parsing which one ran; the other fields are written by the
// parser and read by the dispatch in RunVlptool.
struct Commands {
    CLI::App* build = nullptr;
    CLI::App* info = nullptr;
    CLI::App* extract = nullptr;
    CLI::App* diff = nullptr;
    BuildOptions buildOptions;
    // Kept as text and turned into buildOptions.packageVersion only in RunBuildCommand; the
    // default never goes through the check, so it must parse as well.
    std::string versionText = "0.0.0.0";
    // Copied into the build options only when --partitions was given; otherwise the build options'
    // folder is left as it was.
    std::string partitionsFolder;
    InfoOptions infoOptions;
    ExtractOptions extractOptions;
    DiffOptions diffOptions;
};

void AddBuild(CLI::App& app, Commands& commands) {
    CLI::App* build = commands.build = app.add_subcommand("build", kBuildHelp);
    BuildOptions& options = commands.buildOptions;
    build->add_option("DESCRIPTION", options.description, "the update description (XML)")
        ->required()
        ->type_name("FILE");
    build->add_option("-o,--output", options.package, "the package file to write")
        ->required()
        ->type_name("PACKAGE");
    build
        ->add_option("--pkg-version", commands.versionText,
                     "package version, A 0-50, B, C, D 0-255 (default 0.0.0.0)")
        ->type_name("A.B.C.D")
        ->check([](const std::string& text) { return PackageVersionProblem(text); });
    build
        ->add_option("--partitions", commands.partitionsFolder,
                     "the folder of the image files (default: partitions beside vlptool, "
                     "else beside DESCRIPTION)")
        ->type_name("DIR")
        // An empty name would read the images from the working folder.
        ->check([](const std::string& folder) {
            return folder.empty() ? std::string("needs a folder, not empty text") : std::string();
        });
    build->add_flag("--force", options.force, "replace PACKAGE when it exists");
    build->add_flag("--strict", options.strict,
                    "refuse the build on any warning (ignored content, a repeated partition, "
                    "no partitions folder, no records)");
}

void AddInfo(CLI::App& app, Commands& commands) {
    CLI::App* info = commands.info = app.add_subcommand("info", kInfoHelp);
    info->add_option("PACKAGE", commands.infoOptions.package, "the package file to read")
        ->required()
        ->type_name("FILE");
    info->add_flag("--json", commands.infoOptions.json, "print one JSON object instead of text");
}

void AddExtract(CLI::App& app, Commands& commands) {
    CLI::App* extract = commands.extract = app.add_subcommand("extract", kExtractHelp);
    extract->add_option("PACKAGE", commands.extractOptions.package, "the package file to read")
        ->required()
        ->type_name("FILE");
    extract
        ->add_option("-d,--directory", commands.extractOptions.folder,
                     "the folder to write to (created when missing)")
        ->required()
        ->type_name("DIR");
    extract->add_flag("--force", commands.extractOptions.force,
                      "replace output files that exist (never through a symbolic link)");
}

void AddDiff(CLI::App& app, Commands& commands) {
    CLI::App* diff = commands.diff = app.add_subcommand("diff", kDiffHelp);
    DiffOptions& options = commands.diffOptions;
    diff->add_option("OLD", options.before, "the package to compare from")
        ->required()
        ->type_name("FILE");
    diff->add_option("NEW", options.after, "the package to compare with")
        ->required()
        ->type_name("FILE");
    diff->add_flag("--json", options.json, "print one JSON object instead of text");
    diff->add_flag("--all", options.all, "compare the filler and the checksum too");
}

// Help and version go to stdout with status 0; every other parse error is
// one line on stderr with status 2.
int ReportParseError(const CLI::App& app, const CLI::ParseError& error, std::ostream& out,
                     Console& console) {
    // get_subcommands lists the subcommands that were parsed: with none, the top-level help is
    // printed with every subcommand's options in full (AppFormatMode::All).
    if (error.get_name() == "CallForHelp" && app.get_subcommands().empty()) {
        out << app.help("", CLI::AppFormatMode::All);
        return kDone;
    }
    // Other requests that end with a success code, such as --version or a subcommand's --help, are
    // printed by CLI11 itself, to out.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        app.exit(error, out, out);
        return kDone;
    }
    // The parser breaks its own texts into lines; the console escapes
    // whatever else they hold.
    std::string text = error.what();
    // Newlines become spaces so that the message stays one line.
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    console.Error(text + " (see vlptool --help)");
    return kUsageError;
}

int RunBuildCommand(Commands& commands, const std::optional<std::string>& sourceDateEpoch,
                    Console& console) {
    BuildOptions& options = commands.buildOptions;
    // Dereferenced without a test: the text here either passed the --pkg-version check or is the
    // default 0.0.0.0.
    options.packageVersion = *ParsePackageVersion(commands.versionText);
    // count, not the string, decides, so an absent option leaves the build options' folder unset.
    if (commands.build->count("--partitions") > 0)
        options.partitionsFolder = commands.partitionsFolder;
    // A set variable that ParseSourceDateEpoch rejects, for example "abc", stops the run with the
    // usage-error status before RunBuild is reached.
    if (sourceDateEpoch) {
        options.fillerSeed = ParseSourceDateEpoch(*sourceDateEpoch);
        if (!options.fillerSeed) {
            console.Error("SOURCE_DATE_EPOCH is " + Quoted(*sourceDateEpoch) +
                          ", not a whole number of seconds; set it to one (such as "
                          "1700000000) or unset it");
            return kUsageError;
        }
    }
    return RunBuild(options, console);
}

}  // namespace

int RunVlptool(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const std::optional<std::string>& sourceDateEpoch) {
    Console console(out, err);
    CLI::App app("Builds, inspects, extracts and compares VLP update packages.", "vlptool");
    // "/o" and "/tmp/x.VLP" are paths, never options; set before the
    // subcommands, which take it from here.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "vlptool " VLP_VERSION);
    // At most one subcommand; zero is allowed so that --help and --version parse alone, and a bare
    // vlptool reaches the error at the end.
    app.require_subcommand(0, 1);
    app.footer(kSynopsis);
    Commands commands;
    AddBuild(app, commands);
    AddInfo(app, commands);
    AddExtract(app, commands);
    AddDiff(app, commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return ReportParseError(app, error, out, console);
    }

    // At most one subcommand is parsed, so the first true test is the one; bad_alloc is caught
    // before std::exception, which it derives from, so it keeps its own message.
    try {
        if (commands.build->parsed()) return RunBuildCommand(commands, sourceDateEpoch, console);
        if (commands.info->parsed()) return RunInfo(commands.infoOptions, console);
        if (commands.extract->parsed()) return RunExtract(commands.extractOptions, console);
        if (commands.diff->parsed()) return RunDiff(commands.diffOptions, console);
    } catch (const std::bad_alloc&) {
        console.Error("not enough memory");
        return kRefused;
    } catch (const std::exception& error) {
        console.Error(error.what());
        return kRefused;
    }
    // Reached only when no subcommand was parsed, as with no arguments at all.
    console.Error("a subcommand is required: build, info, extract or diff (see vlptool --help)");
    return kUsageError;
}

// Flushing first puts every held line through the buffer, so its error number covers the last
// writes too; the buffer's error wins over the close's when both failed.
int FinishStandardOutput(int status, WholeLineBuffer& out, std::ostream& err) {
    out.pubsync();
    int reason = out.Error();
    // Closing shows the errors that only the last write or the close meets.
    const int closing = native::CloseStandardOutput();
    if (reason == 0) reason = closing;
    if (reason == 0) return status;
    // Both of the console's streams are err, as standard output can no longer be written.
    Console console(err, err);
    console.Error(std::string("cannot write to standard output: ") + std::strerror(reason));
    // Only a success becomes the refused status; a status that already reports trouble, such as a
    // usage error, is kept.
    return status == kDone ? kRefused : status;
}

// Each buffer writes to descriptor 1 or 2 in whole lines; when bad_alloc escapes, the buffers are
// destroyed, flushing what they hold, before the handler writes its line straight to descriptor 2.
int VlptoolMain(int argc, const char* const* argv) {
    try {
        native::ReportFileSizeLimitAsError();
        WholeLineBuffer outBuffer(1);
        WholeLineBuffer errBuffer(2);
        std::ostream out(&outBuffer);
        std::ostream err(&errBuffer);
        // Null when unset; a variable set to empty text still arrives, as an empty string.
        const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
        const int status = RunVlptool(argc, argv, out, err,
                                      epoch ? std::optional<std::string>(epoch) : std::nullopt);
        // The status is settled only after standard output is flushed and closed, so a failed
        // write can still change it.
        return FinishStandardOutput(status, outBuffer, err);
    } catch (const std::bad_alloc&) {
        // Whatever ran out, the same line and status: nothing here allocates.
        native::WriteStandardStream(2, "vlptool: not enough memory\n");
        return 1;
    }
}

}  // namespace vlp::cli
