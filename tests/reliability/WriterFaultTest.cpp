// The package writer on a disk that fills up or is read-only (root ignores
// permission bits, so a small tmpfs stands in for them). Every failure is a
// WriteError naming the file and the reason; the package that was there is
// kept byte for byte, and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FolderSnapshot.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "builder/BuildState.h"
#include "builder/VLPDate.h"

namespace vlp {
namespace {

using test::FolderSnapshot;
using test::ScratchMount;
using test::SnapshotOf;

constexpr std::size_t kKiB = 1024;

class WriterOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override { ResetBuildState(); }
    void TearDown() override { ResetBuildState(); }

    // A package of one record holding imageBytes bytes of image.
    static void AssemblePackage(std::size_t imageBytes) {
        InitPackageHeader(16909060, 0, 0);
        ByteArray data(imageBytes, 0x5A);
        double dataLength = static_cast<double>(imageBytes);
        ASSERT_EQ(AppendRecord(0, 2, 16777216, 42860544, 1, 0, 0, 0, data, dataLength), kTrue);
    }

    test::TempDir dir;
};

struct SmallDiskCase {
    const char* title;
    std::size_t existingBytes;  // the package already at the destination
    std::size_t imageBytes;     // the new package holds one record of these
    bool readOnly;
    const char* reason;  // in the error message; nothing when the write succeeds
};

TEST_F(WriterOnASmallDisk, FailuresKeepTheExistingPackageAndLeaveNothingBehind) {
    const SmallDiskCase cases[] = {
        {"the disk fills up part-way", 1 * kKiB, 128 * kKiB, false, "No space left on device"},
        // The old package stays until the new one is whole, so both need room.
        {"room for the new package, but not beside the old one", 40 * kKiB, 24 * kKiB, false,
         "No space left on device"},
        {"a read-only file system", 1 * kKiB, 1 * kKiB, true, "Read-only file system"},
        // The same disk takes a package that fits: the failures above are the disk's.
        {"a package that fits", 1 * kKiB, 24 * kKiB, false, nullptr},
    };
    // A case that cannot mount its disk is skipped alone; the others still run.
    std::string skipped;
    for (const SmallDiskCase& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string folder = dir / c.title;
        ScratchMount disk(folder, 64 * kKiB);
        if (!disk.Mounted()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.title + ": " + disk.Problem();
            continue;
        }
        const std::string destination = folder + "/update.VLP";
        const std::string existing(c.existingBytes, 'k');
        dir.Write(std::string(c.title) + "/update.VLP", existing);
        if (c.readOnly) {
            ASSERT_EQ(disk.RemountReadOnly(), "");
        }
        AssemblePackage(c.imageBytes);

        if (c.reason == nullptr) {
            EXPECT_NO_THROW(WritePackageFile(destination));
            ASSERT_EQ(SnapshotOf(folder).size(), 1u);
            EXPECT_EQ(SnapshotOf(folder).at("update.VLP").size(), state.PackageLength);
            continue;
        }
        try {
            WritePackageFile(destination);
            ADD_FAILURE() << "the failed write was not reported";
        } catch (const WriteError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("The package \"" + destination + "\" was not written: ", 0), 0u)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(SnapshotOf(folder), (FolderSnapshot{{"update.VLP", existing}}));
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace vlp
