#pragma once
// The box programs read and write C streams; these hold the fuzz input and
// catch the output in memory, so no file is touched per input.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

class InputStream {
public:
    // fmemopen does not accept an empty buffer everywhere; an empty input
    // reads from /dev/null instead.
    explicit InputStream(std::string_view data)
        : copy_(data),
          file_(copy_.empty() ? std::fopen("/dev/null", "rb")
                              : fmemopen(copy_.data(), copy_.size(), "rb")) {
        if (file_ == nullptr) std::abort();
    }
    ~InputStream() { std::fclose(file_); }
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::string copy_;
    std::FILE* file_;
};

class OutputStream {
public:
    OutputStream() : file_(open_memstream(&buffer_, &size_)) {
        if (file_ == nullptr) std::abort();
    }
    ~OutputStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(buffer_);
    }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    std::FILE* get() const { return file_; }
    // Everything written; closes the stream.
    std::string Contents() {
        std::fclose(file_);
        file_ = nullptr;
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

}  // namespace fuzz
