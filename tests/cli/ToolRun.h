#pragma once
// Runs the real vlptool binary with arguments and an environment of the
// test's choosing, and captures what it printed and how it ended.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlp::test {

struct ToolRun {
    // The exit status, or 128 + the signal number when the tool was killed.
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> ErrLines() const;
};

struct ToolEnvironment {
    // SOURCE_DATE_EPOCH for the tool; unset when absent, whatever the
    // test's own environment holds.
    std::optional<std::string> sourceDateEpoch;
    // The binary to run; by default the vlptool that was built.
    std::string program = VLPTOOL_PATH;
};

// Sanitizer reports end the tool with statuses 0, 1 and 2 never take, so a
// crash can never pass for a refusal.
inline constexpr int kSanitizerExit = 86;

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

ToolRun RunTool(const std::vector<std::string>& args, const ToolEnvironment& environment = {});

#ifndef _WIN32
// Runs the tool in a child that calls prepare just before the program
// starts (a resource limit, another user). Windows starts a program without
// such a child, so the tests that need one are skipped there.
ToolRun RunToolPrepared(const std::vector<std::string>& args, const std::function<void()>& prepare,
                        const ToolEnvironment& environment = {});
#endif

// The environment entries ("NAME=value") the tool gets, given the test's own.
std::vector<std::string> ToolEnvironmentEntries(const ToolEnvironment& environment,
                                               const std::vector<std::string>& current);

}  // namespace vlp::test
