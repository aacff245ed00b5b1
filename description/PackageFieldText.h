#pragma once
// How a package's fields are named to the user: vlptool's info and extract
// and the window's package view show them in the same words.

#include <array>
#include <cstdint>
#include <string>

#include "builder/PackageReader.h"

namespace vlp {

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

// "0x1A2B stored, 0x1A2B computed".
std::string ChecksumText(const PackageHeaderFields& header);

}  // namespace vlp
