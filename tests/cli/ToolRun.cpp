/*
 * Builds the environment the tool is started with and splits captured text into lines. The POSIX
 * and Windows runners both pass the test's own environment entries to ToolEnvironmentEntries just
 * before starting the tool, and ErrLines lets tests compare stderr line by line.
 */
#include "ToolRun.h"

#include <sstream>

namespace vlp::test {

namespace {

bool HasName(const std::string& entry, const std::string& name) {
    // Compares the first name.size() + 1 characters with "NAME=", so an entry such as
    // "ASAN_OPTIONS_X=1" or the bare name without '=' does not match.
    return entry.compare(0, name.size() + 1, name + "=") == 0;
}

// Everything after the first '='; a value may itself contain '=' and is kept whole.
std::string Value(const std::string& entry) { return entry.substr(entry.find('=') + 1); }

}  // namespace

// The test's environment without SOURCE_DATE_EPOCH, with the sanitizers'
// exit status set apart, plus what the case asks for.
std::vector<std::string> ToolEnvironmentEntries(const ToolEnvironment& environment,
                                               const std::vector<std::string>& current) {
    std::vector<std::string> entries;
    std::string asan = "ASAN_OPTIONS=";
    std::string ubsan = "UBSAN_OPTIONS=";
    for (const std::string& text : current) {
        if (HasName(text, "SOURCE_DATE_EPOCH")) continue;
        if (HasName(text, "ASAN_OPTIONS")) {
            // Each inherited value is kept and followed by ':', so the exitcode setting added
            // below comes after the test's own options.
            asan += Value(text) + ":";
        } else if (HasName(text, "UBSAN_OPTIONS")) {
            ubsan += Value(text) + ":";
        } else {
            entries.push_back(text);
        }
    }
    entries.push_back(asan + "exitcode=" + std::to_string(kSanitizerExit));
    entries.push_back(ubsan + "exitcode=" + std::to_string(kSanitizerExit) + ":print_stacktrace=1");
    // The entry is added only when the case asks for it; any inherited SOURCE_DATE_EPOCH was
    // dropped above. An empty string still yields the entry "SOURCE_DATE_EPOCH=".
    if (environment.sourceDateEpoch) {
        entries.push_back("SOURCE_DATE_EPOCH=" + *environment.sourceDateEpoch);
    }
    return entries;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n'. For example, "a\nb" and "a\nb\n" both give {"a", "b"}, and empty
    // text gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> ToolRun::ErrLines() const { return Lines(err); }

}  // namespace vlp::test
