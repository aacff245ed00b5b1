#pragma once
// vlptool build: loads a description exactly as the desktop program does and
// writes its package with the same build sequence.

#include <cstdint>
#include <optional>
#include <string>

#include "Console.h"

namespace vlp::cli {

struct BuildOptions {
    std::string description;
    std::string package;
    double packageVersion = 0;
    // The partitions folder; by default the one beside the program.
    std::optional<std::string> partitionsFolder;
    bool force = false;
    // Every warning refuses the build.
    bool strict = false;
    // SOURCE_DATE_EPOCH: the filler is drawn from it instead of the clock.
    std::optional<std::uint64_t> fillerSeed;
};

ExitStatus RunBuild(const BuildOptions& options, Console& console);

}  // namespace vlp::cli
