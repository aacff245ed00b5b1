// vlptool info: shows a package and names every rule it breaks, on any
// bytes at all.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "ToolRun.h"
#include "Workspace.h"
#include "builder/VLPDate.h"

namespace vlp::test {
namespace {

// Three records: KERNEL with 3000 bytes (3072 stored) at 49, VAR erase-only
// at 3153, LOGO with 1 byte (1024 stored) at 3185; 4241 bytes in all.
constexpr std::size_t kRecord0 = 49, kRecord1 = 3153, kRecord2 = 3185, kFileSize = 4241;

class VlptoolInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        // The image is 3000 bytes, stored padded to 3072, so the next record starts at 49 + 32 +
        // 3072 = 3153, the value kRecord1 holds.
        work.WriteImage("kernel.bin", 3000, 1);
        // One byte, stored padded to 1024: LOGO's data runs from 3185 + 32 = 3217 to 4241, the end
        // of the file.
        work.WriteImage("logo.bin", 1, 2);
        std::string description = work.Write("update.xml", R"(<velt_update>
            <partition name="KERNEL" filename="kernel.bin"/>
            <partition name="VAR"/>
            <partition name="LOGO" filename="logo.bin"/></velt_update>)");
        package = work.Path("base.VLP");
        ToolRun run = work.Build(description, package, {"--pkg-version", "1.2.3.4"});
        // A fatal failure here stops gtest from running the test body, so no case ever works on a
        // package that was not built.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        base = ReadFileBytes(package);
        // This pins the layout that the offset constants describe; if the builder's layout
        // changed, every damage below would hit other bytes than its title says.
        ASSERT_EQ(base.size(), kFileSize);
    }

    Workspace work;
    std::string package;
    // The built package as read back; each case copies it, so one case's damage never leaks into
    // the next.
    std::vector<std::uint8_t> base;
};

TEST_F(VlptoolInfo, ShowsTheHeaderAndEveryRecordOfAValidPackage) {
    ToolRun run = RunTool({"info", package});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Each expected line is searched with its line feed, so it must end exactly there; "options 0
    // 0" shows the two option bytes of a default build.
    for (const std::string& line :
         {"file          " + package + " (4241 bytes)", std::string("magic         VLP"),
          std::string("record count  3"), std::string("version       1.2.3.4"),
          std::string("options       0 0"), std::string("first record  49"),
          std::string("valid package")}) {
        EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\n" << run.out;
    }
    // One row per record, in chain order.
    for (const char* row :
         {"0  49      3153  NAND  0x3D00000  2097152   KERNEL     ERASE+PROGRAM  0        0      "
          "0           0          81           3072",
          "1  3153    3185  NAND  0x1000000  42860544  VAR        ERASE          0        0      "
          "0           0          3185         0",
          "2  3185    0     NAND  0x3BE0000  131072    LOGO       ERASE+PROGRAM  0        0      "
          "0           0          3217         1024"}) {
        // Rows are matched as whole padded lines, so a change in column widths fails here too;
        // VAR's data offset equals its own next offset, 3185, and LOGO's next of 0 ends the chain.
        EXPECT_NE(run.out.find(std::string(row) + "\n"), std::string::npos) << row << "\n"
                                                                            << run.out;
    }
}

TEST_F(VlptoolInfo, JsonHoldsTheSameAsOneObject) {
    ToolRun run = RunTool({"info", package, "--json"});
    EXPECT_EQ(run.exitCode, 0);
    // parse throws if stdout holds anything besides one JSON document, which fails the test.
    nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["file"], package);
    EXPECT_EQ(report["size"], kFileSize);
    EXPECT_EQ(report["valid"], true);
    EXPECT_EQ(report["violations"], nlohmann::json::array());
    const nlohmann::json& header = report["header"];
    EXPECT_EQ(header["magic"], "VLP");
    // In a valid package the stored checksum matches the one the tool computes; only the equality
    // is checked, not the value.
    EXPECT_EQ(header["stored_checksum"], header["computed_checksum"]);
    EXPECT_EQ(header["record_count"], 3);
    EXPECT_EQ(header["version"], "1.2.3.4");
    EXPECT_EQ(header["first_record"], 49);
    ASSERT_EQ(report["records"].size(), 3u);
    const nlohmann::json& logo = report["records"][2];
    EXPECT_EQ(logo["offset"], kRecord2);
    EXPECT_EQ(logo["next"], 0);
    EXPECT_EQ(logo["memory_type"], "NAND");
    EXPECT_EQ(logo["address"], 0x3BE0000);
    EXPECT_EQ(logo["address_hex"], "0x3BE0000");
    EXPECT_EQ(logo["length"], 131072);
    EXPECT_EQ(logo["partition"], "LOGO");
    EXPECT_EQ(logo["command"], "ERASE+PROGRAM");
    // 3185 + 32 = 3217, right after the 32-byte head; data_length is the padded 1024, not the
    // 1-byte image.
    EXPECT_EQ(logo["data_offset"], kRecord2 + 32);
    EXPECT_EQ(logo["data_length"], 1024);
    EXPECT_EQ(report["records"][1]["command"], "ERASE");
}

