// Descriptions and image names made to hurt the loader: huge, deep, long,
// escaping the partitions folder, not UTF-8, or naming things that are not
// files. Each ends with the loader's own result and messages, never with a
// crash or a hang.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingPlatform.h"
#include "TempDir.h"
#include "builder/BuildState.h"
#include "description/partitions.h"

namespace vlp {
namespace {

namespace fs = std::filesystem;

// The exact texts the platform shows; tests compare MessageTexts with these to tell a failure the
// user is told of from one that stays silent.
constexpr const char* kNotCorrect = "File partitions not correct!";
constexpr const char* kNotFound = "File partitions not found!";

// A program folder holding partitions/k.bin and, beside the partitions
// folder, outside.bin.
class Workspace {
public:
    // The temporary folder becomes the program folder, so the loader looks under dir/partitions;
    // outside.bin sits one step above it, where an escaping name would land.
    Workspace() {
        platform->programFolder = test::ToUtf8(dir.path());
        dir.Write("partitions/k.bin", "kernel");
        dir.Write("outside.bin", "outside");
    }
    std::string Partitions() const { return dir / "partitions"; }
    // Writes the description as update.xml and loads that file; a result of -1 means loaded and 0
    // means the load failed.
    std::int16_t Load(const std::string& xml) const { return LoadPartitions(dir.Write("update.xml", xml)); }
    // Keeps only the texts of the recorded messages, so a test can compare them with a plain
    // vector of strings.
    std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        for (const test::ShownMessage& message : platform->messages) texts.push_back(message.text);
        return texts;
    }

