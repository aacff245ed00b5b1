/*
 * Assembles an update package from the entries loaded into the shared build state and writes it to
 * a file. BuildPackage first plans the package length from the entry lengths alone, so that a
 * package too long for the format's 32-bit offsets is refused before anything is built. It then
 * starts a fresh header, reserves the image once, appends one record per entry in order, and
 * writes the file. The message helpers read the same entries and state counters.
 */
#include "builder/PackageBuild.h"

#include "builder/NativeFiles.h"
#include "builder/Quoted.h"
#include "builder/VLPDate.h"

namespace vlp {

namespace {

// Rounds the data length up to a whole number of kDataAlignment blocks after truncating the
// fraction; with the 1024 alignment the messages name, 131073 bytes fill to 132096.
std::uint64_t Filled(double dataLength) {
    auto length = static_cast<std::uint64_t>(dataLength);
    return (length + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}

// An entry fits when its filled data, not its raw length, is no longer than the partition.
bool FitsPartition(const PartitionEntry& entry) {
    return static_cast<double>(Filled(entry.DataLength)) <= entry.Length;
}

// The package length once the entries are appended with their fill, up to
// the first one too large for its partition, so that the image is allocated
// once instead of being copied as it grows.
std::size_t PlannedPackageLength(std::size_t count) {
    // Reads the entries from the shared state rather than from a parameter, so count must not
    // exceed state.PartitionEntries or at() throws.
    std::uint64_t length = kHeaderSize;
    for (std::size_t index = 0; index < count; ++index) {
        const PartitionEntry& entry = state.PartitionEntries.at(index);
        if (!FitsPartition(entry)) break;
        length += kRecordHeadSize + Filled(entry.DataLength);
    }
    return static_cast<std::size_t>(length);
}

std::string TooLongForTheFormat(const PartitionEntry& entry, const PackageOverflow& overflow) {
    std::string what = "record " + std::to_string(overflow.index) + " (partition " +
                       Quoted(entry.Name);
    if (!entry.FileName.empty()) what += ", image " + Quoted(entry.FileName);
    return what + ") would make the package " + std::to_string(overflow.end) +
           " bytes long, more than the " + std::to_string(kLargestPackage) +
           " that the format's 32-bit offsets can hold; split the update into smaller packages";
}

}  // namespace

std::optional<PackageOverflow> FindPackageOverflow(const std::vector<PartitionEntry>& entries,
                                                   std::size_t count) {
    // The running end starts after the header and grows by each record's head plus its filled
    // data.
    std::uint64_t end = kHeaderSize;
    for (std::size_t index = 0; index < count && index < entries.size(); ++index) {
        const PartitionEntry& entry = entries[index];
        // An entry too large for its partition ends planning without an overflow, so that
        // BuildPackage reports that entry through AppendRecord instead.
        if (!FitsPartition(entry)) return std::nullopt;
        end += kRecordHeadSize + Filled(entry.DataLength);
        if (end > kLargestPackage) return PackageOverflow{index, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> BuildPackage(const std::string& destination,
                                        native::ExistingFile existing) {
    // The overflow check must come before InitPackageHeader so that a refused package leaves
    // nothing assembled.
    auto count = static_cast<std::size_t>(state.PartitionCount);
    if (std::optional<PackageOverflow> overflow = FindPackageOverflow(state.PartitionEntries, count)) {
        throw PackageTooLargeError(NotWrittenMessage(
            destination, TooLongForTheFormat(state.PartitionEntries[overflow->index], *overflow)));
    }
    InitPackageHeader(state.PackageVersion, state.PackageOption1, state.PackageOption2);
    native::ReserveLargeBuffer(state.PackageImage, PlannedPackageLength(count));
    for (std::size_t index = 0; index < count; ++index) {
        PartitionEntry& e = state.PartitionEntries.at(index);
        // A failed append stops the build before WritePackageFile, so a refused entry leaves no
        // file behind; the returned index names that entry.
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
    // Reads the record count and length that the last build left in the shared state, so it is
    // meaningful only after BuildPackage has written a file.
    return Escaped(destination) + ": " +
           Counted(static_cast<std::uint64_t>(state.RecordCount), "record") + ", " +
           Counted(static_cast<std::uint64_t>(state.PackageLength), "byte");
}

}  // namespace vlp
