// Hostile values from the command line and from a description, through
// vlptool: whatever they hold, each message stays one clean line that
// starts with "vlptool: ", so that no value can forge a line, move the
// cursor, retitle the terminal or flood the screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "Workspace.h"

namespace vlp::test {
namespace {

const std::string kForged = "\nvlptool: forged line";
const std::string kTitle = "\x1B]0;retitled\x07";
const std::string kClear = "\x1B[2J\x1B[H";
const std::string kNotUtf8 = "\xFF\xFE\xC3";
const std::string kMebibyte(1u << 20, 'n');

struct HostileCase {
    std::string title;
    std::vector<std::string> args;
    std::optional<std::string> sourceDateEpoch = std::nullopt;
};

std::string Description(const std::string& partitions) {
    return "<velt_update>" + partitions + "</velt_update>";
}

void ExpectCleanLines(const ToolRun& run) {
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, kSanitizerExit);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n');
    for (const std::string& line : run.ErrLines()) {
        EXPECT_EQ(line.rfind("vlptool: ", 0), 0u) << line.substr(0, 200);
        EXPECT_EQ(line.rfind("vlptool: forged", 0), std::string::npos) << line;
        EXPECT_LE(line.size() + 1, 1000u) << line.substr(0, 200);  // with its line feed
        for (char c : line) {
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                << "byte " << static_cast<int>(c) << " in " << line.substr(0, 200);
        }
    }
}

TEST(VlptoolMessages, HostileValuesGiveOneCleanLineEach) {
    Workspace work;
    work.WriteImage("var.bin", 10);
    const std::string missingFolder = work.Path("missing" + kForged + kClear);
    auto build = [&](const std::string& description, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"build", description, "-o", work.Path("out.VLP"),
                                      "--partitions", work.Partitions()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    auto described = [&](const std::string& name, const std::string& text) {
        return build(work.Write(name, text));
    };
    // A Windows command line holds at most 32767 characters, the program's
    // path and the other arguments included, wherever the build lies.
    const std::size_t longPath = kWindows ? 20 * 1024 : 100 * 1024;
    std::vector<HostileCase> cases = {
        // Paths on the command line.
        {"a description path with a line feed", build(work.Path("d" + kForged))},
        {"a description path that retitles the terminal", build(work.Path("d" + kTitle))},
        {"a long path", build(work.Path(std::string(longPath, 'p')))},
        {"an output folder that clears the screen",
         {"build", work.Write("ok.xml", Description("<partition name=\"VAR\"/>")), "-o",
          missingFolder + "/out.VLP", "--partitions", work.Partitions()}},
        {"info on a path with a line feed", {"info", work.Path("p" + kForged)}},
        {"extract from a path with escapes", {"extract", work.Path("p" + kClear), "-d", "x"}},
        // Command-line values the parser refuses.
        {"a version with a line feed and colours",
         build(work.Write("v.xml", Description("")), {"--pkg-version", "1" + kForged + "\x1B[31m"})},
        {"an unknown option that retitles the terminal", {"build", "--x" + kTitle}},
        {"SOURCE_DATE_EPOCH with a line feed", build(work.Write("e.xml", Description(""))),
         "1" + kForged},
        // Values inside a description.
        {"a partition name with a line feed",
         described("n.xml", Description("<partition name=\"VAR&#10;vlptool: forged\"/>"))},
        {"a partition name with raw escapes",
         described("e2.xml", Description("<partition name=\"" + kTitle + kClear + "\"/>"))},
        {"a partition name that is not UTF-8",
         described("u.xml", Description("<partition name=\"" + kNotUtf8 + "\"/>"))},
        {"a partition name of a mebibyte",
         described("m.xml", Description("<partition name=\"" + kMebibyte + "\"/>"))},
        {"an image file name with a line feed and escapes",
         described("f.xml", Description("<partition name=\"VAR\" filename=\"x&#10;vlptool: "
                                        "forged" + kClear + "\"/>"))},
        {"an image file name of a mebibyte",
         described("fm.xml", Description("<partition name=\"VAR\" filename=\"" + kMebibyte + "\"/>"))},
        {"a description that is not XML", described("bad.xml", "<velt_update" + kForged + kTitle)},
        {"a root element of another name", described("r.xml", "<v" + kMebibyte + "/>")},
        {"text inside the root", described("t.xml", Description("x" + kForged + kTitle))},
    };
    // Windows passes arguments in UTF-16, which cannot carry bytes that are
    // not UTF-8; the partition name above brings them in on every system.
    if (!kWindows) {
        cases.push_back({"a description path that is not UTF-8", build(work.Path("d" + kNotUtf8))});
    }
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.title);
        ToolEnvironment environment;
        environment.sourceDateEpoch = c.sourceDateEpoch;
        ExpectCleanLines(RunTool(c.args, environment));
    }
}

}  // namespace
}  // namespace vlp::test