    // dir is declared before platform, so the folder exists when the platform is set up and is
    // removed only after the platform is gone.
    test::TempDir dir;
    test::ScopedRecordingPlatform platform;
};

std::string Root(const std::string& children) { return "<velt_update>" + children + "</velt_update>"; }

// Values are pasted in without escaping, so tests can put raw bytes, character references or
// quotes straight into the attributes.
std::string Partition(const std::string& name, const std::string& filename) {
    return "<partition name=\"" + name + "\" filename=\"" + filename + "\"/>";
}

// Each level costs 7 bytes, 3 for the open tag and 4 for the close, which the reserve calls size
// exactly; Nest(2) is <n><n></n></n>.
std::string Nest(std::size_t depth) {
    std::string open, close;
    open.reserve(depth * 3);
    close.reserve(depth * 4);
    for (std::size_t i = 0; i < depth; ++i) {
        open += "<n>";
        close += "</n>";
    }
    return open + close;
}

// Subtrees of the given depth, each inside a skipped element, after every
// one a partition, until the text is at least `size` bytes long.
std::string DeepSubtreesBetweenPartitions(std::size_t size, std::size_t depth,
                                          std::size_t& partitions) {
    // One unit is a skipped subtree and then a ROOT partition without a file name; units repeat
    // until size is passed, so the text overshoots by less than one unit.
    const std::string subtree = "<other>" + Nest(depth) + "</other><partition name=\"ROOT\"/>\n";
    std::string children;
    children.reserve(size + subtree.size());
    partitions = 0;
    while (children.size() < size) {
        children += subtree;
        ++partitions;
    }
    return Root(children);
}

constexpr std::size_t kTenMiB = 10 * 1024 * 1024;
constexpr std::size_t kOneMiB = 1024 * 1024;

TEST(HostileDescription, TenMebibytesOfDeepNestingLoad) {
    {
        SCOPED_TRACE("subtrees 4000 levels deep between partitions");
        Workspace workspace;
        std::size_t partitions = 0;
        // At depth 4000 a unit is 28040 bytes, so 10 MiB takes 374 units, and all 374 partitions
        // must load with no message shown.
        const std::string xml = DeepSubtreesBetweenPartitions(kTenMiB, 4000, partitions);
        EXPECT_EQ(workspace.Load(xml), -1) << LastLoadReport().detail;
        EXPECT_EQ(state.PartitionCount, static_cast<double>(partitions));
        EXPECT_TRUE(workspace.MessageTexts().empty());
    }
    {
        SCOPED_TRACE("one nest of 1.5 million levels inside a partition");
        Workspace workspace;
        // kTenMiB / 7 is 1,497,965 levels, about 10 MiB; the nest inside the partition must not
        // change its image, whose length stays the 6 bytes of kernel.
        const std::string xml = Root("<partition name=\"KERNEL\" filename=\"k.bin\">" +
                                     Nest(kTenMiB / 7) + "</partition>");
        ASSERT_GE(xml.size(), kTenMiB);
        EXPECT_EQ(workspace.Load(xml), -1) << LastLoadReport().detail;
        EXPECT_EQ(state.PartitionCount, 1);
        EXPECT_EQ(state.PartitionEntries.at(0).DataLength, 6);
    }
    {
        SCOPED_TRACE("the same nest left open");
        Workspace workspace;
        std::string xml = Root("<partition name=\"ROOT\"/><other>" + Nest(kTenMiB / 7));
        // Cuts off every closing </n>, 4 bytes each, and the root's closing tag, leaving about 1.5
        // million elements open; the ROOT partition read before the nest must then not be counted.
        xml.resize(xml.size() - 4 * (kTenMiB / 7) - std::string("</velt_update>").size());
        EXPECT_EQ(workspace.Load(xml), 0);
        EXPECT_EQ(LastLoadReport().reason, LoadReason::NotWellFormed);
        EXPECT_EQ(state.PartitionCount, 0);
        EXPECT_TRUE(workspace.MessageTexts().empty());
    }
}

TEST(HostileDescription, AttributeValuesOfOneMebibyte) {
    const std::string long1MiB(kOneMiB, 'k');
    std::string references = "&#75;ERNEL";  // "KERNEL", then 1 MiB of references to "k"
    while (references.size() < kOneMiB) references += "&#107;";
    struct Case {
        const char* title;
        std::string xml;
        std::int16_t result;
        LoadReason reason;
        std::size_t detailSize;  // at least this many bytes of detail
    };
    // Failing cases must stay silent, with only the report's detail carrying the long value; a
    // 6-byte &#107; is one character once decoded, so the reference name is about kOneMiB / 6
    // long.
    const Case cases[] = {
        {"a file name of 1 MiB is not found", Root(Partition("KERNEL", long1MiB)), 0,
         LoadReason::ImageNotFound, kOneMiB},
        {"a file name of 1 MiB of folder steps is not found",
         Root(Partition("KERNEL", [] {
             // A ./ step never leaves the folder, so this name is not refused as escaping and is
             // only expected not found.
             std::string steps;
             while (steps.size() < kOneMiB) steps += "./";
             return steps + "k.bin";
         }())),
         0, LoadReason::ImageNotFound, kOneMiB},
        {"a name of 1 MiB of character references is not in the map",
         Root(Partition(references, "k.bin")), 0, LoadReason::NameNotInMap, kOneMiB / 6},
        {"another attribute of 1 MiB is ignored",
         Root("<partition name=\"KERNEL\" filename=\"k.bin\" note=\"" + long1MiB + "\"/>"), -1,
         LoadReason::Loaded, 0},
        {"a skipped element's attribute of 1 MiB is not read",
         Root("<other name=\"" + long1MiB + "\"/>" + Partition("KERNEL", "k.bin")), -1,
         LoadReason::Loaded, 0},
    };
    // A fresh Workspace per case resets the folder and the recorded messages; a detailSize of 0
    // lets the loaded cases have any detail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        EXPECT_EQ(workspace.Load(c.xml), c.result);
        EXPECT_EQ(LastLoadReport().reason, c.reason);
        EXPECT_GE(LastLoadReport().detail.size(), c.detailSize);
        EXPECT_TRUE(workspace.MessageTexts().empty());
    }
}

