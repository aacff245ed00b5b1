#include "description/partitions.h"

#include <string_view>

#include "description/PartitionMap.h"

namespace vlp {

namespace {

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
    for (const FlashPartition& partition : FlashPartitionMap()) {
        if (upper == partition.name) {
            address = partition.address;
            length = partition.length;
            return 1;
        }
    }
    return -1;
}

}  // namespace vlp
