// The core writer and what stands at the destination: links are written
// through, things that are not files are refused untouched, a replaced file
// keeps its mode and owner, a file that appears during the build is kept
// when replacing was not asked for, and nothing is left beside the
// destination, not even when the program is killed mid-write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FolderSnapshot.h"
#include "TempDir.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/VLPDate.h"

namespace vlp {
namespace {

namespace fs = std::filesystem;
using native::ExistingFile;
using test::FolderSnapshot;
using test::SnapshotOf;

// The old contents of a destination in these tests. It does not begin with "VLP", so IsPackage
// rejects it, and a test can tell whether the old file survived or was replaced.
const std::string kOld = "the package of an earlier build";

// A one-record package assembled in memory.
void AssemblePackage() {
    InitPackageHeader(16909060, 0, 0);
    ByteArray data(3000, 0x5A);
    double dataLength = 3000;
    // The record holds 3000 bytes of 0x5A, and the same length is also passed separately as a
    // double.
    AppendRecord(0, 2, 63963136, 2097152, 1, 0, 0, 0, data, dataLength);
}

// This reads the length the build state recorded for the assembled package. It only means
// something after SetUp has run AssemblePackage, and ResetBuildState clears it again.
std::size_t PackageSize() { return static_cast<std::size_t>(state.PackageLength); }

// This checks only the length and the first three bytes, not the content. A file counts as the new
// package when it is exactly PackageSize() long and starts with "VLP". That is enough to tell it
// apart from kOld, any leftover and an empty file.
bool IsPackage(const std::string& bytes) {
    return bytes.size() == PackageSize() && bytes.compare(0, 3, "VLP") == 0;
}

// Both ways of writing: an unnamed file, and the named temporary file used
// where the file system has no unnamed files.
class WriterDestination : public ::testing::TestWithParam<bool> {
protected:
    // The state is reset before the package is assembled, so state.PackageLength belongs to this
    // test's package alone. The parameter decides whether the writer may use an unnamed file
    // (true) or must use a named temporary file (false).
    void SetUp() override {
        ResetBuildState();
        native::seams::AllowUnnamedFiles(GetParam());
        AssemblePackage();
    }
    // The observer is cleared here because the hooks installed by the tests capture locals by
    // reference, and those locals die with the test. Unnamed files are allowed again so that other
    // suites see the default.
    void TearDown() override {
        native::seams::AllowUnnamedFiles(true);
        native::seams::ObserveWriterCalls(nullptr);
        ResetBuildState();
    }

