// The calls that differ by platform: joined paths, names the system cannot
// hold, read-only destinations and the attributes a replaced file keeps.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "builder/NativeFiles.h"

namespace vlp {
namespace {

using test::kWindows;
using test::TempDir;

// Each case holds both expected joins, and kWindows picks the one the running platform must give:
// "parts/" with "k.bin" gives "parts/k.bin" on POSIX and "parts\k.bin" on Windows.
TEST(JoinPath, BothSeparatorsSeparateFoldersAndTheJoinedPathUsesOne) {
    struct Case {
        std::string folder, name, posix, windows;
    };
    // On POSIX a backslash in the name becomes a slash, but a backslash ending the folder is kept
    // as written and a slash is still added, as the "C:\Users\me\parts\" case shows.
    const Case cases[] = {
        {"parts", "kernel.bin", "parts/kernel.bin", "parts\\kernel.bin"},
        {"parts", "sub\\kernel.bin", "parts/sub/kernel.bin", "parts\\sub\\kernel.bin"},
        {"parts", "sub/kernel.bin", "parts/sub/kernel.bin", "parts\\sub\\kernel.bin"},
        // A folder that ends in a separator gets no second one.
        {"parts/", "k.bin", "parts/k.bin", "parts\\k.bin"},
        {"C:\\Users\\me\\parts\\", "k.bin", "C:\\Users\\me\\parts\\/k.bin",
         "C:\\Users\\me\\parts\\k.bin"},
        // A folder written with slashes reads as Windows writes it there.
        {"C:/Users/me/parts", "sub\\k.bin", "C:/Users/me/parts/sub/k.bin",
         "C:\\Users\\me\\parts\\sub\\k.bin"},
        {"", "sub\\k.bin", "sub/k.bin", "sub\\k.bin"},
    };
    for (const Case& c : cases) {
        // The loop runs every case in one test, so each failure is tagged with the folder and name
        // that produced it.
        SCOPED_TRACE(c.folder + " + " + c.name);
        EXPECT_EQ(native::JoinPath(c.folder, c.name), kWindows ? c.windows : c.posix);
    }
}

// Names that Windows cannot give a file: refused before anything is made.
const char* const kNamesWindowsCannotHold[] = {
    "CON", "con.VLP", "NUL", "nul.tar.gz", "COM1", "com9.bin", "LPT3.VLP", "AUX", "PRN.txt",
    "CON .VLP",                    // blanks before the extension do not help
    "stream:name.VLP",             // an NTFS stream of the file "stream"
    "a:b.VLP",                     // drive A:'s own working folder
    "what?.VLP", "a*b", "a<b", "a>b", "a|b", "quote\".VLP", "tab\there",
    "trailing.", "trailing ",      // Windows drops the dot and the blank
};

// 251 letters plus ".VLP" make a 255-character name, the longest that passes everywhere; 252
// letters make 256, refused on Windows only.
TEST(CheckNameCanBeHeld, ANameLongerThanWindowsAllowsIsRefused) {
    TempDir dir;
    const std::string longest = dir / (std::string(251, 'n') + ".VLP");
    const std::string tooLong = dir / (std::string(252, 'n') + ".VLP");
    EXPECT_NO_THROW(native::CheckNameCanBeHeld(longest));
    if (kWindows) {
        EXPECT_THROW(native::CheckNameCanBeHeld(tooLong), native::FileError);
    } else {
        EXPECT_NO_THROW(native::CheckNameCanBeHeld(tooLong));  // the system says ENAMETOOLONG
    }
}

// On Windows every listed name must be refused by both CheckNameCanBeHeld and CheckDestination; on
// POSIX only CheckNameCanBeHeld is called, and it must accept each one.
TEST(CheckNameCanBeHeld, RefusesDevicesStreamsAndForbiddenCharactersOnWindows) {
    TempDir dir;
    for (const char* name : kNamesWindowsCannotHold) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        if (kWindows) {
            EXPECT_THROW(native::CheckNameCanBeHeld(path), native::FileError);
            EXPECT_THROW(native::CheckDestination(path), native::FileError);
        } else {
            // POSIX names hold all of these.
            EXPECT_NO_THROW(native::CheckNameCanBeHeld(path));
        }
    }
    // Names that look close but are fine everywhere.
    for (const char* name : {"CONSOLE.VLP", "COM10.bin", "nul-image.bin", "a.b.c", "LPT.VLP",
                             "\xC3\xBCnicode-\xE2\x82\xAC.VLP"}) {
        SCOPED_TRACE(name);
        // The look-alikes must pass both checks on every platform: "COM10" and "LPT" are not
        // device names, and "nul-image" only starts with one.
        EXPECT_NO_THROW(native::CheckNameCanBeHeld(dir / name));
        EXPECT_NO_THROW(native::CheckDestination(dir / name));
    }
    // A folder on the way counts as much as the file's own name.
    if (kWindows) {
        // The device name here is a folder in the path, not the last component, and the path is
        // still refused.
        EXPECT_THROW(native::CheckNameCanBeHeld(dir / "NUL/p.VLP"), native::FileError);
    }
}

TEST(CheckNameCanBeHeld, TheMessageNamesThePathAndWhatIsWrong) {
    // Skipped on POSIX, where none of the listed names is refused and so no message exists to
    // check.
    if (!kWindows) GTEST_SKIP() << "POSIX names hold anything but the zero byte";
    TempDir dir;
    const std::string path = dir / "COM1.tar.gz";
    try {
        native::CheckNameCanBeHeld(path);
        FAIL() << "not refused";
    } catch (const native::FileError& error) {
        const std::string message = error.what();
        // The path as a Windows user writes it: single backslashes.
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        // It must also name the device part it found, taken from the front of "COM1.tar.gz".
        EXPECT_NE(message.find("device name COM1"), std::string::npos) << message;
    }
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Sends the text as a single piece; ReplaceFileAtomically takes a list of byte spans that are
// written one after another.
void Replace(const std::string& path, std::string_view text, native::ExistingFile existing) {
    const std::vector<std::uint8_t> bytes = Bytes(text);
    const std::span<const std::uint8_t> pieces[] = {bytes};
    native::ReplaceFileAtomically(path, pieces, existing);
}

// Lists only the folder's direct entries, as UTF-8, so a test can show that no extra file was left
// beside the destination.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(test::ToUtf8(entry.path().filename()));
    }
    return names;
}

