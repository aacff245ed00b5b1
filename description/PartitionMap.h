#pragma once
// The flash partition map as a read-only table: the loader resolves names
// with it, and vlptool goes back from a record's flash range to a name.

#include <span>
#include <string_view>

namespace vlp {

struct FlashPartition {
    std::string_view name;
    double address;  // start offset in flash, in bytes
    double length;   // size in bytes
};

// The eight partitions of the box, in address order.
std::span<const FlashPartition> FlashPartitionMap();

// The partition that starts at address and is exactly length bytes long;
// nothing when no partition of the map has that range.
const FlashPartition* FindPartitionByRange(double address, double length);

}  // namespace vlp
