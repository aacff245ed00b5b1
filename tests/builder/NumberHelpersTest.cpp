#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builder/DblHexConversion.h"

namespace vlp {
namespace {

int ErrorNumberOf(auto&& call) {
    try {
        call();
    } catch (const NumberedError& error) {
        return error.Number();
    }
    return 0;
}

TEST(DblFromBytes, ComposesMostSignificantFirst) {
    EXPECT_EQ(DblFromBytes(255, 255, 255, 255), 4294967295.0);
    EXPECT_EQ(DblFromBytes(0, 0, 1, 0), 256.0);
    EXPECT_EQ(DblFromBytes(1, 2, 3, 4), 16909060.0);
}

TEST(DblPowerOfTwo, TableEntries) {
    // Refused before the table is touched, also on the very first call.
    EXPECT_EQ(ErrorNumberOf([] { DblPowerOfTwo(32); }), NumberedError::kInvalidArgument);
    EXPECT_EQ(ErrorNumberOf([] { DblPowerOfTwo(-1); }), NumberedError::kInvalidArgument);
    EXPECT_EQ(DblPowerOfTwo(0), 1.0);
    EXPECT_EQ(DblPowerOfTwo(30), 1073741824.0);
    EXPECT_EQ(DblPowerOfTwo(31), -2147483648.0);  // the weight of a signed bit 31
}

TEST(DblShiftRight, Cases) {
    struct Case {
        double value;
        int count;
        double expected;
    };
    const Case cases[] = {
        {4294967295.0, 24, 255},  {4294967295.0, 16, 65535}, {12345, 32, 0}, {12345, 40, 0},
        {2.5, 0, 2.5},            {-1, 8, -1},               {-256, 8, -1},  {-257, 8, -2},
        // bit 31 weighs -2^31: no caller shifts by 31, but the result is fixed
        {0, 31, 0},               {1, 31, -1},               {2147483648.0, 31, -1},
        {4294967295.0, 31, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " >> " + std::to_string(c.count));
        EXPECT_EQ(DblShiftRight(c.value, c.count), c.expected);
    }
    EXPECT_EQ(ErrorNumberOf([] { DblShiftRight(1, -1); }), NumberedError::kInvalidArgument);
}

TEST(DblModText, Cases) {
    struct Case {
        std::string text;
        int modulus;
        int expected;
    };
    const Case cases[] = {
        {" 12 ", 10, 2},    // spaces removed before the digits are read
        {"12a", 100, 20},   // a letter counts as a zero digit
        {"", 7, 0},         {"   ", 7, 0},
        {"-300", 256, 44},  // the minus sign is a leading zero
        {"4294967295", 256, 255},
        {"1000", -7, 6},    // a negative modulus acts like its absolute value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" mod " + std::to_string(c.modulus));
        EXPECT_EQ(DblModText(c.text, c.modulus), c.expected);
    }
}

TEST(DblModText, Errors) {
    EXPECT_EQ(ErrorNumberOf([] { DblModText("5", 0); }), NumberedError::kDivisionByZero);
    EXPECT_EQ(DblModText("", 0), 0);  // no character, no division
    EXPECT_EQ(ErrorNumberOf([] { DblModText(std::string(32768, '1'), 7); }), NumberedError::kOverflow);
    EXPECT_EQ(DblModText(std::string(32767, '1'), 7), DblModText(std::string(32767 % 6, '1'), 7));
    // The accumulator leaves the signed 32-bit range with a large modulus.
    EXPECT_EQ(ErrorNumberOf([] { DblModText("99999999999", 2147483647); }), NumberedError::kOverflow);
}

TEST(DblMod, Cases) {
    struct Case {
        double value;
        double modulus;
        double expected;
    };
    const Case cases[] = {
        {4294967295.0, 256, 255}, {1025, 1024, 1}, {0, 1024, 0}, {-300, 256, 44},
        {2.5, 256, 205},          // the decimal separator counts as a zero digit
        {1023.5, 1024, 929},      // digits 1 0 2 3 0 5
        {1000, 256.5, 232},       // the modulus rounds half to even: 256
        {1000, 257.5, 226},       // ... and 258
        {999999999999999.0, 1024, std::fmod(999999999999999.0, 1024)},
        {123456789012, 300000000, 156789012},  // large modulus: digit by digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " mod " + std::to_string(c.modulus));
        EXPECT_EQ(DblMod(c.value, c.modulus), c.expected);
    }
}

TEST(DblMod, Errors) {
    EXPECT_EQ(ErrorNumberOf([] { DblMod(5, 0); }), NumberedError::kDivisionByZero);
    EXPECT_EQ(ErrorNumberOf([] { DblMod(5, 4294967296.0); }), NumberedError::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { DblMod(5, -2147483649.0); }), NumberedError::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { DblMod(99999999999.0, 2147483647); }), NumberedError::kOverflow);
}

TEST(SplitBigEndian32, Cases) {
    using Bytes = std::array<std::uint8_t, 4>;
    struct Case {
        double value;
        Bytes expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {16777216, {1, 0, 0, 0}},
        {4294967295.0, {255, 255, 255, 255}},
        {2147483648.0, {128, 0, 0, 0}},
        {16909060, {1, 2, 3, 4}},
        {4294967296.0 + 5, {0, 0, 0, 5}},  // from 2^32 on: the remainder modulo 2^32
        {549755813887.0, {0xFF, 0xFF, 0xFF, 0xFF}},  // 2^39 - 1: the largest that splits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(SplitBigEndian32(c.value), c.expected);
        double low32 = std::fmod(c.value, 4294967296.0);
        EXPECT_EQ(DblFromBytes(c.expected[0], c.expected[1], c.expected[2], c.expected[3]), low32);
    }
    EXPECT_EQ(ErrorNumberOf([] { SplitBigEndian32(-1); }), NumberedError::kOverflow);
    // From 2^39 on, the value shifted by 8 no longer fits a signed 32-bit
    // integer: an overflow, never a silently truncated field.
    EXPECT_EQ(ErrorNumberOf([] { SplitBigEndian32(549755813888.0); }), NumberedError::kOverflow);
}

}  // namespace
}  // namespace vlp
