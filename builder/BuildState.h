#pragma once
// The process-wide build state: everything the program knows about the
// update being assembled. The loader fills the entries, the version dialog
// sets the version fields, the assembly owns the package image.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "builder/ByteArray.h"

namespace vlp {

class xmlclass;
struct XmlDocument;

// One partition operation read from the update description.
struct PartitionEntry {
    std::string MemoryTypeName;
    std::string Name;
    std::uint8_t MemoryType = 0;
    double Address = 0;
    double Length = 0;
    double Version = 0;
    std::string VersionText;
    std::uint8_t Compressed = 0;
    std::string CompressedText;
    std::uint8_t Scrambled = 0;
    std::string ScrambledText;
    double Limit = 0;
    std::string LimitText;
    ByteArray Data;
    double DataLength = 0;
    std::uint8_t Command = 0;
    std::string CommandText;
    std::string FileName;
};

struct BuildState {
    std::vector<PartitionEntry> PartitionEntries;
    double PartitionCount = 0;
    std::string PartitionsDir;
    std::shared_ptr<vlp::XmlDocument> XmlDocument;
    std::shared_ptr<xmlclass> XmlHelper;
    std::int16_t DialogAccepted = 0;
    double PackageVersion = 0;
    std::uint8_t PackageOption1 = 0;
    std::uint8_t PackageOption2 = 0;
    std::vector<std::uint8_t> PackageImage;
    double PackageLength = 0;
    double RecordCount = 0;
    // Offset of the link field that holds 0 (the end of the record chain),
    // kept so that appending does not walk the whole chain every time.
    std::size_t LastLinkOffset = 0;
};

// The one instance, shared by every part of the program.
extern BuildState state;

// Puts the build state back to its start: empty, zero, absent.
void ResetBuildState();

// Truth values used at the interfaces: -1 true, 0 false.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

}  // namespace vlp
