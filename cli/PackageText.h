#pragma once
// How info and extract name the fields of a package.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Console.h"
#include "builder/PackageReader.h"
#include "builder/Sha256.h"

namespace vlp::cli {

// "A.B.C.D", most significant byte first.
std::string VersionText(std::uint32_t version);

// The flash-map name of the record's address and length; empty when no
// partition has that range.
std::string PartitionNameOf(const PackageRecordFields& record);

// "NOR", "NAND", or "UNKNOWN(n)".
std::string MemoryTypeText(std::uint8_t code);

// "ERASE", "ERASE+PROGRAM", or "UNKNOWN(n)".
std::string CommandText(std::uint8_t code);

// "0x3D00000": at least seven hex digits, as in the flash map.
std::string AddressText(std::uint32_t address);

// The magic bytes as text: printable ASCII as it is, anything else as \xNN.
std::string MagicText(const std::array<std::uint8_t, 3>& magic);

// The digest's 64 hex digits, or "-" when there is none.
std::string DigestText(const std::optional<Sha256Digest>& digest);

// Reads a whole file for info and extract; prints why and returns nothing
// when it cannot.
std::optional<std::vector<std::uint8_t>> ReadPackageFile(const std::string& path, Console& console);

// One error line per violation, naming the file.
void PrintViolations(const std::string& path, const PackageReport& report, Console& console);

}  // namespace vlp::cli
