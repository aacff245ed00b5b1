#pragma once
// How messages show the names, paths and texts they take from input, so that
// every message stays one clean line: no value can end a line, move the
// cursor, retitle a terminal or fill a screen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlp {

// The longest value shown whole, in characters; a longer one keeps its start
// and its end around "…".
inline constexpr std::size_t kLongestShownValue = 200;

// How a value's escapes are written.
enum class EscapeStyle {
    // \n, \t, \r, \xHH, \" and \\: the C way, as POSIX users read them.
    Backslash,
    // <0A>, <22>, <3C>: on Windows the backslash separates folders and is
    // shown as it is, so a path reads as its user writes it. No Windows name
    // can hold "<", a control character or a double quote, so a real path
    // never needs an escape and an escape is never mistaken for a path.
    AngleHex,
};

// The style of the system the program runs on.
EscapeStyle PlatformEscapeStyle();

// The value with control characters, DEL and bytes that are not UTF-8
// escaped (\n, \t, \r or \xHH), the double quote and the escape character
// escaped too (\" and \\; <22> and <3C>), and shortened in the middle when it
// is too long. For values inside the program's fixed texts, where quotes
// would change the text.
std::string Escaped(std::string_view text, EscapeStyle style = PlatformEscapeStyle());

// The escaped value between double quotes: how a message names a value.
std::string Quoted(std::string_view text, EscapeStyle style = PlatformEscapeStyle());

// A whole message made safe to print as one line of at most maxBytes bytes:
// control characters and bytes that are not UTF-8 are escaped as in
// Escaped(), quotes, backslashes and "<" are left alone (the values in it
// were quoted already), and a longer line is shortened in the middle.
std::string OneLine(std::string_view message, std::size_t maxBytes,
                    EscapeStyle style = PlatformEscapeStyle());

// "1 record", "3 records": a count with its word, in the plural unless it is 1.
std::string Counted(std::uint64_t count, std::string_view word);

// The values quoted and joined as a list: "\"a\"", "\"a\" and \"b\"",
// "\"a\", \"b\" and \"c\"".
std::string QuotedList(const std::vector<std::string>& values);

}  // namespace vlp
