#include "WholeLines.h"

#include <string_view>

#include "builder/NativeFiles.h"

namespace vlp::cli {

namespace {

// The most a pipe takes in one piece (PIPE_BUF on Linux): the lines of runs
// that share a pipe do not mix either. A longer line is written alone, whole.
constexpr std::size_t kHeld = 4096;

}  // namespace

WholeLineBuffer::WholeLineBuffer(int stream) : stream_(stream) { held_.reserve(kHeld); }

WholeLineBuffer::~WholeLineBuffer() { sync(); }

WholeLineBuffer::int_type WholeLineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    held_.push_back(traits_type::to_char_type(c));
    WriteLinesWhenFull();
    return c;
}

std::streamsize WholeLineBuffer::xsputn(const char* text, std::streamsize count) {
    held_.append(text, static_cast<std::size_t>(count));
    WriteLinesWhenFull();
    return count;
}

int WholeLineBuffer::sync() {
    Write(held_.size());
    return error_ == 0 ? 0 : -1;
}

void WholeLineBuffer::WriteLinesWhenFull() {
    while (held_.size() > kHeld) {
        // The complete lines that fit in one piece; else the first line alone.
        std::size_t end = held_.rfind('\n', kHeld - 1);
        if (end == std::string::npos) end = held_.find('\n');
        // A single line longer than a piece waits for its end.
        if (end == std::string::npos) return;
        Write(end + 1);
    }
}

void WholeLineBuffer::Write(std::size_t count) {
    if (count == 0) return;
    // After a failure the rest is dropped: the first error is the one reported.
    if (error_ == 0) error_ = native::WriteStandardStream(stream_, std::string_view(held_).substr(0, count));
    held_.erase(0, count);
}

}  // namespace vlp::cli
