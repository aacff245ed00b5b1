/*
 * Tests LoadPartitions, which reads a velt_update description, matches each partition element
 * against a name map, reads its image from a partitions folder and fills the global state with a
 * count and entries, while LastLoadReport() gives a reason, a detail and warnings. Each check runs
 * in a fresh local Workspace whose recording platform collects the messages the loader shows. Most
 * tests feed rows of LoadCase to RunLoadCases, which compares result, count, messages, reason and
 * detail. A result of -1 means the load finished, and 0 that it ended early, keeping the entries
 * made before the element that stopped it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RecordingPlatform.h"
#include "TempDir.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "description/DescriptionXml.h"
#include "description/partitions.h"

namespace vlp {
namespace {

using test::RecordingPlatform;
using test::ScopedRecordingPlatform;
using test::TempDir;
namespace fs = std::filesystem;

// A message the loader should have shown; ExpectMessages always compares text and caption, and the
// detail only when one is set.
struct Message {
    std::string text;
    std::string caption;
    // The text below the main one, checked when given.
    std::optional<std::string> detail = std::nullopt;
};

// The two texts shown under the VLPCreator caption: not found when the description cannot be
// opened as a file, not correct when its content or an image is refused.
const Message kNotFound{"File partitions not found!", "VLPCreator"};
const Message kNotCorrect{"File partitions not correct!", "VLPCreator"};

// A program folder with its partitions folder, a recording platform and a
// clean build state.
class Workspace {
  public:
    // Pointing the platform at the temp folder makes it the program folder the loader searches for
    // partitions; creating that folder up front keeps the missing-folder message out of every test
    // that does not remove it.
    Workspace() {
        platform->programFolder = test::ToUtf8(dir.path());
        fs::create_directory(dir.path() / "partitions");
    }

    // Always the same update.xml, so a later call overwrites the description that an earlier
    // returned path still names.
    std::string Description(std::string_view bytes) const { return dir.Write("update.xml", bytes); }
    std::string Image(const std::string& name, std::string_view bytes) const {
        return dir.Write("partitions/" + name, bytes);
    }
    std::string PartitionsFolder() const { return dir / "partitions"; }
    std::int16_t Load(std::string_view xml) const { return LoadPartitions(Description(xml)); }
    // The list keeps growing over several loads in one workspace; tests that load twice clear it
    // in between.
    const std::vector<test::ShownMessage>& Messages() { return platform->messages; }

    // dir is declared before platform, so the folder exists when the platform is set up and is
    // removed only after the platform is gone.
    TempDir dir;
    ScopedRecordingPlatform platform;
};

void ExpectMessages(const std::vector<test::ShownMessage>& shown,
                    const std::vector<Message>& expected) {
    // ASSERT_EQ returns only from this helper, so a count mismatch skips the per-message checks
    // while the calling test goes on.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i].text);
        EXPECT_EQ(shown[i].caption, expected[i].caption);
        EXPECT_EQ(shown[i].icon, MessageIcon::Critical);
        EXPECT_EQ(shown[i].buttons, MessageButtons::Ok);
        if (expected[i].detail) {
            EXPECT_EQ(shown[i].detail, *expected[i].detail);
        }
    }
}

// Text is pasted in unescaped, so cases can put raw references, entity names and stray bytes
// straight into the description.
std::string Root(const std::string& children) {
    return "<velt_update>" + children + "</velt_update>";
}

std::string Partition(const std::string& name) { return "<partition name=\"" + name + "\"/>"; }

std::string Partition(const std::string& name, const std::string& filename) {
    return "<partition name=\"" + name + "\" filename=\"" + filename + "\"/>";
}

using Images = std::vector<std::pair<std::string, std::string>>;

// One row of a table test: the description, the images to place in the partitions folder first,
// and what the load must give.
struct LoadCase {
    const char* title;
    std::string xml;
    Images images;
    std::int16_t result;
    double count;
    LoadReason reason;
    std::vector<Message> messages;
    // The report's detail exactly; "{parts}" stands for the partitions folder.
    std::string detail;
};

// Fills in the folder key of a detail: "{parts}/k.bin" becomes the folder with the system's
// separator and k.bin, and a bare "{parts}", as in the refused-name texts, becomes just the
// folder.
std::string Expand(std::string text, const std::string& partitions) {
    // "{parts}/" is the folder and the system's separator.
    const std::string folderKey = "{parts}/";
    // The form with the slash goes first; otherwise the bare-key pass would match it too and leave
    // a literal slash behind.
    for (std::size_t at = text.find(folderKey); at != std::string::npos; at = text.find(folderKey)) {
        text.replace(at, folderKey.size(), test::InFolder(partitions, ""));
    }
    const std::string key = "{parts}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, key.size(), partitions);
    }
    return text;
}

// Runs each case in a fresh workspace and checks result, count, messages and report.
void RunLoadCases(const std::vector<LoadCase>& cases) {
    // Each case gets its own temp folder and platform, so neither images nor messages carry over
    // from the row before.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        // Images must exist before the load, since the loader reads each one as it meets its
        // partition.
        for (const auto& [name, bytes] : c.images) workspace.Image(name, bytes);
        EXPECT_EQ(workspace.Load(c.xml), c.result);
        EXPECT_EQ(state.PartitionCount, c.count);
        // Count and entries are checked apart, so a load that counts an entry without storing it,
        // or the reverse, fails.
        EXPECT_EQ(state.PartitionEntries.size(), static_cast<std::size_t>(c.count));
        ExpectMessages(workspace.Messages(), c.messages);
        EXPECT_EQ(LastLoadReport().reason, c.reason);
        // The detail goes through Expand because each workspace has a partitions path of its own.
        EXPECT_EQ(LastLoadReport().detail, Expand(c.detail, workspace.PartitionsFolder()));
    }
}

TEST(LoadPartitions, DescriptionStructure) {
    // The root name must match exactly, case and prefix included; a missing or empty root ends
    // with 0 and no message. Any comment, processing instruction, CDATA section or text directly
    // in the root is refused with the not-correct message, keeping the entries before it, as the
    // comment after ROOT and VAR keeps 2. Text is quoted with references resolved; in the long
    // case the 39 x's are followed by the two bytes of ä, and the shortened detail drops that
    // letter whole instead of splitting it. Other elements are skipped, and a name given twice
    // gives two entries.
    RunLoadCases({
        // Root missing: no message.
        {"root of another name", "<update>" + Partition("ROOT") + "</update>", {}, 0, 0,
         LoadReason::RootMissing, {}, "the root element is \"update\", not \"velt_update\""},
        {"root name differs only in case", "<VELT_UPDATE>" + Partition("ROOT") + "</VELT_UPDATE>",
         {}, 0, 0, LoadReason::RootMissing, {},
         "the root element is \"VELT_UPDATE\", not \"velt_update\""},
        {"root name with a namespace prefix",
         "<x:velt_update xmlns:x=\"urn:x\">" + Partition("ROOT") + "</x:velt_update>", {}, 0, 0,
         LoadReason::RootMissing, {}, "the root element is \"x:velt_update\", not \"velt_update\""},

        // Empty root: no message.
        {"empty root", "<velt_update/>", {}, 0, 0, LoadReason::EmptyRoot, {}, ""},
        {"empty root with an end tag", Root(""), {}, 0, 0, LoadReason::EmptyRoot, {}, ""},
        {"only white space inside the root", Root("\n \t\r\n "), {}, 0, 0, LoadReason::EmptyRoot,
         {}, ""},

        // A child that is not an element: the failure exit.
        {"only a comment", Root("<!-- nothing yet -->"), {}, 0, 0, LoadReason::NotCorrect,
         {kNotCorrect}, "a comment inside <velt_update>"},
        {"a comment after two valid partitions",
         Root("\n  " + Partition("ROOT") + "\n  " + Partition("VAR") + "\n  <!-- end -->\n"), {},
         0, 2, LoadReason::NotCorrect, {kNotCorrect}, "a comment inside <velt_update>"},
        {"a processing instruction", Root("<?tool run?>" + Partition("ROOT")), {}, 0, 0,
         LoadReason::NotCorrect, {kNotCorrect},
         "the processing instruction \"tool\" inside <velt_update>"},
        {"a CDATA section", Root("<![CDATA[x]]>"), {}, 0, 0, LoadReason::NotCorrect,
         {kNotCorrect}, "a CDATA section inside <velt_update>"},
        {"a CDATA section holding only a blank", Root(Partition("ROOT") + "<![CDATA[ ]]>"), {}, 0,
         1, LoadReason::NotCorrect, {kNotCorrect}, "a CDATA section inside <velt_update>"},
        {"an empty CDATA section", Root(Partition("ROOT") + "<![CDATA[]]>"), {}, 0, 1,
         LoadReason::NotCorrect, {kNotCorrect}, "a CDATA section inside <velt_update>"},
        {"text", Root(Partition("ROOT") + " stray words "), {}, 0, 1, LoadReason::NotCorrect,
         {kNotCorrect}, "the text \" stray words \" inside <velt_update>"},
        {"long text is shown abbreviated, whole characters only",
         Root(std::string(39, 'x') + "\xc3\xa4 and more text after it"), {}, 0, 0,
         LoadReason::NotCorrect, {kNotCorrect},
         "the text \"" + std::string(39, 'x') + "...\" inside <velt_update>"},
        {"a reference to a blank is text, not white space", Root("&#32;" + Partition("ROOT")), {},
         0, 0, LoadReason::NotCorrect, {kNotCorrect}, "the text \" \" inside <velt_update>"},
        {"text split by a reference is one node", Root(" a&amp;b " + Partition("ROOT")), {}, 0, 0,
         LoadReason::NotCorrect, {kNotCorrect}, "the text \" a&b \" inside <velt_update>"},

        // Elements that are not partitions are skipped unread.
        {"only other elements",
         Root("<Partition name=\"ROOT\"/><other name=\"BS3\"/><partitions name=\"\"/>"), {}, -1, 0,
         LoadReason::Loaded, {}, ""},
        {"other elements between partitions",
         Root(Partition("ROOT") + "<Partition name=\"nonsense\"/>" + Partition("VAR")), {}, -1, 2,
         LoadReason::Loaded, {}, ""},
        {"other attributes and content of a partition are ignored",
         Root("<partition name=\"ROOT\" FILENAME=\"none.bin\" extra=\"1\"><!-- c --><x/>text"
              "<?pi?></partition>"),
         {}, -1, 1, LoadReason::Loaded, {}, ""},
        {"the same partition twice", Root(Partition("ROOT") + Partition("root")), {}, -1, 2,
         LoadReason::Loaded, {}, ""},
    });
}

// Every document a conforming parser refuses counts as having no root:
// result 0 and no message. The detail is vlptool's reason, with the line
// and column where the parser stopped (counted by hand from the text).
TEST(LoadPartitions, DocumentsThatAreNotWellFormedHaveNoRoot) {
    const std::string kernel = "<partition name=\"KERNEL\"/>";
    // Every row of this table ends with result 0, no entries, no message and reason NotWellFormed;
    // only the detail differs.
    auto notWellFormed = [](const char* title, std::string xml, std::string detail) {
        return LoadCase{title, std::move(xml), {}, 0, 0, LoadReason::NotWellFormed, {},
                        "not well-formed XML at " + detail};
    };
    // Besides what the parser itself refuses, the rows hold vlptool's own refusals: XML versions
    // other than 1.0, the EBCDIC and Shift_JIS encodings, and any document type that declares an
    // entity, refers to a parameter entity or names an external file. Columns count from 1: the
    // declaration inside the root fails at column 14, just past the 13 characters of the start
    // tag.
    RunLoadCases({
        notWellFormed("empty file", "", "line 1, column 1: no element found"),
        notWellFormed("not XML at all", "This is not XML.\n", "line 1, column 1: syntax error"),
        notWellFormed("binary bytes", std::string("\0\xff\x10VLP\0", 7),
                      "line 1, column 2: not well-formed (invalid token)"),
        notWellFormed("unclosed root", "<velt_update>\n" + kernel,
                      "line 2, column 27: no element found"),
        notWellFormed("declaration inside the root", Root("<?xml version=\"1.0\"?>" + kernel),
                      "line 1, column 14: XML or text declaration not at start of entity"),
        // Measured to load before, each a package of its own.
        notWellFormed("text after the root", Root(kernel) + "junk",
                      "line 1, column 54: junk after document element"),
        notWellFormed("two root elements", Root(kernel) + Root(kernel),
                      "line 1, column 54: junk after document element"),
        notWellFormed("< in an attribute value", Root("<partition name=\"ROOT\" filename=\"a<b\"/>"),
                      "line 1, column 48: not well-formed (invalid token)"),
        notWellFormed("a bare & in an attribute value",
                      Root("<partition name=\"ROOT\" filename=\"a&b\"/>"),
                      "line 1, column 50: not well-formed (invalid token)"),
        notWellFormed("a raw control byte", Root("<partition name=\"ROOT\x01\"/>"),
                      "line 1, column 35: not well-formed (invalid token)"),
        notWellFormed("bytes that are not UTF-8", Root("<partition name=\"R\xff\"/>"),
                      "line 1, column 32: not well-formed (invalid token)"),
        notWellFormed("a second XML declaration",
                      "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>" + Root(kernel),
                      "line 2, column 1: XML or text declaration not at start of entity"),
        notWellFormed("an XML declaration after the root", Root(kernel) + "<?xml version=\"1.0\"?>",
                      "line 1, column 54: junk after document element"),
        notWellFormed("version 9.9", "<?xml version=\"9.9\"?>" + Root(kernel),
                      "line 1, column 1: the XML version \"9.9\" is not 1.0"),
        notWellFormed("version 1.1", "<?xml version=\"1.1\"?>" + Root(kernel),
                      "line 1, column 1: the XML version \"1.1\" is not 1.0"),
        notWellFormed("EBCDIC", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?>" + Root(kernel),
                      "line 1, column 31: the encoding \"EBCDIC\" is not supported; save the "
                      "description as UTF-8"),
        notWellFormed("Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + Root(kernel),
                      "line 1, column 31: the encoding \"Shift_JIS\" is not supported; save the "
                      "description as UTF-8"),
        notWellFormed("anything after a NUL byte", Root(kernel) + std::string("\0junk", 5),
                      "line 1, column 54: not well-formed (invalid token)"),
        notWellFormed("a NUL byte inside the root", "<velt_update>" + std::string("\0", 1) + kernel,
                      "line 1, column 14: not well-formed (invalid token)"),
        notWellFormed("an undefined entity", Root("<partition name=\"ROOT\" filename=\"&k;\"/>"),
                      "line 1, column 14: undefined entity"),
        // Malformed forms that a lenient parser lets through.
        notWellFormed("the same attribute twice", Root("<partition name=\"ROOT\" name=\"KERNEL\"/>"),
                      "line 1, column 37: duplicate attribute"),
        notWellFormed("a NUL reference", Root("<partition name=\"KERNEL&#0;junk\"/>"),
                      "line 1, column 37: reference to invalid character number"),
        notWellFormed("a surrogate reference", Root("<partition name=\"R&#xD800;\"/>"),
                      "line 1, column 32: reference to invalid character number"),
        notWellFormed("a reference without digits", Root("<partition name=\"&#;\"/>"),
                      "line 1, column 33: not well-formed (invalid token)"),
        notWellFormed("a mismatched end tag", "<velt_update>\n" + kernel + "\n</velt_updat>",
                      "line 3, column 3: mismatched tag"),
        // Document types: only a bare one is allowed.
        notWellFormed("an entity declared",
                      "<!DOCTYPE velt_update [\n  <!ENTITY k \"kernel.bin\">\n]>" + Root(kernel),
                      "line 2, column 14: the document type declares the entity \"k\"; entities "
                      "are not allowed in a description"),
        notWellFormed("an external entity",
                      "<!DOCTYPE velt_update [ <!ENTITY ext SYSTEM \"file:///etc/hostname\"> ]>" +
                          Root("<partition name=\"&ext;\"/>"),
                      "line 1, column 67: the document type declares the entity \"ext\"; "
                      "entities are not allowed in a description"),
        notWellFormed("an external document type",
                      "<!DOCTYPE velt_update SYSTEM \"http://example.invalid/velt.dtd\">" +
                          Root(kernel),
                      "line 1, column 30: the document type names the external file "
                      "\"http://example.invalid/velt.dtd\", which is never read; write "
                      "<!DOCTYPE velt_update> or none"),
        notWellFormed("a parameter entity reference",
                      "<!DOCTYPE velt_update [ %pe; ]>" +
                          Root("<partition name=\"ROOT\" filename=\"&k;\"/>"),
                      "line 1, column 25: the document type refers to a parameter entity; "
                      "entities are not allowed in a description"),
        notWellFormed("conditional sections inside the document",
                      "<!DOCTYPE velt_update [<![INCLUDE[]]>]>" + Root(kernel),
                      "line 1, column 24: syntax error"),
    });
}

// The same parser accepts what is XML; these load as before.
TEST(LoadPartitions, WellFormedFormsLoad) {
    // Declarations, comments, processing instructions and a bare or element-only DOCTYPE around
    // the root change nothing. References are resolved before lookup: "&#75;ERN&#x45;L" reads as
    // KERNEL and the file name as a&b's.bin, which is why that image is written under the decoded
    // name.
    RunLoadCases({
        {"declaration, comments and a bare DOCTYPE around the root",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
         "<!DOCTYPE velt_update>\n" +
             Root(Partition("ROOT")) + "\n<!-- end -->\n<?done?>\n",
         {}, -1, 1, LoadReason::Loaded, {}, ""},
        {"a DOCTYPE declaring elements only",
         "<!DOCTYPE velt_update [ <!ELEMENT velt_update ANY> ]>" + Root(Partition("ROOT")), {}, -1,
         1, LoadReason::Loaded, {}, ""},
        // A default from the document type is no attribute written: the
        // partition stays erase-only, as a reader of its element expects.
        {"an attribute default from the document type is not applied",
         "<!DOCTYPE velt_update [ <!ATTLIST partition filename CDATA \"k.bin\"> ]>" +
             Root(Partition("ROOT")),
         {}, -1, 1, LoadReason::Loaded, {}, ""},
        {"US-ASCII declared", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + Root(Partition("ROOT")),
         {}, -1, 1, LoadReason::Loaded, {}, ""},
        {"CDATA and comments inside a partition",
         Root("<partition name=\"ROOT\"><![CDATA[<x>]]><!-- c --></partition>"), {}, -1, 1,
         LoadReason::Loaded, {}, ""},
        {"predefined and character references",
         Root("<partition name=\"&#75;ERN&#x45;L\" filename=\"a&amp;b&apos;s.bin\"/>"),
         {{"a&b's.bin", "abc"}}, -1, 1, LoadReason::Loaded, {}, ""},
    });
}

TEST(LoadPartitions, PartitionNamesAndImages) {
    // One byte more than the 131072 of LOGO; the load still accepts it, and only the build, tested
    // further down, refuses it.
    const std::string logoTooLarge(131072 + 1, 'L');
    // A name that is missing, empty or not in the map ends the load with 0 and no message, keeping
    // earlier entries; the detail is the name exactly as written, so bs3 and " ROOT" appear
    // untouched, and it is empty when no name is given. An empty filename means erase only and
    // loads; a missing image or a folder named as one ends with ImageNotFound and the full path,
    // while an empty image is refused with the message.
    RunLoadCases({
        // Name missing, empty or not in the map: no message, entries before stay.
        {"name missing", Root(Partition("ROOT") + "<partition filename=\"k.bin\"/>"),
         {{"k.bin", "abc"}}, 0, 1, LoadReason::NameNotInMap, {}, ""},
        {"name empty", Root("<partition name=\"\"/>"), {}, 0, 0, LoadReason::NameNotInMap, {}, ""},
        {"name BS3", Root(Partition("bs3")), {}, 0, 0, LoadReason::NameNotInMap, {}, "bs3"},
        {"name ROOTFS", Root(Partition("ROOTFS")), {}, 0, 0, LoadReason::NameNotInMap, {},
         "ROOTFS"},
        {"name with a leading blank", Root(Partition(" ROOT")), {}, 0, 0,
         LoadReason::NameNotInMap, {}, " ROOT"},
        {"attribute Name is not name", Root("<partition Name=\"ROOT\"/>"), {}, 0, 0,
         LoadReason::NameNotInMap, {}, ""},
        {"unknown name after two valid ones",
         Root(Partition("KERNEL") + Partition("VAR") + Partition("ROOTFS")), {}, 0, 2,
         LoadReason::NameNotInMap, {}, "ROOTFS"},

        // Image files.
        {"image present", Root(Partition("KERNEL", "k.bin")), {{"k.bin", "abc"}}, -1, 1,
         LoadReason::Loaded, {}, ""},
        {"filename present but empty", Root(Partition("KERNEL", "")), {}, -1, 1,
         LoadReason::Loaded, {}, ""},
        {"image missing", Root(Partition("ROOT") + Partition("KERNEL", "k.bin")), {}, 0, 1,
         LoadReason::ImageNotFound, {}, "{parts}/k.bin"},
        {"filename is not trimmed", Root(Partition("KERNEL", " k.bin")), {{"k.bin", "abc"}}, 0, 0,
         LoadReason::ImageNotFound, {}, "{parts}/ k.bin"},
        {"a folder named as image", Root(Partition("KERNEL", "sub")), {{"sub/k.bin", "abc"}}, 0,
         0, LoadReason::ImageNotFound, {}, "{parts}/sub"},
        {"image of 0 bytes", Root(Partition("KERNEL", "k.bin")), {{"k.bin", ""}}, 0, 0,
         LoadReason::NotCorrect, {kNotCorrect}, "the image file \"{parts}/k.bin\" is empty"},
        {"image of 0 bytes after a valid entry",
         Root(Partition("ROOT") + Partition("KERNEL", "k.bin")), {{"k.bin", ""}}, 0, 1,
         LoadReason::NotCorrect, {kNotCorrect}, "the image file \"{parts}/k.bin\" is empty"},
        {"image larger than its partition is accepted", Root(Partition("LOGO", "logo.bin")),
         {{"logo.bin", logoTooLarge}}, -1, 1, LoadReason::Loaded, {}, ""},
    });
}

// A file name that reaches outside the partitions folder is refused before
// anything is looked up: a package must not carry any readable file.
TEST(LoadPartitions, FileNamesLeavingThePartitionsFolderAreRefused) {
    // Every refusal detail ends with this text; its "{parts}" has no slash after it, so Expand
    // puts in the bare folder.
    const std::string inside = "; image files must lie inside the partitions folder \"{parts}\"";
    auto refused = [&](const char* title, const std::string& filename, const std::string& why) {
        // ROOT comes first so each refusal shows count 1, the entry before kept, and k.bin exists
        // so the refusal cannot come from a failed lookup.
        return LoadCase{title, Root(Partition("ROOT") + Partition("KERNEL", filename)),
                        {{"k.bin", "abc"}}, 0, 1, LoadReason::NotCorrect, {kNotCorrect},
                        "the file name " + test::QuotedValue(filename) + " " + why + inside};
    };
    const std::string up = "steps up with \"..\"";
    // A ".." step at the start, in the middle or at the end, a leading slash or backslash, and a
    // letter followed by a colon are all refused, whichever separator is used; "k..bin" and
    // "./k.bin" still load because no step leaves the folder.
    RunLoadCases({
        refused("backslash steps up", "..\\..\\..\\etc\\hostname", up),
        refused("slash steps up", "../k.bin", up),
        refused("down and up again", "sub/../k.bin", up),
        refused("a step up at the end", "sub\\..", up),
        refused("a step up alone", "..", up),
        refused("absolute POSIX path", "/etc/hostname", "starts at the top of a drive"),
        refused("leading slash", "/k.bin", "starts at the top of a drive"),
        refused("leading backslash", "\\k.bin", "starts at the top of a drive"),
        refused("network share", "\\\\server\\share\\k.bin", "starts at the top of a drive"),
        refused("drive letter and backslash", "C:\\k.bin", "names a drive"),
        refused("drive letter without a separator", "c:k.bin", "names a drive"),
        refused("a drive-relative name", "k:1.bin", "names a drive"),
        // Names that only look like steps stay inside.
        {"two dots inside a name", Root(Partition("KERNEL", "k..bin")), {{"k..bin", "abc"}}, -1, 1,
         LoadReason::Loaded, {}, ""},
        {"a dot folder", Root(Partition("KERNEL", "./k.bin")), {{"k.bin", "abc"}}, -1, 1,
         LoadReason::Loaded, {}, ""},
    });
}

// Names that only look like steps or drives, which only POSIX can give an
// image file.
TEST(LoadPartitions, NamesLikeStepsOrDrivesStayInsideOnPosix) {
    if (test::kWindows) {
        GTEST_SKIP() << "Windows cannot hold the images: it drops the dots of \"...\", and "
                        "\"kernel:1.bin\" is a stream of the file \"kernel\"";
    }
    // Unlike "k:1.bin", whose colon follows a single letter at the start, a colon later in the
    // name names no drive.
    RunLoadCases({
        {"three dots are a name", Root(Partition("KERNEL", "...")), {{"...", "abc"}}, -1, 1,
         LoadReason::Loaded, {}, ""},
        {"a colon later in the name", Root(Partition("KERNEL", "kernel:1.bin")),
         {{"kernel:1.bin", "abc"}},
         -1, 1, LoadReason::Loaded, {}, ""},
    });
}



// What the load ignores is reported as data, one warning each, and changes
// no entry.
TEST(LoadPartitions, ReportsWhatItIgnores) {
    struct WarningCase {
        const char* title;
        std::string children;  // of the root, which starts on line 1
        double count;
        std::vector<std::string> warnings;
    };
    // Every row loads with -1: warnings change no entry. Content of only white space, as in the
    // newline inside LOGO, gives no warning, and the no-partition warning comes after the
    // per-element ones. A name given again in another case is still reported, with the line of its
    // first use.
    const WarningCase cases[] = {
        {"nothing ignored", "\n" + Partition("KERNEL") + "\n" + Partition("ROOT", "k.bin"), 2, {}},
        {"an attribute close to filename",
         "\n<partition name=\"KERNEL\" file=\"k.bin\"/>",
         1,
         {"line 2: the attribute \"file\" of partition \"KERNEL\" is ignored; did you mean "
          "\"filename\"?"}},
        {"misspelt and other attributes",
         "<partition name=\"ROOT\" fileName=\"k.bin\" filname=\"k.bin\" nmae=\"x\" note=\"y\"/>",
         1,
         {"line 1: the attribute \"fileName\" of partition \"ROOT\" is ignored; did you mean "
          "\"filename\"?",
          "line 1: the attribute \"filname\" of partition \"ROOT\" is ignored; did you mean "
          "\"filename\"?",
          "line 1: the attribute \"nmae\" of partition \"ROOT\" is ignored; did you mean \"name\"?",
          "line 1: the attribute \"note\" of partition \"ROOT\" is ignored"}},
        {"skipped elements",
         "\n\n<partiton name=\"ROOT\"/><other/>",
         0,
         {"line 3: the element \"partiton\" is skipped: only \"partition\" elements are read; did "
          "you mean \"partition\"?",
          "line 3: the element \"other\" is skipped: only \"partition\" elements are read",
          "the description has no <partition> element; the package would hold no records"}},
        {"content of a partition",
         "<partition name=\"ROOT\">\n  text</partition>\n<partition name=\"VAR\"><!-- c --></partition>"
         "<partition name=\"LOGO\">\n</partition>",
         3,
         {"line 1: what partition \"ROOT\" holds is ignored (text)",
          "line 3: what partition \"VAR\" holds is ignored (a comment)"}},
        {"a partition named again, in any case",
         Partition("KERNEL") + "\n" + Partition("ROOT") + "\n" + Partition("kernel"),
         3,
         {"line 3: partition \"kernel\" is named again (first on line 1); each gives a record of "
          "its own"}},
        // LOGO holds 131072 bytes; 131073 fill to 132096.
        {"an image too large for its partition",
         Partition("VAR") + "\n" + Partition("LOGO", "big.bin") + Partition("KERNEL", "k.bin"), 3,
         {"line 2: the image \"{parts}/big.bin\" does not fit: partition \"LOGO\" holds 131072 "
          "bytes; the image takes 132096 once filled to a multiple of 1024; the build refuses it"}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        // Both images are written in every row so any row can name them; only the rows that refer
        // to them have them read.
        workspace.Image("k.bin", "abc");
        workspace.Image("big.bin", std::string(131073, 'B'));
        // On a wrong result the detail is printed to show why the load stopped.
        EXPECT_EQ(workspace.Load(Root(c.children)), -1) << LastLoadReport().detail;
        EXPECT_EQ(state.PartitionCount, c.count);
        std::vector<std::string> warnings;
        for (const std::string& w : c.warnings) {
            warnings.push_back(Expand(w, workspace.PartitionsFolder()));
        }
        EXPECT_EQ(LastLoadReport().warnings, warnings);
        // Warnings go only to the report; the platform shows nothing.
        EXPECT_TRUE(workspace.Messages().empty());
    }
}

// A default that the document type gives an attribute is not applied, and
// says so: the partition below only erases, though the default names an image.
TEST(LoadPartitions, WarnsThatAttributeDefaultsAreNotApplied) {
    Workspace workspace;
    workspace.Image("k.bin", "abc");
    const std::string description =
        "<!DOCTYPE velt_update [\n  <!ATTLIST partition filename CDATA \"k.bin\">\n"
        "  <!ATTLIST partition name CDATA #REQUIRED> ]>\n" +
        Root(Partition("KERNEL"));
    EXPECT_EQ(workspace.Load(description), -1) << LastLoadReport().detail;
    // ASSERT stops before entry 0 is indexed when it is missing; Command 0 is the erase-only
    // command, as the var entry further down shows.
    ASSERT_EQ(state.PartitionCount, 1);
    EXPECT_EQ(state.PartitionEntries[0].Command, 0);
    EXPECT_EQ(LastLoadReport().warnings,
              std::vector<std::string>{
                  "line 2: the document type gives the attribute \"filename\" of \"partition\" "
                  "the default \"k.bin\", which is not applied: write the attribute in each "
                  "element"});
    EXPECT_TRUE(workspace.Messages().empty());
}

// Nested entities would blow up memory; they are refused before any is used.
TEST(LoadPartitions, EntitiesAreNotExpanded) {
    // Each of nine levels refers ten times to the one before, so lol9 would expand to 10^9 copies
    // of "lol".
    std::string lol = "<!DOCTYPE velt_update [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        std::string previous = level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
        std::string value;
        for (int i = 0; i < 10; ++i) value += previous;
        lol += "  <!ENTITY lol" + std::to_string(level) + " \"" + value + "\">\n";
    }
    lol += "]>\n";
    RunLoadCases({
        {"a billion laughs", lol + Root(Partition("&lol9;")), {}, 0, 0, LoadReason::NotWellFormed,
         {},
         "not well-formed XML at line 2, column 16: the document type declares the entity "
         "\"lol\"; entities are not allowed in a description"},
    });
}

// Hostile descriptions end cleanly: no crash, no stack overflow.
TEST(LoadPartitions, SurvivesHostileDescriptions) {
    // Each "<n>" is 3 characters, so the open tags take 600000 columns; after the 13 of
    // "<velt_update>" the unclosed case ends at column 600014.
    constexpr int kDepth = 200000;
    std::string open;
    std::string close;
    for (int i = 0; i < kDepth; ++i) {
        open += "<n>";
        close += "</n>";
    }
    // 16777216 characters; the NameNotInMap detail must hold the name whole, not shortened as text
    // inside the root is.
    const std::string hugeName(16 * 1024 * 1024, 'K');

    RunLoadCases({
        {"deep nesting in a skipped element", Root("<other>" + open + close + "</other>"), {}, -1,
         0, LoadReason::Loaded, {}, ""},
        {"deep nesting in a partition",
         Root("<partition name=\"ROOT\">" + open + close + "</partition>"), {}, -1, 1,
         LoadReason::Loaded, {}, ""},
        {"deep nesting never closed", "<velt_update>" + open, {}, 0, 0, LoadReason::NotWellFormed,
         {}, "not well-formed XML at line 1, column 600014: no element found"},
        {"a 16 MiB name", Root(Partition(hugeName)), {}, 0, 0, LoadReason::NameNotInMap, {},
         hugeName},
    });
}

TEST(LoadPartitions, BuildsTheEntriesOfKernelAndVar) {
    Workspace workspace;
    // The length 3 is given so the NUL byte stays part of the image.
    const std::string image = workspace.Image("kernel.bin", std::string("\x01\x00\xff", 3));
    const std::int16_t result =
        workspace.Load(Root(Partition("KERNEL", "kernel.bin") + "\n" + Partition("var")));

    EXPECT_EQ(result, -1);
    EXPECT_TRUE(workspace.Messages().empty());
    ASSERT_EQ(state.PartitionCount, 2);
    ASSERT_EQ(state.PartitionEntries.size(), 2u);

    const PartitionEntry& kernel = state.PartitionEntries[0];
    EXPECT_EQ(kernel.Name, "KERNEL");
    // Address and length come from the name map, since the description gives only name and file;
    // KERNEL spans 2097152 bytes.
    EXPECT_EQ(kernel.Address, 63963136);
    EXPECT_EQ(kernel.Length, 2097152);
    // DataLength is the image's own size, 3, not a size filled up to 1024.
    EXPECT_EQ(kernel.DataLength, 3);
    EXPECT_EQ(kernel.Data, (ByteArray{0x01, 0x00, 0xff}));
    EXPECT_EQ(kernel.Command, 1);
    EXPECT_EQ(kernel.CommandText, "ERASE AND PROGRAM");
    EXPECT_EQ(kernel.FileName, image);

    const PartitionEntry& var = state.PartitionEntries[1];
    // The name is stored as written, in lowercase, though the map matched it in any case.
    EXPECT_EQ(var.Name, "var");
    EXPECT_EQ(var.Address, 16777216);
    EXPECT_EQ(var.Length, 42860544);
    EXPECT_EQ(var.DataLength, 0);
    EXPECT_TRUE(var.Data.empty());
    EXPECT_EQ(var.Command, 0);
    EXPECT_EQ(var.CommandText, "ONLY ERASE");
    EXPECT_EQ(var.FileName, "");

    // These fields do not depend on the description and come out the same for both entries.
    for (const PartitionEntry& entry : state.PartitionEntries) {
        SCOPED_TRACE(entry.Name);
        EXPECT_EQ(entry.MemoryType, 2);
        EXPECT_EQ(entry.MemoryTypeName, "NAND");
        EXPECT_EQ(entry.Version, 0);
        EXPECT_EQ(entry.VersionText, "NO_VERSION");
        EXPECT_EQ(entry.Compressed, 0);
        EXPECT_EQ(entry.CompressedText, "NO_COMPRESSED");
        EXPECT_EQ(entry.Scrambled, 0);
        EXPECT_EQ(entry.ScrambledText, "NO_SCRAMBLE");
        EXPECT_EQ(entry.Limit, 0);
        EXPECT_EQ(entry.LimitText, "NO_LIMIT");
    }
    EXPECT_EQ(LastLoadReport().reason, LoadReason::Loaded);
}

TEST(LoadPartitions, ReadsImagesFromThePartitionsFolderAndSubfolders) {
    // filename is the text in the description and fileOnDisk the same file as created; backslashes
    // and slashes both become folder separators.
    struct PathCase {
        const char* title;
        std::string filename;    // as written in the description
        std::string fileOnDisk;  // relative to the partitions folder
    };
    const PathCase cases[] = {
        {"plain name", "k.bin", "k.bin"},
        {"backslash separates folders", "sub\\deeper\\k.bin", "sub/deeper/k.bin"},
        {"slash separates folders", "sub/k.bin", "sub/k.bin"},
        {"non-ASCII name", "k\xc3\xa4se.bin", "k\xc3\xa4se.bin"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        const std::string expected = workspace.Image(c.fileOnDisk, "image bytes");
        ASSERT_EQ(workspace.Load(Root(Partition("ROOT", c.filename))), -1);
        ASSERT_EQ(state.PartitionEntries.size(), 1u);
        const std::string& fileName = state.PartitionEntries[0].FileName;
        // FileName takes the on-disk form under the partitions folder, and equivalent() checks
        // that it names the file written, whatever the spelling of the separators.
        EXPECT_EQ(fileName, test::InFolder(workspace.PartitionsFolder(), c.fileOnDisk));
        EXPECT_TRUE(fs::equivalent(test::FromUtf8(fileName), test::FromUtf8(expected))) << fileName;
        // "image bytes" is 11 bytes.
        EXPECT_EQ(state.PartitionEntries[0].DataLength, 11);
    }
}

TEST(LoadPartitions, FollowsSymlinksToImages) {
    if (test::kWindows) {
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and mingw's "
                        "std::filesystem does not make them";
    }
    Workspace workspace;
    const std::string target = workspace.dir.Write("elsewhere/real.bin", "xyz");
    // The link lies inside the partitions folder but points outside it; only the written name is
    // checked, so the link is followed and its three bytes read.
    fs::create_symlink(test::FromUtf8(target),
                       test::FromUtf8(test::InFolder(workspace.PartitionsFolder(), "link.bin")));
    ASSERT_EQ(workspace.Load(Root(Partition("BS1", "link.bin"))), -1);
    EXPECT_EQ(state.PartitionEntries[0].Data, (ByteArray{'x', 'y', 'z'}));
}

// Nothing that could block is ever opened: the load ends at once with the
// image not found (a hang here fails the test by its time limit).
TEST(LoadPartitions, AFifoNamedAsImageIsNotFound) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its folders; ADescriptionThatIsNotAFileIsNotFound "
                    "checks its devices";
#else
    Workspace workspace;
    const std::string fifo = workspace.PartitionsFolder() + "/fifo.bin";
    // Opening a FIFO for reading waits for a writer, so the load must see that it is no regular
    // file and end with ImageNotFound, ROOT kept.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(workspace.Load(Root(Partition("ROOT") + Partition("KERNEL", "fifo.bin"))), 0);
    EXPECT_EQ(state.PartitionCount, 1);
    EXPECT_TRUE(workspace.Messages().empty());
    EXPECT_EQ(LastLoadReport().reason, LoadReason::ImageNotFound);
    EXPECT_EQ(LastLoadReport().detail, fifo);
#endif
}

TEST(LoadPartitions, ADescriptionThatIsNotAFileIsNotFound) {
    Workspace workspace;
    const std::string folder = workspace.dir / "folder.xml";
    fs::create_directory(test::FromUtf8(folder));
#ifdef _WIN32
    const std::string paths[] = {workspace.dir / "missing.xml", folder, "NUL", "CON", ""};
#else
    const std::string fifo = workspace.dir / "fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {workspace.dir / "missing.xml", folder, fifo, "/dev/null", ""};
#endif
    // Missing, a folder, a FIFO or device, or empty: each path gives 0 with the not-found message
    // and the path as given in the detail; messages are cleared because the workspace is reused.
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        workspace.platform->messages.clear();
        EXPECT_EQ(LoadPartitions(path), 0);
        EXPECT_EQ(state.PartitionCount, 0);
        ExpectMessages(workspace.Messages(), {kNotFound});
        EXPECT_EQ(LastLoadReport().reason, LoadReason::DescriptionNotFound);
        EXPECT_EQ(LastLoadReport().detail, path);
    }
}

// Files whose size the system states but cannot deliver: kernel attribute
// files claim 4096 bytes and hold a few.
TEST(LoadPartitions, AFileThatCannotBeReadWholeIsNotCorrect) {
    if (test::kWindows) GTEST_SKIP() << "needs a Linux kernel attribute file and a symbolic link";
    const std::string shortFile = "/sys/kernel/uevent_seqnum";
    if (!fs::is_regular_file(shortFile) || fs::file_size(shortFile) == 0) {
        GTEST_SKIP() << shortFile << " is not available here";
    }
    {
        SCOPED_TRACE("image");
        Workspace workspace;
        // The image is reached through a link in the partitions folder, so the loader's own read
        // meets the short file.
        fs::create_symlink(shortFile, workspace.PartitionsFolder() + "/short.bin");
        EXPECT_EQ(workspace.Load(Root(Partition("ROOT") + Partition("KERNEL", "short.bin"))), 0);
        EXPECT_EQ(state.PartitionCount, 1);
        ExpectMessages(workspace.Messages(), {kNotCorrect});
        EXPECT_EQ(LastLoadReport().reason, LoadReason::NotCorrect);
        EXPECT_NE(LastLoadReport().detail.find("short.bin"), std::string::npos);
    }
    {
        SCOPED_TRACE("description");
        Workspace workspace;
        // Here the description itself is the short file, and the detail names it.
        EXPECT_EQ(LoadPartitions(shortFile), 0);
        ExpectMessages(workspace.Messages(), {kNotCorrect});
        EXPECT_EQ(LastLoadReport().reason, LoadReason::NotCorrect);
        EXPECT_NE(LastLoadReport().detail.find(shortFile), std::string::npos);
    }
}

TEST(LoadPartitions, WarnsOnceWhenThePartitionsFolderIsMissing) {
    struct FolderCase {
        const char* title;
        std::string xml;
        bool partitionsIsAFile;  // an ordinary file named "partitions" is found too
        std::int16_t result;
        double count;
        LoadReason reason;
        bool warned;
    };
    // The missing-folder message comes once even when several partitions are read, and before any
    // name or root content is checked; only a missing root ends the load before the folder is
    // looked at, and an ordinary file named partitions is taken as present.
    const FolderCase cases[] = {
        {"erase-only partitions load", Root(Partition("ROOT") + Partition("KERNEL", "")), false, -1,
         2, LoadReason::Loaded, true},
        {"an image ends the load silently",
         Root(Partition("ROOT") + Partition("KERNEL", "k.bin") + Partition("VAR")), false, 0, 1,
         LoadReason::ImageNotFound, true},
        {"warned before any partition is read", Root(Partition("BS3")), false, 0, 0,
         LoadReason::NameNotInMap, true},
        {"an empty root is warned about first", Root(""), false, 0, 0, LoadReason::EmptyRoot, true},
        {"a missing root ends before the folder is checked", "<other/>", false, 0, 0,
         LoadReason::RootMissing, false},
        {"a file named partitions counts as present", Root(Partition("ROOT")), true, -1, 1,
         LoadReason::Loaded, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        // Removes the folder the Workspace constructor made, so each case starts without it.
        fs::remove(test::FromUtf8(workspace.PartitionsFolder()));
        if (c.partitionsIsAFile) workspace.dir.Write("partitions", "not a folder");

        EXPECT_EQ(workspace.Load(c.xml), c.result);
        EXPECT_EQ(state.PartitionCount, c.count);
        EXPECT_EQ(LastLoadReport().reason, c.reason);
        std::vector<Message> expected;
        if (c.warned) {
            // The message names the program folder, not the partitions path, under the caption
            // Error.
            expected.push_back(
                {"The partitions directory not exist in " + test::ToUtf8(workspace.dir.path()),
                 "Error"});
        }
        ExpectMessages(workspace.Messages(), expected);
    }
}

// --partitions points the loader at a folder of the user's choosing.
TEST(LoadPartitions, TakesThePartitionsFolderFromThePlatform) {
    Workspace workspace;
    RecordingPlatform platform;
    const std::string folder = workspace.dir / "images";
    platform.ChoosePartitionsFolder(folder);
    // This second platform takes over from the workspace's, so the expected messages are in this
    // platform's list.
    SetPlatform(&platform);
    const std::string description = workspace.Description(Root(Partition("ROOT", "r.bin")));

    // images does not exist yet, so the load ends with 0 after the message, and the detail is the
    // path the image would have.
    EXPECT_EQ(LoadPartitions(description), 0);
    ExpectMessages(platform.messages,
                   {{"The partitions directory not exist in " + folder, "Error"}});
    EXPECT_EQ(LastLoadReport().detail, test::InFolder(folder, "r.bin"));

    // Once r.bin exists in the chosen folder, the same description loads and that folder becomes
    // PartitionsDir.
    workspace.dir.Write("images/r.bin", "r");
    EXPECT_EQ(LoadPartitions(description), -1);
    EXPECT_EQ(state.PartitionsDir, folder);
    EXPECT_EQ(state.PartitionEntries[0].FileName, test::InFolder(folder, "r.bin"));
}

TEST(LoadPartitions, EveryLoadStartsFromNothing) {
    Workspace workspace;
    workspace.Image("k.bin", "abc");
    const std::string good =
        workspace.Description(Root(Partition("KERNEL", "k.bin") + Partition("VAR")));
    const std::string missing = workspace.dir / "missing.xml";

    ASSERT_EQ(LoadPartitions(good), -1);
    ASSERT_EQ(state.PartitionCount, 2);
    // The first load's document is kept for comparison: a later load must make a new one.
    const auto firstDocument = state.XmlDocument;
    EXPECT_EQ(firstDocument->rootName, "velt_update");
    EXPECT_NE(state.XmlHelper, nullptr);
    EXPECT_EQ(state.PartitionsDir, workspace.PartitionsFolder());

    // A missing description leaves neither a count nor entries behind.
    EXPECT_EQ(LoadPartitions(missing), 0);
    // The failed load leaves a new document with no root and nothing from the load before.
    EXPECT_EQ(state.PartitionCount, 0);
    EXPECT_TRUE(state.PartitionEntries.empty());
    EXPECT_NE(state.XmlDocument, firstDocument);
    EXPECT_FALSE(state.XmlDocument->HasRoot());

    ASSERT_EQ(LoadPartitions(good), -1);
    // This rewrites update.xml, the very file good names, so the next load of good reads ROOT then
    // BS3: BS3 ends it with 0 and only ROOT stays.
    workspace.Description(Root(Partition("ROOT") + Partition("BS3")));
    EXPECT_EQ(LoadPartitions(good), 0);
    EXPECT_EQ(state.PartitionCount, 1);
    ASSERT_EQ(state.PartitionEntries.size(), 1u);
    EXPECT_EQ(state.PartitionEntries[0].Name, "ROOT");
}

// The same description in the encodings a description is saved in.
enum class Encoding { Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom, Utf16Le, Utf16Be, Latin1, Ascii };

// Turns the UTF-16 text into bytes of the given encoding, BOM first where one is named. ä (U+00E4)
// becomes E4 00 or 00 E4 in UTF-16, E4 in Latin-1, "&#228;" in ASCII and C3 A4 in UTF-8.
std::string Encode(const std::u16string& text, Encoding encoding) {
    std::string bytes;
    // Writes one 16-bit unit, high byte first only for big endian; 0xFEFF thus gives the BOM FE FF
    // or FF FE.
    auto unit16 = [&](char16_t unit, bool bigEndian) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    switch (encoding) {
        case Encoding::Utf16LeBom:
        case Encoding::Utf16BeBom:
        case Encoding::Utf16Le:
        case Encoding::Utf16Be: {
            const bool bigEndian =
                encoding == Encoding::Utf16BeBom || encoding == Encoding::Utf16Be;
            if (encoding == Encoding::Utf16LeBom || encoding == Encoding::Utf16BeBom) {
                unit16(0xFEFF, bigEndian);
            }
            for (char16_t unit : text) unit16(unit, bigEndian);
            return bytes;
        }
        case Encoding::Latin1:
            // Latin-1 keeps only the low byte of each unit, which is enough because the text holds
            // nothing beyond U+00FF.
            for (char16_t unit : text) bytes += static_cast<char>(unit);
            return bytes;
        case Encoding::Ascii:  // anything beyond ASCII as a character reference
            for (char16_t unit : text) {
                bytes += unit < 0x80 ? std::string(1, static_cast<char>(unit))
                                     : "&#" + std::to_string(unit) + ";";
            }
            return bytes;
        case Encoding::Utf8Bom:
            bytes = "\xef\xbb\xbf";
            [[fallthrough]];
        case Encoding::Utf8:
            for (char16_t unit : text) {  // the text holds nothing beyond U+07FF
                if (unit < 0x80) {
                    bytes += static_cast<char>(unit);
                } else {
                    // 0xE4 >> 6 is 3, giving 0xC3, and 0xE4 & 0x3F is 0x24, giving 0xA4.
                    bytes += static_cast<char>(0xC0 | (unit >> 6));
                    bytes += static_cast<char>(0x80 | (unit & 0x3F));
                }
            }
            return bytes;
    }
    return bytes;
}

TEST(LoadPartitions, LoadsEveryEncodingAndLineEnd) {
    // Every case encodes this same text, varying only declaration and line ends, so each must
    // yield the same two entries.
    auto description = [](const std::u16string& declaration, const std::u16string& newline) {
        return declaration + newline + u"<velt_update>" + newline +
               u"  <partition name=\"KERNEL\" filename=\"k\u00e4se.bin\"/>" + newline +
               u"  <partition name=\"ROOT\"/>" + newline + u"</velt_update>" + newline;
    };
    struct EncodingCase {
        const char* title;
        std::u16string declaration;
        std::u16string newline;
        Encoding encoding;
    };
    const EncodingCase cases[] = {
        {"UTF-8", u"", u"\n", Encoding::Utf8},
        {"UTF-8 with declaration", u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", u"\n",
         Encoding::Utf8},
        {"UTF-8 with BOM", u"<?xml version=\"1.0\"?>", u"\n", Encoding::Utf8Bom},
        {"UTF-8, CRLF", u"<?xml version=\"1.0\"?>", u"\r\n", Encoding::Utf8},
        {"UTF-16 LE with BOM, CRLF", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", u"\r\n",
         Encoding::Utf16LeBom},
        {"UTF-16 BE with BOM, CRLF", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", u"\r\n",
         Encoding::Utf16BeBom},
        {"UTF-16 LE with BOM, no declaration", u"", u"\n", Encoding::Utf16LeBom},
        // Without a BOM the first characters, "<?", show the byte order.
        {"UTF-16 LE without BOM", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", u"\n",
         Encoding::Utf16Le},
        {"UTF-16 BE without BOM", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", u"\r\n",
         Encoding::Utf16Be},
        {"US-ASCII declared, the name written as a reference",
         u"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", u"\n", Encoding::Ascii},
        {"ISO-8859-1 declared", u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", u"\r\n",
         Encoding::Latin1},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        // The image name is written in UTF-8, so each encoding must decode the filename to these
        // same bytes for KERNEL's image to be found.
        const std::string image = workspace.Image("k\xc3\xa4se.bin", "umlaut");
        EXPECT_EQ(workspace.Load(Encode(description(c.declaration, c.newline), c.encoding)), -1)
            << LastLoadReport().detail;
        ASSERT_EQ(state.PartitionCount, 2);
        EXPECT_EQ(state.PartitionEntries[0].FileName, image);
        EXPECT_EQ(state.PartitionEntries[0].DataLength, 6);
        EXPECT_EQ(state.PartitionEntries[1].Name, "ROOT");
        EXPECT_TRUE(workspace.Messages().empty());
    }
}

}  // namespace
}  // namespace vlp

namespace vlp {
namespace {

// Without a partitions folder beside the program, the one beside the
// description serves, so an installed program works on a project folder.
TEST(LoadPartitions, FallsBackToThePartitionsFolderBesideTheDescription) {
    // Each row sets which partitions folders exist and whether one was chosen, and gives the
    // folder, message and warning that must follow.
    struct FolderCase {
        const char* title;
        bool besideProgram;
        bool besideDescription;
        bool chosen;  // a folder chosen on the command line, which does not exist
        std::string expectedFolder;  // "prog", "project" or "chosen"
        bool warned;                 // the folder message
        bool bothFoldersNamed;       // the warning that the program's folder wins
    };
    const FolderCase cases[] = {
        {"only beside the description", false, true, false, "project", false, false},
        {"beside the program wins, and says so", true, true, false, "prog", false, true},
        {"only beside the program", true, false, false, "prog", false, false},
        {"neither: the program's folder is named", false, false, false, "prog", true, false},
        {"a chosen folder decides alone", false, true, true, "chosen", true, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.title);
        // A plain TempDir and platform instead of Workspace, so no partitions folder exists until
        // a case writes k.bin into one.
        TempDir dir;
        ScopedRecordingPlatform platform;
        const std::string prog = dir / "bin";
        const std::string project = dir / "project";
        const std::string chosen = dir / "chosen";
        fs::create_directories(test::FromUtf8(prog));
        platform->programFolder = prog;
        if (c.chosen) platform->ChoosePartitionsFolder(chosen);
        if (c.besideProgram) dir.Write("bin/partitions/k.bin", "program");
        if (c.besideDescription) dir.Write("project/partitions/k.bin", "project");
        const std::string description =
            dir.Write("project/update.xml", Root(Partition("KERNEL")));

        // The description names KERNEL without a file, so the load ends with -1 even where no
        // folder exists, and the folder it settles on is still recorded.
        EXPECT_EQ(LoadPartitions(description), -1);
        const std::string folders[] = {test::InFolder(prog, "partitions"),
                                       test::InFolder(project, "partitions"), chosen};
        // Maps the row's tag to one of the three folders.
        const std::string expected = c.expectedFolder == "prog"      ? folders[0]
                                     : c.expectedFolder == "project" ? folders[1]
                                                                     : folders[2];
        EXPECT_EQ(state.PartitionsDir, expected);
        std::vector<Message> messages;
        std::vector<std::string> tried;
        // When warned, the message names the folder in its text and what was looked for in its
        // detail; the report lists the same folders, only the chosen one when one was given.
        if (c.warned) {
            const std::string lookedFor =
                c.chosen ? "looked for \"" + chosen + "\""
                         : "looked for \"" + folders[0] + "\" and \"" + folders[1] + "\"";
            messages.push_back(
                {"The partitions directory not exist in " + (c.chosen ? chosen : prog), "Error",
                 lookedFor});
            tried = c.chosen ? std::vector<std::string>{chosen}
                             : std::vector<std::string>{folders[0], folders[1]};
        }
        ExpectMessages(platform->messages, messages);
        EXPECT_EQ(LastLoadReport().partitionsFoldersTried, tried);
        std::vector<std::string> warnings;
        // Only when both folders exist does the report warn that the program's one was used.
        if (c.bothFoldersNamed) {
            warnings.push_back("the images are read from \"" + folders[0] +
                               "\" beside the program, not from \"" + folders[1] +
                               "\" beside the description; name the folder to use with "
                               "--partitions");
        }
        EXPECT_EQ(LastLoadReport().warnings, warnings);
    }
}

// A description beside the program has one partitions folder, whichever
// way its path is written: nothing to warn about.
TEST(LoadPartitions, OneFolderReachedTwoWaysIsNoSurprise) {
    TempDir dir;
    ScopedRecordingPlatform platform;
    dir.Write("bin/partitions/k.bin", "program");
    dir.Write("bin/update.xml", Root(Partition("KERNEL", "k.bin")));
    std::error_code linked;
    // The error_code form reports a failure instead of throwing, so the test can skip where links
    // cannot be made.
    fs::create_directory_symlink(dir / "bin", dir / "link", linked);
    if (linked) GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    platform->programFolder = dir / "bin";
    // Through the link and through "./" the description lies beside the program, and the folder is
    // reported as bin/partitions, not through the link.
    for (const std::string& description : {dir / "link/update.xml", dir / "bin/./update.xml"}) {
        SCOPED_TRACE(description);
        EXPECT_EQ(LoadPartitions(description), -1);
        EXPECT_EQ(state.PartitionsDir, dir / "bin/partitions");
        EXPECT_TRUE(LastLoadReport().warnings.empty());
    }
}

// The loader's own messages keep their texts, with the reason below them.
TEST(LoadPartitions, ItsMessagesGiveTheReasonBelowTheirText) {
    Workspace workspace;
    const std::string description = workspace.dir / "update.xml";
    // The result is not checked here, only the message, whose detail is the quoted description
    // path followed by the reason.
    workspace.Load(Root(Partition("ROOT") + "<!-- a note -->"));
    ExpectMessages(workspace.Messages(),
                   {{"File partitions not correct!", "VLPCreator",
                     "\"" + description + "\": a comment inside <velt_update>"}});

    workspace.platform->messages.clear();
    const std::string missing = workspace.dir / "missing.xml";
    EXPECT_EQ(LoadPartitions(missing), 0);
    ExpectMessages(workspace.Messages(),
                   {{"File partitions not found!", "VLPCreator", "\"" + missing + "\" is not a file"}});
}

// An image that cannot fit its partition is not read: its length decides,
// and the build refuses the entry as before, writing nothing.
TEST(LoadPartitions, AnImageLargerThanItsPartitionIsNotRead) {
    struct SizeCase {
        const char* title;
        std::size_t size;  // LOGO holds 131072 bytes
        bool read;
    };
    // 130049 bytes fill to 128 * 1024, exactly 131072, and so still fit; 131073 would fill to
    // 132096.
    const SizeCase cases[] = {
        {"exactly the partition", 131072, true},
        {"fills to exactly the partition", 131072 - 1023, true},
        {"one byte more", 131072 + 1, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        const std::string image = workspace.Image("logo.bin", std::string(c.size, 'L'));
        ASSERT_EQ(workspace.Load(Root(Partition("LOGO", "logo.bin"))), -1);
        const PartitionEntry& entry = state.PartitionEntries.at(0);
        // DataLength keeps the file's size even when the data is not read.
        EXPECT_EQ(entry.DataLength, static_cast<double>(c.size));
        EXPECT_EQ(entry.Data.size(), c.read ? c.size : 0u);
        EXPECT_EQ(entry.FileName, image);
        EXPECT_EQ(entry.Command, 1);
        EXPECT_EQ(entry.CommandText, "ERASE AND PROGRAM");

        const std::string package = workspace.dir / "out.VLP";
        // BuildPackage gives no value when it writes the package and 0 for the oversize entry, and
        // then no file exists.
        EXPECT_EQ(BuildPackage(package), c.read ? std::nullopt : std::optional<std::size_t>(0));
        EXPECT_EQ(fs::exists(test::FromUtf8(package)), c.read);
    }
}

// A read that races a writer must not give a torn image.
TEST(LoadPartitions, AnImageThatChangesWhileReadIsNotCorrect) {
    struct ChangeCase {
        const char* title;
        // change runs right after the loader has read the file, to act as a writer at that moment.
        void (*change)(const std::string& path);
    };
    const ChangeCase cases[] = {
        {"it grows", [](const std::string& path) {
             std::ofstream(path, std::ios::app) << "more";
         }},
        {"it is rewritten with the same size", [](const std::string& path) {
             // Size and bytes stay; moving the modification time back a day is the only change, so
             // the loader must compare more than the size to notice it.
             const fs::path file = test::FromUtf8(path);
             fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace workspace;
        const std::string image = workspace.Image("k.bin", "kernel");
        // The hook sees every path the loader reads and changes only the image, not the
        // description.
        native::SetReadFinishedHook([&](const std::string& path) {
            if (path == image) c.change(path);
        });
        EXPECT_EQ(workspace.Load(Root(Partition("ROOT") + Partition("KERNEL", "k.bin"))), 0);
        // Cleared at once so that no later load runs a hook that refers to this iteration's case
        // and image.
        native::SetReadFinishedHook(nullptr);
        EXPECT_EQ(state.PartitionCount, 1);
        ExpectMessages(workspace.Messages(), {kNotCorrect});
        EXPECT_EQ(LastLoadReport().reason, LoadReason::NotCorrect);
        EXPECT_EQ(LastLoadReport().detail,
                  "\"" + image + "\" changed while it was read; try again when nothing writes to it");
    }
}

}  // namespace
}  // namespace vlp