// The format allows it: a warning line, not a violation, and exit 0.
TEST_F(VlptoolInfo, ARecordOutsideTheFlashMapHasNoPartitionNameAndAWarning) {
    std::vector<std::uint8_t> bytes = base;
    // VAR keeps its address 0x1000000 but gets Length 131072, a pair that no partition of the map
    // has.
    PutField32(bytes, kRecord1 + record::Length, 0x20000);
    // Resealing keeps the checksum right, so the only thing wrong with the file is the unmatched
    // range.
    Reseal(bytes);
    // The path is quoted as in every other line, its quote escaped (Windows
    // names hold no quote; there the path is shown as it is).
    const std::string name = kWindows ? "odd'.VLP" : "odd\".VLP";
    std::string path = work.Write(name, bytes);
    const std::vector<std::string> warning = {
        "vlptool: warning: " + QuotedValue(path) + ": record 1 at offset " +
        std::to_string(kRecord1) +
        ": address 0x1000000 and length 131072 match no partition of the flash map"};
    ToolRun text = RunTool({"info", path});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("NAND  0x1000000  131072   -          ERASE"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("valid package"), std::string::npos) << text.out;
    EXPECT_EQ(text.ErrLines(), warning);
    ToolRun json = RunTool({"info", path, "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // A record outside the map gets a JSON null for its partition rather than a name.
    EXPECT_EQ(nlohmann::json::parse(json.out)["records"][1]["partition"], nullptr);
    EXPECT_EQ(nlohmann::json::parse(json.out)["valid"], true);
    EXPECT_EQ(json.ErrLines(), warning);

    // Records of the map get no warning.
    ToolRun plain = RunTool({"info", work.Write("plain.VLP", base)});
    // The unchanged package must give no warning at all, so the warning above comes from the
    // damage alone.
    EXPECT_EQ(plain.err, "");
}

// The error lines, without the warnings about ranges outside the map that
// a damaged length or address also brings.
std::vector<std::string> ErrorLines(const ToolRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.ErrLines()) {
        // Only lines starting with the warning prefix are dropped; every other line counts as an
        // error line.
        if (line.rfind("vlptool: warning: ", 0) != 0) lines.push_back(line);
    }
    return lines;
}

// One damage case: how the bytes are changed, whether the checksum is restored, and which checks
// must fire.
struct Damage {
    std::string title;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    bool reseal;  // store the matching checksum afterwards, so only the aimed-at rule breaks
    // A multiset compares the check names without regard to order but still counts repeats.
    std::multiset<std::string> expected;
};

void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    PutField32(bytes, at, value);
}

// resize to a smaller size cuts bytes off the end; Truncate(0) leaves an empty file.
std::function<void(std::vector<std::uint8_t>&)> Truncate(std::size_t size) {
    return [size](std::vector<std::uint8_t>& bytes) { bytes.resize(size); };
}

