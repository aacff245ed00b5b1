// The limits of the format and of what vlptool reads: refused from sizes
// alone, before anything large is read or anything is written.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ToolRun.h"
#include "Workspace.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"

namespace vlp::test {
namespace {

// VAR, the largest partition of the flash map: 0x28E0000 bytes.
constexpr std::uint64_t kVarLength = 42860544;

// A file of size bytes that takes no room on the disk.
std::string Sparse(const std::string& path, std::uint64_t size) {
    std::filesystem::resize_file(std::filesystem::path(path), 0);
    std::filesystem::resize_file(std::filesystem::path(path), size);
    return path;
}

std::string Repeated(const std::string& element, int count) {
    std::string xml = "<velt_update>\n";
    for (int i = 0; i < count; ++i) xml += element + "\n";
    return xml + "</velt_update>\n";
}

// 101 full VAR images make 49 + 101 * (32 + 42860544) = 4328918225 bytes;
// 100 make 4286057649, still below 2^32. The images are sparse and never read.
TEST(VlptoolFormatLimits, APackageOf4GiBOrMoreIsRefusedNamingTheRecord) {
    Workspace work;
    Sparse(work.Write("partitions/var.bin", ""), kVarLength);
    const std::string description =
        work.Write("huge.xml", Repeated(R"(<partition name="VAR" filename="var.bin"/>)", 101));
    const std::string package = work.Path("huge.VLP");
    ToolRun run = work.Build(description, package);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "vlptool: The package \"" + package +
                                "\" was not written: record 100 (partition \"VAR\", image \"" +
                                InFolder(work.Partitions(), "var.bin") +
                                "\") would make the package 4328918225 bytes long, more "
                                "than the 4294967295 that the format's 32-bit offsets can hold; "
                                "split the update into smaller packages.");
    EXPECT_FALSE(std::filesystem::exists(package));
}

std::vector<std::pair<double, double>> ErasedAfterALargeRecord(std::size_t erased) {
    std::vector<std::pair<double, double>> entries{{4294966272.0, 8589934592.0}};
    entries.resize(1 + erased, {0, 0});
    return entries;
}

// Planned from the lengths: a record whose data fills to 2^32 - 1024 fits
// (81 + 4294966272 = 4294966353 bytes), one byte more fills to 2^32 and
// does not. An entry too large for its partition ends the plan: the build
// refuses that one first.
TEST(PackageOverflow, IsPlannedFromTheFilledLengths) {
    struct Case {
        const char* title;
        std::vector<std::pair<double, double>> entries;  // DataLength, Length
        std::optional<std::size_t> index;
        std::uint64_t end = 0;
    };
    const double big = 8589934592.0;  // a partition length no image reaches
    const std::vector<Case> cases = {
        {"the largest record that fits", {{4294966272.0, big}}, std::nullopt},
        {"one byte more", {{4294966273.0, big}}, 0, 4294967377u},
        {"the second record overflows",
         {{2147483648.0, big}, {2147483648.0, big}},
         1,
         std::uint64_t{49} + 2 * (32 + std::uint64_t{2147483648})},
        // 4294966353 + 29 * 32 = 4294967281 fits; the 30th erase-only head does not.
        {"erase-only records count their heads", ErasedAfterALargeRecord(30), 30,
         std::uint64_t{4294966353} + 30 * 32},
        {"a record too large for its partition comes first",
         {{2048, 1024}, {8589934592.0, big}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<PartitionEntry> entries(c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].DataLength = c.entries[i].first;
            entries[i].Length = c.entries[i].second;
        }
        std::optional<PackageOverflow> overflow = FindPackageOverflow(entries, entries.size());
        ASSERT_EQ(overflow.has_value(), c.index.has_value());
        if (!overflow) continue;
        EXPECT_EQ(overflow->index, *c.index);
        EXPECT_EQ(overflow->end, c.end);
    }
}

TEST(VlptoolFormatLimits, InfoAndExtractRefuseAFileOf4GiBFromItsSize) {
    Workspace work;
    const std::string huge = Sparse(work.Write("huge.VLP", ""), std::uint64_t{1} << 32);
    const std::string expected = "vlptool: \"" + huge +
                                 "\" is 4294967296 bytes, more than the 4294967295 that the "
                                 "format's 32-bit offsets can hold: it is not a package";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", huge}, {"info", huge, "--json"},
          {"extract", huge, "-d", work.Path("out")}}) {
        SCOPED_TRACE(args[0]);
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.ErrLines(), std::vector<std::string>{expected});
    }
    EXPECT_FALSE(std::filesystem::exists(work.Path("out")));
}

