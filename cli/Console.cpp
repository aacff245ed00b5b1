#include "Console.h"

#include <string>

#include "builder/Quoted.h"

namespace vlp::cli {

void Console::AlreadyExists(std::string_view path) {
    Error(Quoted(path) + " already exists; add --force to replace it");
}

void Console::Line(std::string_view prefix, std::string_view text) {
    // What was printed before the message comes before it on a shared terminal.
    out_.flush();
    // The line feed counts too. The line is handed over whole, so that it
    // reaches the stream in one write.
    std::string line(prefix);
    line += OneLine(text, kLongestLine - prefix.size() - 1);
    line += '\n';
    err_ << line;
    err_.flush();
}

}  // namespace vlp::cli
