// Runs the tool in a child made with fork() and execve().
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "ToolRun.h"

// The test process's own environment, read entry by entry to build the tool's environment.
extern char** environ;

namespace vlp::test {

namespace {

// The pointers point into texts, so texts must outlive them and must not grow afterwards. The
// trailing nullptr ends the list, as execve expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A temporary file for one of the tool's streams, removed on destruction.
class CaptureFile {
  public:
    CaptureFile() {
        path_ = "/tmp/vlptool-capture-XXXXXX";
        // mkstemp replaces the XXXXXX in place, which is why it gets the string's writable buffer.
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) throw std::runtime_error("mkstemp failed");
    }
    ~CaptureFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    int fd() const { return fd_; }
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

ToolRun RunToolPrepared(const std::vector<std::string>& args, const std::function<void()>& prepare,
                        const ToolEnvironment& environment) {
    std::vector<std::string> argv{environment.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> current;
    for (char** entry = environ; *entry != nullptr; ++entry) current.emplace_back(*entry);
    std::vector<std::string> envp = ToolEnvironmentEntries(environment, current);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    CaptureFile out;
    CaptureFile err;
    // All argument and environment vectors are built before the fork, so the child only redirects,
    // runs prepare and execs.
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // stdin comes from /dev/null so the tool can never wait on input.
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(out.fd(), 1);
        ::dup2(err.fd(), 2);
        // prepare runs after the redirection, so anything it prints is captured as the tool's
        // output.
        if (prepare) prepare();
        ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
        ::_exit(127);
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure ends the test.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ToolRun run;
    // For example, a tool killed by SIGSEGV (11) reports 139.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The files are read by path after the child has ended, so all of its output is there.
    run.out = out.Contents();
    run.err = err.Contents();
    return run;
}

ToolRun RunTool(const std::vector<std::string>& args, const ToolEnvironment& environment) {
    return RunToolPrepared(args, {}, environment);
}

}  // namespace vlp::test
