// vlptool build when the package cannot be written: a file size limit
// reached part-way, a full disk, a read-only file system. The tool says so
// on stderr and exits with 1 (never killed by a signal, never a success
// line), and the package that was there is kept byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "FolderSnapshot.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "ToolProcess.h"

namespace vlp {
namespace {

using test::FolderSnapshot;
using test::ScratchMount;
using test::SnapshotOf;
using test::ToolOutcome;

constexpr std::size_t kKiB = 1024;

enum class Fault { FileSizeLimit, DiskFull, ReadOnly };

struct FaultCase {
    const char* title;
    Fault fault;
    const char* reason;  // in the error line
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.title; }

// A description with a 128 KiB image, and a destination folder holding a
// package from an earlier build.
class VlptoolBuildFault : public ::testing::TestWithParam<FaultCase> {
protected:
    VlptoolBuildFault() {
        dir.Write("partitions/var.bin", std::string(128 * kKiB, 'v'));
        description = dir.Write("update.xml",
                                "<velt_update><partition name=\"VAR\" filename=\"var.bin\"/>"
                                "</velt_update>");
    }

    ToolOutcome Build(const std::string& destination, std::optional<rlim_t> fileSizeLimit) const {
        return test::RunVlptool({"build", description, "-o", destination, "--partitions",
                                 dir / "partitions", "--force"},
                                fileSizeLimit);
    }

    test::TempDir dir;
    std::string description;
};

TEST_P(VlptoolBuildFault, ReportsTheFailureAndKeepsTheOldPackage) {
    const FaultCase& c = GetParam();
    const std::string folder = dir / "out";
    const std::string destination = folder + "/update.VLP";
    const std::string existing = "the package of an earlier build";

    std::optional<ScratchMount> disk;
    if (c.fault != Fault::FileSizeLimit) {
        disk.emplace(folder, 64 * kKiB);
        if (!disk->Mounted()) GTEST_SKIP() << disk->Problem();
    }
    dir.Write("out/update.VLP", existing);
    if (c.fault == Fault::ReadOnly) {
        ASSERT_EQ(disk->RemountReadOnly(), "");
    }

    const std::optional<rlim_t> limit =
        c.fault == Fault::FileSizeLimit ? std::optional<rlim_t>(4 * kKiB) : std::nullopt;
    const ToolOutcome outcome = Build(destination, limit);

    EXPECT_NE(outcome.signal, SIGXFSZ)
        << "vlptool was killed by SIGXFSZ: its main() must ignore SIGXFSZ, so that a file size "
           "limit fails the write with EFBIG and the error is reported";
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("vlptool: The package \"" + destination + "\" was not written: ", 0), 0u)
        << outcome.err;
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(SnapshotOf(folder), (FolderSnapshot{{"update.VLP", existing}}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VlptoolBuildFault,
    ::testing::Values(FaultCase{"DiskFull", Fault::DiskFull, "No space left on device"},
                      FaultCase{"ReadOnlyFileSystem", Fault::ReadOnly, "Read-only file system"},
                      FaultCase{"FileSizeLimitReachedPartWay", Fault::FileSizeLimit,
                                "File too large"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace vlp