TEST_F(VlptoolInfo, NamesEachBrokenRuleOfADamagedPackage) {
    using B = std::vector<std::uint8_t>;
    // Boundaries worked through: the header spans bytes 0 to 48, so FirstRecord 48 is still inside
    // it; record 1's DataOffset must be 3153 + 32 = 3185; LOGO's data starts at 3217, so a
    // DataLength of 1536 reaches 4753, past the 4241-byte file, while 512 or 1000 leave bytes
    // after the data; kFileSize - 32 = 4209 reads a head made of the 0xFF fill, which breaks every
    // field rule at once.
    const std::vector<Damage> cases = {
        // the header
        {"magic", [](B& b) { b[1] = 'X'; }, false, {"magic"}},
        {"checksum field", [](B& b) { b[4] ^= 0x01; }, false, {"checksum"}},
        {"one data byte", [](B& b) { b[2000] ^= 0x40; }, false, {"checksum"}},
        {"filler byte", [](B& b) { b[30] ^= 0x01; }, false, {"checksum"}},
        {"FirstRecord 0 with records",
         [](B& b) { Put(b, header::FirstRecord, 0); },
         true,
         {"first-record", "record-count", "file-end"}},
        {"FirstRecord inside the header",
         [](B& b) { Put(b, header::FirstRecord, 40); },
         true,
         {"first-record"}},
        {"FirstRecord at the header's last byte",
         [](B& b) { Put(b, header::FirstRecord, 48); },
         true,
         {"first-record"}},
        {"FirstRecord beyond the file",
         [](B& b) { Put(b, header::FirstRecord, 5000); },
         true,
         {"first-record", "chain-outside"}},
        {"RecordCount too small",
         [](B& b) { Put(b, header::RecordCount, 2); },
         true,
         {"record-count"}},
        {"RecordCount huge",
         [](B& b) { Put(b, header::RecordCount, 0xFFFFFFFF); },
         true,
         {"record-count"}},
        {"RecordCount 0 with records",
         [](B& b) { Put(b, header::RecordCount, 0); },
         true,
         {"first-record", "record-count"}},
        // the record heads
        {"memory type", [](B& b) { b[kRecord0 + record::MemoryType] = 7; }, true, {"memory-type"}},
        {"command", [](B& b) { b[kRecord1 + record::Command] = 2; }, true, {"command"}},
        {"DataOffset",
         [](B& b) { Put(b, kRecord1 + record::DataOffset, 9999); },
         true,
         {"data-offset"}},
        {"DataOffset one byte short",
         [](B& b) { Put(b, kRecord1 + record::DataOffset, kRecord1 + 31); },
         true,
         {"data-offset"}},
        // 512 and 1536 are multiples of 512 but not of 1024
        {"DataLength not a multiple of 1024",
         [](B& b) { Put(b, kRecord2 + record::DataLength, 1000); },
         true,
         {"data-alignment", "file-end"}},
        {"DataLength 512",
         [](B& b) { Put(b, kRecord2 + record::DataLength, 512); },
         true,
         {"data-alignment", "file-end"}},
        {"DataLength 1536",
         [](B& b) { Put(b, kRecord2 + record::DataLength, 1536); },
         true,
         {"data-alignment", "data-outside"}},
        {"DataLength above Length",
         [](B& b) { Put(b, kRecord2 + record::Length, 512); },
         true,
         {"data-length"}},
        {"DataLength one above Length",
         [](B& b) { Put(b, kRecord2 + record::Length, 1023); },
         true,
         {"data-length"}},
        {"DataLength past the end",
         [](B& b) { Put(b, kRecord2 + record::DataLength, 2048); },
         true,
         {"data-outside"}},
        {"a record skipped",
         [](B& b) { Put(b, kRecord0 + record::NextRecord, kRecord2); },
         true,
         {"placement", "record-count"}},
        // the chain
        {"loop to the first record",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, kRecord0); },
         true,
         {"chain-loop"}},
        {"record pointing at itself",
         [](B& b) { Put(b, kRecord1 + record::NextRecord, kRecord1); },
         true,
         {"chain-loop"}},
        {"pointing back into a head",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, 100); },
         true,
         {"chain-loop"}},
        // a NextRecord inside the record's own 32-byte head would read
        // overlapping heads; Offset + 32 is the first allowed (the valid
        // package's erase-only record points there)
        {"pointing one byte into its own head",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, kRecord2 + 1); },
         true,
         {"chain-loop"}},
        {"pointing at its own head's last byte",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, kRecord2 + 31); },
         true,
         {"chain-loop"}},
        {"erase-only record pointing at its own head's last byte",
         [](B& b) { Put(b, kRecord1 + record::NextRecord, kRecord1 + 31); },
         true,
         {"chain-loop"}},
        // a head that just fits at the end (the last 32 bytes are fill,
        // 0xFF) is read; one byte later it is outside
        {"pointing at the last head that fits",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, kFileSize - 32); },
         true,
         {"placement", "memory-type", "command", "data-offset", "data-alignment", "data-outside",
          "chain-outside"}},
        {"pointing one byte past the last head that fits",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, kFileSize - 31); },
         true,
         {"chain-outside"}},
        {"pointing far outside",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, 0xFFFFFFF0); },
         true,
         {"chain-outside"}},
        {"pointing at the end of the file",
         [](B& b) { Put(b, kRecord2 + record::NextRecord, kFileSize); },
         true,
         {"chain-outside"}},
        {"bytes after the last record",
         [](B& b) { b.insert(b.end(), 10, 0xFF); },
         true,
         {"file-end"}},
        {"one byte after the last record", [](B& b) { b.push_back(0); }, true, {"file-end"}},
        // truncations, with and without a matching checksum
        {"empty file", Truncate(0), false, {"magic", "header"}},
        {"two bytes", Truncate(2), false, {"magic", "header"}},
        {"magic only", Truncate(3), false, {"header"}},
        {"header less one byte", Truncate(48), false, {"header"}},
        {"header only", Truncate(49), true, {"chain-outside"}},
        {"inside the first head", Truncate(60), true, {"chain-outside"}},
        {"first head only", Truncate(81), true, {"data-outside", "chain-outside"}},
        {"first record only", Truncate(kRecord1), true, {"chain-outside"}},
        {"inside the last head", Truncate(3200), true, {"chain-outside"}},
        {"last byte missing", Truncate(kFileSize - 1), true, {"data-outside"}},
        {"last byte missing, old checksum",
         Truncate(kFileSize - 1),
         false,
         {"checksum", "data-outside"}},
    };
    // Each case starts from a fresh copy of the package and writes the same file name, so a case's
    // result never depends on the one before.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::uint8_t> bytes = base;
        c.apply(bytes);
        // Without a reseal the checksum breaks as well, which is why the two "last byte missing"
        // cases differ only by "checksum".
        if (c.reseal) Reseal(bytes);
        std::string path = work.Write("damaged.VLP", bytes);

        ToolRun json = RunTool({"info", path, "--json"});
        // Any violation makes info exit with status 1, in both forms.
        EXPECT_EQ(json.exitCode, 1);
        EXPECT_EQ(ViolationChecks(json), c.expected) << json.err;

        // The text form names the same violations, one line each on stderr.
        ToolRun text = RunTool({"info", path});
        EXPECT_EQ(text.exitCode, 1);
        // Both forms write identical stderr, so the text run is checked against the JSON run
        // rather than against a second list.
        EXPECT_EQ(text.err, json.err);
        // Warnings that a damaged length or address brings are left out of this count.
        EXPECT_EQ(ErrorLines(text).size(), c.expected.size()) << text.err;
        for (const std::string& line : ErrorLines(text)) {
            // Every error line names the file first, quoted, so a line can be traced to its
            // package.
            EXPECT_EQ(line.rfind("vlptool: \"" + path + "\": ", 0), 0u) << line;
        }
    }
}

