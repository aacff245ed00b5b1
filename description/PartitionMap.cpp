#include "description/PartitionMap.h"

#include <algorithm>
#include <array>

namespace vlp {

namespace {

// The flash of the box, in address order; each partition starts where the
// one before it ends.
constexpr std::array<FlashPartition, 8> kFlashMap{{
    {"ROOT", 0x0000000, 0x1000000},
    {"VAR", 0x1000000, 0x28E0000},
    {"OPTION0", 0x38E0000, 0x200000},
    {"OPTION1", 0x3AE0000, 0x100000},
    {"LOGO", 0x3BE0000, 0x20000},
    {"BS1", 0x3C00000, 0x80000},
    {"BS2", 0x3C80000, 0x80000},
    {"KERNEL", 0x3D00000, 0x200000},
}};

}  // namespace

std::span<const FlashPartition> FlashPartitionMap() { return kFlashMap; }

const FlashPartition* FindPartitionByRange(double address, double length) {
    auto found = std::find_if(kFlashMap.begin(), kFlashMap.end(), [&](const FlashPartition& p) {
        return p.address == address && p.length == length;
    });
    return found == kFlashMap.end() ? nullptr : &*found;
}

}  // namespace vlp
