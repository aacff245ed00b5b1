// vlptool's lines stay whole when several runs share one stream: each line
// reaches the stream in one write, with nothing of another run inside it.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "Workspace.h"

namespace vlp::test {
namespace {

constexpr int kRuns = 4;

// Starts each command with the write end of one pipe as the stream given
// (1 or 2), the other stream going nowhere, and returns what they wrote.
std::string RunSharingOneStream(const std::vector<std::vector<std::string>>& commands, int stream) {
#ifdef _WIN32
    (void)commands;
    (void)stream;
    return {};
#else
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    std::vector<pid_t> children;
    for (const std::vector<std::string>& command : commands) {
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeEnds[1], stream);
            int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, stream == 1 ? 2 : 1);
            ::close(pipeEnds[0]);
            std::vector<char*> argv;
            std::string program = VLPTOOL_PATH;
            argv.push_back(program.data());
            for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        children.push_back(child);
    }
    ::close(pipeEnds[1]);
    std::string all;
    char piece[65536];
    for (ssize_t count; (count = ::read(pipeEnds[0], piece, sizeof piece)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        all.append(piece, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    return all;
#endif
}

constexpr const char* kNoSharedPipe =
    "starts the runs with fork() on one pipe; on Windows the same one-call writes are not "
    "exercised here";

// 1,500 repeated partitions: 1,499 warnings per build, in four builds at once.
TEST(VlptoolWholeLines, WarningsOfRunsSharingStderrDoNotMix) {
    if (kWindows) GTEST_SKIP() << kNoSharedPipe;
    Workspace work;
    std::string xml = "<velt_update>\n";
    for (int i = 0; i < 1500; ++i) xml += "<partition name=\"VAR\"/>\n";
    const std::string description = work.Write("d.xml", xml + "</velt_update>\n");
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < kRuns; ++i) {
        commands.push_back({"build", description, "-o", work.Path("p" + std::to_string(i)),
                            "--partitions", work.Partitions()});
    }
    const std::string start = "vlptool: warning: \"" + description + "\": line ";
    const std::string end = ": partition \"VAR\" is named again (first on line 2); each gives a "
                            "record of its own";
    std::vector<std::string> lines = Lines(RunSharingOneStream(commands, 2));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kRuns * 1499));
    std::size_t mixed = 0;
    for (const std::string& line : lines) {
        const bool whole = line.size() > start.size() + end.size() && line.rfind(start, 0) == 0 &&
                           line.compare(line.size() - end.size(), end.size(), end) == 0 &&
                           line.find("vlptool", 1) == std::string::npos;
        if (!whole) ++mixed;
    }
    EXPECT_EQ(mixed, 0u);
}

// info's table goes out in pieces of whole lines, each small enough that a
// pipe takes it at once.
TEST(VlptoolWholeLines, TablesOfRunsSharingStdoutDoNotMix) {
    if (kWindows) GTEST_SKIP() << kNoSharedPipe;
    Workspace work;
    std::string xml = "<velt_update>\n";
    for (int i = 0; i < 2000; ++i) xml += "<partition name=\"KERNEL\"/>\n";
    const std::string description = work.Write("d.xml", xml + "</velt_update>\n");
    const std::string package = work.Path("p.VLP");
    ASSERT_EQ(work.Build(description, package).exitCode, 0);
    const std::vector<std::string> expected = Lines(RunTool({"info", package}).out);
    std::vector<std::vector<std::string>> commands(kRuns, {"info", package});
    std::vector<std::string> lines = Lines(RunSharingOneStream(commands, 1));
    EXPECT_EQ(lines.size(), kRuns * expected.size());
    std::multiset<std::string> seen(lines.begin(), lines.end());
    for (const std::string& line : expected) {
        EXPECT_GE(seen.count(line), static_cast<std::size_t>(kRuns)) << line;
    }
}

}  // namespace
}  // namespace vlp::test
