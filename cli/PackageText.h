#pragma once
// What info and extract share: reading the file and naming its violations.
// The fields' names come from the core, which the window shares.

#include <optional>
#include <string>
#include <vector>

#include "Console.h"
#include "builder/PackageReader.h"
#include "builder/Sha256.h"
#include "description/PackageFieldText.h"

namespace vlp::cli {

// The digest's 64 hex digits, or "-" when there is none.
std::string DigestText(const std::optional<Sha256Digest>& digest);

// Reads a whole file for info and extract; prints why and returns nothing
// when it cannot.
std::optional<std::vector<std::uint8_t>> ReadPackageFile(const std::string& path, Console& console);

// One error line per violation, naming the file.
void PrintViolations(const std::string& path, const PackageReport& report, Console& console);

}  // namespace vlp::cli
