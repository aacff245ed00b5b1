#pragma once
// Runs the vlptool that was built under ptrace, stopping it as it enters
// chosen system calls, so that a test can act at an exact point of its
// work: create a file just before the package is named, or kill the tool in
// the middle of a write. The system calls entered are recorded too, as
// strace would show them.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "ToolProcess.h"

namespace vlp::test {

enum class Call { Write, Fsync, Link, Rename };

struct TracedOutcome : ToolOutcome {
    // The watched calls in the order the tool entered them.
    std::vector<Call> calls;
};

// What the test does as the tool enters a watched call; count is how many
// calls of that kind came before.
using OnCall = std::function<void(pid_t tool, Call call, int count)>;

// Empty when the tool can be traced here; otherwise why not.
std::string WhyTracingIsNotPossible();

TracedOutcome RunVlptoolTraced(const std::vector<std::string>& args, const OnCall& onCall);

// Runs vlptool with its standard output sent to the file at stdoutPath
// (such as /dev/full); stderr is captured.
ToolOutcome RunVlptoolWritingTo(const std::vector<std::string>& args,
                                const std::string& stdoutPath);

}  // namespace vlp::test
