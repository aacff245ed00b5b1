#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vlp::test {

std::filesystem::path FromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TempDir::TempDir() {
    static std::mt19937_64 generator{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "vlptest-%012llx",
                      static_cast<unsigned long long>(generator() & 0xFFFFFFFFFFFFull));
        // Made by this call only when it did not exist: never someone else's.
        if (std::filesystem::create_directory(base / name)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + ToUtf8(base));
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Paths come back with the system's separator only, as the program writes them.
std::string TempDir::operator/(std::string_view name) const {
    return ToUtf8((path_ / FromUtf8(name)).make_preferred());
}

std::string TempDir::Write(std::string_view name, std::string_view contents) const {
    std::filesystem::path full = (path_ / FromUtf8(name)).make_preferred();
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + ToUtf8(full));
    return ToUtf8(full);
}

std::string TempDir::Write(std::string_view name, const std::vector<std::uint8_t>& contents) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(FromUtf8(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string InFolder(const std::string& folder, std::string_view name) {
    const char separator = kWindows ? '\\' : '/';
    std::string joined = folder + separator + std::string(name);
    for (std::size_t i = folder.size(); i < joined.size(); ++i) {
        if (joined[i] == '/' || joined[i] == '\\') joined[i] = separator;
    }
    return joined;
}

std::string QuotedValue(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (!kWindows && (c == '\\' || c == '"')) quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace vlp::test
