#pragma once
// The build sequence shared by the window's create command and vlptool:
// a fresh header, one record per loaded entry in order, then the write.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/VLPDate.h"

namespace vlp {

// Every offset of the format is a 32-bit field: no package may be longer
// (info and extract refuse a longer file from its size).
inline constexpr std::uint64_t kLargestPackage = 0xFFFFFFFFu;

// The first entry that would make the package longer than kLargestPackage,
// planned from the lengths alone (each filled to a multiple of 1024), and the
// package length up to and including its record. Planning stops at an entry too large for its
// partition: the build refuses that one first.
struct PackageOverflow {
    std::size_t index = 0;
    std::uint64_t end = 0;
};
std::optional<PackageOverflow> FindPackageOverflow(const std::vector<PartitionEntry>& entries,
                                                   std::size_t count);

// The package would not fit the format; nothing was written.
class PackageTooLargeError : public WriteError {
public:
    using WriteError::WriteError;
};

// Builds the package of the loaded entries with the version and option bytes
// of the build state and writes it to destination. Returns the index of the
// first entry whose data is larger than its partition, in which case nothing
// is written; nothing when the file was written. Throws PackageTooLargeError,
// before anything is assembled, when the package would be longer than the
// format allows; WriteError when the file could not be written
// (DestinationExistsError when it exists and is to be kept).
std::optional<std::size_t> BuildPackage(
    const std::string& destination, native::ExistingFile existing = native::ExistingFile::Replace);

// "File <image path> is greater than partition length specified", the path
// escaped but not quoted, so that the text keeps its words.
std::string TooLargeMessage(const PartitionEntry& entry);

// The two sizes behind that message: "partition \"LOGO\" holds 131072
// bytes; the image takes 132096 once filled to a multiple of 1024".
std::string TooLargeSizes(const PartitionEntry& entry);

// What the last build wrote: "PATH: 3 records, 4241 bytes".
std::string PackageWrittenSummary(const std::string& destination);

}  // namespace vlp
