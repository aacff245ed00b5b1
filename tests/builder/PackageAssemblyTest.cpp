/*
 * Checks how the package image is assembled in the shared build state. InitPackageHeader lays down
 * a 49-byte header. AppendRecord adds 32-byte records, each linked to the next through its
 * NextRecord field; it pads program data with 0xFF to whole 1024-byte blocks and refuses data
 * longer than the partition. ComputeChecksum folds a byte range into two XOR bytes. Tests read the
 * global state.PackageImage directly, and Field decodes the four bytes at an offset so header and
 * record fields can be checked by their byte positions.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "builder/BuildState.h"
#include "builder/DblHexConversion.h"
#include "builder/VLPDate.h"

namespace vlp {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PackageAssembly : public ::testing::Test {
protected:
    // State is reset on both sides, so records from one test never reach the next.
    void SetUp() override { ResetBuildState(); }
    void TearDown() override { ResetBuildState(); }
};

// Command 1 with DataLength equal to the bytes given; Version, Limit, Compressed and Scrambled
// keep their default values.
PartitionEntry Programmed(double address, double length, Bytes data) {
    PartitionEntry entry;
    entry.MemoryType = 2;
    entry.Address = address;
    entry.Length = length;
    entry.Command = 1;
    entry.DataLength = static_cast<double>(data.size());
    entry.Data.assign(data.begin(), data.end());
    return entry;
}

// No data and the default command; the tests expect this to become a record with command byte 0
// and DataLength 0.
PartitionEntry EraseOnly(double address, double length) {
    PartitionEntry entry;
    entry.MemoryType = 2;
    entry.Address = address;
    entry.Length = length;
    return entry;
}

// The tests below show that AppendRecord writes its 0xFF fill back into e.Data and e.DataLength,
// so the entry changes even when the call returns kFalse.
std::int16_t Append(PartitionEntry& e) {
    return AppendRecord(e.Version, e.MemoryType, e.Address, e.Length, e.Command, e.Limit,
                        e.Compressed, e.Scrambled, e.Data, e.DataLength);
}

// As HeaderWithoutRecords shows, 16909060 is stored as the bytes 1 2 3 4, most significant first.
double Field(std::size_t offset) {
    const Bytes& image = state.PackageImage;
    return DblFromBytes(image[offset], image[offset + 1], image[offset + 2], image[offset + 3]);
}

TEST_F(PackageAssembly, HeaderWithoutRecords) {
    InitPackageHeader(16909060, 0, 0);
    const Bytes& image = state.PackageImage;
    // 3 bytes of signature, 2 of checksum, 4 of RecordCount, 4 of version, 2 of options, 4 of
    // FirstRecord and 30 of filler; only bytes 3 to 18 are compared here, because the filler is
    // random.
    ASSERT_EQ(image.size(), 49u);
    EXPECT_EQ(state.PackageLength, 49);
    EXPECT_EQ(state.RecordCount, 0);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 3), (Bytes{'V', 'L', 'P'}));
    EXPECT_EQ(Bytes(image.begin() + 3, image.begin() + 19),
              (Bytes{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
    // With no record yet, the last link is the FirstRecord field at 15, which the first append
    // fills with its own offset.
    EXPECT_EQ(FindLastLink(), 15);
}

TEST_F(PackageAssembly, OptionBytesAreCopied) {
    InitPackageHeader(0, 7, 9);
    EXPECT_EQ(state.PackageImage[13], 7);
    EXPECT_EQ(state.PackageImage[14], 9);
}

TEST_F(PackageAssembly, OneByteImageIsFilledToOneBlock) {
    InitPackageHeader(0, 0, 0);
    PartitionEntry entry = Programmed(63963136, 2097152, {0x5A});
    ASSERT_EQ(Append(entry), kTrue);

    // 49 header bytes + 32 record bytes + 1024: the single data byte rounds up to one block.
    EXPECT_EQ(state.PackageLength, 1105);
    EXPECT_EQ(state.PackageImage.size(), 1105u);
    EXPECT_EQ(Field(15), 49);       // FirstRecord
    EXPECT_EQ(Field(49), 0);        // NextRecord
    // DataOffset points just past the 32-byte record, 49 + 32 = 81.
    EXPECT_EQ(Field(49 + 24), 81);  // DataOffset
    EXPECT_EQ(Field(49 + 28), 1024);
    EXPECT_EQ(state.PackageImage[81], 0x5A);
    for (std::size_t i = 82; i < 1105; ++i) ASSERT_EQ(state.PackageImage[i], 0xFF) << i;
    // The fill stays in the entry.
    EXPECT_EQ(entry.DataLength, 1024);
    ASSERT_EQ(entry.Data.size(), 1024u);
    EXPECT_EQ(entry.Data[1023], 0xFF);
}

TEST_F(PackageAssembly, EraseOnlyRecordHasNoData) {
    InitPackageHeader(0, 0, 0);
    PartitionEntry entry = EraseOnly(16777216, 42860544);
    ASSERT_EQ(Append(entry), kTrue);
    EXPECT_EQ(state.PackageLength, 81);
    // RecordCount counts erase-only records too.
    EXPECT_EQ(Field(5), 1);
    EXPECT_EQ(Field(15), 49);
    EXPECT_EQ(Field(49), 0);
    EXPECT_EQ(Field(49 + 24), 81);
    EXPECT_EQ(Field(49 + 28), 0);
    EXPECT_EQ(state.PackageImage[49 + 13], 0);
    EXPECT_TRUE(entry.Data.empty());
}

TEST_F(PackageAssembly, DataLengthsThatNeedNoFill) {
    for (std::size_t size : {1024u, 2048u, 3072u}) {
        SCOPED_TRACE(size);
        InitPackageHeader(0, 0, 0);
        PartitionEntry entry = Programmed(0, 16777216, Bytes(size, 0x11));
        ASSERT_EQ(Append(entry), kTrue);
        EXPECT_EQ(entry.DataLength, static_cast<double>(size));
        EXPECT_EQ(entry.Data.size(), size);
        // Exact multiples of 1024 are taken as they are, with no extra block.
        EXPECT_EQ(state.PackageLength, 49 + 32 + static_cast<double>(size));
    }
}

TEST_F(PackageAssembly, ThreeRecordsChainInOrder) {
    InitPackageHeader(0, 0, 0);
    std::vector<PartitionEntry> entries = {Programmed(0, 16777216, Bytes(1500, 1)),
                                           EraseOnly(16777216, 42860544),
                                           Programmed(62783488, 131072, Bytes(10, 3))};
    for (PartitionEntry& entry : entries) ASSERT_EQ(Append(entry), kTrue);

    // 1500 bytes round up to 2048, so the second record starts at 2129 and the erase-only third at
    // 2161; the third's 10 bytes make one 1024-byte block, for a total length of 3217.
    const double first = 49, second = first + 32 + 2048, third = second + 32;
    EXPECT_EQ(Field(5), 3);
    EXPECT_EQ(Field(15), first);
    EXPECT_EQ(Field(49), second);
    EXPECT_EQ(Field(static_cast<std::size_t>(second)), third);
    EXPECT_EQ(Field(static_cast<std::size_t>(third)), 0);
    EXPECT_EQ(Field(static_cast<std::size_t>(third) + 5), 62783488);
    // FindLastLink now gives the third record's own NextRecord offset, which holds 0.
    EXPECT_EQ(FindLastLink(), third);
    EXPECT_EQ(state.PackageLength, third + 32 + 1024);
}

TEST_F(PackageAssembly, DataLargerThanPartitionIsRefusedWithoutChange) {
    InitPackageHeader(0, 0, 0);
    PartitionEntry fits = Programmed(62783488, 131072, Bytes(131072, 7));  // exactly the length
    ASSERT_EQ(Append(fits), kTrue);
    // A snapshot taken to prove the refusal leaves the image and its length untouched.
    Bytes imageBefore = state.PackageImage;
    double lengthBefore = state.PackageLength;

    PartitionEntry tooLarge = Programmed(62783488, 131072, Bytes(131073, 7));
    EXPECT_EQ(Append(tooLarge), kFalse);
    EXPECT_EQ(state.PackageImage, imageBefore);
    EXPECT_EQ(state.PackageLength, lengthBefore);
    EXPECT_EQ(state.RecordCount, 1);
    // The refused entry keeps its fill.
    EXPECT_EQ(tooLarge.DataLength, 131072 + 1024);
    EXPECT_EQ(tooLarge.Data.back(), 0xFF);
}

TEST_F(PackageAssembly, ASecondBuildFindsNothingLeftToFill) {
    PartitionEntry entry = Programmed(0, 16777216, Bytes(3000, 9));
    InitPackageHeader(0, 0, 0);
    ASSERT_EQ(Append(entry), kTrue);
    ByteArray firstData = entry.Data;
    // InitPackageHeader starts a new image, and the entry, already padded to 3072, gets no more
    // fill.
    InitPackageHeader(0, 0, 0);
    ASSERT_EQ(Append(entry), kTrue);
    EXPECT_EQ(entry.DataLength, 3072);
    EXPECT_EQ(entry.Data, firstData);
    EXPECT_EQ(state.RecordCount, 1);
    EXPECT_EQ(state.PackageLength, 49 + 32 + 3072);
}

TEST_F(PackageAssembly, FillerIsRedrawnAndSeedable) {
    // With a fixed seed, two headers get the same filler bytes.
    SetFillerSeed(1700000000);
    InitPackageHeader(0, 0, 0);
    Bytes first = state.PackageImage;
    InitPackageHeader(0, 0, 0);
    EXPECT_EQ(state.PackageImage, first);
    SetFillerSeed(std::nullopt);

    // Builds from the clock differ in the filler (30 random bytes).
    InitPackageHeader(0, 0, 0);
    Bytes clockA = state.PackageImage;
    InitPackageHeader(0, 0, 0);
    // Only the filler may differ; the first 19 bytes hold the fixed fields.
    EXPECT_NE(clockA, state.PackageImage);
    EXPECT_EQ(Bytes(clockA.begin(), clockA.begin() + 19),
              Bytes(state.PackageImage.begin(), state.PackageImage.begin() + 19));
}

// Byte-by-byte reference of the checksum: even distance from start is high.
double ReferenceChecksum(const Bytes& bytes, std::size_t start, std::size_t end) {
    // The distance from start picks the byte: 0, 2, 4 and so on go to high, 1, 3, 5 to low; an
    // empty or reversed range never enters the loop and gives 0.
    std::uint8_t high = 0, low = 0;
    for (std::size_t i = start; i < end; ++i) ((i - start) % 2 == 0 ? high : low) ^= bytes[i];
    return high * 256.0 + low;
}

TEST(ComputeChecksum, WorkedExampleAndEdges) {
    Bytes bytes = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01, 0x02, 0x03};
    EXPECT_EQ(ComputeChecksum(bytes, 5, 8), 0x0202);  // 01^03 high, 02 low
    EXPECT_EQ(ComputeChecksum(bytes, 5, 6), 0x0100);  // odd count: last byte is high
    EXPECT_EQ(ComputeChecksum(bytes, 5, 5), 0);
    // A start beyond the end gives 0, as an empty range does.
    EXPECT_EQ(ComputeChecksum(bytes, 6, 2), 0);
}

TEST(ComputeChecksum, MatchesByteByByteReference) {
    std::mt19937 random(42);
    Bytes bytes(5000);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    // start is below 200 and end below 5000, so every index is in range while odd and even starts
    // and lengths are all drawn.
    for (int round = 0; round < 500; ++round) {
        std::size_t start = random() % 200;
        std::size_t end = start + random() % 4800;
        SCOPED_TRACE(std::to_string(start) + ".." + std::to_string(end));
        ASSERT_EQ(ComputeChecksum(bytes, static_cast<double>(start), static_cast<double>(end)),
                  ReferenceChecksum(bytes, start, end));
    }
}

}  // namespace
}  // namespace vlp
