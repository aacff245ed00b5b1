#pragma once
// Runs the vlptool that was built, in a child process with a file size
// limit of the test's choosing, and captures what it printed and how it
// ended.

#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace vlp::test {

struct ToolOutcome {
    int exitStatus = -1;  // when it exited
    int signal = 0;       // when a signal ended it
    std::string out;
    std::string err;
};

// Sanitizer reports end the tool with a status of their own, so that a
// crash never passes for a refusal (1).
inline constexpr int kSanitizerExit = 86;

// In a forked child: replaces it with the vlptool that was built, run with
// args; status 127 when it cannot be started.
[[noreturn]] void ExecVlptool(const std::vector<std::string>& args);

// SIGXFSZ has its default action in the child whatever the test process
// does with it, so the outcome shows what vlptool itself does.
ToolOutcome RunVlptool(const std::vector<std::string>& args,
                       std::optional<rlim_t> fileSizeLimit = std::nullopt);

}  // namespace vlp::test
