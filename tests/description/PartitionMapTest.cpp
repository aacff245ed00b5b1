/*
 * Checks GetPartitionRange against a hand-written copy of the flash map. Each name must resolve,
 * in upper, lower or capitalised ASCII case, to its row's address and length with a return of 1.
 * Names not in the map must return -1 and leave both outputs as they were, and the name passed in
 * must come back unchanged. Read back through the function, the map must tile the flash from zero
 * in 0x20000-aligned pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description/partitions.h"

namespace vlp {
namespace {

// Address and length are doubles, the same type as the function's outputs, so EXPECT_EQ compares
// them directly.
struct MapRow {
    std::string name;
    double address;
    double length;
};

// The flash of the box, written out from its layout, in address order.
const std::vector<MapRow> kFlash = {
    {"ROOT", 0, 16777216},          {"VAR", 16777216, 42860544},   {"OPTION0", 59637760, 2097152},
    {"OPTION1", 61734912, 1048576}, {"LOGO", 62783488, 131072},    {"BS1", 62914560, 524288},
    {"BS2", 63438848, 524288},      {"KERNEL", 63963136, 2097152},
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Upper first letter, the rest lower: "Option0".
std::string Capitalised(const std::string& text) {
    std::string result = Lower(text);
    // Indexes the first character without a size check; every name in kFlash is non-empty.
    result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

TEST(GetPartitionRange, FindsEveryRowInAnyCase) {
    for (const MapRow& row : kFlash) {
        for (const std::string& written : {row.name, Lower(row.name), Capitalised(row.name)}) {
            SCOPED_TRACE(written);
            // Starting from -7, which no row holds, makes a return of 1 without writing the
            // outputs fail.
            double address = -7;
            double length = -7;
            EXPECT_EQ(GetPartitionRange(written, address, length), 1);
            EXPECT_EQ(address, row.address);
            EXPECT_EQ(length, row.length);
        }
    }
}

TEST(GetPartitionRange, UnknownNamesLeaveTheOutputsUntouched) {
    // Near misses: padding, prefixes, a trailing newline, and a five-character string that keeps
    // its embedded NUL.
    const std::vector<std::string> unknown = {
        "", "BS3", "ROOTFS", " ROOT", "ROOT ", "KERNEL\n", "RO OT", "partition", "OPTION",
        "OPTION2", "BS", "ROO", std::string("ROOT\0", 5),
        // Characters outside ASCII are never folded onto the map's names.
        "opt\xc4\xb1on0",  // dotless i
        "b\xc5\xbf"
        "1",  // long s
    };
    for (const std::string& name : unknown) {
        SCOPED_TRACE("name \"" + name + "\"");
        double address = 12345;
        double length = -1.5;
        EXPECT_EQ(GetPartitionRange(name, address, length), -1);
        EXPECT_EQ(address, 12345);
        EXPECT_EQ(length, -1.5);
    }
}

TEST(GetPartitionRange, LeavesTheNameAsWritten) {
    const std::string name = "Kernel";
    double address = 0;
    double length = 0;
    GetPartitionRange(name, address, length);
    EXPECT_EQ(name, "Kernel");
}

// Asks the map itself, so that a wrong row in it shows up as a gap.
TEST(GetPartitionRange, PartitionsAreContiguousAndCoverTheFlash) {
    double expectedStart = 0;
    for (const MapRow& row : kFlash) {
        SCOPED_TRACE(row.name);
        double address = 0;
        double length = 0;
        ASSERT_EQ(GetPartitionRange(row.name, address, length), 1);
        EXPECT_EQ(address, expectedStart);
        EXPECT_GT(length, 0);
        // 0x20000 is 131072, the LOGO length, the smallest partition.
        EXPECT_EQ(static_cast<long long>(address) % 0x20000, 0);
        EXPECT_EQ(static_cast<long long>(length) % 0x20000, 0);
        expectedStart = address + length;
    }
    // KERNEL ends at 63963136 + 2097152 = 66060288, which is 63 MiB.
    EXPECT_EQ(expectedStart, 63.0 * 1024 * 1024);
}

}  // namespace
}  // namespace vlp
