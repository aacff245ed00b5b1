/*
 * Runs the built vlptool under ptrace, stopping it at each system call and mapping x86-64 call
 * numbers to the four watched kinds. It can also run the tool with standard output sent to a
 * chosen file. Output goes to unlinked temporary files rather than pipes, so the tracer never has
 * to read while the tool is stopped; the files are read back from the start once the tool has
 * ended. WhyTracingIsNotPossible checks in a short-lived child whether PTRACE_TRACEME is
 * permitted. On other architectures no call is recognised, and tracing is reported as not
 * possible.
 */
#include "TracedTool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>
#include <optional>
#include <stdexcept>

namespace vlp::test {

namespace {

// Several numbers map to one kind because the C library may use the *at or fdatasync variant. Any
// other number is not watched.
std::optional<Call> CallOf([[maybe_unused]] long number) {
#if defined(__x86_64__)
    switch (number) {
        case SYS_write:
            return Call::Write;
        case SYS_fsync:
        case SYS_fdatasync:
            return Call::Fsync;
        case SYS_link:
        case SYS_linkat:
            return Call::Link;
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2:
            return Call::Rename;
        default:
            break;
    }
#endif
    return std::nullopt;
}

long EnteredCall([[maybe_unused]] pid_t tool) {
#if defined(__x86_64__)
    user_regs_struct registers{};
    if (ptrace(PTRACE_GETREGS, tool, nullptr, &registers) != 0) return -1;
    // At a syscall stop orig_rax keeps the number of the call entered, which rax does not reliably
    // hold.
    return static_cast<long>(registers.orig_rax);
#else
    return -1;
#endif
}

std::string ReadAll(int fd) {
    std::string text;
    // The tool wrote through an offset it shared with this descriptor, so the reader rewinds
    // before reading.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return text;
}

int AnonymousFile() {
    char name[] = "/tmp/vlptool-traced-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // Unlinked at once: the open descriptor, which the tool inherits, keeps the file alive, and no
    // name is left in /tmp.
    unlink(name);
    return fd;
}

}  // namespace

std::string WhyTracingIsNotPossible() {
#if !defined(__x86_64__)
    return "the system call numbers are read on x86-64 only";
#else
    const pid_t child = fork();
    if (child == 0) {
        _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "ptrace is not allowed here";
#endif
}

TracedOutcome RunVlptoolTraced(const std::vector<std::string>& args, const OnCall& onCall) {
    const int out = AnonymousFile(), err = AnonymousFile();
    const pid_t tool = fork();
    if (tool < 0) throw std::runtime_error("fork failed");
    if (tool == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // LeakSanitizer cannot work in a traced process.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string options = (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        // TRACEME followed by SIGSTOP holds the child until the parent has set its options, so the
        // exec and every call after it are seen.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        ExecVlptool(args);
    }

    TracedOutcome outcome;
    int status = 0;
    waitpid(tool, &status, 0);  // the stop before exec
    // TRACESYSGOOD marks syscall stops as SIGTRAP|0x80, which sets them apart from plain SIGTRAPs.
    // TRACEEXEC turns the exec's trap into an event stop, and EXITKILL kills the tool if the
    // tracer dies.
    ptrace(PTRACE_SETOPTIONS, tool, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    std::map<Call, int> counts;
    bool inCall = false;
    int signalToPass = 0;
    for (;;) {
        // Resumes the tool to its next syscall entry or exit, delivering the signal that caused
        // the previous stop, if any.
        ptrace(PTRACE_SYSCALL, tool, nullptr, signalToPass);
        signalToPass = 0;
        if (waitpid(tool, &status, 0) < 0) throw std::runtime_error("waitpid failed");
        if (WIFEXITED(status)) {
            outcome.exitStatus = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status)) {
            outcome.signal = WTERMSIG(status);
            break;
        }
        const int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            // Syscall stops alternate between entry and exit, so the flag flips at each one. Calls
            // are read only on the entry stop.
            inCall = !inCall;
            if (!inCall) continue;
            const std::optional<Call> call = CallOf(EnteredCall(tool));
            if (!call) continue;
            outcome.calls.push_back(*call);
            // The count is taken before the increment, so the third write is reported with 2.
            onCall(tool, *call, counts[*call]++);
        } else if (stop != SIGTRAP) {
            // A signal for the tool (the test's own SIGTERM, say): deliver it.
            signalToPass = stop;
        }
    }
    outcome.out = ReadAll(out);
    outcome.err = ReadAll(err);
    return outcome;
}

ToolOutcome RunVlptoolWritingTo(const std::vector<std::string>& args,
                                const std::string& stdoutPath) {
    const int err = AnonymousFile();
    const pid_t tool = fork();
    if (tool < 0) throw std::runtime_error("fork failed");
    if (tool == 0) {
        // O_CLOEXEC keeps this extra descriptor out of the tool; the dup2 copy on standard output
        // does not carry the flag.
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        ExecVlptool(args);
    }
    ToolOutcome outcome;
    int status = 0;
    waitpid(tool, &status, 0);
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.err = ReadAll(err);
    return outcome;
}

}  // namespace vlp::test
