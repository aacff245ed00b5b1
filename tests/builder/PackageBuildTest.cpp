#include <gtest/gtest.h>

#include "TempDir.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"

namespace vlp {
namespace {

PartitionEntry Entry(std::string file, double length, std::size_t size) {
    PartitionEntry entry;
    entry.MemoryType = 2;
    entry.Length = length;
    entry.Command = size ? 1 : 0;
    entry.FileName = std::move(file);
    entry.Data.assign(size, 0x20);
    entry.DataLength = static_cast<double>(size);
    return entry;
}

class BuildSequence : public ::testing::Test {
protected:
    void SetUp() override { ResetBuildState(); }
    void TearDown() override { ResetBuildState(); }
    test::TempDir dir;
};

// A 32-bit big-endian field of the file.
std::uint32_t Field(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
           std::uint32_t{bytes.at(at + 2)} << 8 | bytes.at(at + 3);
}

TEST_F(BuildSequence, WritesEveryEntryInOrder) {
    state.PartitionEntries = {Entry("/p/a.bin", 131072, 10), Entry("", 524288, 0),
                              Entry("/p/c.bin", 2097152, 1025)};
    state.PartitionEntries[0].Address = 62783488;
    state.PartitionEntries[1].Address = 62914560;
    state.PartitionEntries[2].Address = 63963136;
    state.PartitionCount = 3;
    state.PackageVersion = 16909060;
    std::string path = dir / "out.VLP";
    EXPECT_EQ(BuildPackage(path), std::nullopt);
    EXPECT_EQ(state.RecordCount, 3);
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 49u + (32 + 1024) + 32 + (32 + 2048));
    // Records at 49, 1105 and 1137, in the order of the entries, each
    // pointing at the next; the last points nowhere.
    const struct {
        std::size_t at;
        std::uint32_t next, address, length;
        std::uint8_t command;
        std::uint32_t dataLength;
    } expected[] = {{49, 1105, 62783488, 131072, 1, 1024},
                    {1105, 1137, 62914560, 524288, 0, 0},
                    {1137, 0, 63963136, 2097152, 1, 2048}};
    for (const auto& r : expected) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(Field(bytes, r.at), r.next);
        EXPECT_EQ(Field(bytes, r.at + 5), r.address);
        EXPECT_EQ(Field(bytes, r.at + 9), r.length);
        EXPECT_EQ(bytes[r.at + 13], r.command);
        EXPECT_EQ(Field(bytes, r.at + 24), r.at + 32);
        EXPECT_EQ(Field(bytes, r.at + 28), r.dataLength);
    }
}

TEST_F(BuildSequence, StopsAtTheFirstEntryTooLargeAndWritesNothing) {
    state.PartitionEntries = {Entry("/p/a.bin", 131072, 10), Entry("/p/big.bin", 131072, 131073),
                              Entry("/p/bigger.bin", 131072, 999999)};
    state.PartitionCount = 3;
    std::string path = dir / "out.VLP";
    EXPECT_EQ(BuildPackage(path), 1u);
    EXPECT_FALSE(native::PathExists(path));
    EXPECT_EQ(TooLargeMessage(state.PartitionEntries[1]),
              "File /p/big.bin is greater than partition length specified");
    // The entries before and the refused one keep their fill; the next is untouched.
    EXPECT_EQ(state.PartitionEntries[1].DataLength, 132096);
    EXPECT_EQ(state.PartitionEntries[2].DataLength, 999999);
}

TEST_F(BuildSequence, OnlyCountedEntriesAreBuilt) {
    // Entries left by a failed load beyond PartitionCount are never built.
    state.PartitionEntries = {Entry("", 524288, 0), Entry("/p/stale.bin", 1, 5000)};
    state.PartitionCount = 1;
    EXPECT_EQ(BuildPackage(dir / "out.VLP"), std::nullopt);
    EXPECT_EQ(state.RecordCount, 1);
}

// The window's fixed text keeps its words: the path in it is escaped, not
// quoted, so that a name cannot add a line to the message box.
TEST(TooLargeMessage, EscapesThePathWithoutQuotingIt) {
    PartitionEntry entry;
    entry.FileName = "/images/logo\nFile \"ok\".bin\x1B[2J";
    const std::string shown = test::kWindows ? "/images/logo<0A>File <22>ok<22>.bin<1B>[2J"
                                             : "/images/logo\\nFile \\\"ok\\\".bin\\x1B[2J";
    EXPECT_EQ(TooLargeMessage(entry),
              "File " + shown + " is greater than partition length specified");
}

}  // namespace
}  // namespace vlp
