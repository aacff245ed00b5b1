// vlptool diff: what changed between two packages, with diff(1)'s exit
// status. Every expected line is worked out here from the images the test
// writes: a 3000-byte kernel is stored as 3072 bytes (3 blocks of 1024), a
// 1-byte logo as 1024, a 2048-byte BS1 image as 2048.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "ToolRun.h"
#include "Workspace.h"

namespace vlp::test {
namespace {

// One partition element: its name, and the image file (empty: erase only).
using Entry = std::pair<std::string, std::string>;

std::string Description(const std::vector<Entry>& entries) {
    std::string xml = "<velt_update>\n";
    for (const auto& [name, file] : entries) {
        xml += "  <partition name=\"" + name + "\"";
        if (!file.empty()) xml += " filename=\"" + file + "\"";
        xml += "/>\n";
    }
    return xml + "</velt_update>\n";
}

class VlptoolDiff : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::uint8_t> kernel = work.WriteImage("kernel.bin", 3000, 1);
        // The same kernel with one byte changed at offset 2500, in its third block.
        kernel[2500] ^= 0x5A;
        work.Write("partitions/kernel-patched.bin", kernel);
        work.WriteImage("logo.bin", 1, 2);
        work.WriteImage("bs1.bin", 2048, 3);
    }

    // Builds a package from the entries, with its own filler (each call
    // draws it from a different SOURCE_DATE_EPOCH).
    std::string Package(const std::vector<Entry>& entries, const std::string& version = "1.2.3.4") {
        const std::string name = "p" + std::to_string(++built);
        const std::string description = work.Write(name + ".xml", Description(entries));
        const std::string package = work.Path(name + ".VLP");
        ToolRun run = RunTool({"build", description, "-o", package, "--partitions",
                               work.Partitions(), "--pkg-version", version},
                              {.sourceDateEpoch = std::to_string(1700000000 + built)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return package;
    }

    Workspace work;
    int built = 0;
};

const std::vector<Entry> kBase = {{"KERNEL", "kernel.bin"}, {"VAR", ""}, {"LOGO", "logo.bin"}};

TEST_F(VlptoolDiff, TellsWhatChangedAndExitsAsDiffDoes) {
    struct Case {
        std::string title;
        std::vector<Entry> before, after;
        std::string afterVersion;
        int exitCode;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"two builds of one description: only filler and checksum differ",
         kBase,
         kBase,
         "1.2.3.4",
         0,
         {"0 records differ; the box will program 4096 bytes"}},
        {"one byte of the kernel image",
         kBase,
         {{"KERNEL", "kernel-patched.bin"}, {"VAR", ""}, {"LOGO", "logo.bin"}},
         "1.2.3.4",
         1,
         {"KERNEL, record 0: changed: data 3072 -> 3072 bytes, 1 of 3 blocks of 1024 bytes "
          "differs, first at data offset 2500",
          "1 record differs (1 changed, 0 added, 0 removed, 0 moved); the box will program "
          "4096 bytes"}},
        {"the version only",
         kBase,
         kBase,
         "1.2.3.5",
         1,
         {"version 1.2.3.4 -> 1.2.3.5", "0 records differ; the box will program 4096 bytes"}},
        {"a record added at the end",
         {{"KERNEL", "kernel.bin"}, {"VAR", ""}},
         kBase,
         "1.2.3.4",
         1,
         {"record count 2 -> 3", "LOGO, record 2: added: ERASE+PROGRAM, 1024 data bytes",
          "1 record differs (0 changed, 1 added, 0 removed, 0 moved); the box will program "
          "4096 bytes"}},
        // LOGO moves up from 2 to 1 but keeps its order: not a difference.
        {"a record removed from the middle",
         kBase,
         {{"KERNEL", "kernel.bin"}, {"LOGO", "logo.bin"}},
         "1.2.3.4",
         1,
         {"record count 3 -> 2", "VAR, record 1: removed: ERASE, 0 data bytes",
          "1 record differs (0 changed, 0 added, 1 removed, 0 moved); the box will program "
          "4096 bytes"}},
        // KERNEL and VAR keep their order; LOGO is the one that moved.
        {"a record moved to the front",
         kBase,
         {{"LOGO", "logo.bin"}, {"KERNEL", "kernel.bin"}, {"VAR", ""}},
         "1.2.3.4",
         1,
         {"LOGO, record 2 -> 0: moved",
          "1 record differs (0 changed, 0 added, 0 removed, 1 moved); the box will program "
          "4096 bytes"}},
        {"two records swapped",
         {{"KERNEL", "kernel.bin"}, {"LOGO", "logo.bin"}},
         {{"LOGO", "logo.bin"}, {"KERNEL", "kernel.bin"}},
         "1.2.3.4",
         1,
         {"LOGO, record 1 -> 0: moved",
          "1 record differs (0 changed, 0 added, 0 removed, 1 moved); the box will program "
          "4096 bytes"}},
        {"program becomes erase",
         {{"KERNEL", "kernel.bin"}},
         {{"KERNEL", ""}},
         "1.2.3.4",
         1,
         {"KERNEL, record 0: changed: command ERASE+PROGRAM -> ERASE, data 3072 -> 0 bytes, 3 "
          "of 3 blocks of 1024 bytes differ, first at data offset 0",
          "1 record differs (1 changed, 0 added, 0 removed, 0 moved); the box will program 0 "
          "bytes"}},
        // The 2048 bytes of BS1 against the 3072 of the kernel: blocks 0 and
        // 1 hold other bytes, block 2 only the new data has.
        {"another image in the same place",
         {{"KERNEL", "bs1.bin"}},
         {{"KERNEL", "kernel.bin"}},
         "1.2.3.4",
         1,
         {"KERNEL, record 0: changed: data 2048 -> 3072 bytes, 3 of 3 blocks of 1024 bytes "
          "differ, first at data offset 0",
          "1 record differs (1 changed, 0 added, 0 removed, 0 moved); the box will program "
          "3072 bytes"}},
        // The second KERNEL of the old package has no partner in the new one.
        {"a partition named twice, once less",
         {{"KERNEL", "kernel.bin"}, {"KERNEL", "kernel-patched.bin"}},
         {{"KERNEL", "kernel.bin"}},
         "1.2.3.4",
         1,
         {"record count 2 -> 1", "KERNEL, record 1: removed: ERASE+PROGRAM, 3072 data bytes",
          "1 record differs (0 changed, 0 added, 1 removed, 0 moved); the box will program "
          "3072 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string before = Package(c.before);
        const std::string after = Package(c.after, c.afterVersion);
        ToolRun run = RunTool({"diff", before, after});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(run.out), c.lines) << run.out;
    }
}

// The filler and the checksum differ between any two builds; --all says so.
TEST_F(VlptoolDiff, AllComparesTheFillerAndTheChecksumToo) {
    const std::string before = Package(kBase);
    const std::string after = Package(kBase);
    const std::vector<std::uint8_t> a = ReadFileBytes(before), b = ReadFileBytes(after);
    ASSERT_EQ(DifferencesBeyondFiller(a, b), std::vector<std::size_t>{});

    auto hex = [](const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
        std::string text;
        char digits[3];
        for (std::size_t i = from; i < from + count; ++i) {
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            text += digits;
        }
        return text;
    };
    auto checksum = [](const std::vector<std::uint8_t>& bytes) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X%02X", bytes[3], bytes[4]);
        return std::string(text);
    };
    ToolRun run = RunTool({"diff", before, after, "--all"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    std::vector<std::string> expected;
    if (a[3] != b[3] || a[4] != b[4]) {
        expected.push_back("checksum " + checksum(a) + " -> " + checksum(b));
    }
    expected.push_back("filler " + hex(a, 19, 30) + " -> " + hex(b, 19, 30));
    expected.push_back("0 records differ; the box will program 4096 bytes");
    EXPECT_EQ(Lines(run.out), expected);

    // A file compared with itself is the same under --all too.
    ToolRun self = RunTool({"diff", before, before, "--all"});
    EXPECT_EQ(self.exitCode, 0) << self.err;
}

// A description needs a partition element, so these two are made here: a
// 49-byte header with RecordCount 0, FirstRecord 0 and its own filler.
TEST_F(VlptoolDiff, PackagesWithoutRecordsCompare) {
    auto header = [](std::uint8_t fill) {
        std::vector<std::uint8_t> bytes(49, fill);
        bytes[0] = 'V', bytes[1] = 'L', bytes[2] = 'P';
        for (std::size_t i = 5; i < 19; ++i) bytes[i] = 0;
        Reseal(bytes);
        return bytes;
    };
    const std::string a = work.Write("a.VLP", header(0x11)), b = work.Write("b.VLP", header(0x22));
    ToolRun run = RunTool({"diff", a, b});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 records differ; the box will program 0 bytes\n");
    EXPECT_EQ(RunTool({"diff", a, b, "--all"}).exitCode, 1);
}

// Records outside the flash map are matched among themselves, in order, so
// a changed length shows as a change of that record.
TEST_F(VlptoolDiff, RecordsOutsideTheMapAreNamedByTheirAddress) {
    // VAR's record is the second: at 49 + 32 + 3072 = 3153; Length at +9.
    constexpr std::size_t kVarLength = 3153 + 9;
    std::vector<std::uint8_t> a = ReadFileBytes(Package(kBase));
    std::vector<std::uint8_t> b = a;
    PutField32(a, kVarLength, 131072);
    PutField32(b, kVarLength, 65536);
    Reseal(a);
    Reseal(b);
    ToolRun run = RunTool({"diff", work.Write("a.VLP", a), work.Write("b.VLP", b)});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                  "0x1000000, record 1: changed: length 131072 -> 65536",
                  "1 record differs (1 changed, 0 added, 0 removed, 0 moved); the box will "
                  "program 4096 bytes"}));
}

