#include "builder/DblHexConversion.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vlp {

namespace {

constexpr double kLargestPlainWhole = 1e15;

const char* ErrorText(int number) {
    switch (number) {
        case NumberedError::kInvalidArgument: return "run-time error 5: invalid argument";
        case NumberedError::kOverflow: return "run-time error 6: overflow";
        case NumberedError::kDivisionByZero: return "run-time error 11: division by zero";
        default: return "run-time error";
    }
}

// Conversion to a signed 32-bit integer: nearest whole number, ties to even;
// anything that does not fit is an overflow.
std::int32_t ToInt32(double value) {
    double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw NumberedError(NumberedError::kOverflow);
    }
    return static_cast<std::int32_t>(rounded);
}

// Conversion to an unsigned byte: nearest whole number, anything outside
// 0 to 255 is an overflow.
std::uint8_t ToByte(double value) {
    double rounded = std::nearbyint(value);
    if (!(rounded >= 0 && rounded <= 255)) throw NumberedError(NumberedError::kOverflow);
    return static_cast<std::uint8_t>(rounded);
}

// The decimal text of a value: plain digits for whole numbers below 10^15,
// otherwise 15 significant digits in the shortest form.
std::string DecimalText(double value) {
    char text[64];
    if (value == std::trunc(value) && std::fabs(value) < kLargestPlainWhole) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.15G", value);
    }
    return text;
}

bool IsOverflowFreeModulus(std::int32_t modulus) {
    // 10 * (m - 1) + 9 must stay within the signed 32-bit range.
    return modulus != 0 && modulus != std::numeric_limits<std::int32_t>::min() &&
           std::abs(modulus) <= (std::numeric_limits<std::int32_t>::max() - 9) / 10 + 1;
}

}  // namespace

NumberedError::NumberedError(int number) : std::runtime_error(ErrorText(number)), number_(number) {}

double DblFromBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return b0 * 16777216.0 + b1 * 65536.0 + b2 * 256.0 + b3;
}

double DblPowerOfTwo(std::int32_t index) {
    static std::array<double, 32> table{};
    if (index < 0 || index > 31) throw NumberedError(NumberedError::kInvalidArgument);
    if (table[0] == 0) {
        table[0] = 1;
        for (int i = 1; i <= 30; ++i) table[i] = table[i - 1] + table[i - 1];
        // The weight of bit 31 of a signed 32-bit integer.
        table[31] = -2147483648.0;
    }
    return table[static_cast<std::size_t>(index)];
}

double DblShiftRight(double value, std::int32_t count) {
    if (count >= 32) return 0;
    if (count == 0) return value;
    return std::floor(value / DblPowerOfTwo(count));
}

std::int32_t DblModText(std::string_view text, std::int32_t modulus) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() > 32767) throw NumberedError(NumberedError::kOverflow);

    std::int64_t accumulator = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : 0;
        std::int64_t sum = accumulator * 10 + digit;
        if (sum > std::numeric_limits<std::int32_t>::max()) {
            throw NumberedError(NumberedError::kOverflow);
        }
        if (modulus == 0) throw NumberedError(NumberedError::kDivisionByZero);
        // The remainder takes the sign of the dividend, which is never negative.
        accumulator = sum % modulus;
    }
    return static_cast<std::int32_t>(accumulator);
}

double DblMod(double value, double modulus) {
    std::int32_t m = ToInt32(modulus);
    // For a whole value below 10^15 the digit-by-digit remainder is the plain
    // remainder of the magnitudes (a minus sign counts as a leading zero);
    // skip the text for the values every package field uses.
    if (value == std::trunc(value) && std::fabs(value) < kLargestPlainWhole &&
        IsOverflowFreeModulus(m)) {
        return std::fmod(std::fabs(value), std::fabs(static_cast<double>(m)));
    }
    return DblModText(DecimalText(value), m);
}

std::array<std::uint8_t, 4> SplitBigEndian32(double value) {
    auto shiftedByte = [value](std::int32_t count) {
        return ToByte(ToInt32(DblShiftRight(value, count)) % 256);
    };
    return {shiftedByte(24), shiftedByte(16), shiftedByte(8), ToByte(DblMod(value, 256))};
}

}  // namespace vlp
