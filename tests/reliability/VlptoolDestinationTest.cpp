// vlptool build and what stands at -o: links, links that lead nowhere,
// devices, FIFOs and folders; the mode and owner of a replaced package; a
// file that appears while the package is built; the tool killed mid-write;
// the order in which the real system calls flush and name the package; and
// standard output that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FolderSnapshot.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "TracedTool.h"

namespace vlp {
namespace {

namespace fs = std::filesystem;
using test::Call;
using test::FolderSnapshot;
using test::SnapshotOf;
using test::ToolOutcome;

// The bytes placed at a destination before a build. Being no package, they show whether the build
// replaced the file.
const std::string kOld = "the package of an earlier build";
// 49 + 32 + 128 KiB: the package of the description below.
constexpr std::size_t kPackageSize = 49 + 32 + 128 * 1024;

// Each test gets a fresh folder holding a 128 KiB image, the description naming it, and an empty
// out folder. Only out is snapshotted, so the inputs never appear in comparisons.
class VlptoolDestination : public ::testing::Test {
protected:
    VlptoolDestination() {
        dir.Write("partitions/var.bin", std::string(128 * 1024, 'v'));
        description = dir.Write(
            "update.xml", "<velt_update><partition name=\"VAR\" filename=\"var.bin\"/></velt_update>");
        fs::create_directory(dir / "out");
    }

    // force adds --force, which the tool needs before it replaces or writes through anything
    // already at the destination.
    std::vector<std::string> BuildArgs(const std::string& destination, bool force) const {
        std::vector<std::string> args{"build", description, "-o", destination, "--partitions",
                                      dir / "partitions"};
        if (force) args.push_back("--force");
        return args;
    }
    ToolOutcome Build(const std::string& destination, bool force) const {
        return test::RunVlptool(BuildArgs(destination, force));
    }
    FolderSnapshot Out() const { return SnapshotOf(dir / "out"); }

    test::TempDir dir;
    std::string description;
};

// A package is recognised by its exact size, 131153 bytes, and its leading "VLP"; kOld fails both
// tests.
bool IsPackage(const std::string& bytes) {
    return bytes.size() == kPackageSize && bytes.compare(0, 3, "VLP") == 0;
}

TEST_F(VlptoolDestination, ALinkIsWrittenThroughAndStays) {
    dir.Write("out/real.VLP", kOld);
    // A relative link target is resolved against the link's own folder, out.
    fs::create_symlink("real.VLP", dir / "out/link.VLP");
    const ToolOutcome run = Build(dir / "out/link.VLP", true);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(fs::read_symlink(dir / "out/link.VLP"), "real.VLP");
    EXPECT_TRUE(IsPackage(Out().at("real.VLP")));
    // Exactly two entries: the link kept as a link and its target now a package; a file written
    // beside them would make three.
    EXPECT_EQ(Out().size(), 2u);
}

TEST_F(VlptoolDestination, ADanglingLinkNeedsForceAndThenItsTargetIsCreated) {
    const std::string link = dir / "out/link.VLP";
    // new.VLP does not exist, so the link dangles; even so, the name counts as taken without
    // --force.
    fs::create_symlink("new.VLP", link);

    const ToolOutcome refused = Build(link, false);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "vlptool: \"" + link + "\" already exists; add --force to replace it\n");
    EXPECT_FALSE(fs::exists(dir / "out/new.VLP"));