// A file name that would reach outside the partitions folder is refused
// with a message, whatever the separators; nothing outside is read. A URL
// is only an odd file name inside the folder.
TEST(HostileDescription, FileNamesWithFolderStepsAndAbsolutePaths) {
    // Parent steps with either separator, a drive letter, a network share and a rooted path are
    // all expected refused the same way on every platform.
    const char* refused[] = {
        "../outside.bin", "..\\outside.bin", "sub/../k.bin", "..\\partitions", "..",
        "C:\\k.bin", "\\\\server\\share\\k.bin", "/k.bin", "sub/./../../outside.bin",
    };
    for (const char* filename : refused) {
        SCOPED_TRACE(filename);
        Workspace workspace;
        // Creating partitions/sub makes the paths through sub exist, so the refusal must come from
        // the name itself and not from a missing folder.
        fs::create_directory(test::FromUtf8(test::InFolder(workspace.Partitions(), "sub")));
        EXPECT_EQ(workspace.Load(Root(Partition("ROOT", filename))), 0);
        EXPECT_EQ(state.PartitionCount, 0);
        EXPECT_EQ(LastLoadReport().reason, LoadReason::NotCorrect);
        // rfind from position 0 checks that the detail starts with the quoted file name and a
        // space.
        EXPECT_EQ(LastLoadReport().detail.rfind("the file name " + test::QuotedValue(filename) + " ", 0),
                  0u)
            << LastLoadReport().detail;
        EXPECT_EQ(workspace.MessageTexts(), std::vector<std::string>{kNotCorrect});
    }
    Workspace workspace;
    // The URL is joined to the partitions folder like any relative name, and not finding it shows
    // no message.
    EXPECT_EQ(workspace.Load(Root(Partition("ROOT", "file:///k.bin"))), 0);
    EXPECT_EQ(LastLoadReport().reason, LoadReason::ImageNotFound);
    EXPECT_EQ(LastLoadReport().detail, test::InFolder(workspace.Partitions(), "file:///k.bin"));
    EXPECT_TRUE(workspace.MessageTexts().empty());
}

