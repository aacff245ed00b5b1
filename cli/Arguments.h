#pragma once
// The values vlptool takes from its command line and its environment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlp::cli {

// "A.B.C.D", decimal digits only, A from 0 to 50 and B, C, D from 0 to 255
// (the version dialog's ranges): the 32-bit package version, A most
// significant. Nothing for any other text.
std::optional<double> ParsePackageVersion(std::string_view text);

// Why a --pkg-version text is refused; empty when it is accepted.
std::string PackageVersionProblem(std::string_view text);

// SOURCE_DATE_EPOCH: decimal digits only, fitting 64 bits.
std::optional<std::uint64_t> ParseSourceDateEpoch(std::string_view text);

}  // namespace vlp::cli
