// vlptool extract: the images of a valid package and a description that
// builds the same records again.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "ToolRun.h"
#include "Workspace.h"
#include "builder/VLPDate.h"

namespace vlp::test {
namespace {

struct Image {
    std::string file;
    std::size_t size;
};

struct RoundTrip {
    std::string title;
    std::string description;
    std::vector<Image> images;
    // The files extract writes, each with the image it must hold.
    std::vector<std::pair<std::string, std::string>> extracted;
};

// Builds a package, checks that info finds it valid, and extracts it into a folder that does not
// exist yet. It then checks the printed lines and the written files, and that nothing else was
// written. Last, it builds again from the extracted description and compares the two packages.
TEST(VlptoolRoundTrip, BuildInfoExtractAndRebuildGiveTheSameRecords) {
    // Image files are named by record number and upper-case partition name, so a partition without
    // a filename still uses up a number. In the first case "var" is record 01 and gets no file, so
    // "Logo" comes out as 02-LOGO.bin. The backslash in "sub\k.bin" is matched to the image
    // written at sub/k.bin. The last two cases give no image files.
    const std::vector<RoundTrip> cases = {
        {"mixed, with a name twice",
         R"(<velt_update>
              <partition name="KERNEL" filename="kernel.bin"/>
              <partition name="var"/>
              <partition name="Logo" filename="logo.bin"/>
              <partition name="BS1" filename="exact.bin"/>
              <partition name="kernel" filename="kernel2.bin"/>
            </velt_update>)",
         {{"kernel.bin", 3000}, {"logo.bin", 1}, {"exact.bin", 2048}, {"kernel2.bin", 1025}},
         {{"00-KERNEL.bin", "kernel.bin"},
          {"02-LOGO.bin", "logo.bin"},
          {"03-BS1.bin", "exact.bin"},
          {"04-KERNEL.bin", "kernel2.bin"}}},
        {"every partition, LOGO full",
         R"(<velt_update>
              <partition name="ROOT" filename="root.bin"/><partition name="VAR" filename="var.bin"/>
              <partition name="OPTION0" filename="o0.bin"/><partition name="OPTION1"/>
              <partition name="LOGO" filename="logo.bin"/><partition name="BS1" filename="bs1.bin"/>
              <partition name="BS2"/><partition name="KERNEL" filename="sub\k.bin"/>
            </velt_update>)",
         {{"root.bin", 5000},
          {"var.bin", 1},
          {"o0.bin", 1024},
          {"logo.bin", 131072},
          {"bs1.bin", 7},
          {"sub/k.bin", 2049}},
         {{"00-ROOT.bin", "root.bin"},
          {"01-VAR.bin", "var.bin"},
          {"02-OPTION0.bin", "o0.bin"},
          {"04-LOGO.bin", "logo.bin"},
          {"05-BS1.bin", "bs1.bin"},
          {"07-KERNEL.bin", "sub/k.bin"}}},
        {"erase only",
         R"(<velt_update><partition name="ROOT"/><partition name="VAR"/></velt_update>)",
         {},
         {}},
        {"no records", "<velt_update><note/></velt_update>", {}, {}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace work;
        // The bytes each image was written with, kept to compare against what extract writes back.
        std::map<std::string, std::vector<std::uint8_t>> images;
        // Seeds run 1, 2, 3 and on in case order, one per image.
        std::uint8_t seed = 1;
        for (const Image& image : c.images)
            images[image.file] = work.WriteImage(image.file, image.size, seed++);
        std::string original = work.Path("original.VLP");
        ASSERT_EQ(work.Build(work.Write("update.xml", c.description), original,
                             {"--pkg-version", "3.1.4.1"})
                      .exitCode,
                  0);

        ToolRun info = RunTool({"info", original, "--json"});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        // An empty multiset means info's checks found no broken rule, so extract gets a valid
        // package.
        EXPECT_EQ(ViolationChecks(info), std::multiset<std::string>{});

        // The folder is created, parents included.
        std::string folder = work.Path("out/nested");
        ToolRun extract = RunTool({"extract", original, "-d", folder});
        ASSERT_EQ(extract.exitCode, 0) << extract.err;
        EXPECT_EQ(extract.err, "");
        std::string expectedOut;
        for (const auto& [name, image] : c.extracted) {
            std::string path = InFolder(InFolder(folder, "partitions"), name);
            // One stdout line per image: its path and the size of the extracted file. That size is
            // the stored data, which can be larger than the input; the fixture below stores a
            // 3000-byte kernel.bin as 3072 bytes.
            expectedOut += path + ": " + std::to_string(Filled(images[image]).size()) + " bytes\n";
            EXPECT_EQ(ReadFileBytes(path), Filled(images[image])) << name;
        }
        // Only the start of stdout is compared. The image lines come first in record order; the
        // update.xml line, whose size is not known here, is looked for anywhere in the output.
        EXPECT_EQ(extract.out.substr(0, expectedOut.size()), expectedOut);
        EXPECT_NE(extract.out.find(InFolder(folder, "update.xml") + ": "), std::string::npos) << extract.out;
        // Only the description and the images folder (always made) are
        // written, and in that folder only the images.
        auto count = [](const std::string& path) {
            return static_cast<std::size_t>(std::distance(
                std::filesystem::directory_iterator(path), std::filesystem::directory_iterator()));
        };
        // Two entries, update.xml and partitions, in every case, even when the partitions folder
        // stays empty.
        EXPECT_EQ(count(folder), 2u);
        // Exactly one file per expected image, so erase-only records leave nothing in the folder.
        EXPECT_EQ(count(InFolder(folder, "partitions")), c.extracted.size());

        // The partitions folder beside the description is found without
        // being named.
        std::string rebuilt = work.Path("rebuilt.VLP");
        // No --partitions is passed, so build must take the images from the partitions folder next
        // to update.xml.
        ToolRun build =
            RunTool({"build", InFolder(folder, "update.xml"), "-o", rebuilt, "--pkg-version", "3.1.4.1"});
        ASSERT_EQ(build.exitCode, 0) << build.err;
        // Stderr must say nothing about a partitions directory, even though the build succeeded.
        EXPECT_EQ(build.err.find("partitions directory"), std::string::npos) << build.err;
        // DifferencesBeyondFiller lists the offsets where the packages differ outside their
        // filler. Any listed offset means the round trip lost or changed part of a record.
        EXPECT_EQ(DifferencesBeyondFiller(ReadFileBytes(original), ReadFileBytes(rebuilt)),
                  std::vector<std::size_t>{});
    }
}

// Builds one valid package from a 3000-byte KERNEL image and an erase-only VAR. Each test reads
// the package or damages a copy of its bytes.
class VlptoolExtract : public ::testing::Test {
  protected:
    void SetUp() override {
        work.WriteImage("kernel.bin", 3000, 1);
        std::string description = work.Write(
            "update.xml",
            R"(<velt_update><partition name="KERNEL" filename="kernel.bin"/><partition name="VAR"/></velt_update>)");
        package = work.Path("base.VLP");
        ASSERT_EQ(work.Build(description, package).exitCode, 0);
        // Tests copy these bytes before damaging them, so every test starts from the same package.
        base = ReadFileBytes(package);
    }