    const ToolOutcome forced = Build(link, true);
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(IsPackage(Out().at("new.VLP")));
}

struct NotAFile {
    std::string title;
    std::string name;
    std::string reason;
};

TEST_F(VlptoolDestination, WhatIsNotAFileIsRefusedWithOrWithoutForce) {
    // mknod of a character device needs privilege, so the assertion prints errno when it is
    // refused.
    ASSERT_EQ(::mknod((dir / "out/fakenull").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0)
        << std::strerror(errno);
    ASSERT_EQ(::mkfifo((dir / "out/fifo.VLP").c_str(), 0666), 0);
    fs::create_directory(dir / "out/folder.VLP");
    // The link is called stdout and points at the device, so the error must name the link's target
    // and the target's kind.
    fs::create_symlink("fakenull", dir / "out/stdout");
    const NotAFile cases[] = {
        {"a character device", "fakenull", "is a character device, not a regular file"},
        {"a FIFO, which would block an open", "fifo.VLP", "is a FIFO, not a regular file"},
        {"a folder", "folder.VLP", "is a folder, not a regular file"},
        {"a link to a device, as /dev/stdout can be", "stdout",
         "(a link to \"" + std::string(dir / "out/fakenull") + "\") is a character device"},
    };
    // Taken before any build: none of the eight runs may change out.
    const FolderSnapshot before = Out();
    for (const NotAFile& c : cases) {
        // Each case runs without and with --force, because force must not make the tool open or
        // replace something that is not a regular file.
        for (bool force : {false, true}) {
            SCOPED_TRACE(c.title + (force ? ", --force" : ""));
            const std::string destination = dir / ("out/" + c.name);
            const ToolOutcome run = Build(destination, force);
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.out, "");
            // rfind from position 0 is a prefix test: it returns 0 only when err starts with the
            // text.
            EXPECT_EQ(run.err.rfind("vlptool: The package \"" + destination + "\" was not written: ", 0),
                      0u)
                << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        }
    }
    EXPECT_EQ(Out(), before);
    struct stat device {};
    // lstat, not stat, so the check sees that the device node itself was not replaced by a regular
    // file.
    ASSERT_EQ(::lstat((dir / "out/fakenull").c_str(), &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST_F(VlptoolDestination, ReplacingKeepsModeAndOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
    const std::string path = dir.Write("out/private.VLP", kOld);
    // The file belongs to another user and is closed to group and others. A package written as a
    // new file would carry the test's own owner and mode instead.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const ToolOutcome run = Build(path, true);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_TRUE(IsPackage(Out().at("private.VLP")));
}

class VlptoolTraced : public VlptoolDestination {
protected:
    // Skips every traced test where ptrace or x86-64 call numbers are not available, before the
    // test body runs.
    void SetUp() override {
        const std::string problem = test::WhyTracingIsNotPossible();
        if (!problem.empty()) GTEST_SKIP() << problem;
    }
};

// Two builds without --force to one new name: the one that names its file
// second must neither replace the first one's file nor leave its own.
TEST_F(VlptoolTraced, AFileThatAppearsDuringTheBuildIsNotReplacedWithoutForce) {
    const std::string destination = dir / "out/update.VLP";
    const std::string intruder = "another build's package";
    const test::TracedOutcome run =
        test::RunVlptoolTraced(BuildArgs(destination, false), [&](pid_t, Call call, int) {
            // The rival file is written at the first link or rename that finds the destination
            // absent, that is, just before the tool names its complete package.
            if ((call == Call::Link || call == Call::Rename) && !fs::exists(destination)) {
                dir.Write("out/update.VLP", intruder);
            }
        });
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vlptool: \"" + destination + "\" already exists; add --force to replace it\n");
    // Only the rival file may remain: no temporary file of the refused build is left beside it.
    EXPECT_EQ(Out(), (FolderSnapshot{{"update.VLP", intruder}}));
}

TEST_F(VlptoolTraced, KilledMidWriteItLeavesNothingBesideTheDestination) {
    // Four signals, each tried with a new destination and with one being replaced, make eight
    // runs.
    for (int signal : {SIGTERM, SIGKILL, SIGINT, SIGHUP}) {
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (replacing ? ", replacing" : ", new"));
            // out is rebuilt each round, so leftovers from one round can neither hide nor cause a
            // failure in the next.
            fs::remove_all(dir / "out");
            fs::create_directory(dir / "out");
            if (replacing) dir.Write("out/update.VLP", kOld);
            const test::TracedOutcome run = test::RunVlptoolTraced(
                BuildArgs(dir / "out/update.VLP", replacing), [&](pid_t tool, Call call, int count) {
                    // count 0 means the kill is sent at the tool's first write; a catchable signal
                    // reaches the tool when the tracer passes it on at its stop.
                    if (call == Call::Write && count == 0) ::kill(tool, signal);
                });
            // The tool must end by the signal itself rather than catch it and exit with a status.
            EXPECT_EQ(run.signal, signal) << run.err;
            const FolderSnapshot expected =
                replacing ? FolderSnapshot{{"update.VLP", kOld}} : FolderSnapshot{};
            EXPECT_EQ(Out(), expected);
        }
    }
}

// As strace would show it: every write, then the flush of the file, then
// the name, then the flush of the folder.
TEST_F(VlptoolTraced, TheRealCallsFlushTheDataBeforeTheNameAndTheFolderAfterIt) {
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        if (replacing) dir.Write("out/update.VLP", kOld);
        const test::TracedOutcome run =
            test::RunVlptoolTraced(BuildArgs(dir / "out/update.VLP", replacing), [](pid_t, Call, int) {});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<Call>& calls = run.calls;
        // Gives the index of the first call of that kind, or calls.size() when there is none.
        auto first = [&](Call c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
        // The naming call is whichever comes first, link or rename, since either may give the
        // package its name.
        const auto naming = std::min(first(Call::Link), first(Call::Rename));
        const auto end = static_cast<std::ptrdiff_t>(calls.size());
        ASSERT_LT(naming, end) << "the package was never named";
        // Before the name: writes, and a flush after the last of them.
        const std::vector<Call> before(calls.begin(), calls.begin() + naming);
        ASSERT_FALSE(before.empty());
        // The last watched call before naming must be a flush, so no write falls between the
        // file's flush and its name.
        EXPECT_EQ(before.back(), Call::Fsync) << "no flush between the last write and the name";
        EXPECT_NE(std::find(before.begin(), before.end(), Call::Write), before.end());
        // After the name: the folder's flush.
        EXPECT_NE(std::find(calls.begin() + naming, calls.end(), Call::Fsync), calls.end())
            << "the folder was not flushed after the name";
        EXPECT_TRUE(IsPackage(Out().at("update.VLP")));
    }
}

// Output that never reaches its destination is a failure, as in the core
// utilities.
TEST_F(VlptoolDestination, StandardOutputThatCannotBeWrittenFailsTheCommand) {
    // /dev/full accepts the open but fails every write with ENOSPC.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string package = dir / "out/update.VLP";
    // A real package is built first, so that info and extract have something to read.
    ASSERT_EQ(Build(package, false).exitStatus, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"info", package},
        {"info", "--json", package},
        {"--help"},
        {"extract", package, "-d", dir / "extracted"},
        {"build", description, "-o", dir / "out/second.VLP", "--partitions", dir / "partitions"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.front());
        // Each command's standard output is /dev/full; each must exit with status 1 and report the
        // ENOSPC text on stderr.
        const ToolOutcome run = test::RunVlptoolWritingTo(args, "/dev/full");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "vlptool: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace vlp
