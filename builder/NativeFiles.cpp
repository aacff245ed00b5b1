// The file calls that are the same on every platform; each platform's own
// calls live in NativeFilesPosix.cpp and NativeFilesWindows.cpp.
#include "builder/NativeFiles.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <utility>

#include "builder/NativeFilesShared.h"

namespace vlp::native {

namespace {
std::function<void(std::string_view)> writerObserver;
std::function<void(const std::string&)> readFinishedHook;
bool unnamedFilesAllowed = true;
}  // namespace

namespace shared {

std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path TemporaryName(const std::filesystem::path& destinationName) {
    static std::mt19937_64 generator{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(generator()));
    // Only the start of a long destination name is kept, so that the
    // temporary name stays within the 255 bytes a file name may have.
    constexpr std::size_t kKeptNameLength = 200;
    std::filesystem::path name = destinationName.native().substr(0, kKeptNameLength);
    name += suffix;
    return name;
}

void Observe(std::string_view step) {
    if (writerObserver) writerObserver(step);
}

bool UnnamedFilesAllowed() { return unnamedFilesAllowed; }

void ReadFinished(const std::string& path) {
    if (readFinishedHook) readFinishedHook(path);
}

std::filesystem::path FolderOf(const std::filesystem::path& destination) {
    std::filesystem::path folder = destination.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace shared

using shared::FsPath;
using shared::Utf8;

namespace seams {

void ObserveWriterCalls(std::function<void(std::string_view step)> observer) {
    writerObserver = std::move(observer);
}

void AllowUnnamedFiles(bool allowed) { unnamedFilesAllowed = allowed; }

}  // namespace seams

// No system names a file by a longer path: Windows allows 32767 UTF-16
// units, at most three bytes of UTF-8 each; Linux allows 4096 bytes. Such a
// path is no file and is not handed to the system, which can take minutes
// to find that out about a path of many short steps.
constexpr std::size_t kLongestPath = 3 * 32767;

bool IsRegularFile(const std::string& path) {
    if (path.size() > kLongestPath) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(FsPath(path), error);
}

bool PathExists(const std::string& path) {
    if (path.size() > kLongestPath) return false;
    std::error_code error;
    return std::filesystem::exists(FsPath(path), error);
}

bool SamePlace(const std::string& first, const std::string& second) {
    std::error_code error;
    return std::filesystem::equivalent(FsPath(first), FsPath(second), error) && !error;
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    if (path.size() > kLongestPath) return std::nullopt;
    std::error_code error;
    std::filesystem::path fsPath = FsPath(path);
    if (!std::filesystem::is_regular_file(fsPath, error)) return std::nullopt;
    std::uintmax_t size = std::filesystem::file_size(fsPath, error);
    if (error) return std::nullopt;
    return size;
}

std::string ParentFolder(const std::string& path) {
    return Utf8(FsPath(path).parent_path());
}

void SetReadFinishedHook(std::function<void(const std::string& path)> hook) {
    readFinishedHook = std::move(hook);
}

}  // namespace vlp::native
