#include "builder/PackageBuild.h"

#include "builder/VLPDate.h"

namespace vlp {

std::optional<std::size_t> BuildPackage(const std::string& destination) {
    InitPackageHeader(state.PackageVersion, state.PackageOption1, state.PackageOption2);
    auto count = static_cast<std::size_t>(state.PartitionCount);
    for (std::size_t index = 0; index < count; ++index) {
        PartitionEntry& e = state.PartitionEntries.at(index);
        if (AppendRecord(e.Version, e.MemoryType, e.Address, e.Length, e.Command, e.Limit,
                         e.Compressed, e.Scrambled, e.Data, e.DataLength) == kFalse) {
            return index;
        }
    }
    WritePackageFile(destination);
    return std::nullopt;
}

std::string TooLargeMessage(const PartitionEntry& entry) {
    return "File " + entry.FileName + " is greater than partition length specified";
}

}  // namespace vlp
