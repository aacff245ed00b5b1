// The package reader against a package written out by hand from the format,
// so that it is not merely checked against the writer.
#include <gtest/gtest.h>

#include "builder/PackageReader.h"

namespace vlp {
namespace {

// One record: KERNEL, programmed with the single byte 0x5A, version 1.2.3.4,
// filler all zero. 49 + 32 + 1024 = 1105 bytes.
std::vector<std::uint8_t> HandWrittenPackage() {
    std::vector<std::uint8_t> bytes = {
        'V',  'L',  'P',         // 0: magic
        0x51, 0x65,              // 3: checksum, worked out below
        0x00, 0x00, 0x00, 0x01,  // 5: RecordCount 1
        0x01, 0x02, 0x03, 0x04,  // 9: version 1.2.3.4
        0x00, 0x00,              // 13: option bytes
        0x00, 0x00, 0x00, 0x31,  // 15: FirstRecord 49
    };
    bytes.resize(49, 0x00);  // 19: filler, 30 zero bytes
    const std::vector<std::uint8_t> head = {
        0x00, 0x00, 0x00, 0x00,  // 49: NextRecord 0
        0x02,                    // 53: NAND
        0x03, 0xD0, 0x00, 0x00,  // 54: Address 0x3D00000
        0x00, 0x20, 0x00, 0x00,  // 58: Length 0x200000
        0x01,                    // 62: erase and program
        0x00, 0x00, 0x00, 0x00,  // 63: Version
        0x00, 0x00, 0x00, 0x00,  // 67: Limit
        0x00, 0x00,              // 71: Compressed, Scrambled
        0x00, 0x00, 0x00, 0x51,  // 73: DataOffset 81
        0x00, 0x00, 0x04, 0x00,  // 77: DataLength 1024
    };
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.push_back(0x5A);     // 81: the image byte
    bytes.resize(1105, 0xFF);  // 82 to 1104: fill
    // Checksum: odd offsets 9:01 11:03 53:02 55:D0 59:20 79:04 81:5A and 511
    // fill bytes (83..1103) XOR to 0x51; even offsets 8:01 10:02 12:04 18:31
    // 54:03 62:01 76:51 and 512 fill bytes (82..1104) XOR to 0x65.
    return bytes;
}

TEST(PackageReader, ReadsEveryFieldOfAHandWrittenPackage) {
    std::vector<std::uint8_t> bytes = HandWrittenPackage();
    PackageReport report = ReadPackage(bytes);
    EXPECT_TRUE(report.Valid()) << report.Violations.front().message;
    EXPECT_EQ(report.FileSize, 1105u);
    ASSERT_TRUE(report.Header);
    const PackageHeaderFields& h = *report.Header;
    EXPECT_EQ(h.Magic, (std::array<std::uint8_t, 3>{'V', 'L', 'P'}));
    EXPECT_EQ(h.StoredChecksum, 0x5165);
    EXPECT_EQ(h.ComputedChecksum, 0x5165);
    EXPECT_EQ(h.RecordCount, 1u);
    EXPECT_EQ(h.PackageVersion, 0x01020304u);
    EXPECT_EQ(h.FirstRecord, 49u);

    ASSERT_EQ(report.Records.size(), 1u);
    const PackageRecordFields& r = report.Records[0];
    EXPECT_EQ(r.Offset, 49u);
    EXPECT_EQ(r.NextRecord, 0u);
    EXPECT_EQ(r.MemoryType, 2);
    EXPECT_EQ(r.Address, 0x3D00000u);
    EXPECT_EQ(r.Length, 0x200000u);
    EXPECT_EQ(r.Command, 1);
    EXPECT_EQ(r.DataOffset, 81u);
    EXPECT_EQ(r.DataLength, 1024u);
    std::span<const std::uint8_t> data = RecordData(bytes, r);
    ASSERT_EQ(data.size(), 1024u);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(data[1], 0xFF);
    EXPECT_EQ(data[1023], 0xFF);
}

TEST(PackageReader, OneChangedFieldGivesOneViolation) {
    // Each field of the hand-written package changed, with the checksum kept
    // in step by changing a filler byte by the same amount (offsets of the
    // same parity).
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        std::size_t fillerOffset;
        PackageCheck expected;
    };
    const std::vector<Case> cases = {
        {53, 0x03, 19, PackageCheck::MemoryType},         // 2 -> 3
        {62, 0x03, 20, PackageCheck::Command},            // 1 -> 3
        {76, 0x52, 20, PackageCheck::DataOffset},         // 81 -> 82
        {59, 0x00, 19, PackageCheck::DataFitsPartition},  // Length 0x200000 -> 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<std::uint8_t> bytes = HandWrittenPackage();
        bytes[c.fillerOffset] ^= bytes[c.offset] ^ c.value;
        bytes[c.offset] = c.value;
        PackageReport report = ReadPackage(bytes);
        ASSERT_EQ(report.Violations.size(), 1u);
        EXPECT_EQ(report.Violations[0].check, c.expected);
        EXPECT_EQ(report.Violations[0].record, 0u);
    }
}

TEST(PackageReader, RecordDataStaysInsideTheFile) {
    std::vector<std::uint8_t> bytes = HandWrittenPackage();
    PackageRecordFields record = ReadPackage(bytes).Records.at(0);
    record.DataLength = 4096;  // beyond the end: cut at the end of the file
    EXPECT_EQ(RecordData(bytes, record).size(), 1024u);
    record.DataOffset = 1105;  // at the end: nothing
    EXPECT_TRUE(RecordData(bytes, record).empty());
    record.DataOffset = 0xFFFFFFFF;
    EXPECT_TRUE(RecordData(bytes, record).empty());
}

}  // namespace
}  // namespace vlp
