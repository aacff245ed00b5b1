#pragma once
// What the platform files of the native layer share: path conversions, the
// temporary name beside a destination and the tests' seams.

#include <filesystem>
#include <string>
#include <string_view>

namespace vlp::native::shared {

std::filesystem::path FsPath(const std::string& utf8);
std::string Utf8(const std::filesystem::path& path);

// A name for a temporary file beside the destination, unlikely to clash.
std::filesystem::path TemporaryName(const std::filesystem::path& destinationName);

// Tells the tests' observer which step of the writer comes next.
void Observe(std::string_view step);

// Whether the writer may create an unnamed file (a seam for tests).
bool UnnamedFilesAllowed();

// Calls the tests' hook once a whole-file read has its bytes.
void ReadFinished(const std::string& path);

// The folder that will hold the destination ("." for a bare file name).
std::filesystem::path FolderOf(const std::filesystem::path& destination);

}  // namespace vlp::native::shared