// Bytes that are not UTF-8 make a document that is not well-formed: no
// name or file name is ever looked up with them. A Latin-1 name loads when
// the declaration says so, and names the file by its UTF-8 name.
TEST(HostileDescription, BytesThatAreNotUtf8) {
    {
        SCOPED_TRACE("a Latin-1 file name with its declaration opens the UTF-8 name");
        Workspace workspace;
        // The image is stored under the UTF-8 form of the name the description writes in Latin-1,
        // so the attribute must be converted before it is joined to the folder; its length 5 is
        // that of latin.
        const std::string image = workspace.dir.Write("partitions/k\xc3\xa4se.bin", "latin");
        EXPECT_EQ(workspace.Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                                 Root(Partition("ROOT", "k\xe4se.bin"))),
                  -1);
        ASSERT_EQ(state.PartitionEntries.size(), 1u);
        EXPECT_EQ(state.PartitionEntries[0].FileName, image);
        EXPECT_EQ(state.PartitionEntries[0].DataLength, 5);
    }
    struct Case {
        const char* title;
        std::string xml;
    };
    const Case cases[] = {
        {"a Latin-1 file name without a declaration", Root(Partition("ROOT", "k\xe4se.bin"))},
        {"a name with invalid bytes", Root(Partition("KERN\xff\xfe", "k.bin"))},
        {"a file name with a lone continuation byte", Root(Partition("ROOT", "k\x80.bin"))},
        {"an overlong encoding of a slash", Root(Partition("ROOT", "..\xc0\xafk.bin"))},
        {"text of invalid bytes", Root(std::string(60, '\x80') + "tail")},
        {"a name cut in the middle of a character", Root(Partition("ROOT\xc3", "k.bin"))},
        {"an encoded surrogate", Root(Partition("ROOT\xed\xa0\x80", "k.bin"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        EXPECT_EQ(workspace.Load(c.xml), 0);
        EXPECT_EQ(state.PartitionCount, 0);
        EXPECT_EQ(LastLoadReport().reason, LoadReason::NotWellFormed);
        const std::string& detail = LastLoadReport().detail;
        EXPECT_EQ(detail.rfind("not well-formed XML at line 1, column ", 0), 0u) << detail;
        const std::string reason = ": not well-formed (invalid token)";
        // std::min keeps substr in range when the detail is shorter than the expected ending, so a
        // short detail fails the comparison instead of throwing.
        EXPECT_EQ(detail.substr(detail.size() - std::min(detail.size(), reason.size())), reason);
        EXPECT_TRUE(workspace.MessageTexts().empty());
    }
}

// Only a regular file is an image, so nothing that could block, loop or
// never end is opened. The partition before it stays loaded.
TEST(HostileDescription, ImagesThatAreNotFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs, sockets in folders and symbolic links are POSIX's; on Windows "
                    "ADescriptionThatIsNotAFileIsNotFound names its devices";
#else
    Workspace workspace;
    const std::string partitions = workspace.Partitions();
    // Each kind of non-file is set up once and shared by all names below: a FIFO, a folder, a
    // dangling link, a link to itself, links to the FIFO, the folder and /dev/zero, and a bound
    // socket.
    ASSERT_EQ(mkfifo((partitions + "/fifo").c_str(), 0600), 0);
    fs::create_directory(partitions + "/folder");
    fs::create_symlink(partitions + "/missing.bin", partitions + "/dangling.bin");
    fs::create_symlink(partitions + "/loop.bin", partitions + "/loop.bin");
    fs::create_symlink(partitions + "/fifo", partitions + "/to-fifo.bin");
    fs::create_symlink(partitions + "/folder", partitions + "/to-folder.bin");
    fs::create_symlink("/dev/zero", partitions + "/to-zero.bin");
    const std::string socketPath = partitions + "/socket.bin";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array; the address zeroed by {} supplies the terminating zero, since
    // copy writes none.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const char* names[] = {"dangling.bin",  "loop.bin",    "to-fifo.bin",
                           "to-folder.bin", "to-zero.bin", "socket.bin"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The one Workspace is shared by every name, so its messages are cleared before each load.
        workspace.platform->messages.clear();
        // A VAR partition without a file name comes first and must stay counted, so a
        // PartitionCount of 1 shows the ROOT image was the one rejected.
        EXPECT_EQ(workspace.Load(Root("<partition name=\"VAR\"/>" + Partition("ROOT", name))), 0);
        EXPECT_EQ(state.PartitionCount, 1);
        EXPECT_EQ(LastLoadReport().reason, LoadReason::ImageNotFound);
        EXPECT_EQ(LastLoadReport().detail, partitions + "/" + name);
        EXPECT_TRUE(workspace.MessageTexts().empty());
    }
    close(listening);
#endif
}

TEST(HostileDescription, ADescriptionThatIsADanglingSymlinkIsNotFound) {
    if (test::kWindows) {
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and mingw's "
                        "std::filesystem does not make them";
    }
    Workspace workspace;
    const std::string dangling = workspace.dir / "dangling.xml";
    const std::string loop = workspace.dir / "loop.xml";
    // One link points at a missing file and one at itself, so resolving either fails; both must
    // count as a missing description and show the not-found message.
    fs::create_symlink(workspace.dir / "missing.xml", dangling);
    fs::create_symlink(loop, loop);
    for (const std::string& path : {dangling, loop}) {
        SCOPED_TRACE(path);
        workspace.platform->messages.clear();
        // LoadPartitions is called with the link itself, since Workspace::Load would write
        // update.xml instead.
        EXPECT_EQ(LoadPartitions(path), 0);
        EXPECT_EQ(LastLoadReport().reason, LoadReason::DescriptionNotFound);
        EXPECT_EQ(workspace.MessageTexts(), std::vector<std::string>{kNotFound});
    }
}

}  // namespace
}  // namespace vlp
