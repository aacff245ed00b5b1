// The platform-specific file calls, one branch per platform. Everything
// outside this file is standard C++.
#include "builder/NativeFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "builder/Quoted.h"

namespace vlp::native {

namespace {


std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A name for the temporary file beside the destination, unlikely to clash.
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& destination) {
    static std::mt19937_64 generator{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                  static_cast<unsigned long long>(generator()));
    // Only the start of a long destination name is kept, so that the
    // temporary name stays within the 255 bytes a file name may have.
    constexpr std::size_t kKeptNameLength = 200;
    std::filesystem::path::string_type stem = destination.filename().native();
    std::filesystem::path name = stem.substr(0, kKeptNameLength);
    name += suffix;
    return destination.parent_path() / name;
}

// The folder that will hold the destination ("." for a bare file name).
std::filesystem::path FolderOf(const std::filesystem::path& destination) {
    std::filesystem::path folder = destination.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

namespace {

// Marks the whole 2 MiB pages inside a not yet touched buffer for
// transparent huge pages (Linux only; elsewhere nothing to do).
void AdviseHugePages([[maybe_unused]] std::uint8_t* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2u << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

void ReserveLargeBuffer(std::vector<std::uint8_t>& buffer, std::size_t capacity) {
    if (capacity <= buffer.capacity()) return;
    std::vector<std::uint8_t> larger;
    larger.reserve(capacity);
    AdviseHugePages(larger.data(), capacity);
    larger.assign(buffer.begin(), buffer.end());
    buffer.swap(larger);
}

std::vector<std::uint8_t> AllocateLargeBuffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    ReserveLargeBuffer(buffer, size);
    buffer.resize(size);
    return buffer;
}

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(FsPath(path), error);
}

bool PathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(FsPath(path), error);
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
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

namespace {
std::function<void(const std::string&)> readFinishedHook;
}

void SetReadFinishedHook(std::function<void(const std::string& path)> hook) {
    readFinishedHook = std::move(hook);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    const char separator = '\\';
    std::string relative = name;
#else
    // Descriptions written on Windows name sub-folders with a backslash.
    const char separator = '/';
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
    if (folder.empty()) return relative;
    if (folder.back() == separator) return folder + relative;
    return folder + separator + relative;
}

#ifdef _WIN32

void ReportFileSizeLimitAsError() {}

std::string ExecutableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return Utf8(std::filesystem::current_path());
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return Utf8(std::filesystem::path(buffer).parent_path());
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::optional<std::uint64_t> size = RegularFileSize(path);
    if (!size) throw FileError(Quoted(path) + " is not a file");
    std::ifstream in(FsPath(path), std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        throw FileError("cannot read " + Quoted(path));
    }
    if (readFinishedHook) readFinishedHook(path);
    if (in.peek() != std::ifstream::traits_type::eof() || RegularFileSize(path) != size) {
        throw FileError(Quoted(path) + " changed while it was read; try again when nothing "
                        "writes to it");
    }
    return bytes;
}

void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces) {
    std::filesystem::path destination = FsPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(destination, error)) {
        throw FileError(Quoted(path) + " is a folder");
    }
    std::filesystem::path temporary = TemporaryNameBeside(destination);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw FileError("cannot create a file in " + Quoted(Utf8(FolderOf(destination))));
    }
    bool written = true;
    for (std::span<const std::uint8_t> piece : pieces) {
        std::size_t done = 0;
        while (written && done < piece.size()) {
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 30));
            DWORD count = 0;
            written = WriteFile(file, piece.data() + done, chunk, &count, nullptr) && count > 0;
            done += count;
        }
    }
    written = written && FlushFileBuffers(file);
    written = CloseHandle(file) && written;
    if (!written || !MoveFileExW(temporary.c_str(), destination.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        throw FileError("cannot write " + Quoted(path) + " (Windows error " +
                        std::to_string(GetLastError()) + ")");
    }
}

#else  // POSIX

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
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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
        ssize_t count = ::write(fd, bytes.data(), std::min(bytes.size(), kWritebackPiece));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot write " + Quoted(path) + ": " + Reason(errno));
        }
        StartWriteback(fd, offset, static_cast<std::size_t>(count));
        offset += count;
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
}

// Syncs a folder so that a rename in it survives a power cut.
void SyncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

void ReportFileSizeLimitAsError() { ::signal(SIGXFSZ, SIG_IGN); }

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

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    // Non-blocking so that a FIFO swapped in after the caller's test cannot
    // stall the open; the type is checked again on the open descriptor.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw FileError("cannot open " + Quoted(path) + ": " + Reason(errno));
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) {
        throw FileError("cannot read " + Quoted(path) + ": " + Reason(errno));
    }
    if (!S_ISREG(before.st_mode)) throw FileError(Quoted(path) + " is not a file");

    std::vector<std::uint8_t> bytes = AllocateLargeBuffer(static_cast<std::size_t>(before.st_size));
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
    if (readFinishedHook) readFinishedHook(path);
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0 || !SameFile(before, after)) throw Changed(path, "changed");
    return bytes;
}

void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces) {
    std::filesystem::path destination = FsPath(path);
    std::filesystem::path folder = FolderOf(destination);
    std::error_code error;
    if (std::filesystem::is_directory(destination, error)) {
        throw FileError(Quoted(path) + " is a folder");
    }
    if (!std::filesystem::is_directory(folder, error)) {
        throw FileError("the folder " + Quoted(Utf8(folder)) + " does not exist");
    }

    std::filesystem::path temporary = TemporaryNameBeside(destination);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        throw FileError("cannot create a file in " + Quoted(Utf8(folder)) + ": " + Reason(errno));
    }
    try {
        off_t offset = 0;
        for (std::span<const std::uint8_t> piece : pieces) WriteAll(fd.get(), piece, offset, path);
        if (::fsync(fd.get()) != 0) {
            throw FileError("cannot flush " + Quoted(path) + " to disk: " + Reason(errno));
        }
        if (!fd.Close()) throw FileError("cannot write " + Quoted(path) + ": " + Reason(errno));
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            throw FileError("cannot replace " + Quoted(path) + ": " + Reason(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
}

#endif

}  // namespace vlp::native
