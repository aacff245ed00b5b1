#pragma once
// The build sequence shared by the window's create command and vlptool:
// a fresh header, one record per loaded entry in order, then the write.

#include <cstddef>
#include <optional>
#include <string>

#include "builder/BuildState.h"
#include "builder/NativeFiles.h"

namespace vlp {

// Builds the package of the loaded entries with the version and option bytes
// of the build state and writes it to destination. Returns the index of the
// first entry whose data is larger than its partition, in which case nothing
// is written; nothing when the file was written. Throws WriteError when the
// file could not be written (DestinationExistsError when it exists and is to
// be kept).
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