TEST(NativeFiles, AFileLargerThanAllowedIsRefusedFromItsSize) {
    Workspace work;
    const std::string ten = work.Write("ten", "0123456789");
    EXPECT_EQ(native::ReadWholeFile(ten, 10).size(), 10u);
    try {
        native::ReadWholeFile(ten, 9);
        ADD_FAILURE() << "a 10-byte file was read with a limit of 9";
    } catch (const native::FileTooLargeError& error) {
        EXPECT_EQ(error.Size(), 10u);
    }
}

// Opening a FIFO for reading releases a writer that waits in open(): a
// tool that opens it before refusing it lets the writer through.
TEST(VlptoolFormatLimits, InfoAndExtractNeverOpenWhatIsNotARegularFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs; its not-a-file cases use NUL and CON";
#else
    Workspace work;
    const std::string fifo = work.Path("pipe.VLP");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", fifo}, {"info", fifo, "--json"},
          {"extract", fifo, "-d", work.Path("out")}}) {
        SCOPED_TRACE(args[0]);
        std::atomic<bool> writerOpened{false};
        std::thread writer([&] {
            int fd = ::open(fifo.c_str(), O_WRONLY);
            writerOpened = true;
            if (fd >= 0) ::close(fd);
        });
        ToolRun run = RunTool(args);
        // Give a released writer time to say so before it is released here.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool openedByTool = writerOpened;
        int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0) ::close(reader);
        EXPECT_FALSE(openedByTool) << "vlptool opened the FIFO";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.ErrLines(),
                  std::vector<std::string>{"vlptool: \"" + fifo +
                                           "\" is a FIFO, not a regular file"});
    }
#endif
}

TEST(VlptoolFormatLimits, ADescriptionLargerThan64MiBIsRefusedFromItsSize) {
    Workspace work;
    const std::string description =
        Sparse(work.Write("huge.xml", ""), std::uint64_t{64} << 20 | 1);
    ToolRun run = work.Build(description, work.Path("p.VLP"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(),
              (std::vector<std::string>{"vlptool: File partitions not correct!",
                                        "vlptool: \"" + description +
                                       "\": it is 67108865 bytes, more than the 67108864 (64 "
                                       "MiB) that a description may hold"}));
}

// Nothing is trimmed from a file name: blanks name a file, and a missing one
// fails the load instead of leaving the partition erase-only.
TEST(VlptoolFormatLimits, ABlankFilenameNamesAFileAndIsNotErasedSilently) {
    Workspace work;
    const std::string description =
        work.Write("d.xml", R"(<velt_update><partition name="KERNEL" filename="   "/></velt_update>)");
    ToolRun run = work.Build(description, work.Path("p.VLP"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(), std::vector<std::string>{"vlptool: \"" + description +
                                                       "\": the image file \"" +
                                                       InFolder(work.Partitions(), "   ") +
                                                       "\" does not exist or is not a "
                                                       "regular file"});
}

}  // namespace
}  // namespace vlp::test

namespace vlp::test {
namespace {

// With 128 MiB of address space, a 256 MiB package cannot be read and two
// full VAR images cannot be built: each path ends with one line and status
// 1, never an abort.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(VlptoolOutOfMemory, EveryPathEndsWithOneLineAndStatus1) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child with RLIMIT_AS, which Windows does not have";
#else
    if (kSanitized) {
        GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit leaves";
    }
    Workspace work;
    const std::string package = Sparse(work.Write("big.VLP", ""), 256u << 20);
    Sparse(work.Write("partitions/var.bin", ""), kVarLength);
    const std::string description = work.Write(
        "d.xml", Repeated(R"(<partition name="VAR" filename="var.bin"/>)", 3));
    const std::vector<std::vector<std::string>> commands = {
        {"info", package},
        {"info", package, "--json"},
        {"extract", package, "-d", work.Path("out")},
        {"build", description, "-o", work.Path("p.VLP"), "--partitions", work.Partitions()},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        ToolRun run = RunToolPrepared(args, [] {
            const rlimit limit{128u << 20, 128u << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.rfind("vlptool: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("memory"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    }
#endif
}

}  // namespace
}  // namespace vlp::test
