#include "PackageText.h"

#include <cstdio>
#include <new>

#include "Console.h"
#include "builder/DblHexConversion.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/Quoted.h"
#include "description/PartitionMap.h"

namespace vlp::cli {

namespace {

std::string Unknown(std::uint8_t code) { return "UNKNOWN(" + std::to_string(code) + ")"; }

}  // namespace

std::string VersionText(std::uint32_t version) {
    std::array<std::uint8_t, 4> bytes = SplitBigEndian32(static_cast<double>(version));
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

std::string PartitionNameOf(const PackageRecordFields& record) {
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
    std::snprintf(text, sizeof text, "0x%07X", static_cast<unsigned>(address));
    return text;
}

std::string MagicText(const std::array<std::uint8_t, 3>& magic) {
    std::string text;
    for (std::uint8_t byte : magic) {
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

std::optional<std::vector<std::uint8_t>> ReadPackageFile(const std::string& path,
                                                         Console& console) {
    try {
        return native::ReadWholeFile(path, kLargestPackage);
    } catch (const native::FileTooLargeError& error) {
        console.Error(Quoted(path) + " is " + std::to_string(error.Size()) +
                      " bytes, more than the " + std::to_string(kLargestPackage) +
                      " that the format's 32-bit offsets can hold: it is not a package");
    } catch (const native::FileError& error) {
        console.Error(error.what());
    } catch (const std::bad_alloc&) {
        console.Error(Quoted(path) + " is too large to be read into memory");
    }
    return std::nullopt;
}

void PrintViolations(const std::string& path, const PackageReport& report, Console& console) {
    for (const PackageViolation& violation : report.Violations) {
        console.Error(Quoted(path) + ": " + violation.message);
    }
}

}  // namespace vlp::cli
