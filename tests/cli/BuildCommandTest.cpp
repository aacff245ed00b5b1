// vlptool build: loads as the desktop program does, writes the same package,
// and says why when it does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ToolRun.h"
#include "Workspace.h"
#include "builder/VLPDate.h"

namespace vlp::test {
namespace {

constexpr const char* kMixed = R"(<velt_update>
  <partition name="KERNEL" filename="kernel.bin"/>
  <partition name="var"/>
  <partition name="Logo" filename="logo.bin"/>
</velt_update>)";

// The mixed description's package: 49 + (32 + 3072) + 32 + (32 + 1024).
constexpr std::size_t kMixedSize = 4241;

class VlptoolBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        kernel = work.WriteImage("kernel.bin", 3000, 1);
        logo = work.WriteImage("logo.bin", 1, 2);
        // The description is written beside the images, while `package` is only a path: no file
        // exists there until a build writes one, and the --force tests depend on that.
        description = work.Write("update.xml", kMixed);
        package = work.Path("out.VLP");
    }

    Workspace work;
    std::vector<std::uint8_t> kernel;
    std::vector<std::uint8_t> logo;
    std::string description;
    std::string package;
};

// The summary line gives the record count and the byte count: 3 records, and the 4241 bytes worked
// out for kMixedSize.
TEST_F(VlptoolBuild, WritesThePackageAndSaysWhatItWrote) {
    ToolRun run = work.Build(description, package, {"--pkg-version", "1.2.3.4"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, package + ": 3 records, 4241 bytes\n");
    std::vector<std::uint8_t> bytes = ReadFileBytes(package);
    ASSERT_EQ(bytes.size(), kMixedSize);
    EXPECT_EQ(GetField32(bytes, header::RecordCount), 3u);
    EXPECT_EQ(GetField32(bytes, header::PackageVersion), 0x01020304u);
    // The first record carries the kernel image and its fill.
    std::vector<std::uint8_t> data(bytes.begin() + 81, bytes.begin() + 81 + 3072);
    // The first record's data starts at 81, after the 49-byte header and that record's 32-byte
    // header; the 3000 kernel bytes are filled out to 3072, three blocks of 1024.
    EXPECT_EQ(data, Filled(kernel));
    // The stored checksum is the one worked out in the test (XOR of the odd
    // and of the even offsets from 5), not merely one vlptool info agrees with.
    std::vector<std::uint8_t> resealed = bytes;
    // Reseal works the checksum out again on a copy and writes it to bytes 3 and 4, so equal pairs
    // show that the tool stored exactly the checksum the test computes.
    Reseal(resealed);
    EXPECT_EQ(resealed[3], bytes[3]);
    EXPECT_EQ(resealed[4], bytes[4]);
}

// Each dotted part is read as a decimal number and takes one byte: 50 is 0x32, and the leading
// zeros in "007" and "08" change nothing, giving 0x070800FF.
TEST_F(VlptoolBuild, VersionBytesGoToTheHeaderMostSignificantFirst) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"0.0.0.0", 0}, {"50.255.255.255", 0x32FFFFFF}, {"007.08.0.255", 0x070800FF}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // --force is needed from the second case on, because the previous case's package is still
        // at that path.
        ToolRun run = work.Build(description, package, {"--pkg-version", text, "--force"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(GetField32(ReadFileBytes(package), header::PackageVersion), expected);
    }
    // Without the option the version is 0.
    std::filesystem::remove(package);
    // The package was removed first, so this build, run without --force, is not refused.
    ASSERT_EQ(work.Build(description, package).exitCode, 0);
    EXPECT_EQ(GetField32(ReadFileBytes(package), header::PackageVersion), 0u);
}

