// The POSIX file calls: the program's folder, whole-file reads that never
// block, and the replace of a destination that leaves nothing behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "builder/NativeFiles.h"
#include "builder/NativeFilesShared.h"
#include "builder/Quoted.h"

namespace vlp::native {

using shared::FolderOf;
using shared::FsPath;
using shared::Observe;
using shared::TemporaryName;
using shared::Utf8;

namespace {

std::string Reason(int error) { return std::strerror(error); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The writer's system calls, each one step that the tests may observe.
int CreateUnnamed([[maybe_unused]] int folder) {
#ifdef O_TMPFILE
    if (shared::UnnamedFilesAllowed()) {
        Observe("create unnamed");
        return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
#endif
    errno = EOPNOTSUPP;
    return -1;
}

int CreateNamed(int folder, const char* name) {
    Observe("create named");
    return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

ssize_t WriteSome(int fd, const std::uint8_t* bytes, std::size_t count) {
    Observe("write");
    return ::write(fd, bytes, count);
}

int SyncFile(int fd) {
    Observe("fsync file");
    return ::fsync(fd);
}

int SyncFolder(int folder) {
    Observe("fsync folder");
    return ::fsync(folder);
}

int Link(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    Observe("link");
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int Rename(int folder, const char* from, const char* to) {
    Observe("rename");
    return ::renameat(folder, from, folder, to);
}

// A rename that fails with EEXIST instead of replacing; EINVAL or ENOSYS
// where the system or the file system cannot do that.
int RenameNoReplace([[maybe_unused]] int folder, [[maybe_unused]] const char* from,
                    [[maybe_unused]] const char* to) {
#ifdef RENAME_NOREPLACE
    Observe("rename");
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Large packages go out in pieces, each handed to the disk as soon as it is
// in the page cache, so that writing to the disk overlaps copying the rest
// and the final fsync has little left to wait for.
constexpr std::size_t kWritebackPiece = 8u << 20;

void StartWriteback([[maybe_unused]] int fd, [[maybe_unused]] off_t offset,
                    [[maybe_unused]] std::size_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, offset, static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#endif
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, off_t& offset, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t count = WriteSome(fd, bytes.data(), std::min(bytes.size(), kWritebackPiece));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot write " + Quoted(path) + ": " + Reason(errno));
        }
        StartWriteback(fd, offset, static_cast<std::size_t>(count));
        offset += count;
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
}

// The signals that end a program without a word and that it may catch: a
// named temporary file is removed before they take effect.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds off the ending signals while a name is created, moved or removed,
// so that the record of the temporary name always matches the folder.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kEndingSignals) sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The temporary name an ending signal removes; the program writes one file
// at a time.
struct PendingRemoval {
    volatile sig_atomic_t armed;
    int folder;
    char name[NAME_MAX + 1];
};
PendingRemoval pendingRemoval{};

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (pendingRemoval.armed) ::unlinkat(pendingRemoval.folder, pendingRemoval.name, 0);
    // The signal is held while this handler runs: raised again, it ends the
    // program with its default action as soon as the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Removes a named temporary file when an ending signal arrives, for as long
// as it lives. Signals that the program ignores or handles itself are left
// alone.
class RemovalOnSignal {
public:
    RemovalOnSignal() {
        struct sigaction removal {};
        removal.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&removal.sa_mask);
        for (int signal : kEndingSignals) sigaddset(&removal.sa_mask, signal);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            struct sigaction current {};
            ::sigaction(kEndingSignals[i], nullptr, &current);
            installed_[i] = current.sa_handler == SIG_DFL;
            if (installed_[i]) ::sigaction(kEndingSignals[i], &removal, &previous_[i]);
        }
    }
    ~RemovalOnSignal() {
        Disarm();
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            if (installed_[i]) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
    }
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

    // Called with the ending signals held.
    void Arm(int folder, const std::string& name) {
        pendingRemoval.folder = folder;
        std::snprintf(pendingRemoval.name, sizeof pendingRemoval.name, "%s", name.c_str());
        pendingRemoval.armed = 1;
    }
    void Disarm() { pendingRemoval.armed = 0; }

private:
    struct sigaction previous_[std::size(kEndingSignals)] {};
    bool installed_[std::size(kEndingSignals)] {};
};

// A folder that files are created in. One that may be written and searched
// but not read (mode 0733) is opened for its path only: files can be made
// there, but the folder itself cannot be flushed.
class OpenFolder {
public:
    explicit OpenFolder(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
#ifdef O_PATH
        if (fd_.get() < 0 && errno == EACCES) {
            fd_ = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            flushable_ = false;
        }
#endif
        if (fd_.get() >= 0) return;
        if (errno == ENOENT || errno == ENOTDIR) {
            throw FileError("the folder " + Quoted(Utf8(path)) + " does not exist");
        }
        throw FileError("cannot open the folder " + Quoted(Utf8(path)) + ": " + Reason(errno));
    }

    int fd() const { return fd_.get(); }

    // Makes the names made in the folder last; skipped where it cannot be read.
    void Flush() const {
        if (flushable_) SyncFolder(fd_.get());
    }

private:
    FileDescriptor fd_;
    bool flushable_ = true;
};

// How a destination looks once its links are followed.
struct Destination {
    std::filesystem::path file;  // the name the package is written to
    bool present = false;        // something is at the given path itself
    std::optional<struct stat> replaced;  // the regular file at file, if any
};

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "something other than a file";
}

// The kernel's own limit on links followed in one path.
constexpr int kMostLinksFollowed = 40;

Destination Examine(const std::string& path, bool followLinks) {
    Destination destination;
    destination.file = FsPath(path);
    struct stat info {};
    for (int followed = 0;; ++followed) {
        if (::lstat(destination.file.c_str(), &info) != 0) {
            if (errno == ENOENT) return destination;
            throw FileError("cannot examine " + Quoted(Utf8(destination.file)) + ": " +
                            Reason(errno));
        }
        destination.present = true;
        if (!S_ISLNK(info.st_mode)) break;
        if (!followLinks) throw FileError(Quoted(path) + " is a symbolic link, which is not followed");
        if (followed == kMostLinksFollowed) {
            throw FileError(Quoted(path) + ": " + Reason(ELOOP));
        }
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(destination.file, error);
        if (error) {
            throw FileError("cannot read the link " + Quoted(Utf8(destination.file)) + ": " +
                            error.message());
        }
        destination.file = next.is_absolute() ? next : destination.file.parent_path() / next;
    }
    if (!S_ISREG(info.st_mode)) {
        std::string what = Quoted(path);
        if (destination.file != FsPath(path)) {
            what += " (a link to " + Quoted(Utf8(destination.file)) + ")";
        }
        throw FileError(what + " is " + KindOf(info.st_mode) + ", not a regular file");
    }
    destination.replaced = info;
    return destination;
}

// Gives the new file the permission bits of the one it replaces, and its
// owner and group where the process may set them.
void KeepAttributes(int fd, const struct stat& replaced, const std::string& path) {
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        // A member of the old group may still give the file that group.
        if (::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
            // The process may not: the file stays its own, with the old bits.
        }
    }
    if (::fchmod(fd, replaced.st_mode & 07777) != 0) {
        throw FileError("cannot give the new " + Quoted(path) + " the permissions of the old one: " +
                        Reason(errno));
    }
}

// The file being written: unnamed where the file system allows it, so that
// nothing is left behind whatever ends the program; otherwise a temporary
// name beside the destination, removed on failure and on an ending signal.
class NewFile {
public:
    NewFile(int folder, const std::filesystem::path& destinationName, const std::string& path)
        : folder_(folder), path_(path), fd_(CreateUnnamed(folder)) {
        if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            removal_.emplace();
            EndingSignalsHeld held;
            for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
                temporaryName_ = TemporaryName(destinationName).native();
                fd_ = CreateNamed(folder, temporaryName_.c_str());
                if (fd_ < 0 && errno != EEXIST) break;
            }
            if (fd_ >= 0) removal_->Arm(folder, temporaryName_);
        }
        if (fd_ < 0) {
            throw FileError("cannot create a file in the folder of " + Quoted(path) + ": " +
                            Reason(errno));
        }
    }
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
        if (removal_) {
            EndingSignalsHeld held;
            if (!named_) ::unlinkat(folder_, temporaryName_.c_str(), 0);
            removal_->Disarm();
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_; }