// The other side of the boundaries in the table above: still valid.
TEST_F(VlptoolInfo, BoundaryValuesThatKeepAPackageValid) {
    using B = std::vector<std::uint8_t>;
    // Each change sits exactly on the allowed side of a rule that the damage table crosses:
    // DataLength 1024 equal to Length 1024, an erase-only record of Length 0, and header fields
    // whose values no rule limits.
    const std::vector<std::pair<std::string, std::function<void(B&)>>> cases = {
        {"DataLength equal to Length", [](B& b) { Put(b, kRecord2 + record::Length, 1024); }},
        {"an erase-only record of Length 0", [](B& b) { Put(b, kRecord1 + record::Length, 0); }},
        {"every option and version byte set",
         [](B& b) {
             Put(b, header::PackageVersion, 0xFFFFFFFF);
             b[header::PackageOption1] = 0xFF;
             b[header::PackageOption2] = 0xFF;
         }},
    };
    for (const auto& [title, change] : cases) {
        SCOPED_TRACE(title);
        B bytes = base;
        change(bytes);
        // Every change here is resealed, so a checksum mismatch never hides the result being
        // tested.
        Reseal(bytes);
        ToolRun json = RunTool({"info", work.Write("edge.VLP", bytes), "--json"});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        // An empty multiset means no violation at all; warnings may still appear on stderr.
        EXPECT_EQ(ViolationChecks(json), std::multiset<std::string>{});
    }
}

