// print-quoted's logic on arbitrary file contents: the printed line never
// holds a double quote, ends with one line feed, and holds exactly the text
// between the first two double quotes (or from the first to the end), up to
// the first zero byte.
#define DEVICE_TOOL_NO_MAIN
#include "print-quoted.cpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "MemoryStreams.h"

namespace {

std::string ExpectedQuoted(std::string_view data) {
    const std::size_t open = data.find('"');
    if (open == std::string_view::npos) return {};
    std::string_view inside = data.substr(open + 1);
    inside = inside.substr(0, inside.find('"'));
    // Printed as text: a zero byte ends it.
    return std::string(inside.substr(0, inside.find('\0')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    fuzz::InputStream in(data);
    fuzz::OutputStream out;
    const int status = PrintQuoted(in.get(), out.get());
    const std::string line = out.Contents();

    FUZZ_CHECK(status == 0, "status %d", status);
    FUZZ_CHECK(!line.empty() && line.back() == '\n', "the line does not end with a line feed");
    FUZZ_CHECK(line.find('"') == std::string::npos, "a double quote was printed");
    const std::string expected = ExpectedQuoted(data);
    FUZZ_CHECK(line == expected + "\n", "printed %zu characters, expected %zu", line.size(),
               expected.size() + 1);
    return 0;
}
