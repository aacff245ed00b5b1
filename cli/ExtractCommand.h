#pragma once
// vlptool extract: writes the data of each programmed record of a valid
// package to a folder, with an update description that rebuilds the same
// records from those files.

#include <string>

#include "Console.h"

namespace vlp::cli {

struct ExtractOptions {
    std::string package;
    std::string folder;
    // Replace output files that exist (never through a symbolic link).
    bool force = false;
};

ExitStatus RunExtract(const ExtractOptions& options, Console& console);

}  // namespace vlp::cli