    // Every byte on the disk before the file gets its name.
    void Write(std::span<const std::span<const std::uint8_t>> pieces) {
        off_t offset = 0;
        for (std::span<const std::uint8_t> piece : pieces) WriteAll(fd_, piece, offset, path_);
        if (SyncFile(fd_) != 0) {
            throw FileError("cannot flush " + Quoted(path_) + " to disk: " + Reason(errno));
        }
    }

    // Gives the written file the destination's name.
    void Name(const std::string& name, ExistingFile existing) {
        EndingSignalsHeld held;
        int result = 0;
        if (!removal_ && existing == ExistingFile::Keep) {
            result = LinkUnnamed(name);
        } else if (!removal_) {
            // No call links an unnamed file over an existing name: it gets a
            // temporary name first, for the two calls it takes. Ending
            // signals are held meanwhile; only SIGKILL or a power cut between
            // the two can leave that name behind.
            temporaryName_ = TemporaryName(name).native();
            result = LinkUnnamed(temporaryName_);
            if (result == 0) {
                result = Rename(folder_, temporaryName_.c_str(), name.c_str());
                int failure = errno;
                if (result != 0) ::unlinkat(folder_, temporaryName_.c_str(), 0);
                errno = failure;
            }
        } else if (existing == ExistingFile::Keep) {
            result = MoveNoReplace(name);
        } else {
            result = Rename(folder_, temporaryName_.c_str(), name.c_str());
        }
        if (result != 0 && errno == EEXIST && existing == ExistingFile::Keep) {
            throw DestinationExistsError(Quoted(path_) + " already exists");
        }
        if (result != 0) throw FileError("cannot name " + Quoted(path_) + ": " + Reason(errno));
        named_ = true;
        if (removal_) removal_->Disarm();
    }

private:
    int LinkUnnamed(const std::string& name) {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        int result = Link(AT_FDCWD, self, folder_, name.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // Without /proc; this form needs the right to search any folder.
            result = Link(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH);
        }
        return result;
    }

