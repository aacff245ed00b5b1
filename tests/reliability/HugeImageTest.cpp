// A sparse image of 3 GiB: larger than any partition, and than a 32-bit
// length with room to spare. The loader keeps its length and path without
// reading it (it cannot fit); the build then refuses it with the too-large
// message, before anything is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "FolderSnapshot.h"
#include "RecordingPlatform.h"
#include "TempDir.h"
#include "builder/BuildState.h"
#include "builder/PackageBuild.h"
#include "description/partitions.h"

namespace vlp {
namespace {

constexpr off_t kThreeGiB = off_t{3} << 30;

// A file of the given length that takes (almost) no room on disk; an
// explanation instead when the file system here cannot make one.
std::string MakeSparseFile(const std::string& path, off_t length) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return "cannot create " + path;
    struct stat info {};
    const bool made = ftruncate(fd, length) == 0 && fstat(fd, &info) == 0;
    close(fd);
    if (!made) return "cannot make a sparse file of " + std::to_string(length) + " bytes";
    if (info.st_blocks * 512 > 1024 * 1024) return "the file system here does not keep holes";
    return {};
}

TEST(HugeImage, ASparseThreeGibibyteImageIsNotReadAndIsRefusedByTheBuild) {
    test::TempDir dir;
    test::ScopedRecordingPlatform platform;
    platform->programFolder = dir.path().string();
    std::filesystem::create_directory(dir / "partitions");
    const std::string image = dir / "partitions/huge.bin";
    if (std::string problem = MakeSparseFile(image, kThreeGiB); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    const std::string description = dir.Write(
        "update.xml",
        "<velt_update><partition name=\"VAR\"/><partition name=\"ROOT\" filename=\"huge.bin\"/>"
        "</velt_update>");
    const std::string destination = dir.Write("update.VLP", "the package of an earlier build");
    const test::FolderSnapshot before = test::SnapshotOf(dir.path().string());

    ASSERT_EQ(LoadPartitions(description), -1) << LastLoadReport().detail;
    ASSERT_EQ(state.PartitionCount, 2);
    const PartitionEntry& huge = state.PartitionEntries[1];
    EXPECT_EQ(huge.DataLength, static_cast<double>(kThreeGiB));
    EXPECT_TRUE(huge.Data.empty());
    EXPECT_EQ(huge.FileName, image);
    EXPECT_EQ(huge.Command, 1);

    EXPECT_EQ(BuildPackage(destination), std::optional<std::size_t>(1));
    EXPECT_EQ(TooLargeMessage(huge),
              "File " + image + " is greater than partition length specified");
    EXPECT_TRUE(platform->messages.empty());
    EXPECT_EQ(test::SnapshotOf(dir.path().string()), before);
}

}  // namespace
}  // namespace vlp
