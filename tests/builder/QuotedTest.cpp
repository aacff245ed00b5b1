// How messages show values from input: escaped, quoted, shortened.
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "builder/Quoted.h"

namespace vlp {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string Times(std::size_t count, const std::string& piece) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

struct QuotedCase {
    const char* title;
    std::string value;
    std::string shown;  // between the quotes
};

TEST(Quoted, EscapesWhatCouldBreakTheLine) {
    const QuotedCase cases[] = {
        {"plain", "kernel.bin", "kernel.bin"},
        // Controls that end or bend a line.
        {"line feed", "a\nvlptool: forged", "a\\nvlptool: forged"},
        {"tab and carriage return", "\t\r", "\\t\\r"},
        {"a terminal title sequence", "\x1B]0;title\x07", "\\x1B]0;title\\x07"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "\x7F", "\\x7F"},
        {"C1 control CSI (U+009B)", "\xC2\x9B" "2J", "\\xC2\\x9B2J"},
        // The quote and the backslash, so that the value's end is certain.
        {"quote and backslash", "say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
        // Bytes that are not UTF-8, one escape per byte.
        {"a lone byte", "\xFF", "\\xFF"},
        {"a cut character", "a\xC3", "a\\xC3"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        // Well-formed UTF-8 is shown as it is.
        {"letters and signs", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // Long values: 99 characters, "…", the last 100.
        {"200 characters, whole", std::string(200, 'a'), std::string(200, 'a')},
        {"201 characters", std::string(150, 'h') + std::string(51, 't'),
         std::string(99, 'h') + kEllipsis + std::string(49, 'h') + std::string(51, 't')},
        // An escape counts as the characters it shows and is never cut.
        {"201 line feeds", std::string(201, '\n'), Times(49, "\\n") + kEllipsis + Times(50, "\\n")},
        {"a mebibyte", std::string((1u << 20) - 1, 'x') + "y",
         std::string(99, 'x') + kEllipsis + std::string(99, 'x') + "y"},
        // The end of a huge value starts on a character, never inside one.
        {"1.2 MB of two-byte characters", Times(600000, "\xC3\xA9") + "a",
         Times(99, "\xC3\xA9") + kEllipsis + Times(99, "\xC3\xA9") + "a"},
    };
    for (const QuotedCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Quoted(c.value, EscapeStyle::Backslash), "\"" + c.shown + "\"");
        EXPECT_EQ(Escaped(c.value, EscapeStyle::Backslash), c.shown);
    }
}

// On Windows a path reads as its user writes it: the backslash is itself, and
// what no Windows name can hold is written <HH>, so that neither is mistaken
// for the other.
TEST(Quoted, WindowsStyleShowsBackslashesAndEscapesInAngleBrackets) {
    const QuotedCase cases[] = {
        {"a Windows path", "C:\\Users\\me\\kernel.bin", "C:\\Users\\me\\kernel.bin"},
        {"a UNC path", "\\\\server\\share\\new\\x1B.bin", "\\\\server\\share\\new\\x1B.bin"},
        {"line feed", "C:\\a\nvlptool: forged", "C:\\a<0A>vlptool: forged"},
        {"tab and carriage return", "\t\r", "<09><0D>"},
        {"a terminal title sequence", "\x1B]0;title\x07", "<1B>]0;title<07>"},
        {"DEL", "\x7F", "<7F>"},
        {"C1 control CSI (U+009B)", "\xC2\x9B" "2J", "<C2><9B>2J"},
        // The quote and the escape's own start.
        {"quote and angle bracket", "say \"hi\" <0A>", "say <22>hi<22> <3C>0A>"},
        {"a lone byte", "\xFF", "<FF>"},
        {"letters and signs", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        // An escape counts as the four characters it shows and is never cut.
        {"201 line feeds", std::string(201, '\n'), Times(24, "<0A>") + kEllipsis + Times(25, "<0A>")},
    };
    for (const QuotedCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Quoted(c.value, EscapeStyle::AngleHex), "\"" + c.shown + "\"");
    }
    EXPECT_EQ(OneLine("\"C:\\a\" failed:\r\n<b>", 100, EscapeStyle::AngleHex),
              "\"C:\\a\" failed:<0D><0A><b>");
}

TEST(Quoted, ThePlatformsStyleIsTheOneItsUsersRead) {
    EXPECT_EQ(PlatformEscapeStyle(), test::kWindows ? EscapeStyle::AngleHex : EscapeStyle::Backslash);
    EXPECT_EQ(Quoted("a\\b"), test::kWindows ? "\"a\\b\"" : "\"a\\\\b\"");
}

TEST(OneLine, EscapesControlsButLeavesQuotedValuesAlone) {
    EXPECT_EQ(OneLine("\"a\\\"b\" failed:\nnext\x1B[2J", 100, EscapeStyle::Backslash),
              "\"a\\\"b\" failed:\\nnext\\x1B[2J");
    EXPECT_EQ(OneLine("bad \xFF byte", 100, EscapeStyle::Backslash), "bad \\xFF byte");
}

TEST(OneLine, ShortensALongLineInTheMiddleToItsLimit) {
    const std::string line = std::string(600, 'a') + std::string(600, 'z');
    const std::string shown = OneLine(line, 100);
    // 48 bytes, the three of "…", 49 bytes: exactly the limit of 100.
    EXPECT_EQ(shown, std::string(48, 'a') + kEllipsis + std::string(49, 'z'));
    EXPECT_EQ(OneLine(std::string(100, 'a'), 100), std::string(100, 'a'));
}

}  // namespace
}  // namespace vlp
