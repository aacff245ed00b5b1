#pragma once
// How a comparison of two packages is told: vlptool diff prints these lines
// and the window's comparison shows them, so both say the same things.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "builder/PackageDiff.h"

namespace vlp {

// Two lower-case hex digits per byte.
std::string HexBytes(std::span<const std::uint8_t> bytes);

// One line per changed header field, then the filler when it was compared
// and differs: "version 1.2.3.4 -> 1.2.3.5".
std::vector<std::string> HeaderChangeLines(const PackageDiff& diff);

// "KERNEL, record 0: changed: data 1024 -> 1024 bytes, 1 of 1 block of 1024
// bytes differs, first at data offset 7".
std::string RecordDiffText(const RecordDiff& record);

// How many records differ, of which kind, and what the box will program.
std::string DiffSummaryText(const PackageDiff& diff);

// "\"path\": reason": a broken rule of one of the packages, as info names it.
std::string ViolationText(const std::string& path, const PackageViolation& violation);

}  // namespace vlp