TEST(ReplaceFileAtomically, ARefusedNameLeavesNothingInTheFolder) {
    if (!kWindows) GTEST_SKIP() << "POSIX names hold anything but the zero byte";
    TempDir dir;
    for (const char* name : kNamesWindowsCannotHold) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Replace(dir / name, "package", native::ExistingFile::Replace),
                     native::FileError);
    }
    // After every refusal the folder is still empty: nothing, not even a temporary file, was
    // created for a refused name.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
}

TEST(ReplaceFileAtomically, AReadOnlyDestinationIsRefusedEvenWhenReplacing) {
    if (!kWindows) {
        GTEST_SKIP() << "the read-only attribute is Windows's; a POSIX file without write "
                        "permission is replaced through its folder, as a rename allows";
    }
    TempDir dir;
    const std::string path = dir.Write("old.VLP", "old");
    std::filesystem::permissions(test::FromUtf8(path), std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);  // sets read-only
    // Both replacing modes must refuse, and the message must contain the words "read-only".
    for (native::ExistingFile existing :
         {native::ExistingFile::Replace, native::ExistingFile::ReplaceButNotLinks}) {
        try {
            Replace(path, "new", existing);
            ADD_FAILURE() << "a read-only file was replaced";
        } catch (const native::FileError& error) {
            EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_THROW(native::CheckDestination(path), native::FileError);
    std::filesystem::permissions(test::FromUtf8(path), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    // The old content and a folder holding only "old.VLP" show that the refused replacement
    // changed and left nothing.
    EXPECT_EQ(test::ReadFileBytes(path), Bytes("old"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"old.VLP"});
}

TEST(ReplaceFileAtomically, AReplacedFileKeepsItsAttributes) {
#ifndef _WIN32
    GTEST_SKIP() << "file attributes (hidden, system, archive) are Windows's; the POSIX "
                    "permission bits a replaced file keeps are checked by the reliability tests";
#else
    TempDir dir;
    const std::string path = dir.Write("old.VLP", "old");
    const std::wstring wide = test::FromUtf8(path).native();
    // Hidden and archive are set before the replacement so the test can check that the new file
    // carries them.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), kept));
    Replace(path, "new package", native::ExistingFile::Replace);
    EXPECT_EQ(test::ReadFileBytes(path), Bytes("new package"));
    // Masking with READONLY as well means the result equals kept only if hidden and archive
    // survived and read-only was not added.
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & (kept | FILE_ATTRIBUTE_READONLY), kept);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"old.VLP"});
#endif
}

// The system's own words, from FormatMessageW, not a bare error number.
TEST(ReplaceFileAtomically, ADestinationInUseGivesTheSystemsReason) {
#ifndef _WIN32
    GTEST_SKIP() << "POSIX has no sharing modes: a file open elsewhere is replaced";
#else
    TempDir dir;
    const std::string path = dir.Write("busy.VLP", "old");
    // Opened without sharing, as some programs hold their files.
    HANDLE holder = CreateFileW(test::FromUtf8(path).c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    try {
        Replace(path, "new", native::ExistingFile::Replace);
        ADD_FAILURE() << "a file in use was replaced";
    } catch (const native::FileError& error) {
        const std::string message = error.what();
        // rfind with position 0 tests for a prefix: the message must begin with "cannot name" and
        // the quoted path.
        EXPECT_EQ(message.rfind("cannot name \"" + path + "\": ", 0), 0u) << message;
        EXPECT_EQ(message.find("Windows error"), std::string::npos) << message;
        // More than five characters must follow that prefix, so a reason from the system is
        // actually present.
        EXPECT_GT(message.size(), ("cannot name \"" + path + "\": ").size() + 5) << message;
    }
    // The handle is closed before the file is read back, because the file cannot be opened while
    // it is held without sharing.
    CloseHandle(holder);
    // The old bytes and a single entry in the folder show that the failed replacement left the
    // destination as it was.
    EXPECT_EQ(test::ReadFileBytes(path), Bytes("old"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"busy.VLP"});
#endif
}

TEST(ReplaceFileAtomically, AWriteErrorGivesTheSystemsReason) {
    TempDir dir;
    // The "missing" folder is never created, so writing fails, and the message must say the path
    // does not exist.
    const std::string path = test::ToUtf8(dir.path() / "missing" / "p.VLP");
    try {
        Replace(path, "x", native::ExistingFile::Replace);
        FAIL() << "no error";
    } catch (const native::FileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
        // No bare error number: the system's words.
        EXPECT_EQ(message.find("Windows error"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vlp
