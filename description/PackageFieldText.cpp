/*
 * Formats raw package fields for display: the version as four dotted bytes, memory type and
 * command codes as names (with UNKNOWN(n) for any other code), addresses and checksums in hex, and
 * the three magic bytes as text with escapes. PartitionNameOf gives a record's partition name from
 * the flash map, or an empty string.
 */
#include "description/PackageFieldText.h"

#include <cstdio>

#include "builder/DblHexConversion.h"
#include "description/PartitionMap.h"

namespace vlp {

namespace {

std::string Unknown(std::uint8_t code) { return "UNKNOWN(" + std::to_string(code) + ")"; }

}  // namespace

std::string VersionText(std::uint32_t version) {
    std::array<std::uint8_t, 4> bytes = SplitBigEndian32(static_cast<double>(version));
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

std::string PartitionNameOf(const PackageRecordFields& record) {
    // An empty name when no map partition has both this address and this length.
    const FlashPartition* partition = FindPartitionByRange(record.Address, record.Length);
    return partition ? std::string(partition->name) : std::string();
}

std::string MemoryTypeText(std::uint8_t code) {
    switch (code) {
        case 1:
            return "NOR";
        case 2:
            return "NAND";
        default:
            return Unknown(code);
    }
}

std::string CommandText(std::uint8_t code) {
    switch (code) {
        case 0:
            return "ERASE";
        case 1:
            return "ERASE+PROGRAM";
        default:
            return Unknown(code);
    }
}

std::string AddressText(std::uint32_t address) {
    char text[16];
    // At least seven upper-case hex digits: 0x1000 becomes "0x0001000".
    std::snprintf(text, sizeof text, "0x%07X", static_cast<unsigned>(address));
    return text;
}

std::string MagicText(const std::array<std::uint8_t, 3>& magic) {
    std::string text;
    for (std::uint8_t byte : magic) {
        // Printable ASCII stays as it is except the backslash, which is escaped so that every "\x"
        // in the output starts an escape: 0x5C becomes "\x5C", 0x00 becomes "\x00".
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
            text += escaped;
        }
    }
    return text;
}

std::string ChecksumText(const PackageHeaderFields& header) {
    char text[48];
    // The stored and the computed checksum side by side, so a mismatch shows at once.
    std::snprintf(text, sizeof text, "0x%04X stored, 0x%04X computed",
                  static_cast<unsigned>(header.StoredChecksum),
                  static_cast<unsigned>(header.ComputedChecksum));
    return text;
}

}  // namespace vlp
