#include "description/partitions.h"

#include <array>
#include <string_view>

namespace vlp {

namespace {

struct FlashPartition {
    std::string_view name;
    double address;
    double length;
};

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

// The map's names are ASCII, so only ASCII letters are folded: no other
// character can turn into one of them.
std::string UpperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace

std::int16_t GetPartitionRange(const std::string& name, double& address, double& length) {
    const std::string upper = UpperCaseAscii(name);
    for (const FlashPartition& partition : kFlashMap) {
        if (upper == partition.name) {
            address = partition.address;
            length = partition.length;
            return 1;
        }
    }
    return -1;
}

}  // namespace vlp
