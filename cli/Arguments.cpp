/*
 * Parses the version text and the SOURCE_DATE_EPOCH value. SplitVersion walks the four
 * dot-separated parts, checks each with ParseDigits against its maximum, and stops at the first
 * problem. PackageVersionProblem and ParsePackageVersion both call it, so a refusal message and a
 * parsed value always come from the same checks.
 */
#include "Arguments.h"

#include <array>
#include <charconv>

#include "builder/DblHexConversion.h"
#include "builder/Quoted.h"

namespace vlp::cli {

namespace {

// One maximum per part, in order A, B, C, D.
constexpr std::array<unsigned, 4> kVersionMaxima{50, 255, 255, 255};

// A whole decimal number made of digits only: no sign, no blanks.
template <typename Number>
std::optional<Number> ParseDigits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        // Checked first so that signs and blanks are refused before from_chars runs.
        if (c < '0' || c > '9') return std::nullopt;
    }
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too large for Number fails here. For example, "99999999999999999999" gives nothing
    // as a 64-bit value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct VersionParts {
    std::array<std::uint8_t, 4> bytes{};
    std::string problem;  // empty when the text is a valid version
};

VersionParts SplitVersion(std::string_view text) {
    VersionParts parts;
    const std::string quoted = Quoted(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts.bytes.size(); ++i) {
        bool last = i + 1 == parts.bytes.size();
        // The last part runs to the end of the text, so "1.2.3.4.5" fails on "4.5". Too few dots
        // give npos: "1.2" fails at part 2.
        std::size_t end = last ? text.size() : text.find('.', start);
        std::optional<unsigned> value;
        if (end != std::string_view::npos)
            value = ParseDigits<unsigned>(text.substr(start, end - start));
        if (!value) {
            parts.problem = quoted + " is not four numbers A.B.C.D";
            return parts;
        }
        if (*value > kVersionMaxima[i]) {
            parts.problem = quoted + ": part " + std::to_string(i + 1) + " is " +
                            std::to_string(*value) + ", it must be 0 to " +
                            std::to_string(kVersionMaxima[i]);
            return parts;
        }
        parts.bytes[i] = static_cast<std::uint8_t>(*value);
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string PackageVersionProblem(std::string_view text) { return SplitVersion(text).problem; }

std::optional<double> ParsePackageVersion(std::string_view text) {
    VersionParts parts = SplitVersion(text);
    if (!parts.problem.empty()) return std::nullopt;
    const std::array<std::uint8_t, 4>& b = parts.bytes;
    return DblFromBytes(b[0], b[1], b[2], b[3]);
}

std::optional<std::uint64_t> ParseSourceDateEpoch(std::string_view text) {
    return ParseDigits<std::uint64_t>(text);
}

}  // namespace vlp::cli