// Builds that share a SOURCE_DATE_EPOCH must match byte for byte, so the filler has to come only
// from that value.
TEST_F(VlptoolBuild, SourceDateEpochMakesBuildsIdentical) {
    auto build = [&](const std::string& name, std::optional<std::string> epoch) {
        std::string path = work.Path(name);
        // The lambda calls RunTool itself, not work.Build, so it can set the epoch or leave it
        // out; it names the partitions folder explicitly.
        ToolRun run = RunTool({"build", description, "-o", path, "--partitions", work.Partitions()},
                              {.sourceDateEpoch = epoch});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadFileBytes(path);
    };
    std::vector<std::uint8_t> first = build("a.VLP", "1700000000");
    std::vector<std::uint8_t> second = build("b.VLP", "1700000000");
    EXPECT_EQ(first, second);

    // Another epoch, or none, changes the filler (and so the checksum) only.
    for (std::optional<std::string> epoch :
         {std::optional<std::string>("1700000001"), std::optional<std::string>()}) {
        SCOPED_TRACE(epoch.value_or("unset"));
        // Distinct output names keep each build from finding an existing file, since no --force is
        // passed.
        std::vector<std::uint8_t> other = build(epoch ? "c.VLP" : "d.VLP", epoch);
        // An empty list from DifferencesBeyondFiller, together with files that still differ, shows
        // that only the bytes the epoch decides have changed.
        EXPECT_EQ(DifferencesBeyondFiller(first, other), std::vector<std::size_t>{});
        EXPECT_NE(first, other);
    }
    // Two builds without it draw different fillers.
    EXPECT_NE(build("e.VLP", std::nullopt), build("f.VLP", std::nullopt));
}

