#pragma once
// Whole numbers held as doubles, turned into big-endian bytes and back.
// Every 32-bit field of a package goes through SplitBigEndian32 on the way
// in and DblFromBytes on the way out.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vlp {

// A numbered run-time error raised by the helpers on arguments outside
// their domain.
class NumberedError : public std::runtime_error {
public:
    static constexpr int kInvalidArgument = 5;
    static constexpr int kOverflow = 6;
    static constexpr int kDivisionByZero = 11;

    explicit NumberedError(int number);
    int Number() const { return number_; }

private:
    int number_;
};

double DblFromBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
double DblPowerOfTwo(std::int32_t index);
double DblShiftRight(double value, std::int32_t count);
std::int32_t DblModText(std::string_view text, std::int32_t modulus);
double DblMod(double value, double modulus);

// The four bytes of a 32-bit field, most significant first.
std::array<std::uint8_t, 4> SplitBigEndian32(double value);

}  // namespace vlp
