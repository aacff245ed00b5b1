#include "builder/Quoted.h"

#include <cstdint>
#include <vector>

namespace vlp {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

// The length of the well-formed UTF-8 character at the start of text, or 0
// when its first byte does not start one (overlong forms, surrogates and
// values beyond U+10FFFF are not well-formed).
std::size_t Utf8Length(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

std::string HexEscape(std::uint8_t byte, EscapeStyle style) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    if (style == EscapeStyle::AngleHex) return {'<', kDigits[byte >> 4], kDigits[byte & 0x0F], '>'};
    return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// A line feed, tab or carriage return: a letter after a backslash, or the
// byte in angle brackets.
std::string ControlEscape(char c, char letter, EscapeStyle style) {
    if (style == EscapeStyle::AngleHex) return HexEscape(static_cast<std::uint8_t>(c), style);
    return {'\\', letter};
}

// The characters that end a quoted value or start an escape.
bool NeedsEscapeInValue(char c, EscapeStyle style) {
    if (c == '"') return true;
    return style == EscapeStyle::AngleHex ? c == '<' : c == '\\';
}

// C1 controls (U+0080 to U+009F) are well-formed UTF-8 but some terminals
// obey them as they obey ESC sequences.
bool IsC1Control(std::string_view character) {
    return character.size() == 2 && static_cast<std::uint8_t>(character[0]) == 0xC2 &&
           static_cast<std::uint8_t>(character[1]) < 0xA0;
}

// The text cut into the pieces a reader sees as one character each: a
// UTF-8 character as it is, or the escape that stands for a byte.
std::vector<std::string> ShownCharacters(std::string_view text, bool escapeQuotes,
                                         EscapeStyle style) {
    std::vector<std::string> shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const char c = text[0];
        const std::size_t length = Utf8Length(text);
        std::string_view character = text.substr(0, length == 0 ? 1 : length);
        if (c == '\n') {
            shown.push_back(ControlEscape(c, 'n', style));
        } else if (c == '\t') {
            shown.push_back(ControlEscape(c, 't', style));
        } else if (c == '\r') {
            shown.push_back(ControlEscape(c, 'r', style));
        } else if (escapeQuotes && NeedsEscapeInValue(c, style)) {
            shown.push_back(style == EscapeStyle::AngleHex
                                ? HexEscape(static_cast<std::uint8_t>(c), style)
                                : std::string{'\\', c});
        } else if (length == 0 || static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
            shown.push_back(HexEscape(static_cast<std::uint8_t>(c), style));
        } else if (IsC1Control(character)) {
            shown.push_back(HexEscape(static_cast<std::uint8_t>(character[0]), style) +
                            HexEscape(static_cast<std::uint8_t>(character[1]), style));
        } else {
            shown.emplace_back(character);
        }
        text.remove_prefix(character.size());
    }
    return shown;
}

std::string Joined(const std::vector<std::string>& pieces, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += pieces[i];
    return text;
}

// The first characters of head and the last of tail around "…", at most
// `limit` long as measured by `size`; escapes are never cut. head and tail
// may be the same pieces.
template <typename Size>
std::string Around(const std::vector<std::string>& head, const std::vector<std::string>& tail,
                   bool samePieces, std::size_t limit, Size size) {
    const std::size_t room = limit - size(std::string(kEllipsis));
    std::size_t headEnd = 0, headSize = 0;
    while (headEnd < head.size() && headSize + size(head[headEnd]) <= room / 2) {
        headSize += size(head[headEnd++]);
    }
    const std::size_t tailFloor = samePieces ? headEnd : 0;
    std::size_t tailStart = tail.size(), tailSize = 0;
    while (tailStart > tailFloor && headSize + tailSize + size(tail[tailStart - 1]) <= room) {
        tailSize += size(tail[--tailStart]);
    }
    return Joined(head, 0, headEnd) + std::string(kEllipsis) +
           Joined(tail, tailStart, tail.size());
}

bool IsContinuationByte(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

// The text as shown, at most `limit` long as measured by `size`. Only the
// start and the end of a huge text are looked at: a shown character takes
// at most four bytes of input, so `window` bytes at each end are enough.
template <typename Size>
std::string Shown(std::string_view text, bool escapeQuotes, EscapeStyle style, std::size_t limit,
                  Size size) {
    const std::size_t window = 4 * limit;
    if (text.size() <= 2 * window) {
        const std::vector<std::string> all = ShownCharacters(text, escapeQuotes, style);
        std::size_t total = 0;
        for (const std::string& piece : all) total += size(piece);
        if (total <= limit) return Joined(all, 0, all.size());
        return Around(all, all, true, limit, size);
    }
    std::string_view tail = text.substr(text.size() - window);
    // Start the end part on a character, not inside one.
    for (int skipped = 0; skipped < 3 && IsContinuationByte(tail.front()); ++skipped) {
        tail.remove_prefix(1);
    }
    return Around(ShownCharacters(text.substr(0, window), escapeQuotes, style),
                  ShownCharacters(tail, escapeQuotes, style), false, limit, size);
}

// Characters as a reader counts them: an escape such as \x1B or <1B> is four.
std::size_t CharacterCount(const std::string& piece) {
    return piece.size() == 1 || piece[0] == '\\' || piece[0] == '<' ? piece.size() : 1;
}

std::size_t ByteCount(const std::string& piece) { return piece.size(); }

}  // namespace

std::string Escaped(std::string_view text, EscapeStyle style) {
    return Shown(text, true, style, kLongestShownValue, CharacterCount);
}

std::string Quoted(std::string_view text, EscapeStyle style) {
    return "\"" + Escaped(text, style) + "\"";
}

std::string OneLine(std::string_view message, std::size_t maxBytes, EscapeStyle style) {
    return Shown(message, false, style, maxBytes, ByteCount);
}

std::string Counted(std::uint64_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

std::string QuotedList(const std::vector<std::string>& values) {
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == values.size() ? " and " : ", ") + Quoted(values[i]);
    }
    return list;
}

}  // namespace vlp
