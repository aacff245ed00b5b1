// The table of cases for print-quoted.

#include <string>

#include "ToolCase.h"

namespace vlp::devicetools {

namespace {

using namespace std::string_literals;

// `length` characters of a value that is easy to check by eye in a diff.
std::string Value(std::size_t length)
{
    std::string value;
    for (std::size_t i = 0; i < length; ++i) {
        value += static_cast<char>('a' + i % 26);
    }
    return value;
}

}  // namespace

std::vector<ToolCase> QuotedCases()
{
    return {
        // The first quoted text, without its quotes.
        Prints("NameValue", "NAME=\"abc\"\n", "abc\n"),
        Prints("TwoQuotedTextsPrintTheFirst", "A=\"first\"\nB=\"second\"\n", "first\n"),
        Prints("QuotedTextOverTwoLines", "NAME=\"first line\nsecond line\"\n", "first line\nsecond line\n"),
        Prints("NoClosingQuoteCopiesToEnd", "NAME=\"abc\nrest\n", "abc\nrest\n\n"),

        // Nothing quoted: an empty line, status 0.
        Prints("EmptyQuotes", "NAME=\"\"\n", "\n"),
        Prints("LaterQuotesChangeNothing", "\"\"\"abc\"\n", "\n"),
        Prints("FileEndsAfterFirstQuote", "NAME=\"", "\n"),
        Prints("NoQuote", "NAME=abc\n", "\n"),
        Prints("SingleQuotesAreNotQuotes", "NAME='abc'\n", "\n"),
        Prints("EmptyFile", "", "\n"),

        // Any length is printed whole.
        Prints("Value31Characters", "NAME=\"" + Value(31) + "\"\n", Value(31) + "\n"),
        Prints("Value32Characters", "NAME=\"" + Value(32) + "\"\n", Value(32) + "\n"),
        Prints("Value5000Characters", "NAME=\"" + Value(5000) + "\"\n", Value(5000) + "\n"),
        Prints("Value5000CharactersNoClosingQuote", "NAME=\"" + Value(5000), Value(5000) + "\n"),

        // Bytes are copied unchanged; the line is printed as text.
        Prints("CrlfLineEnds", "NAME=\"abc\"\r\nOTHER=\"x\"\r\n", "abc\n"),
        Prints("CrlfInsideQuotes", "NAME=\"one\r\ntwo\"\r\n", "one\r\ntwo\n"),
        Prints("ZeroByteInsideQuotesEndsTheLine", "NAME=\"ab\0cd\"\n"s, "ab\n"),

        // The file cannot be read.
        FileError("NoFile", InputKind::Missing),
        FileError("DirectoryInsteadOfFile", InputKind::Directory),
        // Not a file: refused at once, never waited on or read without end.
        FileError("FifoInsteadOfFile", InputKind::Fifo),
        FileError("DevZeroInsteadOfFile", InputKind::EndlessDevice),
    };
}

}  // namespace vlp::devicetools