    // Each test gets its own empty folder, so a snapshot of it shows only what that test and the
    // writer made there.
    test::TempDir dir;
};

// This returns the text stored in the link itself, without following it. A link that the writer
// replaced with a regular file would make read_symlink throw.
std::string LinkTarget(const std::string& link) { return fs::read_symlink(link).string(); }

// Writing through a chain of two relative links must land in the final regular file and leave both
// links' text unchanged. "real" ends up holding only the target, with no temporary file beside it.
TEST_P(WriterDestination, ALinkIsWrittenThroughAndStays) {
    const std::string target = dir.Write("real/target.VLP", kOld);
    const std::string link = dir / "link.VLP";
    // A relative target is resolved from the link's own folder, so this points at
    // dir/real/target.VLP.
    fs::create_symlink("real/target.VLP", link);
    // A chain of two links ends at the same file.
    const std::string chain = dir / "chain.VLP";
    fs::create_symlink("link.VLP", chain);

    WritePackageFile(chain, ExistingFile::Replace);

    EXPECT_EQ(LinkTarget(chain), "link.VLP");
    EXPECT_EQ(LinkTarget(link), "real/target.VLP");
    EXPECT_TRUE(IsPackage(SnapshotOf(dir / "real").at("target.VLP")));
    EXPECT_EQ(SnapshotOf(dir / "real").size(), 1u);
    EXPECT_EQ(SnapshotOf(dir.path().string()).size(), 3u);  // real, link, chain
}

// A link whose target is missing counts as an existing destination. Keep must refuse it without
// creating anything through the link. Replace must create the target through the link and leave
// the link as it was.
TEST_P(WriterDestination, ADanglingLinkExistsAndThenItsTargetIsCreated) {
    const std::string link = dir / "link.VLP";
    fs::create_directory(dir / "real");
    fs::create_symlink("real/new.VLP", link);

    EXPECT_THROW(WritePackageFile(link, ExistingFile::Keep), DestinationExistsError);
    EXPECT_TRUE(fs::is_empty(dir / "real"));

    WritePackageFile(link, ExistingFile::Replace);
    EXPECT_EQ(LinkTarget(link), "real/new.VLP");
    EXPECT_TRUE(IsPackage(SnapshotOf(dir / "real").at("new.VLP")));
}

// These are the things at a destination that are not regular files. LinkToDevice checks that the
// writer follows a link before judging what it points at, which is why its expected reason is the
// device's.
enum class Kind { CharacterDevice, Fifo, Folder, Socket, LinkToDevice };

// The reason field is a piece of text that the WriteError message must contain.
struct NotAFile {
    const char* title;
    Kind kind;
    const char* reason;
};

// Makes the thing at path; false when the system does not let the test.
bool Make(Kind kind, const std::string& path) {
    switch (kind) {
        case Kind::CharacterDevice:
            // The null device's numbers, in the scratch folder.
            return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        case Kind::Fifo:
            return ::mkfifo(path.c_str(), 0666) == 0;
        // The folder is given a file inside, so it is not empty.
        case Kind::Folder:
            fs::create_directory(path);
            std::ofstream(path + "/inside") << "kept";
            return true;
        // Binding a Unix socket to a path creates a socket file there, and that file stays after
        // the descriptor is closed. sun_path must also fit the terminating NUL, which is why a
        // path as long as the buffer is refused. The zero-initialised address supplies that NUL
        // after the copy.
        case Kind::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path) return false;
            std::copy(path.begin(), path.end(), address.sun_path);
            const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        case Kind::LinkToDevice:
            // The device is made beside the link, and the link stores only the device's file name,
            // so it resolves within the same folder. Because of &&, no link is made when the
            // device could not be.
            return Make(Kind::CharacterDevice, path + ".device") &&
                   ::symlink((fs::path(path).filename().string() + ".device").c_str(),
                             path.c_str()) == 0;
    }
    // This is reached only for a value outside the enum.
    return false;
}

TEST_P(WriterDestination, WhatIsNotAFileIsRefusedUntouched) {
    const NotAFile cases[] = {
        {"a character device", Kind::CharacterDevice, "is a character device, not a regular file"},
        // Opening a FIFO without a reader would wait for ever.
        {"a FIFO", Kind::Fifo, "is a FIFO, not a regular file"},
        {"a folder", Kind::Folder, "is a folder, not a regular file"},
        {"a socket", Kind::Socket, "is a socket, not a regular file"},
        {"a link to a device", Kind::LinkToDevice, "is a character device, not a regular file"},
    };
    // Each case gets its own sub-folder named by its title, so the cases do not collide and each
    // snapshot covers one case.
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string folder = dir / c.title;
        fs::create_directory(folder);
        const std::string destination = folder + "/update.VLP";
        // When a thing cannot be made, for instance a device without the privilege, the case is
        // reported as failed and the loop goes on to the next one.
        if (!Make(c.kind, destination)) {
            ADD_FAILURE() << "cannot make " << c.title << ": " << std::strerror(errno);
            continue;
        }
        const FolderSnapshot before = SnapshotOf(folder);
        // lstat describes the name itself, not what a link points at. The mode and inode taken
        // before and after show that the same object still stands at the name.
        struct stat was {};
        ASSERT_EQ(::lstat(destination.c_str(), &was), 0);

        // Both modes must refuse with a WriteError that names what the thing is.
        // DestinationExistsError is caught first: a refusal only because something exists, which
        // Keep might give, does not prove the writer judged the type.
        for (ExistingFile existing : {ExistingFile::Replace, ExistingFile::Keep}) {
            try {
                WritePackageFile(destination, existing);
                ADD_FAILURE() << "written over " << c.title;
            } catch (const DestinationExistsError& error) {
                ADD_FAILURE() << "refused only as existing: " << error.what();
            } catch (const WriteError& error) {
                EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                    << error.what();
            }
        }
        struct stat is {};
        ASSERT_EQ(::lstat(destination.c_str(), &is), 0);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_ino, was.st_ino);
        EXPECT_EQ(SnapshotOf(folder), before);
    }
}

