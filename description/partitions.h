#pragma once
// The flash partition map and the update description loader.

#include <cstdint>
#include <string>
#include <vector>

namespace vlp {

// 1 when the name (any case, otherwise exact) is in the flash map, with the
// partition's start address and length written to the outputs; -1 when it
// is not, with the outputs untouched.
std::int16_t GetPartitionRange(const std::string& name, double& address, double& length);

// Why the last load ended. The desktop program stays silent on the reasons
// that have no message of their own; vlptool prints them.
enum class LoadReason {
    Loaded,            // -1: every child of the root was handled
    DescriptionNotFound,  // "File partitions not found!"
    NotWellFormed,     // not well-formed XML, counted as no root; detail: where and why
    RootMissing,       // no root named velt_update
    EmptyRoot,         // the root has no child nodes
    NameNotInMap,      // detail: the name as written
    ImageNotFound,     // detail: the full image path
    NotCorrect,        // "File partitions not correct!"; detail: what failed
};

struct LoadReport {
    LoadReason reason = LoadReason::Loaded;
    std::string detail;
    // What the description says that the load ignores, one sentence each
    // ("line 3: ..."): it changes nothing in the entries.
    std::vector<std::string> warnings;
    // Every partitions folder looked for, when none of them exists.
    std::vector<std::string> partitionsFoldersTried;
};

// Loads the description at path into the build state; -1 loaded, 0 failed.
std::int16_t LoadPartitions(const std::string& path);

// The reason of the last LoadPartitions call.
const LoadReport& LastLoadReport();

}  // namespace vlp
