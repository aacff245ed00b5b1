#pragma once
// The few file-system calls that differ by platform: the program's folder,
// regular-file tests, whole-file reads and the atomic replace of a file.
// Paths are UTF-8.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlp::native {

// A file-system call failed; the message names the path and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder that holds the running executable.
std::string ExecutableFolder();

// A regular file (symlinks followed). Directories, FIFOs, sockets and
// devices are not files.
bool IsRegularFile(const std::string& path);

// Anything at all at the path: a folder, a file, a device.
bool PathExists(const std::string& path);

// Size of a regular file; nothing when the path is not a regular file.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);

// Reads a whole regular file in one go. Never opens anything that could
// block (a FIFO or a device). Throws FileError, also when the file changes
// while it is read (its size or modification time, or a short read).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// A seam for tests: called by ReadWholeFile once the bytes are read and
// before the file is looked at again. Nothing by default.
void SetReadFinishedHook(std::function<void(const std::string& path)> hook);

// Writes the pieces, one after another, to a temporary file beside path,
// flushes it to disk and renames it over path; the folder is synced too.
// On any failure the temporary file is removed, an existing file at path is
// left as it was, and FileError is thrown.
void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces);

// Allocates a byte buffer of the given size, asking the system for large
// pages where it has them: a 60 MiB image then costs a few dozen page faults
// instead of fifteen thousand.
std::vector<std::uint8_t> AllocateLargeBuffer(std::size_t size);

// Makes room for capacity bytes in buffer, on large pages where possible.
void ReserveLargeBuffer(std::vector<std::uint8_t>& buffer, std::size_t capacity);

// Makes a file size limit fail a write with an error that is reported,
// instead of killing the program mid-write (SIGXFSZ on POSIX). Called once
// by each program's main().
void ReportFileSizeLimitAsError();

// Joins a folder and a relative name with the native separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path; empty text for a bare file name.
std::string ParentFolder(const std::string& path);

}  // namespace vlp::native
