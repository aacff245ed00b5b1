// vlptool with the names and arguments of each system: any Unicode name on
// the command line, both separators in a description, paths shown as their
// users write them, and on Windows the names and files it must not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "Workspace.h"

namespace vlp::test {
namespace {

// "ü", "€" and "漢": two, three and three bytes of UTF-8, none of them in a
// Windows ANSI code page together.
const std::string kUnicodeName = "\xC3\xBC-\xE2\x82\xAC-\xE6\xBC\xA2";

// Every name involved, including the description, image, package and output folder, holds the
// multibyte characters, and each of build, info and extract must accept them.
TEST(VlptoolNames, UnicodeNamesOnTheCommandLineAndInTheDescription) {
    Workspace work;
    const std::vector<std::uint8_t> image = work.WriteImage(kUnicodeName + ".bin", 100);
    const std::string description = work.Write(
        kUnicodeName + ".xml",
        "<velt_update><partition name=\"KERNEL\" filename=\"" + kUnicodeName + ".bin\"/></velt_update>");
    const std::string package = work.Path(kUnicodeName + ".VLP");
    ToolRun build = work.Build(description, package);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    // One record with a 100-byte image gives 49 header + 32 record head + 1024 data = 1105 bytes.
    // The same layout as the reader test's hand-written package puts the image at offsets 81 to
    // 180.
    EXPECT_EQ(build.out, package + ": 1 record, 1105 bytes\n");
    std::vector<std::uint8_t> bytes = ReadFileBytes(package);
    ASSERT_EQ(bytes.size(), 1105u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 81, bytes.begin() + 181), image);

    ToolRun info = RunTool({"info", package});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // rfind at position 0 only matches at the start, so this checks that info's output begins with
    // the path exactly as given.
    EXPECT_EQ(info.out.rfind("file          " + package + " (1105 bytes)\n", 0), 0u) << info.out;

    const std::string folder = work.Path(kUnicodeName + "-out");
    ToolRun extract = RunTool({"extract", package, "-d", folder});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    // The partition is extracted under "partitions" as its record index and name.
    EXPECT_EQ(ReadFileBytes(InFolder(InFolder(folder, "partitions"), "00-KERNEL.bin")), Filled(image));
}

// A slash at the start of an argument is a path, never an option.
TEST(VlptoolNames, NoWindowsStyleOptions) {
    Workspace work;
    // "/o" is read as a package path that does not exist. That is a failure (status 1) whose one
    // line quotes it, not a usage error.
    ToolRun run = RunTool({"info", "/o"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("\"/o\""), std::string::npos) << run.err;

    // "/?" is not help: it is refused as a usage error with status 2.
    ToolRun help = RunTool({"/?"});
    EXPECT_EQ(help.exitCode, 2) << help.err;
}

// A description written on Windows and one written on POSIX name the same
// image; the path shown uses the system's own separator throughout.
TEST(VlptoolNames, BothSeparatorsReachIntoSubfolders) {
    Workspace work;
    work.WriteImage("sub/deeper/k.bin", 10);
    // Backslashes only, slashes only, and a mixed name whose image is missing. Only the mixed one
    // must fail.
    for (const char* filename : {"sub\\deeper\\k.bin", "sub/deeper/k.bin", "sub/deeper\\gone.bin"}) {
        SCOPED_TRACE(filename);
        const std::string description = work.Write(
            "d.xml", std::string("<velt_update><partition name=\"ROOT\" filename=\"") + filename +
                         "\"/></velt_update>");
        // --force because every successful pass writes the same p.VLP.
        ToolRun run = work.Build(description, work.Path("p.VLP"), {"--force"});
        if (std::string(filename).find("gone") == std::string::npos) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        // The expected path is joined with InFolder from the partitions folder, so the message
        // follows however that helper shows the described name.
        EXPECT_EQ(run.ErrLines(),
                  std::vector<std::string>{"vlptool: " + QuotedValue(description) +
                                           ": the image file " +
                                           QuotedValue(InFolder(work.Partitions(), filename)) +
                                           " does not exist or is not a regular file"});
    }
}

// Names Windows cannot give a file are refused before the description is
// even read, with or without --force, and nothing is left behind.
TEST(VlptoolNames, NamesWindowsCannotHoldAreRefusedBeforeAnythingIsWritten) {
    if (!kWindows) GTEST_SKIP() << "POSIX names hold all of these";
    Workspace work;
    work.WriteImage("k.bin", 10);
    const std::string description =
        work.Write("d.xml", "<velt_update><partition name=\"ROOT\" filename=\"k.bin\"/></velt_update>");
    // Afterwards the folder must still hold only these, in sorted order; no package or partial
    // file may remain.
    const std::vector<std::string> before = {"d.xml", "partitions"};
    // Reserved device names (also with extensions), a colon as in a drive or stream name, a
    // question mark, and a trailing dot.
    for (const char* name : {"CON", "nul.VLP", "COM1.tar.gz", "LPT9", "a:b.VLP", "p:stream.VLP",
                             "what?.VLP", "dot."}) {
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(name) + (force ? " --force" : ""));
            const std::string destination = work.Path(name);
            ToolRun run =
                work.Build(description, destination, force ? std::vector<std::string>{"--force"}
                                                           : std::vector<std::string>{});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
            // The single error line must begin with this text; the reason that follows is left
            // free.
            EXPECT_EQ(run.err.rfind("vlptool: The package " + QuotedValue(destination) +
                                        " was not written: ",
                                    0),
                      0u)
                << run.err;
        }
    }
    std::vector<std::string> names;
    // Directory iteration has no set order, hence the sort before comparing.
    for (const auto& entry : std::filesystem::directory_iterator(FromUtf8(work.Path(""))))
        names.push_back(ToUtf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, before);

    // An extract into a folder named with the reserved name AUX also ends with status 1.
    ToolRun extract = RunTool({"extract", work.Path("none.VLP"), "-d", work.Path("AUX")});
    EXPECT_EQ(extract.exitCode, 1);
}

TEST(VlptoolNames, AReadOnlyPackageIsRefusedEvenWithForce) {
    if (!kWindows) {
        GTEST_SKIP() << "the read-only attribute is Windows's; on POSIX a package is replaced "
                        "through its folder, as a rename allows";
    }
    Workspace work;
    work.WriteImage("k.bin", 10);
    const std::string description =
        work.Write("d.xml", "<velt_update><partition name=\"ROOT\" filename=\"k.bin\"/></velt_update>");
    const std::string package = work.Write("old.VLP", "old");
    // On Windows, removing the write bits sets the file's read-only attribute.
    std::filesystem::permissions(FromUtf8(package), std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "no --force");
        ToolRun run = work.Build(description, package,
                                 force ? std::vector<std::string>{"--force"} : std::vector<std::string>{});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.ErrLines(),
                  std::vector<std::string>{"vlptool: The package " + QuotedValue(package) +
                                           " was not written: " + QuotedValue(package) +
                                           " is read-only; clear its read-only attribute first "
                                           "if it may be replaced."});
    }
    // Write permission is given back before the check; the old three bytes show the package was
    // left as it was.
    std::filesystem::permissions(FromUtf8(package), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ReadFileBytes(package), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace vlp::test
