#include "builder/PackageBuild.h"

#include "builder/NativeFiles.h"
#include "builder/Quoted.h"
#include "builder/VLPDate.h"

namespace vlp {

namespace {

// The package length once the entries are appended with their fill, up to
// the first one too large for its partition, so that the image is allocated
// once instead of being copied as it grows.
std::size_t PlannedPackageLength(std::size_t count) {
    std::size_t length = kHeaderSize;
    for (std::size_t index = 0; index < count; ++index) {
        const PartitionEntry& entry = state.PartitionEntries.at(index);
        auto filled = static_cast<std::size_t>(entry.DataLength + kDataAlignment - 1) /
                      kDataAlignment * kDataAlignment;
        if (static_cast<double>(filled) > entry.Length) break;
        length += kRecordHeadSize + filled;
    }
    return length;
}

}  // namespace

std::optional<std::size_t> BuildPackage(const std::string& destination,
                                        native::ExistingFile existing) {
    InitPackageHeader(state.PackageVersion, state.PackageOption1, state.PackageOption2);
    auto count = static_cast<std::size_t>(state.PartitionCount);
    native::ReserveLargeBuffer(state.PackageImage, PlannedPackageLength(count));
    for (std::size_t index = 0; index < count; ++index) {
        PartitionEntry& e = state.PartitionEntries.at(index);
        if (AppendRecord(e.Version, e.MemoryType, e.Address, e.Length, e.Command, e.Limit,
                         e.Compressed, e.Scrambled, e.Data, e.DataLength) == kFalse) {
            return index;
        }
    }
    WritePackageFile(destination, existing);
    return std::nullopt;
}

std::string TooLargeMessage(const PartitionEntry& entry) {
    return "File " + Escaped(entry.FileName) + " is greater than partition length specified";
}

std::string TooLargeSizes(const PartitionEntry& entry) {
    // The build fills the data in place, the load does not: the same
    // sentence serves both.
    const auto filled = (static_cast<std::uint64_t>(entry.DataLength) + kDataAlignment - 1) /
                        kDataAlignment * kDataAlignment;
    return "partition " + Quoted(entry.Name) + " holds " +
           std::to_string(static_cast<std::uint64_t>(entry.Length)) + " bytes; the image takes " +
           std::to_string(filled) + " once filled to a multiple of 1024";
}

std::string PackageWrittenSummary(const std::string& destination) {
    return Escaped(destination) + ": " +
           Counted(static_cast<std::uint64_t>(state.RecordCount), "record") + ", " +
           Counted(static_cast<std::uint64_t>(state.PackageLength), "byte");
}

}  // namespace vlp
