// print-hwaddr's logic on arbitrary file contents: the printed line is at
// most 17 characters and a line feed, and holds exactly what follows the
// first "HWaddr" and the one character after it, up to a zero byte or the
// end of the data.
#define DEVICE_TOOL_NO_MAIN
#include "print-hwaddr.cpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "MemoryStreams.h"

namespace {

// What the line must hold, worked out from the bytes alone. The marker is
// searched in the text before the first zero byte; the copy starts after the
// one skipped character, which may itself be that zero byte.
std::string ExpectedAddress(std::string_view data) {
    const std::string_view text = data.substr(0, data.find('\0'));
    const std::size_t marker = text.find("HWaddr");
    if (marker == std::string_view::npos) return {};
    const std::size_t start = marker + 7;
    if (start >= data.size()) return {};
    const std::string_view copied = data.substr(start, 17);
    return std::string(copied.substr(0, copied.find('\0')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    fuzz::InputStream in(data);
    fuzz::OutputStream out;
    const int status = PrintHwaddr(in.get(), out.get());
    const std::string line = out.Contents();

    FUZZ_CHECK(status == 0, "status %d", status);
    FUZZ_CHECK(!line.empty() && line.back() == '\n', "the line does not end with a line feed");
    FUZZ_CHECK(line.size() <= 18, "%zu characters printed", line.size());
    const std::string expected = ExpectedAddress(data);
    FUZZ_CHECK(line == expected + "\n", "printed %zu characters, expected %zu", line.size(),
               expected.size() + 1);
    return 0;
}
