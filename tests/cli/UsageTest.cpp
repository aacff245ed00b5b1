// Command-line usage: what is a usage error (status 2, one line), help and
// version.
#include <gtest/gtest.h>

#include "ToolRun.h"
#include "Workspace.h"

namespace vlp::test {
namespace {

// One command line and a phrase its single error line must contain.
struct UsageCase {
    std::vector<std::string> args;
    std::string mentioned;  // a text the error line must contain
};

// A usage error means status 2, nothing on stdout, exactly one stderr line beginning with
// "vlptool: ", and the given phrase somewhere in it.
void ExpectUsageError(const ToolRun& run, const std::string& mentioned) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    // rfind from position 0 only succeeds on a prefix match.
    EXPECT_EQ(run.err.rfind("vlptool: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(mentioned), std::string::npos) << run.err;
}

// Each case runs the real tool and must be refused as a usage error before anything is built.
TEST(VlptoolUsage, MalformedCommandLinesAreUsageErrors) {
    Workspace work;
    // A description that loads, so that only the command line can be at fault.
    std::string description =
        work.Write("d.xml", "<velt_update><partition name=\"VAR\"/></velt_update>");
    std::string package = work.Path("p.VLP");
    // The extra arguments follow a complete, valid build line, so whatever fails comes from them.
    auto build = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"build", description, "-o", package};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Each text says what is wrong, not only which argument: a message that
    // merely echoes the argument does not pass.
    const std::vector<UsageCase> cases = {
        // no subcommand, or an unknown one
        {{}, "a subcommand is required"},
        {{"frobnicate"}, "not expected: frobnicate"},
        {{"--frobnicate"}, "not expected: --frobnicate"},
        // missing arguments
        {{"build"}, "DESCRIPTION is required"},
        {{"build", description}, "--output is required"},
        {{"build", description, "-o"}, "--output: 1 required PACKAGE missing"},
        {{"info"}, "PACKAGE is required"},
        {{"extract", package}, "--directory is required"},
        {{"extract", package, "-d"}, "--directory: 1 required DIR missing"},
        {build({"--pkg-version"}), "--pkg-version: 1 required A.B.C.D missing"},
        {build({"--partitions"}), "--partitions: 1 required DIR missing"},
        {build({"--partitions", ""}), "needs a folder, not empty text"},
        // unknown options and extra arguments
        {build({"--frobnicate"}), "not expected: --frobnicate"},
        {{"info", package, "--force"}, "not expected: --force"},
        {{"info", package, "second"}, "not expected: second"},
        {{"extract", package, "-d", "dir", "--json"}, "not expected: --json"},
        {{"diff"}, "OLD is required"},
        {{"diff", package}, "NEW is required"},
        {{"diff", package, package, package}, "not expected: "},
        {{"diff", package, package, "--force"}, "not expected: --force"},
        // malformed versions: four decimal numbers, A up to 50, the rest up to 255
        {build({"--pkg-version", "51.0.0.0"}), "part 1 is 51, it must be 0 to 50"},
        {build({"--pkg-version", "1.256.0.0"}), "part 2 is 256, it must be 0 to 255"},
        {build({"--pkg-version", "0.0.0.1000"}), "part 4 is 1000, it must be 0 to 255"},
        {build({"--pkg-version", "1.2.3"}), "\"1.2.3\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "1.2.3.4.5"}), "\"1.2.3.4.5\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "a.b.c.d"}), "\"a.b.c.d\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "-1.0.0.0"}), "\"-1.0.0.0\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "+1.0.0.0"}), "\"+1.0.0.0\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "1..2.3"}), "\"1..2.3\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "1.2.3."}), "\"1.2.3.\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", " 1.2.3.4"}), "\" 1.2.3.4\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "1.2.3.4 "}), "\"1.2.3.4 \" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "0x1.0.0.0"}), "\"0x1.0.0.0\" is not four numbers A.B.C.D"},
        {build({"--pkg-version", "99999999999.0.0.0"}), "--pkg-version: \"99999999999.0.0.0\""},
        {build({"--pkg-version", ""}), "--pkg-version: \"\" is not four numbers A.B.C.D"},
    };
    // Arguments are traced in brackets, so an empty argument shows as "[]" rather than vanishing.
    for (const UsageCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " [" + arg + "]";
        SCOPED_TRACE("vlptool" + shown);
        // The case's phrase says what is wrong, so a message that only echoes the argument fails.
        ExpectUsageError(RunTool(c.args), c.mentioned);
    }
    // None of the refused command lines, including the build ones, may have written the package.
    EXPECT_FALSE(std::filesystem::exists(package));
}

// The environment variable is checked like an argument: anything other than plain decimal digits
// that fit is a usage error, and nothing is written.
TEST(VlptoolUsage, MalformedSourceDateEpochIsAUsageError) {
    Workspace work;
    std::string description =
        work.Write("d.xml", "<velt_update><partition name=\"VAR\"/></velt_update>");
    std::string package = work.Path("p.VLP");
    for (const char* epoch : {"", "abc", "-5", "+5", "1.5", "1e9", " 1700000000", "1700000000 ",
                              "99999999999999999999999"}) {
        SCOPED_TRACE(std::string("SOURCE_DATE_EPOCH=[") + epoch + "]");
        // Only sourceDateEpoch is set; ToolEnvironmentEntries drops any value the test itself
        // inherited, so the tool sees exactly this text.
        ToolRun run = RunTool({"build", description, "-o", package}, {.sourceDateEpoch = epoch});
        // The message quotes the value, so for "" it reads SOURCE_DATE_EPOCH is "".
        ExpectUsageError(run, "SOURCE_DATE_EPOCH is \"" + std::string(epoch) + "\", not a whole number");
        EXPECT_FALSE(std::filesystem::exists(package));
    }
}

// Help is a success: status 0, nothing on stderr, and every subcommand, option, the variable and
// the exit-status section named in stdout.
TEST(VlptoolUsage, HelpListsEverySubcommandAndOption) {
    ToolRun run = RunTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Each text is searched for separately, so the trace names the one that is missing.
    for (const char* text :
         {"build", "info", "extract", "diff", "--all", "DESCRIPTION", "-o,--output", "--pkg-version", "--partitions",
          "--force", "--json", "-d,--directory", "--version", "--help", "SOURCE_DATE_EPOCH",
          "Exit status"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(run.out.find(text), std::string::npos);
    }
}

// "SUB --help" must print help headed by "vlptool SUB" and listing that subcommand's own arguments
// and options.
TEST(VlptoolUsage, EachSubcommandHasItsOwnHelp) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"build", {"DESCRIPTION", "-o,--output", "--pkg-version", "--partitions", "--force"}},
        {"info", {"PACKAGE", "--json"}},
        {"extract", {"PACKAGE", "-d,--directory"}},
        {"diff", {"OLD", "NEW", "--json", "--all"}},
    };
    // Pairs are a subcommand and the texts its help must contain.
    for (const auto& [subcommand, options] : cases) {
        SCOPED_TRACE(subcommand);
        ToolRun run = RunTool({subcommand, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("vlptool " + subcommand), std::string::npos) << run.out;
        for (const std::string& option : options) {
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        }
    }
}

// The version line is compared whole, with its line feed, and nothing may go to stderr.
TEST(VlptoolUsage, VersionPrintsTheProgramVersion) {
    ToolRun run = RunTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "vlptool 1.0.0\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vlp::test
