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

}  // namespace vlp::test
