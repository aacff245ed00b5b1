#pragma once
// vlptool diff: what changed between two packages, and whether anything did.

#include <string>

#include "Console.h"

namespace vlp::cli {

struct DiffOptions {
    std::string before;
    std::string after;
    bool json = false;
    // Compare the filler and the checksum too, which differ between any two builds.
    bool all = false;
};

// As diff(1): 0 the same content, 1 differences, 2 trouble (a package that
// cannot be read or is invalid; every reason is on stderr).
int RunDiff(const DiffOptions& options, Console& console);

}  // namespace vlp::cli