    // The temporary name moves to the destination's only if that is free.
    int MoveNoReplace(const std::string& name) {
        int result = RenameNoReplace(folder_, temporaryName_.c_str(), name.c_str());
        if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
        result = Link(folder_, temporaryName_.c_str(), folder_, name.c_str(), 0);
        if (result == 0) ::unlinkat(folder_, temporaryName_.c_str(), 0);
        return result;
    }

    int folder_;
    std::string path_;
    int fd_;  // closed by the destructor: the data is on the disk before naming
    std::optional<RemovalOnSignal> removal_;  // only for a named temporary file
    std::string temporaryName_;
    bool named_ = false;
};

}  // namespace

void ReportFileSizeLimitAsError() { ::signal(SIGXFSZ, SIG_IGN); }

void AdviseLargePages([[maybe_unused]] std::uint8_t* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2u << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

int WriteStandardStream(int stream, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(stream, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) throw FileError("cannot create " + Quoted(path) + ": " + Reason(errno));
    while (!bytes.empty()) {
        ssize_t count = ::write(fd.get(), bytes.data(), std::min(bytes.size(), kWritebackPiece));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw FileError("cannot write " + Quoted(path) + ": " + Reason(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
}

void FlushFileSystemOf(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
#ifdef __linux__
    if (fd.get() >= 0 && ::syncfs(fd.get()) == 0) return;
#else
    if (fd.get() >= 0) {
        ::sync();
        return;
    }
#endif
    throw FileError("cannot flush the files in " + Quoted(path) + " to disk: " + Reason(errno));
}

bool MoveToFreeName(const std::string& from, const std::string& to) {
    int result = -1;
#ifdef RENAME_NOREPLACE
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno != EINVAL && errno != ENOSYS) {
        if (errno == EEXIST) return false;
        throw FileError("cannot move " + Quoted(from) + " to " + Quoted(to) + ": " + Reason(errno));
    }
#endif
    if (result == 0) return true;
    // A file system without that rename: a file is linked and unlinked, a
    // folder renamed once its name was found free.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return false;
    if (::lstat(from.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) return false;
            throw FileError("cannot move " + Quoted(from) + " to " + Quoted(to) + ": " +
                            Reason(errno));
        }
        ::unlink(from.c_str());
        return true;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw FileError("cannot move " + Quoted(from) + " to " + Quoted(to) + ": " + Reason(errno));
    }
    return true;
}

void FlushFolderIfReadable(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) SyncFolder(fd.get());
}

int CloseStandardOutput() { return ::close(STDOUT_FILENO) == 0 ? 0 : errno; }

std::string ExecutableFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Utf8(std::filesystem::current_path());
    return Utf8(self.parent_path());
}