    Workspace work;
    std::string package;
    // With a 49-byte header and 32 bytes before each record's data, VAR starts at 49 + 32 + 3072 =
    // 3153.
    std::vector<std::uint8_t> base;
    // The two records: KERNEL at 49 with 3072 bytes of data, VAR at 3153.
    static constexpr std::size_t kKernel = 49, kVar = 3153;
};

TEST_F(VlptoolExtract, RefusesAnInvalidPackageAndCreatesNothing) {
    std::vector<std::uint8_t> bytes = base;
    // Offset 100 lies inside KERNEL's data, which runs from 81 for 3072 bytes. The layout stays
    // readable, but the stored checksum no longer matches.
    bytes[100] ^= 0x01;
    std::string damaged = work.Write("damaged.VLP", bytes);
    std::string folder = work.Path("out");
    ToolRun run = RunTool({"extract", damaged, "-d", folder});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 2u) << run.err;
    // rfind(..., 0) == 0 checks only that the line starts with this text; the checksum values
    // after it are not compared.
    EXPECT_EQ(lines[0].rfind("vlptool: \"" + damaged + "\": the stored checksum is ", 0), 0u);
    EXPECT_EQ(lines[1],
              "vlptool: \"" + damaged + "\" is not a valid package; nothing was extracted");
    // No folder is made, because validity is checked before anything is created.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Records that no description can give back: nothing is written (half an
// extract is no use), and each record is named with its reason.
struct Undescribable {
    std::string title;
    // Edits a copy of the fixture's bytes in place; the test reseals the copy afterwards.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // The first expected error line, without its "vlptool: " prefix.
    std::string reason;
};

TEST_F(VlptoolExtract, SaysWhichRecordsADescriptionCannotGiveBackAndWritesNothing) {
    using B = std::vector<std::uint8_t>;
    // Each reason quotes both the damaged field and the one left alone. KERNEL keeps its length
    // 2097152 when its address moves to 0x4000000. VAR keeps its address 0x1000000 when its length
    // becomes 1 << 20 = 1048576. Setting KERNEL's command byte to 0 makes it erase-only, while its
    // 3072 data bytes stay.
    const std::vector<Undescribable> cases = {
        {"address outside the map",
         [](B& b) { PutField32(b, kKernel + record::Address, 0x4000000); },
         "record 0: its address 0x4000000 and length 2097152 match no partition of the flash map"},
        {"length outside the map", [](B& b) { PutField32(b, kVar + record::Length, 1 << 20); },
         "record 1: its address 0x1000000 and length 1048576 match no partition of the flash map"},
        {"NOR", [](B& b) { b[kKernel + record::MemoryType] = 1; },
         "record 0: its memory type is NOR, not NAND"},
        {"a version", [](B& b) { PutField32(b, kVar + record::Version, 5); },
         "record 1: its version, limit, compressed or scrambled field is not 0"},
        {"erase-only with data", [](B& b) { b[kKernel + record::Command] = 0; },
         "record 0: it only erases but carries 3072 data bytes"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Undescribable& c = cases[i];
        SCOPED_TRACE(c.title);
        std::vector<std::uint8_t> bytes = base;
        c.damage(bytes);
        Reseal(bytes);
        std::string odd = work.Write("odd.VLP", bytes);
        // Info must accept the resealed package, so the refusal below comes from the record checks
        // and not from validity.
        ASSERT_EQ(RunTool({"info", odd}).exitCode, 0);
        // Each case gets its own folder, so a folder left by one case cannot decide a later case's
        // check.
        std::string folder = work.Path("out" + std::to_string(i));
        ToolRun run = RunTool({"extract", odd, "-d", folder});
        EXPECT_EQ(run.exitCode, 1);
        // Exactly two lines: the record's reason, then the refusal.
        EXPECT_EQ(run.ErrLines(),
                  (std::vector<std::string>{"vlptool: " + c.reason,
                                            "vlptool: nothing was extracted: an update "
                                            "description cannot give back every record"}));
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

// Extract is not stopped by a header version that build's --pkg-version cannot take. It warns and
// still writes the description.
TEST_F(VlptoolExtract, AVersionBuildCannotTakeIsExtractedWithAWarning) {
    std::vector<std::uint8_t> bytes = base;
    PutField32(bytes, header::PackageVersion, 0xC8000001);  // 200.0.0.1
    Reseal(bytes);
    std::string path = work.Write("v200.VLP", bytes);
    std::string folder = work.Path("out");
    ToolRun run = RunTool({"extract", path, "-d", folder});
    EXPECT_EQ(run.exitCode, 0);
    // The warning is the only stderr line, and the exit code stays 0.
    EXPECT_EQ(run.ErrLines(),
              std::vector<std::string>{
                  "vlptool: warning: the package's version 200.0.0.1 or option bytes cannot be "
                  "given to vlptool build; a rebuilt package has the same records but a "
                  "different header"});
    EXPECT_TRUE(std::filesystem::exists(InFolder(folder, "update.xml")));
}

TEST_F(VlptoolExtract, AFolderThatCannotBeMadeIsReported) {
    std::string file = work.Write("plain-file", "x");
    // Two folders that cannot be made: a path that is already a regular file, and a path below
    // that file.
    for (const std::string& folder : {file, InFolder(file, "below")}) {
        SCOPED_TRACE(folder);
        ToolRun run = RunTool({"extract", package, "-d", folder});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
        // Only the start is compared; whatever follows the quoted folder is not checked.
        EXPECT_EQ(run.err.rfind("vlptool: cannot create the folder \"" + folder + "\"", 0), 0u);
    }
}

// A second extract into the same folder: without --force it names each file
// that exists and writes nothing; with --force it replaces them.
TEST_F(VlptoolExtract, ExistingFilesAreReplacedOnlyWithForce) {
    // A first extract fills the folder. Then update.xml is removed and the kernel image
    // overwritten, so exactly one output file exists, with content extract did not write.
    const std::string folder = work.Path("out");
    ASSERT_EQ(RunTool({"extract", package, "-d", folder}).exitCode, 0);
    const std::string image = InFolder(InFolder(folder, "partitions"), "00-KERNEL.bin");
    const std::string description = InFolder(folder, "update.xml");
    std::filesystem::remove(description);
    work.Write("out/partitions/00-KERNEL.bin", "mine");

    // Without --force only the existing image is named. Nothing is written: the image still holds
    // "mine" and update.xml is not made again.
    ToolRun refused = RunTool({"extract", package, "-d", folder});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.ErrLines(),
              (std::vector<std::string>{
                  "vlptool: \"" + image + "\" already exists; add --force to replace it",
                  "vlptool: nothing was extracted"}));
    EXPECT_EQ(ReadFileBytes(image), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(std::filesystem::exists(description)) << "written although another file exists";

    // With --force both files are written: the image gets its 3072 stored bytes back, and
    // update.xml is made again.
    ToolRun forced = RunTool({"extract", package, "-d", folder, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadFileBytes(image).size(), 3072u);
    EXPECT_TRUE(std::filesystem::exists(description));
}

// extract writes inside its folder only: an output name that is a link is
// refused, with or without --force, before anything is written.
TEST_F(VlptoolExtract, AnOutputNameThatIsALinkIsRefusedEvenWithForce) {
    if (kWindows) {
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and mingw's "
                        "std::filesystem does not make them";
    }
    const std::string folder = work.Path("out");
    std::filesystem::create_directory(folder);
    const std::string outside = work.Write("outside.txt", "not extract's to touch");
    // update.xml inside the output folder is a link to a file outside that folder.
    std::filesystem::create_symlink(outside, InFolder(folder, "update.xml"));
    // The same run is done twice, without and with --force. The first refusal must leave the
    // folder as it was for the second run.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "no --force");
        std::vector<std::string> args{"extract", package, "-d", folder};
        if (force) args.push_back("--force");
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(run.ErrLines().size(), 2u) << run.err;
        EXPECT_EQ(run.ErrLines()[0].rfind("vlptool: \"" + InFolder(folder, "update.xml") + "\" is a symbolic link", 0),
                  0u)
            << run.err;
        // The linked-to file keeps its length and no partitions folder appears, so the refusal
        // comes before any write.
        EXPECT_EQ(ReadFileBytes(outside).size(), std::string("not extract's to touch").size());
        EXPECT_FALSE(std::filesystem::exists(InFolder(folder, "partitions")));
    }
}

// Returns every entry under a folder, at any depth and folders included, as a relative path with
// '/' separators. The error_code overload gives an empty set for a missing folder instead of
// throwing.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        names.insert(std::filesystem::relative(entry.path(), folder).generic_string());
    }
    return names;
}

// A write that fails half-way (each file limited to 2 KiB: the first image
// of 1 KiB fits, the second of 4 KiB does not) leaves nothing of the run:
// not the first image, not the folder it made, nothing in a folder that
// was there before.
TEST(VlptoolExtractAllOrNothing, AFailedWriteLeavesNothingOfTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child with RLIMIT_FSIZE, which Windows does not have; "
                    "FolderWriter's seam tests cover a failure at any step on every system";
#else
    Workspace work;
    // LOGO is record 00 and KERNEL record 01, so the 1000-byte image is written first.
    work.WriteImage("logo.bin", 1000, 1);
    work.WriteImage("kernel.bin", 4000, 2);
    const std::string description = work.Write(
        "update.xml", R"(<velt_update><partition name="LOGO" filename="logo.bin"/>
                         <partition name="KERNEL" filename="kernel.bin"/></velt_update>)");
    const std::string package = work.Path("p.VLP");
    ASSERT_EQ(work.Build(description, package).exitCode, 0);
    const std::string existing = work.Path("existing");
    work.Write("existing/mine.txt", "mine");
    // One folder that the run must make along with its parent, and one that already exists and
    // holds a file of its own.
    for (const std::string& folder : {work.Path("new/nested"), existing}) {
        SCOPED_TRACE(folder);
        // The limit is set in the tool's process before the tool runs. There, a write that would
        // take a file past 2048 bytes fails.
        ToolRun run = RunToolPrepared({"extract", package, "-d", folder}, [] {
            const rlimit limit{2048, 2048};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("nothing was extracted"), std::string::npos) << run.err;
        // The only newline is the last character, so stderr holds exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Not even "new", the parent the run made for "nested", is left.
    EXPECT_FALSE(std::filesystem::exists(work.Path("new")));
    // The existing folder keeps only its own file.
    EXPECT_EQ(Listing(existing), std::set<std::string>{"mine.txt"});
    // Nothing stands in the way of the next run.
    ToolRun again = RunTool({"extract", package, "-d", existing});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Listing(existing),
              (std::set<std::string>{"mine.txt", "update.xml", "partitions",
                                     "partitions/00-LOGO.bin", "partitions/01-KERNEL.bin"}));
#endif
}

// Two packages extracted into one folder at the same time: whichever
// finishes first is there whole, and nothing of the other.
TEST(VlptoolExtractAllOrNothing, TwoExtractsIntoOneFolderNeverMix) {
    // The two packages give different file sets. A has KERNEL and LOGO, both from a.bin. B begins
    // with an erase-only ROOT, so its files start at 01.
    Workspace work;
    work.WriteImage("a.bin", 3000, 1);
    work.WriteImage("b.bin", 2000, 2);
    const std::string packageA = work.Path("a.VLP");
    const std::string packageB = work.Path("b.VLP");
    ASSERT_EQ(work.Build(work.Write("a.xml", R"(<velt_update><partition name="KERNEL" filename="a.bin"/>
        <partition name="LOGO" filename="a.bin"/></velt_update>)"),
                         packageA)
                  .exitCode,
              0);
    ASSERT_EQ(work.Build(work.Write("b.xml", R"(<velt_update><partition name="ROOT"/>
        <partition name="BS1" filename="b.bin"/><partition name="BS2" filename="b.bin"/>
        <partition name="VAR" filename="b.bin"/></velt_update>)"),
                         packageB)
                  .exitCode,
              0);
    const std::set<std::string> filesA{"update.xml", "partitions", "partitions/00-KERNEL.bin",
                                       "partitions/01-LOGO.bin"};
    const std::set<std::string> filesB{"update.xml", "partitions", "partitions/01-BS1.bin",
                                       "partitions/02-BS2.bin", "partitions/03-VAR.bin"};
    // Thirty rounds, each in a new folder, give the two runs many chances to interleave.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const std::string folder = work.Path("out" + std::to_string(round));
        ToolRun runA, runB;
        // Each thread writes only its own ToolRun, and both are read after the joins.
        std::thread a([&] { runA = RunTool({"extract", packageA, "-d", folder}); });
        std::thread b([&] { runB = RunTool({"extract", packageB, "-d", folder}); });
        a.join();
        b.join();
        const std::set<std::string> listing = Listing(folder);
        // Accepted end states are one package's files whole, nothing, or the partitions folder
        // alone. Any mix of A's and B's files fails.
        EXPECT_TRUE(listing == filesA || listing == filesB || listing.empty() ||
                    listing == std::set<std::string>{"partitions"})
            << runA.err << runB.err;
        // At most one run may succeed, and the files present must belong to the run that
        // succeeded.
        EXPECT_LE((runA.exitCode == 0) + (runB.exitCode == 0), 1);
        if (runA.exitCode == 0) {
            EXPECT_EQ(listing, filesA);
        }
        if (runB.exitCode == 0) {
            EXPECT_EQ(listing, filesB);
        }
    }
}

// A folder that may be written and searched but not read (0733): the files
// are made there all the same. Root reads every folder, so the run drops to
// another user when the test runs as root.
TEST(VlptoolExtractAllOrNothing, AFolderThatCannotBeReadIsWrittenTo) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder that can be written but not read is a POSIX mode (0733)";
#else
    Workspace work;
    work.WriteImage("k.bin", 3000, 1);
    const std::string description =
        work.Write("update.xml", R"(<velt_update><partition name="KERNEL" filename="k.bin"/></velt_update>)");
    const std::string package = work.Path("p.VLP");
    ASSERT_EQ(work.Build(description, package).exitCode, 0);
    // As root, the runs drop to uid and gid 65534; otherwise they keep the test's own ids.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    // The workspace must be searchable by that user.
    std::filesystem::permissions(std::filesystem::path(package).parent_path(),
                                 std::filesystem::perms::all & ~std::filesystem::perms::others_write &
                                     ~std::filesystem::perms::group_write);
    ::chmod(package.c_str(), 0644);
    ::chmod(description.c_str(), 0644);
    ::chmod(work.Partitions().c_str(), 0755);
    ::chmod((work.Partitions() + "/k.bin").c_str(), 0644);
    const std::string folder = work.Path("dropbox");
    std::filesystem::create_directory(folder);
    // The folder is given to the user the runs take, with mode 0733.
    ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0733), 0);
    auto asUser = [&] {
        // setgid comes before setuid, because once setuid has left root, setgid is no longer
        // allowed. Exit status 125 marks a failed drop, which the exit-code checks below then
        // report.
        if (::geteuid() == 0 && (::setgid(group) != 0 || ::setuid(user) != 0)) ::_exit(125);
    };
    ToolRun extract = RunToolPrepared({"extract", package, "-d", folder}, asUser);
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    // Build also writes into the folder, with --partitions named explicitly.
    ToolRun build = RunToolPrepared({"build", description, "-o", folder + "/built.VLP",
                                     "--partitions", work.Partitions()},
                                    asUser);
    EXPECT_EQ(build.exitCode, 0) << build.err;
    ::chmod(folder.c_str(), 0755);
    // Exactly the extracted files plus built.VLP.
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"update.xml", "partitions",
                                                      "partitions/00-KERNEL.bin", "built.VLP"}));
#endif
}

}  // namespace
}  // namespace vlp::test
