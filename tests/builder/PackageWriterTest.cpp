/*
 * Checks WritePackageFile, which writes state.PackageImage to a path with the two checksum bytes
 * at offsets 3 and 4 filled in, and checks how that write fails. A golden file fixes every byte of
 * a two-record package. Other tests check the checksum balance, that two builds differ only in
 * filler and checksum, and that an existing file is replaced whole. In each failure case shown,
 * WriteError is thrown, the previous file stays byte for byte and no temporary file is left. The
 * failures come from bad destinations, an option byte, a file size limit in a forked child, and an
 * observer seam that makes one step throw at a time.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/VLPDate.h"

namespace vlp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadFileBytes;
using test::TempDir;

class PackageWriter : public ::testing::Test {
protected:
    void SetUp() override { ResetBuildState(); }
    void TearDown() override {
        SetFillerSeed(std::nullopt);
        ResetBuildState();
    }
    TempDir dir;
};

// ASSERT_EQ in a void helper only returns from the helper, so a refused record is reported but the
// calling test goes on. Version, Limit, Compressed and Scrambled are always 0, and the memory type
// is 2.
void AppendEntry(double address, double length, std::uint8_t command, Bytes data) {
    ByteArray bytes(data.begin(), data.end());
    double dataLength = static_cast<double>(bytes.size());
    ASSERT_EQ(AppendRecord(0, 2, address, length, command, 0, 0, 0, bytes, dataLength), kTrue);
}

// Parses a hex dump: pairs of hex digits; '#' starts a comment to the end of
// the line.
Bytes FromHexDump(const std::string& dump) {
    Bytes bytes;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        // On a line without '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
    }
    return bytes;
}

// Reader guarantee: with the checksum in place, the XOR of all bytes at odd
// offsets from 3 and of all bytes at even offsets from 4 is 0.
void ExpectChecksumBalances(const Bytes& file) {
    // Offset 3, the checksum's high byte, is odd and offset 4 is even, so each checksum byte
    // cancels the XOR of its own half of the file.
    std::uint8_t odd = 0, even = 0;
    for (std::size_t i = 3; i < file.size(); ++i) (i % 2 ? odd : even) ^= file[i];
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(even, 0);
}

TEST_F(PackageWriter, GoldenPackage) {
    // A 3-byte KERNEL image and an erase-only VAR, version 1.2.3.4, filler
    // set to zero by hand. Expected bytes worked out from the format, the
    // checksum by hand: high = XOR of odd offsets from 5, low = even ones.
    InitPackageHeader(16909060, 0, 0);
    // Zeroing the random filler fixes the expected bytes without setting a seed.
    std::fill(state.PackageImage.begin() + 19, state.PackageImage.begin() + 49, 0);
    AppendEntry(63963136, 2097152, 1, {0x41, 0x42, 0x43});
    AppendEntry(16777216, 42860544, 0, {});

    Bytes expected = FromHexDump(R"(
        56 4C 50      # 0   "VLP"
        7A F8         # 3   checksum 0x7AF8
        00 00 00 02   # 5   RecordCount 2
        01 02 03 04   # 9   PackageVersion 1.2.3.4
        00 00         # 13  options
        00 00 00 31   # 15  FirstRecord 49
        00 00 00 00 00 00 00 00 00 00 00 00 00 00 00   # 19  filler (30 bytes)
        00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
        00 00 04 51   # 49  NextRecord 1105
        02            # 53  NAND
        03 D0 00 00   # 54  Address 0x3D00000
        00 20 00 00   # 58  Length 2 MiB
        01            # 62  erase and program
        00 00 00 00   # 63  Version
        00 00 00 00   # 67  Limit
        00 00         # 71  Compressed, Scrambled
        00 00 00 51   # 73  DataOffset 81
        00 00 04 00   # 77  DataLength 1024
        41 42 43      # 81  the image, then 1021 bytes of FF
    )");
    // The 3 image bytes and 1021 of fill make one 1024-byte block, so the second record starts at
    // 81 + 1024 = 1105.
    expected.insert(expected.end(), 1021, 0xFF);
    Bytes second = FromHexDump(R"(
        00 00 00 00   # 1105 NextRecord: last
        02            # 1109 NAND
        01 00 00 00   # 1110 Address 0x1000000
        02 8E 00 00   # 1114 Length 0x28E0000
        00            # 1118 erase only
        00 00 00 00 00 00 00 00 00 00   # Version, Limit, Compressed, Scrambled
        00 00 04 71   # 1129 DataOffset 1137 (the end of the file)
        00 00 00 00   # 1133 DataLength 0
    )");
    expected.insert(expected.end(), second.begin(), second.end());
    // 49 + 32 + 1024 + 32: the erase-only record adds no data.
    ASSERT_EQ(expected.size(), 1137u);

    std::string path = dir / "golden.VLP";
    WritePackageFile(path);
    EXPECT_EQ(ReadFileBytes(path), expected);
    // The image itself keeps 0 in the checksum field.
    EXPECT_EQ(state.PackageImage[3], 0);
    EXPECT_EQ(state.PackageImage[4], 0);
}

TEST_F(PackageWriter, EmptyPackageIs49Bytes) {
    InitPackageHeader(0, 0, 0);
    std::string path = dir / "empty.VLP";
    WritePackageFile(path);
    Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 49u);
    EXPECT_EQ(Bytes(file.begin() + 5, file.begin() + 9), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 15, file.begin() + 19), (Bytes{0, 0, 0, 0}));
    // With no record, RecordCount and FirstRecord are 0, and the checksum still balances over the
    // header alone.
    ExpectChecksumBalances(file);
}

TEST_F(PackageWriter, TwoBuildsDifferOnlyInFillerAndChecksum) {
    std::vector<Bytes> files;
    for (int build = 0; build < 2; ++build) {
        // No seed is set here, so the filler of each build is drawn anew.
        InitPackageHeader(33752069, 0, 0);
        AppendEntry(0, 16777216, 1, Bytes(5000, 0x33));
        AppendEntry(62914560, 524288, 0, {});
        std::string path = dir / ("build" + std::to_string(build) + ".VLP");
        WritePackageFile(path);
        files.push_back(ReadFileBytes(path));
        ExpectChecksumBalances(files.back());
    }
    ASSERT_EQ(files[0].size(), files[1].size());
    bool fillerDiffers = false;
    for (std::size_t i = 0; i < files[0].size(); ++i) {
        // Only the two checksum bytes and the 30 filler bytes may change; the checksum follows the
        // filler.
        bool mayDiffer = i == 3 || i == 4 || (i >= 19 && i < 49);
        if (!mayDiffer) {
            ASSERT_EQ(files[0][i], files[1][i]) << "offset " << i;
        }
        if (i >= 19 && i < 49 && files[0][i] != files[1][i]) fillerDiffers = true;
    }
    EXPECT_TRUE(fillerDiffers);
}

TEST_F(PackageWriter, ReplacesALongerFileExactly) {
    // The old file is 100000 bytes, so a size of exactly 1105 shows that none of its tail is left
    // after the new content.
    std::string path = dir.Write("old.VLP", std::string(100000, 'x'));
    InitPackageHeader(0, 0, 0);
    AppendEntry(0, 16777216, 1, {1, 2, 3});
    WritePackageFile(path);
    EXPECT_EQ(ReadFileBytes(path).size(), 1105u);
}

TEST_F(PackageWriter, DestinationNameOfTheLongestLengthAllowed) {
    // The temporary file beside it must not need a longer name.
    std::string path = dir / (std::string(251, 'a') + ".VLP");
    InitPackageHeader(0, 0, 0);
    WritePackageFile(path);
    EXPECT_EQ(ReadFileBytes(path).size(), 49u);
}

TEST_F(PackageWriter, OptionByteOneOtherThanZeroIsRefusedBeforeTouchingTheFile) {
    std::string path = dir.Write("existing.VLP", "keep me");
    InitPackageHeader(0, 1, 0);
    // Both the header byte and state.PackageOption1 are 1; the throw must come before the old file
    // is opened, replaced or removed, which the read-back checks.
    state.PackageOption1 = 1;
    EXPECT_THROW(WritePackageFile(path), WriteError);
    EXPECT_EQ(ReadFileBytes(path), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

// Names are sorted so that a folder's content compares as a list, whatever order the directory
// gives.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(test::ToUtf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PackageWriter, FailuresAreReportedAndLeaveNothingBehind) {
    InitPackageHeader(0, 0, 0);
    AppendEntry(0, 16777216, 1, {1, 2, 3});
    // A non-empty folder with a package name is a destination that must be refused, and the file
    // inside shows that the folder is left as it was.
    std::filesystem::create_directory(dir.path() / "folder.VLP");
    dir.Write("folder.VLP/inside", "x");

    struct Case {
        std::string destination;
        std::string reasonPart;
    };
    const Case cases[] = {
        {dir / "missing-folder/p.VLP", "does not exist"},
        {dir / "folder.VLP", "is a folder"},
    };
    // Each message must name both the destination and the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        try {
            WritePackageFile(c.destination);
            ADD_FAILURE() << "no error reported";
        } catch (const WriteError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.destination), std::string::npos) << message;
            EXPECT_NE(message.find(c.reasonPart), std::string::npos) << message;
        }
    }
    // No temporary file from either attempt is left in the test folder or in the folder
    // destination.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"folder.VLP"});
    EXPECT_EQ(FilesIn(dir.path() / "folder.VLP"), std::vector<std::string>{"inside"});
}

// A write that fails part-way (file size limit reached) keeps the old
// package byte for byte and leaves no temporary file. The limit is set in a
// child process so the test runner itself is not limited.
TEST_F(PackageWriter, ExistingPackageSurvivesAWriteThatFailsPartWay) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork() and RLIMIT_FSIZE, which Windows does not have; "
                    "ExistingPackageSurvivesAFailureAtAnyStep covers the same on every system";
#else
    std::string path = dir.Write("keep.VLP", std::string(500, 'k'));
    InitPackageHeader(0, 0, 0);
    AppendEntry(0, 16777216, 1, Bytes(64 * 1024, 0x42));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // child, so WritePackageFile can report it.
        signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes is far below the 65536 data bytes plus headers, so the write stops part-way.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WritePackageFile(path);
        } catch (const WriteError&) {
            // _exit leaves the child without running the test runner's cleanup; status 0 means a
            // WriteError was thrown, 1 means the write reported success.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here rather than on its exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    EXPECT_EQ(ReadFileBytes(path), Bytes(500, 'k'));
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"keep.VLP"});
#endif
}

// A failure while the new file is made, written or flushed (here made by the
// tests' observer, which stands for the system call failing) keeps the old
// package and leaves no temporary file, on every system.
TEST_F(PackageWriter, ExistingPackageSurvivesAFailureAtAnyStep) {
    const std::string path = dir.Write("keep.VLP", std::string(500, 'k'));
    InitPackageHeader(0, 0, 0);
    AppendEntry(0, 16777216, 1, Bytes(64 * 1024, 0x42));
    std::vector<std::string> steps;
    // A first, normal write records the name of every step the observer sees.
    native::seams::ObserveWriterCalls([&](std::string_view step) { steps.emplace_back(step); });
    WritePackageFile(path);
    native::seams::ObserveWriterCalls(nullptr);
    // The steps before the new file is named: one write at least.
    std::erase_if(steps, [](const std::string& step) {
        return step != "create named" && step != "create unnamed" && step != "write" &&
               step != "fsync file";
    });
    // Only the steps kept by the filter come before the new file takes the destination's name; a
    // write of this size must take at least one write step.
    ASSERT_NE(std::find(steps.begin(), steps.end(), "write"), steps.end());
    for (const std::string& failing : steps) {
        SCOPED_TRACE(failing);
        // The old package is written again each round, so each failure is checked against the same
        // 500 bytes.
        dir.Write("keep.VLP", std::string(500, 'k'));
        native::seams::ObserveWriterCalls([&](std::string_view step) {
            // A native::FileError thrown by the observer stands for that system call failing;
            // WritePackageFile must turn it into a WriteError.
            if (step == failing) throw native::FileError("the step " + failing + " failed");
        });
        EXPECT_THROW(WritePackageFile(path), WriteError);
        // The observer is removed before the next round installs its own.
        native::seams::ObserveWriterCalls(nullptr);
        EXPECT_EQ(ReadFileBytes(path), Bytes(500, 'k'));
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"keep.VLP"});
    }
}

}  // namespace
}  // namespace vlp
