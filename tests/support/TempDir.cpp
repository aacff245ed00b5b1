/*
 * Creates a scratch folder with a random name under the system temporary folder and deletes it,
 * with everything in it, on destruction. Write puts a file in it, creating any sub-folders first,
 * and returns the full path. ReadFileBytes reads a file back whole as bytes.
 */
#include "TempDir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vlp::test {

// A new folder of a random name: create_directory fails on one that exists,
// so no other test's folder is ever taken (mkdtemp exists only on POSIX).
TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Each attempt tries a new random 64-bit name. create_directory returns false when the name is
    // taken, so the loop moves on, and after 100 taken names the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("vlptest-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no new folder could be made in the temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing. A folder that cannot be removed
    // is simply left.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The name may hold sub-paths such as "real/target.VLP".
std::string TempDir::operator/(std::string_view name) const { return (path_ / name).string(); }

std::string TempDir::Write(std::string_view name, std::string_view contents) const {
    std::filesystem::path full = path_ / name;
    std::filesystem::create_directories(full.parent_path());
    // trunc replaces any earlier contents, and binary mode keeps the bytes exactly as given.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // The stream is checked once after writing, so a failure to open and a failure to write both
    // throw.
    if (!out) throw std::runtime_error("cannot write " + full.string());
    return full.string();
}

std::string TempDir::Write(std::string_view name, const std::vector<std::uint8_t>& contents) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // istreambuf_iterator reads every byte up to end of file, whitespace included.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vlp::test
