#pragma once
// The few file-system calls that differ by platform: the program's folder,
// regular-file tests, whole-file reads and the safe replace of a file.
// Paths are UTF-8.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "builder/ByteArray.h"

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

// Whether both paths exist and name the same file or folder (through links,
// "." or ".." as well).
bool SamePlace(const std::string& first, const std::string& second);

// Size of a regular file; nothing when the path is not a regular file.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);

// A file is larger than the caller allows; thrown before it is opened.
class FileTooLargeError : public FileError {
public:
    FileTooLargeError(const std::string& message, std::uint64_t size)
        : FileError(message), size_(size) {}
    std::uint64_t Size() const { return size_; }

private:
    std::uint64_t size_;
};

// Reads a whole regular file in one go. Anything that is not a regular file
// (a FIFO, a device, a folder) is refused from its status, never opened:
// opening a device can have effects of its own. A file of more than largest
// bytes is refused from its size (FileTooLargeError). Throws FileError, also
// when the file changes while it is read (its size or modification time, or
// a short read).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path,
                                        std::uint64_t largest = UINT64_MAX);

// The same for an image file: its bytes are read into a buffer that is not
// zero-filled first, on large pages where possible, with room for capacity
// bytes (at least the file's size) so that it can grow in place to that size.
ByteArray ReadImageFile(const std::string& path, std::size_t capacity);

// A seam for tests: called by ReadWholeFile once the bytes are read and
// before the file is looked at again. Nothing by default.
void SetReadFinishedHook(std::function<void(const std::string& path)> hook);

// What writing does when the destination exists, or appears while the
// package is being built.
enum class ExistingFile {
    // Nothing that exists is replaced: not a file, not a link, not even a
    // link that leads nowhere.
    Keep,
    // A regular file is replaced. A symbolic link is written through: the
    // file it finally names is replaced (or created), and the link stays.
    Replace,
    // A regular file is replaced; a symbolic link is refused, so that the
    // write stays in the destination's folder.
    ReplaceButNotLinks,
};

// The destination exists and ExistingFile::Keep was asked for.
class DestinationExistsError : public FileError {
public:
    using FileError::FileError;
};

// Refuses (throws FileError) a destination that names, through any links,
// something other than a regular file: a folder, a device, a FIFO, a socket,
// a loop of links; on Windows also a name the system cannot hold (see
// CheckNameCanBeHeld) and a read-only file, which not even --force replaces.
// Nothing is opened. A missing destination is fine.
void CheckDestination(const std::string& path);

// Refuses (throws FileError) a path that the system could not give to a new
// file or folder as it is written. On Windows: a stream (a:b), a device name
// (CON, NUL, COM1, with any extension), a character that no name may hold,
// and a name ending in a dot or a blank, which Windows would drop. POSIX
// names can hold anything but the zero byte.
void CheckNameCanBeHeld(const std::string& path);

// Anything at the path itself, without following a link: a link that leads
// nowhere exists.
bool DestinationExists(const std::string& path);

// Writes the pieces, one after another, to a new file in the destination's
// folder (unnamed while it is written, where the system allows), flushes it
// to disk and only then gives it the destination's name; the folder is
// flushed last. A replaced file's permission bits, owner and group are kept
// where the process may set them; a new file gets 0666 less the umask.
// On any failure nothing is left beside the destination, an existing file is
// left as it was, and FileError (DestinationExistsError for Keep) is thrown.
void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces,
                           ExistingFile existing = ExistingFile::Replace);

// Asks the system to back the whole large pages inside a buffer that is not
// yet touched with large pages, where it has them: a 60 MiB image then costs
// a few dozen page faults instead of fifteen thousand.
void AdviseLargePages(std::uint8_t* data, std::size_t size);

// Makes room for capacity bytes in buffer, on large pages where possible.
template <class Buffer>
void ReserveLargeBuffer(Buffer& buffer, std::size_t capacity) {
    if (capacity <= buffer.capacity()) return;
    Buffer larger;
    larger.reserve(capacity);
    AdviseLargePages(larger.data(), capacity);
    larger.assign(buffer.begin(), buffer.end());
    buffer.swap(larger);
}

// Makes a file size limit fail a write with an error that is reported,
// instead of killing the program mid-write (SIGXFSZ on POSIX). Called once
// by each program's main().
void ReportFileSizeLimitAsError();

// The calls a set of files written as one is made of (see FolderWriter.h).
// A new file with the bytes, not flushed; FileError when it exists or cannot
// be written whole.
void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);
// Puts everything written to the file system that holds path on the disk.
void FlushFileSystemOf(const std::string& path);
// Moves a file or a folder to a name that must be free: false, and nothing
// moved, when something has that name; FileError on any other failure.
bool MoveToFreeName(const std::string& from, const std::string& to);
// Makes the names in a folder last. Skipped where the folder cannot be read
// (mode 0733): the names then reach the disk with the system's next flush.
void FlushFolderIfReadable(const std::string& folder);

// Writes all of bytes to standard output (stream 1) or standard error
// (stream 2) in one call, or in as few as the system takes. Returns 0, or the
// error number of the write that failed.
int WriteStandardStream(int stream, std::string_view bytes);

// Closes standard output; returns 0, or the error number of a failed close
// (which a file system may report only then).
int CloseStandardOutput();

// Joins a folder and a relative name with the native separator. Both "/"
// and "\\" separate folders in the name (descriptions are written on either
// system); the joined path uses the native separator throughout.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path; empty text for a bare file name.
std::string ParentFolder(const std::string& path);

// Seams for the writer's tests.
namespace seams {

// Called with the name of each step of ReplaceFileAtomically right before
// the system call that makes it: "create unnamed", "create named", "write",
// "fsync file", "link", "rename", "fsync folder". Nothing by default.
void ObserveWriterCalls(std::function<void(std::string_view step)> observer);

// Makes the writer use a named temporary file, as it does where the file
// system has no unnamed files.
void AllowUnnamedFiles(bool allowed);

}  // namespace seams

}  // namespace vlp::native
