#include "Console.h"

#include <string>

#include "builder/Quoted.h"

namespace vlp::cli {

void Console::AlreadyExists(std::string_view path) {
    Error(Quoted(path) + " already exists; add --force to replace it");
}

void Console::Line(std::string_view prefix, std::string_view text) {
    // The line feed counts too.
    err_ << prefix << OneLine(text, kLongestLine - prefix.size() - 1) << '\n';
}

}  // namespace vlp::cli