// Each damage breaks one rule, and the message must name the record, its offset and the values
// involved.
TEST_F(VlptoolInfo, ViolationMessagesNameTheValuesInvolved) {
    const std::vector<std::pair<std::function<void(std::vector<std::uint8_t>&)>, std::string>>
        cases = {
            {[](auto& b) { Put(b, kRecord2 + record::NextRecord, kRecord0); },
             "record 2 at offset 3185: NextRecord points back to record 0; the chain loops"},
            {[](auto& b) { Put(b, header::RecordCount, 0xFFFFFFFF); },
             "the chain holds 3 records, but RecordCount is 4294967295"},
            {[](auto& b) { Put(b, kRecord2 + record::Length, 512); },
             "record 2 at offset 3185: DataLength 1024 is greater than the partition's Length 512"},
            {[](auto& b) { Put(b, kRecord1 + record::DataOffset, 9999); },
             "record 1 at offset 3153: DataOffset is 9999, it must be 3185"},
            {[](auto& b) { b.resize(60); },
             "record 0 would start at offset 49, but its 32-byte head does not fit in the file (60 "
             "bytes)"},
        };
    for (const auto& [damage, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::uint8_t> bytes = base;
        damage(bytes);
        // Resealing leaves only the aimed-at rule broken, so each case expects exactly one error
        // line.
        Reseal(bytes);
        ToolRun run = RunTool({"info", work.Write("damaged.VLP", bytes)});
        // ErrorLines drops the warning that, for example, a LOGO Length of 512 also brings,
        // because that range is not in the flash map.
        EXPECT_EQ(ErrorLines(run), std::vector<std::string>{"vlptool: \"" + work.Path("damaged.VLP") +
                                                           "\": " + message});
    }
}

TEST_F(VlptoolInfo, SomethingThatIsNotAFileIsRefused) {
    // A path that does not exist and a folder are both refused before any reading.
    for (const std::string& path : {work.Path("missing.VLP"), work.Partitions()}) {
        SCOPED_TRACE(path);
        ToolRun run = RunTool({"info", path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // The refusal is one line, and stdout stays empty.
        ASSERT_EQ(run.ErrLines().size(), 1u);
        EXPECT_NE(run.err.find(path), std::string::npos);
    }
}

}  // namespace
}  // namespace vlp::test

namespace vlp::test {
namespace {

// 25 erase-only records, each with a MemoryType of 7 and a length outside
// the flash map: the first ten of each are named, the other fifteen counted
// in one line, so that no record costs memory of its own.
TEST(VlptoolInfoRepeats, ARunOfTheSameFaultIsReportedOnceWithACount) {
    Workspace work;
    std::string xml = "<velt_update>";
    // Twenty-five erase-only VAR records with no data give a package of 49 + 25 × 32 = 849 bytes,
    // checked just below.
    for (int i = 0; i < 25; ++i) xml += "<partition name=\"VAR\"/>";
    const std::string built = work.Path("built.VLP");
    ASSERT_EQ(work.Build(work.Write("d.xml", xml + "</velt_update>"), built).exitCode, 0);
    std::vector<std::uint8_t> bytes = ReadFileBytes(built);
    ASSERT_EQ(bytes.size(), 49u + 25 * 32);
    // With no data, the heads follow one another every 32 bytes from offset 49.
    for (std::size_t at = 49; at < bytes.size(); at += 32) {
        bytes[at + record::MemoryType] = 7;
        // Each record now breaks the memory-type rule and also matches no partition, so one run of
        // the tool gives both a run of warnings and a run of violations.
        PutField32(bytes, at + record::Length, 0x20000);
    }
    Reseal(bytes);
    const std::string path = work.Write("repeats.VLP", bytes);
    const std::string quoted = "\"" + path + "\"";
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        std::vector<std::string> args{"info", path};
        if (json) args.push_back("--json");
        ToolRun run = RunTool(args);
        // The warnings alone would leave exit 0; the memory-type violations make it 1.
        EXPECT_EQ(run.exitCode, 1);
        std::vector<std::string> expected;
        for (int i = 0; i < 10; ++i) {
            expected.push_back("vlptool: warning: " + quoted + ": record " + std::to_string(i) +
                               " at offset " + std::to_string(49 + 32 * i) +
                               ": address 0x1000000 and length 131072 match no partition of the "
                               "flash map");
        }
        // 25 − 10 = 15: the records after the tenth are counted in one line instead of being
        // listed.
        expected.push_back("vlptool: warning: " + quoted +
                           ": and 15 more records match no partition of the flash map");
        for (int i = 0; i < 10; ++i) {
            expected.push_back("vlptool: " + quoted + ": record " + std::to_string(i) +
                               " at offset " + std::to_string(49 + 32 * i) +
                               ": MemoryType is 7, neither 1 (NOR) nor 2 (NAND)");
        }
        // The summary line names the rule's check, memory-type, so it can be told apart from runs
        // of other rules.
        expected.push_back("vlptool: " + quoted +
                           ": and 15 more records break the same rule (memory-type); only the "
                           "first 10 are listed");
        EXPECT_EQ(run.ErrLines(), expected);
        if (json) {
            nlohmann::json report = nlohmann::json::parse(run.out);
            EXPECT_EQ(report["records"].size(), 25u);
            // Ten named violations plus the one summary entry make 11, while all 25 records are
            // still listed.
            EXPECT_EQ(report["violations"].size(), 11u);
            // The summary entry belongs to no single record, so its record field is null.
            EXPECT_EQ(report["violations"][10]["record"], nullptr);
        } else {
            // The text form counts the same 11 violations on stdout and points to stderr for the
            // lines.
            EXPECT_NE(run.out.find("11 violations (listed on stderr)"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vlp::test