namespace {

bool SameFile(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

FileError Changed(const std::string& path, const std::string& how) {
    return FileError(Quoted(path) + " " + how +
                     " while it was read; try again when nothing writes to it");
}

// What is at the path, from its status alone: anything but a regular file
// is refused before it is opened, and so is one larger than largest.
void CheckBeforeOpening(const std::string& path, std::uint64_t largest) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw FileError("cannot open " + Quoted(path) + ": " + Reason(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(Quoted(path) + " is " + KindOf(info.st_mode) + ", not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > largest) {
        throw FileTooLargeError(Quoted(path) + " is " + std::to_string(size) + " bytes", size);
    }
}

template <class Buffer>
Buffer ReadWhole(const std::string& path, std::size_t capacity, std::uint64_t largest) {
    CheckBeforeOpening(path, largest);
    // Non-blocking so that a FIFO swapped in after the test above cannot
    // stall the open; the type and size are checked again on the descriptor.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw FileError("cannot open " + Quoted(path) + ": " + Reason(errno));
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) {
        throw FileError("cannot read " + Quoted(path) + ": " + Reason(errno));
    }
    if (!S_ISREG(before.st_mode)) throw FileError(Quoted(path) + " is not a file");
    if (static_cast<std::uint64_t>(before.st_size) > largest) {
        throw FileTooLargeError(Quoted(path) + " is " + std::to_string(before.st_size) + " bytes",
                                static_cast<std::uint64_t>(before.st_size));
    }

    const auto size = static_cast<std::size_t>(before.st_size);
    Buffer bytes;
    ReserveLargeBuffer(bytes, std::max(capacity, size));
    bytes.resize(size);
    std::size_t done = 0;
    // One byte more than the size is asked for, so that a file that grew is seen.
    std::uint8_t beyond = 0;
    for (;;) {
        const bool atEnd = done == bytes.size();
        ssize_t count = atEnd ? ::read(fd.get(), &beyond, 1)
                              : ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw FileError("cannot read " + Quoted(path) + ": " + Reason(errno));
        if (atEnd && count > 0) throw Changed(path, "grew");
        if (atEnd) break;
        if (count == 0) throw Changed(path, "became shorter");
        done += static_cast<std::size_t>(count);
    }
    shared::ReadFinished(path);
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0 || !SameFile(before, after)) throw Changed(path, "changed");
    return bytes;
}

}  // namespace

void CheckDestination(const std::string& path) { Examine(path, true); }

void CheckNameCanBeHeld(const std::string&) {}

bool DestinationExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces,
                           ExistingFile existing) {
    const Destination destination = Examine(path, existing != ExistingFile::ReplaceButNotLinks);
    if (existing == ExistingFile::Keep && destination.present) {
        throw DestinationExistsError(Quoted(path) + " already exists");
    }
    const std::filesystem::path name = destination.file.filename();
    if (name.empty() || name == "." || name == "..") {
        throw FileError(Quoted(path) + " names a folder, not a file");
    }
    const std::filesystem::path folderPath = FolderOf(destination.file);
    OpenFolder folder(folderPath);

    NewFile file(folder.fd(), name, path);
    if (destination.replaced) KeepAttributes(file.fd(), *destination.replaced, path);
    file.Write(pieces);
    file.Name(name.native(), existing);
    // The name is in place; a folder that cannot be flushed loses nothing
    // that a later sync will not write.
    folder.Flush();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // Descriptions written on Windows name sub-folders with a backslash.
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (folder.empty()) return relative;
    if (folder.back() == '/') return folder + relative;
    return folder + '/' + relative;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t largest) {
    return ReadWhole<std::vector<std::uint8_t>>(path, 0, largest);
}

ByteArray ReadImageFile(const std::string& path, std::size_t capacity) {
    return ReadWhole<ByteArray>(path, capacity, UINT64_MAX);
}

}  // namespace vlp::native

namespace vlp {

EscapeStyle PlatformEscapeStyle() { return EscapeStyle::Backslash; }

}  // namespace vlp
