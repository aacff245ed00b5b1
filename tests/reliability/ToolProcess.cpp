/*
 * Starts the built vlptool in a forked child, with its standard output and error on two pipes, and
 * collects both along with the way the child ended. The child restores the default action for
 * SIGXFSZ, applies an optional RLIMIT_FSIZE, adds a fixed sanitizer exit code to the sanitizer
 * options and execs the tool. The parent closes its write ends, reads both pipes to end of file
 * and only then waits for the child.
 */
#include "ToolProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace vlp::test {

void ExecVlptool(const std::vector<std::string>& args) {
    // execv takes a null-terminated array of non-const char pointers whose first entry is the
    // program path. The strings themselves are not changed; the cast only changes their type.
    std::vector<char*> argv{const_cast<char*>(VLPTOOL_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VLPTOOL_PATH, argv.data());
    // Reached only when execv failed. _exit skips atexit handlers and the stdio buffers that the
    // child inherited from the test process.
    _exit(127);
}

namespace {

void AppendOptions(const char* variable, const std::string& options) {
    const char* earlier = getenv(variable);
    // Keeps options already set in the environment and adds these after a colon, e.g.
    // "detect_leaks=0" becomes "detect_leaks=0:exitcode=86".
    const std::string value = earlier ? std::string(earlier) + ":" + options : options;
    setenv(variable, value.c_str(), 1);
}

void ExecInChild(const std::vector<std::string>& args, std::optional<rlim_t> fileSizeLimit,
                 int out, int err) {
    // An ignored signal stays ignored across exec, so the default action is restored here, before
    // the tool starts.
    signal(SIGXFSZ, SIG_DFL);
    if (fileSizeLimit) {
        const rlimit limit{*fileSizeLimit, *fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    const std::string sanitizerExit = "exitcode=" + std::to_string(kSanitizerExit);
    AppendOptions("ASAN_OPTIONS", sanitizerExit);
    AppendOptions("UBSAN_OPTIONS", sanitizerExit + ":print_stacktrace=1");
    // After dup2 the tool's standard descriptors are the pipe write ends; the parent keeps only
    // the read ends.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    ExecVlptool(args);
}

// Reads both pipes to their ends; pipes, unlike files, are not held to the
// child's file size limit.
void ReadBoth(int out, int err, ToolOutcome& outcome) {
    std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
    std::array<std::string*, 2> texts{&outcome.out, &outcome.err};
    int open = 2;
    // open counts the pipes not yet at end of file. Reading both in one loop keeps the child from
    // blocking on a full pipe that nobody is reading.
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ToolOutcome RunVlptool(const std::vector<std::string>& args, std::optional<rlim_t> fileSizeLimit) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(out[0]);
        close(err[0]);
        ExecInChild(args, fileSizeLimit, out[1], err[1]);
    }
    // The parent must drop its own write ends, or the pipes never reach end of file and ReadBoth
    // waits forever.
    close(out[1]);
    close(err[1]);
    ToolOutcome outcome;
    ReadBoth(out[0], err[0], outcome);
    int status = 0;
    // Waiting comes after draining, so a child that writes more than a pipe holds is never blocked
    // on a parent that is waiting for it.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

}  // namespace vlp::test
