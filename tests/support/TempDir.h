#pragma once
// A fresh temporary folder per test, removed with everything in it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlp::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Full path of a name inside the folder.
    std::string operator/(std::string_view name) const;
    // Writes a file (creating sub-folders) and returns its full path.
    std::string Write(std::string_view name, std::string_view contents) const;
    std::string Write(std::string_view name, const std::vector<std::uint8_t>& contents) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// UTF-8 text as a path and back, never through the ANSI code page of Windows.
std::filesystem::path FromUtf8(std::string_view text);
std::string ToUtf8(const std::filesystem::path& path);

// The folder and a relative name joined with the system's separator, which
// also stands for every "/" and "\\" in the name: how the program joins them,
// worked out independently.
std::string InFolder(const std::string& folder, std::string_view name);

// How a message quotes a value without control characters: POSIX doubles
// the backslash and escapes the quote; Windows shows both as they are, the
// backslash being its separator (a quote cannot be in its names).
std::string QuotedValue(std::string_view text);

// Whether the tests run on Windows, where a few cases differ.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace vlp::test
