#pragma once
// vlptool info: shows what a package file holds and every rule it breaks.

#include <string>

#include "Console.h"

namespace vlp::cli {

struct InfoOptions {
    std::string package;
    bool json = false;
};

// kDone when the file is a valid package, kRefused when it breaks any rule
// or cannot be read.
ExitStatus RunInfo(const InfoOptions& options, Console& console);

}  // namespace vlp::cli