TEST_P(WriterDestination, ReplacingKeepsModeAndOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
    const std::string path = dir.Write("private.VLP", kOld);
    // This is a user and group other than root's, so the test can check that ownership is carried
    // over and is not the writer's own.
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    // Replace writes a new file, yet the checks below expect it to carry mode 0600 and the old
    // owner and group.
    WritePackageFile(path, ExistingFile::Replace);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_TRUE(IsPackage(SnapshotOf(dir.path().string()).at("private.VLP")));
}

TEST_P(WriterDestination, ANewFileGetsTheModeTheUmaskAllows) {
    // A umask of 027 removes group write and all bits for others. For example, 0666 & ~027 = 0640.
    // The umask is restored before any assertion, so a failing ASSERT cannot leave it changed for
    // later tests.
    const mode_t previous = ::umask(027);
    WritePackageFile(dir / "new.VLP", ExistingFile::Keep);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.VLP").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The other hard link still holds kOld afterwards. That shows Replace gives update.VLP a new file
// rather than rewriting the shared one in place.
TEST_P(WriterDestination, AHardLinkedFileGetsANewFileAndItsOtherNameKeepsTheOld) {
    const std::string path = dir.Write("update.VLP", kOld);
    ASSERT_EQ(::link(path.c_str(), (dir / "other-name").c_str()), 0);
    WritePackageFile(path, ExistingFile::Replace);
    const FolderSnapshot after = SnapshotOf(dir.path().string());
    EXPECT_TRUE(IsPackage(after.at("update.VLP")));
    EXPECT_EQ(after.at("other-name"), kOld);
}

// A file that appears at the destination while the package is built, just
// before the writer names its file.
TEST_P(WriterDestination, AFileThatAppearsDuringTheBuildIsKept) {
    const std::string path = dir / "update.VLP";
    const std::string intruder = "written by someone else meanwhile";
    // The hook runs at every writer step. At the first "link" or "rename", the step that names the
    // file, it creates the destination. Because of the exists check it writes only once, so it
    // does nothing during the second, Replace call.
    native::seams::ObserveWriterCalls([&](std::string_view step) {
        if (step == "link" || step == "rename") {
            if (!fs::exists(path)) dir.Write("update.VLP", intruder);
        }
    });
    EXPECT_THROW(WritePackageFile(path, ExistingFile::Keep), DestinationExistsError);
    // Keep must throw and leave only the intruder, with no temporary file beside it.
    EXPECT_EQ(SnapshotOf(dir.path().string()), (FolderSnapshot{{"update.VLP", intruder}}));

    // Asked to replace, the writer does.
    WritePackageFile(path, ExistingFile::Replace);
    EXPECT_TRUE(IsPackage(SnapshotOf(dir.path().string()).at("update.VLP")));
    // Replace writes over the intruder, and exactly one entry remains.
    EXPECT_EQ(SnapshotOf(dir.path().string()).size(), 1u);
}

// Every byte is on the disk before the file gets its name, and the folder
// is flushed once the name is in place.
TEST_P(WriterDestination, DataIsFlushedBeforeTheNameAndTheFolderAfterIt) {
    // Keep runs first, while the folder is empty. Replace then writes kOld over the package left
    // by the first pass.
    for (ExistingFile existing : {ExistingFile::Keep, ExistingFile::Replace}) {
        SCOPED_TRACE(existing == ExistingFile::Keep ? "new file" : "replacing");
        const std::string path = dir / "update.VLP";
        if (existing == ExistingFile::Replace) dir.Write("update.VLP", kOld);
        std::vector<std::string> steps;
        native::seams::ObserveWriterCalls(
            [&](std::string_view step) { steps.emplace_back(step); });
        WritePackageFile(path, existing);
        native::seams::ObserveWriterCalls(nullptr);

        // This gives the index of the first occurrence, or count when the step never happened, so
        // an absent step fails the "< count" checks.
        auto first = [&](const std::string& step) {
            return std::find(steps.begin(), steps.end(), step) - steps.begin();
        };
        // base() of a reverse iterator points one past the element found, hence the - 1. For
        // example, with {write, write, fsync file}, last("write") is 1. An absent step gives -1.
        auto last = [&](const std::string& step) {
            return std::find(steps.rbegin(), steps.rend(), step).base() - steps.begin() - 1;
        };
        const auto count = static_cast<std::ptrdiff_t>(steps.size());
        // A write path names its file by link or by rename. The absent one gives count, so min
        // picks the one that happened.
        const std::ptrdiff_t naming = std::min(first("link"), first("rename"));
        ASSERT_LT(first("write"), count) << "nothing was written";
        ASSERT_LT(first("fsync file"), count) << "the data was never flushed";
        ASSERT_LT(naming, count) << "the file was never named";
        EXPECT_LT(last("write"), first("fsync file"));
        EXPECT_LT(first("fsync file"), naming);
        ASSERT_LT(first("fsync folder"), count) << "the folder was never flushed";
        // The absent naming step gives -1 from last, so max picks the last naming that did happen.
        // The folder must be flushed after it.
        EXPECT_GT(first("fsync folder"), std::max(last("link"), last("rename")));
        EXPECT_TRUE(IsPackage(SnapshotOf(dir.path().string()).at("update.VLP")));
    }
}

// Runs the write in a child process that the signal ends at the given step;
// returns the signal that ended it, or 0.
int WriteAndSignalAt(const std::string& path, std::string_view atStep, int signal) {
    // Only the child is interrupted, so the test process survives. When the hook reaches the step,
    // raise ends the child unless the writer holds the signal off.
    const pid_t child = fork();
    if (child == 0) {
        native::seams::ObserveWriterCalls([&](std::string_view step) {
            if (step == atStep) ::raise(signal);
        });
        try {
            WritePackageFile(path, ExistingFile::Replace);
        } catch (...) {
            // _exit skips atexit handlers and stdio flushing, which would otherwise run the
            // child's copy of the test process's state. Both exits are normal ones, so the
            // function returns 0, which never equals an expected signal.
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was not ended by a signal yields 0.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// newPackageInPlace says whether the destination must hold the new package after the signal,
// rather than kOld.
struct Interruption {
    const char* title;
    int signal;
    const char* step;
    bool unnamedOnly;  // SIGKILL cannot be caught: only an unnamed file survives it clean
    bool newPackageInPlace;
};

TEST_P(WriterDestination, AnInterruptedWriteLeavesNothingBesideTheDestination) {
    const Interruption cases[] = {
        {"SIGTERM mid-write", SIGTERM, "write", false, false},
        {"SIGINT mid-write", SIGINT, "write", false, false},
        {"SIGHUP mid-write", SIGHUP, "write", false, false},
        {"SIGTERM before the flush", SIGTERM, "fsync file", false, false},
        {"SIGKILL mid-write", SIGKILL, "write", true, false},
        {"SIGKILL before the flush", SIGKILL, "fsync file", true, false},
        // Held off while the name moves, it takes effect once it is in place.
        {"SIGTERM while the name is given", SIGTERM, "rename", false, true},
    };
    for (const Interruption& c : cases) {
        // SIGKILL cases run only with unnamed files.
        if (c.unnamedOnly && !GetParam()) continue;
        SCOPED_TRACE(c.title);
        // Each case gets a fresh folder, so a leftover from one case is never counted against
        // another.
        test::TempDir folder;
        const std::string path = folder.Write("update.VLP", kOld);
        // The child must die by exactly this signal, which shows the write was cut off at the step
        // rather than finishing or failing.
        EXPECT_EQ(WriteAndSignalAt(path, c.step, c.signal), c.signal);
        const FolderSnapshot after = SnapshotOf(folder.path().string());
        // A temporary file left beside the destination makes the count 2, and the message then
        // names the last entry.
        ASSERT_EQ(after.size(), 1u) << after.rbegin()->first;
        if (c.newPackageInPlace) {
            EXPECT_TRUE(IsPackage(after.at("update.VLP")));
        } else {
            EXPECT_EQ(after.at("update.VLP"), kOld);
        }
    }
}

// The true value runs every test with unnamed files and the false value with named temporary
// files. The lambda gives each instance a readable name.
INSTANTIATE_TEST_SUITE_P(Writer, WriterDestination, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnnamedFile" : "NamedTemporaryFile";
                         });

}  // namespace
}  // namespace vlp