TEST_F(VlptoolDiff, JsonHoldsTheSameAsOneObject) {
    const std::string before = Package(kBase);
    const std::string after = Package(
        {{"KERNEL", "kernel-patched.bin"}, {"LOGO", "logo.bin"}, {"BS1", "bs1.bin"}}, "1.2.3.5");
    ToolRun run = RunTool({"diff", before, after, "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    nlohmann::json diff = nlohmann::json::parse(run.out);
    EXPECT_EQ(diff["same"], false);
    EXPECT_EQ(diff["old"]["file"], before);
    EXPECT_EQ(diff["old"]["version"], "1.2.3.4");
    EXPECT_EQ(diff["old"]["record_count"], 3);
    EXPECT_EQ(diff["new"]["version"], "1.2.3.5");
    EXPECT_EQ(diff["new"]["size"], 49 + 32 + 3072 + 32 + 1024 + 32 + 2048);
    EXPECT_EQ(diff["header"], nlohmann::json::parse(
                                  R"([{"field": "version", "old": "1.2.3.4", "new": "1.2.3.5"}])"));

    // New order first (KERNEL changed, BS1 added), then the removed VAR.
    const nlohmann::json& records = diff["records"];
    ASSERT_EQ(records.size(), 3u) << run.out;
    const nlohmann::json& kernel = records[0];
    EXPECT_EQ(kernel["change"], "changed");
    EXPECT_EQ(kernel["partition"], "KERNEL");
    EXPECT_EQ(kernel["moved"], false);
    EXPECT_EQ(kernel["fields"], nlohmann::json::array());
    EXPECT_EQ(kernel["data"], nlohmann::json::parse(R"({"old_length": 3072, "new_length": 3072,
        "blocks": 3, "differing_blocks": 1, "first_difference": 2500})"));
    EXPECT_EQ(kernel["old"]["index"], 0);
    EXPECT_EQ(kernel["old"]["offset"], 49);
    EXPECT_EQ(kernel["old"]["address"], 0x3D00000);
    EXPECT_EQ(kernel["old"]["command"], 1);
    EXPECT_EQ(kernel["old"]["data_length"], 3072);
    EXPECT_NE(kernel["old"]["sha256"], kernel["new"]["sha256"]);
    EXPECT_EQ(kernel["new"]["sha256"].get<std::string>().size(), 64u);

    const nlohmann::json& bs1 = records[1];
    EXPECT_EQ(bs1["change"], "added");
    EXPECT_EQ(bs1["partition"], "BS1");
    EXPECT_EQ(bs1["old"], nullptr);
    EXPECT_EQ(bs1["new"]["index"], 2);
    EXPECT_EQ(bs1["new"]["data_length"], 2048);
    EXPECT_EQ(bs1["data"], nullptr);

    const nlohmann::json& var = records[2];
    EXPECT_EQ(var["change"], "removed");
    EXPECT_EQ(var["partition"], "VAR");
    EXPECT_EQ(var["old"]["index"], 1);
    EXPECT_EQ(var["old"]["command"], 0);
    // SHA-256 of no bytes at all.
    EXPECT_EQ(var["old"]["sha256"],
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(var["new"], nullptr);

    EXPECT_EQ(diff["summary"], nlohmann::json::parse(R"({"differing_records": 3, "changed": 1,
        "added": 1, "removed": 1, "moved": 0, "programmed_bytes": 6144})"));

    ToolRun same = RunTool({"diff", before, Package(kBase), "--json"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    nlohmann::json nothing = nlohmann::json::parse(same.out);
    EXPECT_EQ(nothing["same"], true);
    EXPECT_EQ(nothing["header"], nlohmann::json::array());
    EXPECT_EQ(nothing["records"], nlohmann::json::array());
    EXPECT_EQ(nothing["old"]["fingerprint"], nothing["new"]["fingerprint"]);
}

// Trouble is status 2, with the reason on stderr and nothing on stdout.
TEST_F(VlptoolDiff, AnUnreadableOrInvalidPackageIsTroubleWithItsReason) {
    const std::string good = Package(kBase);
    std::vector<std::uint8_t> damaged = ReadFileBytes(good);
    damaged[200] ^= 0x01;  // a data byte: the checksum no longer matches
    const std::string bad = work.Write("bad.VLP", damaged);
    const std::string shortFile = work.Write("short.VLP", std::string("VLP"));
    const std::string missing = work.Path("missing.VLP");

    struct Case {
        std::string title;
        std::vector<std::string> args;
        std::vector<std::string> errParts;  // each error line holds its part
    };
    const std::vector<Case> cases = {
        {"checksum of the new", {good, bad}, {"vlptool: \"" + bad + "\": the stored checksum is "}},
        {"checksum of the old", {bad, good}, {"vlptool: \"" + bad + "\": the stored checksum is "}},
        {"both told",
         {shortFile, bad},
         {"vlptool: \"" + shortFile + "\": the file is 3 bytes long, shorter than the 49-byte header",
          "vlptool: \"" + bad + "\": the stored checksum is "}},
        {"a missing file", {missing, good}, {"\"" + missing + "\""}},
        {"a folder", {good, work.Partitions()}, {"\"" + work.Partitions() + "\""}},
        {"one package only", {good}, {"vlptool: NEW is required"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args{"diff"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        std::vector<std::string> lines = run.ErrLines();
        ASSERT_EQ(lines.size(), c.errParts.size()) << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(c.errParts[i]), std::string::npos) << lines[i];
        }
    }
}

}  // namespace
}  // namespace vlp::test
