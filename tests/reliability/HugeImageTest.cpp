// A sparse image of 3 GiB: larger than any partition, and than a 32-bit
// length with room to spare. The loader keeps its length and path without
// reading it (it cannot fit); the build then refuses it with the too-large
// message, before anything is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

#if defined(__SANITIZE_ADDRESS__)
#define VLP_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLP_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef VLP_ADDRESS_SANITIZER
// The address space the process uses now, in bytes.
std::size_t AddressSpaceInUse() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
#endif

// An image that fits its partition but not the memory left: the message
// names the image, not the description. The load runs in a child whose
// address space is capped a little above what it already uses.
TEST(HugeImage, RunningOutOfMemoryNamesTheImage) {
#ifdef VLP_ADDRESS_SANITIZER
    GTEST_SKIP() << "a cap on the address space does not combine with AddressSanitizer";
#else
    test::TempDir dir;
    test::ScopedRecordingPlatform platform;
    platform->programFolder = dir.path().string();
    const std::string image = dir / "partitions/var.bin";
    std::filesystem::create_directory(dir / "partitions");
    if (std::string problem = MakeSparseFile(image, off_t{40} << 20); !problem.empty()) {
        GTEST_SKIP() << problem;
    }
    const std::string description =
        dir.Write("update.xml", "<velt_update><partition name=\"VAR\" filename=\"var.bin\"/>"
                                "</velt_update>");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t cap = AddressSpaceInUse() + (8u << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        const bool failed = LoadPartitions(description) == 0;
        const bool named = LastLoadReport().detail ==
                           "not enough memory to read the image file \"" + image + "\"";
        _exit(failed && named ? 0 : failed ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another detail, 2: loaded, 3: no cap";
#endif
}

}  // namespace
}  // namespace vlp
