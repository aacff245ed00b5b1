// vlptool info's digests, recomputed by another program: coreutils'
// sha256sum over the bytes the README names, picked out here from the file
// layout (magic 0-2, checksum 3-4, header fields 5-18, filler 19-48).
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "ToolRun.h"
#include "Workspace.h"

namespace vlp::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The 64 hex digits sha256sum prints for the bytes.
std::string Sha256sum(const TempDir& dir, const Bytes& bytes) {
    // The bytes reach sha256sum through a file and the shell's stdin redirect.
    const std::string path = dir.Write("hash-input", bytes);
    std::FILE* pipe = ::popen(("sha256sum < '" + path + "'").c_str(), "r");
    // A string that is no digest, so a failed popen fails the comparison instead of stopping the
    // test.
    if (pipe == nullptr) return "popen failed";
    char digest[65] = {};
    // Only the first 64 characters are read, which leaves out the name sha256sum prints after the
    // digest.
    std::size_t read = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    // Fewer than 64 characters give a shorter string, which no real digest equals.
    return std::string(digest, read);
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    // A half-open range: from is included, to is not.
    return Bytes(bytes.begin() + from, bytes.begin() + to);
}

// What the README says the fingerprint covers, joined in file order.
Bytes FingerprintInput(const Bytes& package) {
    // The magic only; the checksum at 3-4 is left out, so builds that differ there can share a
    // fingerprint.
    Bytes input = Slice(package, 0, 3);
    // Header fields 5 through 18.
    Bytes fields = Slice(package, 5, 19);
    input.insert(input.end(), fields.begin(), fields.end());
    // The filler at 19-48 is skipped, and everything from 49 on, the records with their data, is
    // taken.
    input.insert(input.end(), package.begin() + 49, package.end());
    return input;
}

// The description holds KERNEL from a 3000-byte image, an erase-only VAR, and LOGO from a 1-byte
// image. Packages are built from it on demand with a chosen epoch and version.
class Fingerprint : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the digests are recomputed with coreutils' sha256sum, which Windows lacks";
#endif
        work.WriteImage("kernel.bin", 3000, 1);
        work.WriteImage("logo.bin", 1, 2);
        description = work.Write("update.xml", R"(<velt_update>
            <partition name="KERNEL" filename="kernel.bin"/>
            <partition name="VAR"/>
            <partition name="LOGO" filename="logo.bin"/></velt_update>)");
    }

    // A failed build is reported through EXPECT, and its path is still returned.
    std::string Build(const std::string& name, const std::string& epoch,
                      const std::string& version = "1.2.3.4") {
        const std::string package = work.Path(name);
        ToolRun run = RunTool({"build", description, "-o", package, "--partitions",
                               work.Partitions(), "--pkg-version", version},
                              {.sourceDateEpoch = epoch});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return package;
    }

    Workspace work;
    TempDir scratch;
    std::string description;
};

TEST_F(Fingerprint, InfoShowsDigestsThatSha256sumRecomputes) {
    const std::string package = Build("a.VLP", "1700000000");
    const Bytes bytes = ReadFileBytes(package);
    // 4241 = 49 for the header, 32 + 3072 for KERNEL, 32 for VAR, and 32 + 1024 for LOGO. The
    // 1-byte logo.bin is stored as 1024 bytes.
    ASSERT_EQ(bytes.size(), 4241u);
    const std::string fingerprint = Sha256sum(scratch, FingerprintInput(bytes));
    // KERNEL's 3072 data bytes at 81, VAR's none, LOGO's 1024 at 3217.
    const std::vector<std::string> records = {Sha256sum(scratch, Slice(bytes, 81, 81 + 3072)),
                                              Sha256sum(scratch, Bytes{}),
                                              Sha256sum(scratch, Slice(bytes, 3217, 3217 + 1024))};

    ToolRun json = RunTool({"info", package, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["fingerprint"], fingerprint);
    ASSERT_EQ(report["records"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(report["records"][i]["sha256"], records[i]) << i;

    ToolRun text = RunTool({"info", package});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Each text line is searched whole with its newline, so the column spacing is checked too.
    for (const std::string& line :
         {"fingerprint   " + fingerprint, std::string("#  partition  data sha-256"),
          "0  KERNEL     " + records[0], "1  VAR        " + records[1],
          "2  LOGO       " + records[2]}) {
        EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << line << "\n" << text.out;
    }
}

// Two builds of the same inputs differ in filler and checksum, and share the
// fingerprint; another version gives another one.
TEST_F(Fingerprint, IsSharedByBuildsOfTheSameInputsAndVersionOnly) {
    auto fingerprintOf = [](const std::string& package) {
        ToolRun run = RunTool({"info", package, "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.out)["fingerprint"].get<std::string>();
    };
    // Only the epoch differs between a and b.
    const std::string a = Build("a.VLP", "1700000000"), b = Build("b.VLP", "1700000999");
    // The epoch must change the bytes, or the equal fingerprints below would prove nothing.
    ASSERT_NE(ReadFileBytes(a), ReadFileBytes(b));
    EXPECT_EQ(fingerprintOf(a), fingerprintOf(b));
    // A version one step apart gives another fingerprint.
    EXPECT_NE(fingerprintOf(a), fingerprintOf(Build("c.VLP", "1700000000", "1.2.3.5")));
}

TEST_F(Fingerprint, CoversWhatTheFileHoldsEvenWhenItBreaksARule) {
    struct Case {
        std::string title;
        Bytes bytes;
        std::string fingerprint;  // empty: none
    };
    Bytes damaged = ReadFileBytes(Build("a.VLP", "1700000000"));
    // Offset 3000 lies within KERNEL's data, which runs from 81 to 3152.
    damaged[3000] ^= 0x01;  // a data byte; the checksum no longer matches
    // A package without records: the header only.
    Bytes empty(49, 0);
    empty[0] = 'V', empty[1] = 'L', empty[2] = 'P';
    const std::vector<Case> cases = {
        {"a damaged data byte", damaged, Sha256sum(scratch, FingerprintInput(damaged))},
        {"the header only", empty, Sha256sum(scratch, FingerprintInput(empty))},
        {"shorter than the header", Bytes(48, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = work.Write("case.VLP", c.bytes);
        // The exit code is not checked; the cases still expect a JSON report for a package that
        // breaks a rule.
        ToolRun json = RunTool({"info", path, "--json"});
        nlohmann::json report = nlohmann::json::parse(json.out);
        if (c.fingerprint.empty()) {
            // A JSON null, and the text output leaves the fingerprint line out entirely.
            EXPECT_EQ(report["fingerprint"], nullptr);
            EXPECT_EQ(RunTool({"info", path}).out.find("fingerprint"), std::string::npos);
        } else {
            EXPECT_EQ(report["fingerprint"], c.fingerprint);
        }
    }
}

}  // namespace
}  // namespace vlp::test