TEST_F(VlptoolBuild, AnExistingPackageIsOnlyReplacedWithForce) {
    // The existing file holds 14 bytes of text, unlike any package, so the test can see that a
    // refused build left it as it was.
    std::string existing = work.Write("out.VLP", "precious bytes");
    ToolRun refused = work.Build(description, existing);
    // A refusal is exit 1 with nothing on stdout and one stderr line that names the path and
    // --force.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.ErrLines(),
              std::vector<std::string>{"vlptool: \"" + existing +
                                       "\" already exists; add --force to replace it"});
    EXPECT_EQ(ReadFileBytes(existing),
              std::vector<std::uint8_t>(
                  {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', ' ', 'b', 'y', 't', 'e', 's'}));

    // With --force the same path now holds the full 4241-byte package.
    ToolRun forced = work.Build(description, existing, {"--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadFileBytes(existing).size(), kMixedSize);
}

TEST_F(VlptoolBuild, AFailedWriteIsReportedAndLeavesNothing) {
    // A folder where the package should go, and a folder that does not exist.
    std::string folder = work.Path("a-folder");
    // The folder holds a subfolder, so afterwards the test can show that a failed write neither
    // removed nor replaced what was inside.
    std::filesystem::create_directories(InFolder(folder, "inside"));
    for (const std::string& destination : {folder, work.Path("missing/out.VLP")}) {
        SCOPED_TRACE(destination);
        // --force is passed so the refusal for an existing file does not apply; the write itself
        // has to fail, on the folder and on the missing parent.
        ToolRun run = work.Build(description, destination, {"--force"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
        // rfind at position 0 checks that the single error line begins with this text; the reason
        // after it is not fixed by the test.
        EXPECT_EQ(run.err.rfind("vlptool: The package \"" + destination + "\" was not written: ", 0),
                  0u)
            << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(InFolder(folder, "inside")));
    // The failed attempt must not create the missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(work.Path("missing")));
}

TEST_F(VlptoolBuild, AnImageTooLargeForItsPartitionStopsTheBuild) {
    // LOGO holds 131072 bytes: an image that fills to more is refused, one
    // that fills to exactly that fits.
    std::string tooLarge = work.Write("large.xml", R"(<velt_update><partition name="VAR"/>
                        <partition name="LOGO" filename="big.bin"/>
                        <partition name="KERNEL" filename="bigger.bin"/></velt_update>)");
    // 131073 bytes need 129 blocks of 1024, which is 132096 bytes, one block more than LOGO's
    // 131072.
    work.WriteImage("big.bin", 131073);
    // 5000000 bytes need 4883 blocks, which is 5000192 bytes, well over KERNEL's 2097152.
    work.WriteImage("bigger.bin", 5000000);
    std::string existing = work.Write("existing.VLP", "old");
    // The same failure is checked for a fresh path and for an existing file under --force, which
    // must keep its contents.
    for (const std::string& destination : {package, existing}) {
        SCOPED_TRACE(destination);
        ToolRun run = work.Build(tooLarge, destination, {"--force"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // Each warns at load, with both sizes; the build stops at the first.
        EXPECT_EQ(run.ErrLines(),
                  (std::vector<std::string>{
                      "vlptool: warning: \"" + tooLarge + "\": line 2: the image \"" +
                          InFolder(work.Partitions(), "big.bin") +
                          "\" does not fit: partition \"LOGO\" holds 131072 bytes; the "
                          "image takes 132096 once filled to a multiple of 1024; the build "
                          "refuses it",
                      "vlptool: warning: \"" + tooLarge + "\": line 3: the image \"" +
                          InFolder(work.Partitions(), "bigger.bin") +
                          "\" does not fit: partition \"KERNEL\" holds 2097152 bytes; "
                          "the image takes 5000192 once filled to a multiple of 1024; the build "
                          "refuses it",
                      "vlptool: File " + InFolder(work.Partitions(), "big.bin") +
                          " is greater than partition length specified",
                      "vlptool: partition \"LOGO\" holds 131072 bytes; the image takes 132096 once "
                      "filled to a multiple of 1024"}));
    }
    // Nothing appears at the fresh path, and the existing file still holds "old".
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_EQ(ReadFileBytes(existing), std::vector<std::uint8_t>({'o', 'l', 'd'}));

    // 130049 bytes need 128 blocks, exactly 131072, so LOGO's limit is met with no room to spare
    // and the image fits.
    work.WriteImage("big.bin", 131072 - 1023);
    work.WriteImage("bigger.bin", 10);
    // No --force is needed: the failed builds above left no file at `package`.
    ToolRun fits = work.Build(tooLarge, package);
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
}

TEST_F(VlptoolBuild, ADescriptionWithoutPartitionsGivesAnEmptyPackage) {
    // The only child is an unknown element, so it is skipped with a warning and the description is
    // left with no partitions at all.
    std::string empty = work.Write("none.xml", "<velt_update><comment_me/></velt_update>");
    ToolRun run = work.Build(empty, package);
    // Having no partitions is a warning, not an error: exit 0 and a package that is only the
    // 49-byte header.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, package + ": 0 records, 49 bytes\n");
    EXPECT_EQ(run.ErrLines(),
              (std::vector<std::string>{
                  "vlptool: warning: \"" + empty +
                      "\": line 1: the element \"comment_me\" is skipped: only \"partition\" "
                      "elements are read",
                  "vlptool: warning: \"" + empty +
                      "\": the description has no <partition> element; the package would hold "
                      "no records"}));
    std::vector<std::uint8_t> bytes = ReadFileBytes(package);
    ASSERT_EQ(bytes.size(), 49u);
    EXPECT_EQ(GetField32(bytes, header::RecordCount), 0u);
    // With no records, FirstRecord is 0 as well as RecordCount.
    EXPECT_EQ(GetField32(bytes, header::FirstRecord), 0u);
    // info must accept a package that holds no records.
    EXPECT_EQ(RunTool({"info", package}).exitCode, 0);
}

// Every way a load can end: the loader's own messages with their texts, and
// a named reason where the desktop program stays silent. "{desc}" and
// "{parts}" stand for the description and the partitions folder.
struct LoadCase {
    // The title goes to SCOPED_TRACE, so a failure names its case.
    std::string title;
    std::optional<std::string> description;  // absent: no file at the path
    bool partitionsFolder;                   // whether the partitions folder exists
    std::vector<std::string> expectedLines;  // each a prefix of the line printed
    // 1 wherever the load fails; 0 only for the erase-only description without a partitions
    // folder, which gets just a warning.
    int exitCode;
};

// Replaces every occurrence of each placeholder, in the order {desc}, {parts}, {sep}; {sep}
// becomes the platform's path separator, a backslash under kWindows. The text is taken by value,
// so the case's own string is left unchanged.
std::string Expand(std::string text, const std::string& description,
                   const std::string& partitions) {
    for (auto [key, value] :
         {std::pair<std::string, std::string>{"{desc}", description},
          {"{parts}", partitions},
          {"{sep}", kWindows ? "\\" : "/"}}) {
        // Each search starts again from the beginning of the text, after the previous replacement.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

TEST(VlptoolBuildLoad, PrintsTheLoadersMessagesAndNamesTheSilentReasons) {
    const std::vector<LoadCase> cases = {
        // the loader's messages
        {"no description",
         std::nullopt,
         true,
         {"vlptool: File partitions not found!", "vlptool: \"{desc}\" is not a file"},
         1},
        {"a comment in the root",
         "<velt_update><!-- x --></velt_update>",
         true,
         {"vlptool: File partitions not correct!", "vlptool: \"{desc}\": a comment inside"},
         1},
        {"an empty image",
         R"(<velt_update><partition name="ROOT" filename="empty.bin"/></velt_update>)",
         true,
         {"vlptool: File partitions not correct!", "vlptool: \"{desc}\": "},
         1},
        {"no partitions folder, erase only",
         R"(<velt_update><partition name="ROOT"/></velt_update>)",
         false,
         {"vlptool: warning: The partitions directory not exist in {parts} (looked for "
          "\"{parts}\")"},
         0},
        // the reasons the desktop program does not give
        {"not XML",
         "this is not XML",
         true,
         {"vlptool: \"{desc}\": not well-formed XML at line 1, column 1: syntax error"},
         1},
        {"another root",
         "<Velt_Update><partition name=\"ROOT\"/></Velt_Update>",
         true,
         {"vlptool: \"{desc}\" has no <velt_update> root element: the root element is "
          "\"Velt_Update\", not \"velt_update\""},
         1},
        {"an undefined entity, on line 2",
         "<velt_update>\n<partition name=\"ROOT\" filename=\"&k;\"/></velt_update>",
         true,
         {"vlptool: \"{desc}\": not well-formed XML at line 2, column 1: undefined entity"},
         1},
        {"an encoding that is not read",
         "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><velt_update/>",
         true,
         {"vlptool: \"{desc}\": not well-formed XML at line 1, column 31: the encoding "
          "\"EBCDIC\" is not supported; save the description as UTF-8"},
         1},
        {"a file name leaving the partitions folder",
         R"(<velt_update><partition name="ROOT" filename="..\..\etc\hostname"/></velt_update>)",
         true,
         {"vlptool: File partitions not correct!",
          "vlptool: \"{desc}\": the file name " + QuotedValue("..\\..\\etc\\hostname") +
              " steps up with \"..\"; "
          "image files must lie inside the partitions folder \"{parts}\""},
         1},
        {"empty root",
         "<velt_update>\n  \n</velt_update>",
         true,
         {"vlptool: \"{desc}\": the <velt_update> element is empty"},
         1},
        {"name not in the map",
         R"(<velt_update><partition name="BS3"/></velt_update>)",
         true,
         {"vlptool: \"{desc}\": the partition name \"BS3\" is not in the flash map (ROOT, VAR, "
          "OPTION0, OPTION1, LOGO, BS1, BS2, KERNEL)"},
         1},
        {"no name",
         R"(<velt_update><partition filename="k.bin"/></velt_update>)",
         true,
         {"vlptool: \"{desc}\": a <partition> element has no name, or an empty one"},
         1},
        {"image not found",
         R"(<velt_update><partition name="ROOT" filename="sub\gone.bin"/></velt_update>)",
         true,
         {"vlptool: \"{desc}\": the image file \"{parts}{sep}sub{sep}gone.bin\" does not exist"},
         1},
        {"no partitions folder, with an image",
         R"(<velt_update><partition name="ROOT" filename="k.bin"/></velt_update>)",
         false,
         {"vlptool: warning: The partitions directory not exist in {parts} (looked for "
          "\"{parts}\")",
          "vlptool: \"{desc}\": the image file \"{parts}{sep}k.bin\" does not exist"},
         1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace work;
        std::string partitions = work.Partitions();
        // When the folder is kept, it gets a 0-byte empty.bin and a 10-byte k.bin, the images the
        // cases name; otherwise the whole folder is removed.
        if (c.partitionsFolder) {
            work.WriteImage("empty.bin", 0);
            work.WriteImage("k.bin", 10);
        } else {
            std::filesystem::remove_all(partitions);
        }
        std::string description =
            c.description ? work.Write("d.xml", *c.description) : work.Path("d.xml");
        std::string package = work.Path("p.VLP");
        ToolRun run = work.Build(description, package);

        EXPECT_EQ(run.exitCode, c.exitCode);
        std::vector<std::string> lines = run.ErrLines();
        // The number of lines must match exactly, but each line is compared only up to the length
        // of its expected prefix, so the end of a message may vary.
        ASSERT_EQ(lines.size(), c.expectedLines.size()) << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string expected = Expand(c.expectedLines[i], description, partitions);
            EXPECT_EQ(lines[i].substr(0, expected.size()), expected);
        }
        // A package exists exactly when the build succeeded, and stdout is empty exactly when it
        // failed.
        EXPECT_EQ(std::filesystem::exists(package), c.exitCode == 0);
        EXPECT_EQ(run.out.empty(), c.exitCode != 0) << run.out;
    }
}

// The partitions folder beside the program is the default, as for the
// desktop program; without one, the one beside the description serves. A
// copy of the tool in a folder of its own shows it.
TEST(VlptoolBuildLoad, FindsThePartitionsFolderBesideTheProgramOrTheDescription) {
    Workspace work;
    // The copy in "bin" gives the program a folder of its own, so "beside the program" and "beside
    // the description" are different places.
    std::string bin = work.Path("bin");
    std::filesystem::create_directories(bin);
    std::string program = InFolder(bin, kWindows ? "vlptool.exe" : "vlptool");
    std::filesystem::copy_file(VLPTOOL_PATH, program);
    std::string description = work.Write(
        "project/d.xml", R"(<velt_update><partition name="ROOT" filename="root.bin"/></velt_update>)");
    std::string project = work.Path("project");
    std::string package = work.Path("p.VLP");
    // No --partitions is passed, so the tool has to look for the folder; --force lets each build
    // replace the previous package.
    auto build = [&] {
        return RunTool({"build", description, "-o", package, "--force"},
                       {.sourceDateEpoch = std::nullopt, .program = program});
    };

    // At first neither folder exists: the warning lists both places looked at, and the image is
    // sought beside the program, the default.
    ToolRun neither = build();
    EXPECT_EQ(neither.exitCode, 1);
    EXPECT_EQ(neither.ErrLines(),
              (std::vector<std::string>{
                  "vlptool: warning: The partitions directory not exist in " + bin +
                      " (looked for \"" + InFolder(bin, "partitions") + "\" and \"" +
                      InFolder(project, "partitions") + "\")",
                  "vlptool: \"" + description + "\": the image file \"" +
                      InFolder(bin, "partitions/root.bin") +
                      "\" does not exist or is not a regular file"}));

    // 1500 bytes fill out to 2048, so the package is 49 + 32 + 2048 = 2129 bytes.
    work.Write("project/partitions/root.bin", std::string(1500, 'p'));
    ToolRun beside = build();
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(beside.err, "");
    EXPECT_EQ(beside.out, package + ": 1 record, 2129 bytes\n");
    std::vector<std::uint8_t> bytes = ReadFileBytes(package);
    ASSERT_EQ(bytes.size(), 2129u);
    // Offset 81 is the first data byte; 'p' shows that the image came from the project's folder.
    EXPECT_EQ(bytes[81], 'p');

    // Both folders: the program's serves, and the warning names both.
    work.Write("bin/partitions/root.bin", std::string(1500, 'r'));
    ToolRun found = build();
    EXPECT_EQ(found.exitCode, 0) << found.err;
    // 'r' shows that the program's folder now takes precedence over the description's.
    EXPECT_EQ(ReadFileBytes(package).at(81), 'r');
    EXPECT_EQ(found.ErrLines(),
              std::vector<std::string>{"vlptool: warning: \"" + description +
                                       "\": the images are read from \"" +
                                       InFolder(bin, "partitions") +
                                       "\" beside the program, not from \"" +
                                       InFolder(project, "partitions") +
                                       "\" beside the description; name the folder to "
                                       "use with --partitions"});
}

// Each thing the description says that the build ignores is one warning
// line; --strict refuses the build on any of them and writes nothing.
TEST(VlptoolBuildLoad, WarnsAboutIgnoredContentAndStrictRefuses) {
    // Each case is built twice, without and with --strict, from the same description.
    struct WarningCase {
        const char* title;
        std::string xml;
        bool partitionsFolder;
        std::vector<std::string> warnings;  // after "vlptool: warning: "
    };
    const std::vector<WarningCase> cases = {
        {"a clean description", R"(<velt_update><partition name="KERNEL" filename="k.bin"/></velt_update>)",
         true, {}},
        {"file instead of filename erases only",
         "<velt_update>\n  <partition name=\"KERNEL\" file=\"k.bin\"/>\n</velt_update>", true,
         {"\"{desc}\": line 2: the attribute \"file\" of partition \"KERNEL\" is ignored; did you "
          "mean \"filename\"?"}},
        {"a misspelt element",
         "<velt_update><partition name=\"ROOT\"/>\n<partiton name=\"KERNEL\"/></velt_update>", true,
         {"\"{desc}\": line 2: the element \"partiton\" is skipped: only \"partition\" elements "
          "are read; did you mean \"partition\"?"}},
        {"content inside a partition",
         "<velt_update><partition name=\"ROOT\">rootfs.img</partition></velt_update>", true,
         {"\"{desc}\": line 1: what partition \"ROOT\" holds is ignored (text)"}},
        {"a partition named twice",
         "<velt_update><partition name=\"ROOT\"/>\n<partition name=\"Root\"/></velt_update>", true,
         {"\"{desc}\": line 2: partition \"Root\" is named again (first on line 1); each gives a "
          "record of its own"}},
        {"an empty filename erases only",
         "<velt_update>\n<partition name=\"KERNEL\" filename=\"\"/></velt_update>", true,
         {"\"{desc}\": line 2: partition \"KERNEL\" has an empty filename, so it is only "
          "erased; name its image, or leave the attribute out"}},
        {"no partitions folder", "<velt_update><partition name=\"ROOT\"/></velt_update>", false,
         {"The partitions directory not exist in {parts} (looked for \"{parts}\")"}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace work;
        work.WriteImage("k.bin", 10);
        // k.bin is written before the folder is removed, so that case has no images at all; its
        // description names none.
        if (!c.partitionsFolder) std::filesystem::remove_all(work.Partitions());
        std::string description = work.Write("d.xml", c.xml);
        std::vector<std::string> lines;
        for (const std::string& warning : c.warnings) {
            lines.push_back("vlptool: warning: " + Expand(warning, description, work.Partitions()));
        }
        std::string package = work.Path("p.VLP");

        // Without --strict every case builds, and stderr holds exactly the expected warnings, with
        // none for the clean description.
        ToolRun lenient = work.Build(description, package);
        EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
        EXPECT_EQ(lenient.ErrLines(), lines);
        EXPECT_TRUE(std::filesystem::exists(package));

        // Removing the package lets the strict build run without --force and lets its absence show
        // that nothing was written.
        std::filesystem::remove(package);
        ToolRun strict = work.Build(description, package, {"--strict"});
        // With no warnings, --strict changes nothing and the build goes ahead.
        if (c.warnings.empty()) {
            EXPECT_EQ(strict.exitCode, 0) << strict.err;
            EXPECT_TRUE(std::filesystem::exists(package));
            continue;
        }
        EXPECT_EQ(strict.exitCode, 1);
        EXPECT_EQ(strict.out, "");
        // Each case with warnings has exactly one, which is why the closing line says "1 warning".
        lines.push_back("vlptool: \"" + description +
                        "\": 1 warning; --strict refuses the build, nothing written");
        EXPECT_EQ(strict.ErrLines(), lines);
        EXPECT_FALSE(std::filesystem::exists(package));
    }
}

}  // namespace
}  // namespace vlp::test
