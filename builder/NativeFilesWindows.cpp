// The Windows file calls: the program's folder, whole-file reads that see a
// file change under them, names Windows cannot hold, and the replace of a
// destination that keeps its attributes and leaves nothing behind.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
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

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                        length, nullptr, nullptr);
    return text;
}

// The system's own text for an error, in the user's language, without the
// line break and full stop it ends with.
std::string Reason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    while (!text.empty() && (std::iswspace(text.back()) || text.back() == L'.')) text.pop_back();
    if (text.empty()) return "Windows error " + std::to_string(error);
    return Utf8FromWide(text);
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Why one name between separators cannot be held, or nothing when it can.
std::optional<std::string> WhyNotHoldable(const std::wstring& name) {
    if (name == L"." || name == L"..") return std::nullopt;
    for (wchar_t c : name) {
        if (c == L':') return std::string("names a stream of another file (\":\" inside a name)");
        if (c < 0x20) return std::string("holds a control character, which no Windows name may hold");
        if (std::wstring_view(L"<>\"|?*").find(c) != std::wstring_view::npos) {
            return "holds \"" + Utf8FromWide(std::wstring(1, c)) +
                   "\", which no Windows name may hold";
        }
    }
    constexpr std::size_t kLongestName = 255;
    if (name.size() > kLongestName) {
        return "is " + std::to_string(name.size()) + " characters long; a Windows name holds at most " +
               std::to_string(kLongestName);
    }
    if (name.back() == L'.' || name.back() == L' ') {
        return std::string("ends in a dot or a blank, which Windows drops from a name");
    }
    // Device names stay devices whatever extension follows them.
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const std::array<std::wstring_view, 4> kDevices{L"CON", L"PRN", L"AUX", L"NUL"};
    bool device = std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end();
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
        const wchar_t digit = base[3];
        device = (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
                 digit == L'\u00B3';
    }
    if (device) {
        return "is the device name " + Utf8FromWide(base) + ", which Windows gives no file";
    }
    return std::nullopt;
}

// The path's attributes without following a link; nothing when there is
// nothing at the path.
std::optional<DWORD> AttributesOf(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes;
}

// A file marked for deletion is removed when its last handle closes, also
// when the program is killed: what is written stays unnamed in effect until
// the mark is taken off.
bool MarkForDeletion(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The attributes of the replaced file (hidden, system, archive, ...) given
// to the new one.
bool KeepAttributes(HANDLE file, DWORD attributes) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = (attributes & kKept) != 0 ? attributes & kKept : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// Removes the temporary file unless it was given the destination's name.
// Made before the file's handle, so that it runs after the handle is closed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (created_ && !named_) DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void Created() { created_ = true; }
    void Named() { named_ = true; }

private:
    std::filesystem::path path_;
    bool created_ = false;
    bool named_ = false;
};

void WriteAll(HANDLE file, std::span<const std::uint8_t> bytes, const std::string& path) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD count = 0;
        Observe("write");
        if (!WriteFile(file, bytes.data(), chunk, &count, nullptr) || count == 0) {
            const DWORD failure = GetLastError();
            throw FileError("cannot write " + Quoted(path) + ": " + Reason(failure));
        }
        bytes = bytes.subspan(count);
    }
}

struct FileIdentity {
    std::uint64_t size = 0;
    FILETIME written{};
};

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.size == b.size && CompareFileTime(&a.written, &b.written) == 0;
}

std::optional<FileIdentity> IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return FileIdentity{(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                        info.ftLastWriteTime};
}

FileError Changed(const std::string& path, const std::string& how) {
    return FileError(Quoted(path) + " " + how +
                     " while it was read; try again when nothing writes to it");
}

template <class Buffer>
Buffer ReadWhole(const std::string& path, std::size_t capacity, std::uint64_t largest) {
    // Opening a device can have effects of its own: looked at first, opened
    // only when it is a regular file.
    if (!RegularFileSize(path)) throw FileError(Quoted(path) + " is not a file");
    // Others may go on writing: a change is seen below, as on POSIX.
    Handle file(CreateFileW(FsPath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD failure = GetLastError();
        throw FileError("cannot open " + Quoted(path) + ": " + Reason(failure));
    }
    const std::optional<FileIdentity> before = IdentityOf(file.get());
    if (!before || GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw FileError(Quoted(path) + " is not a file");
    }
    if (before->size > largest) {
        throw FileTooLargeError(Quoted(path) + " is " + std::to_string(before->size) + " bytes",
                                before->size);
    }
    const auto size = static_cast<std::size_t>(before->size);
    Buffer bytes;
    ReserveLargeBuffer(bytes, std::max(capacity, size));
    bytes.resize(size);
    std::size_t done = 0;
    // One byte more than the size is asked for, so that a file that grew is seen.
    std::uint8_t beyond = 0;
    for (;;) {
        const bool atEnd = done == bytes.size();
        DWORD count = 0;
        const DWORD wanted =
            atEnd ? 1 : static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!ReadFile(file.get(), atEnd ? &beyond : bytes.data() + done, wanted, &count, nullptr)) {
            const DWORD failure = GetLastError();
            throw FileError("cannot read " + Quoted(path) + ": " + Reason(failure));
        }
        if (atEnd && count > 0) throw Changed(path, "grew");
        if (atEnd) break;
        if (count == 0) throw Changed(path, "became shorter");
        done += count;
    }
    shared::ReadFinished(path);
    const std::optional<FileIdentity> after = IdentityOf(file.get());
    if (!after || !(*after == *before)) throw Changed(path, "changed");
    return bytes;
}

}  // namespace

void ReportFileSizeLimitAsError() {}

void AdviseLargePages(std::uint8_t*, std::size_t) {}

int WriteStandardStream(int stream, std::string_view bytes) {
    HANDLE handle = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD count = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &count, nullptr)) {
            return static_cast<int>(GetLastError());
        }
        bytes.remove_prefix(count);
    }
    return 0;
}

void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    HANDLE file = CreateFileW(FsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        throw FileError("cannot create " + Quoted(path) + ": " + Reason(failure));
    }
    bool written = true;
    while (written && !bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD count = 0;
        written = WriteFile(file, bytes.data(), chunk, &count, nullptr) && count > 0;
        bytes = bytes.subspan(count);
    }
    // Windows has no flush of a whole file system for a user: each file is
    // flushed as it is written.
    written = written && FlushFileBuffers(file);
    const DWORD failure = written ? ERROR_SUCCESS : GetLastError();
    written = CloseHandle(file) && written;
    if (!written) {
        throw FileError("cannot write " + Quoted(path) + ": " +
                        Reason(failure != ERROR_SUCCESS ? failure : GetLastError()));
    }
}

void FlushFileSystemOf(const std::string&) {}

bool MoveToFreeName(const std::string& from, const std::string& to) {
    if (MoveFileExW(FsPath(from).c_str(), FsPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    DWORD failure = GetLastError();
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return false;
    throw FileError("cannot move " + Quoted(from) + " to " + Quoted(to) + ": " + Reason(failure));
}

void FlushFolderIfReadable(const std::string&) {}

// WriteFile reports a failure when it happens (WriteStandardStream returns
// it); closing has nothing left to tell, and flushing a pipe or a console
// would only wait for the reader or fail.
int CloseStandardOutput() { return 0; }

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

void CheckNameCanBeHeld(const std::string& path) {
    const std::filesystem::path fsPath = FsPath(path);
    // "a:b" is b in a working folder that Windows keeps for drive A:, which
    // is never what was meant: a stream of the file a, or a name with a colon.
    if (fsPath.has_root_name() && !fsPath.has_root_directory() && fsPath.has_relative_path() &&
        fsPath.root_name().native().size() == 2) {
        throw FileError(Quoted(path) + " names a place on drive " + Utf8(fsPath.root_name()) +
                        " without its folder; write the full path, such as " +
                        Quoted(Utf8(fsPath.root_name()) + "\\" + Utf8(fsPath.relative_path())));
    }
    bool first = true;
    for (const std::filesystem::path& part : fsPath.relative_path()) {
        const std::wstring& name = part.native();
        // "C:" after a \\?\ prefix is the drive, not a stream.
        const bool drive = first && name.size() == 2 && name[1] == L':';
        first = false;
        if (name.empty() || drive) continue;
        if (std::optional<std::string> why = WhyNotHoldable(name)) {
            const std::string what = part == fsPath ? Quoted(path)
                                                    : Quoted(path) + ": the name " +
                                                          Quoted(Utf8(part));
            throw FileError(what + " " + *why + "; choose another name");
        }
    }
}

void CheckDestination(const std::string& path) {
    CheckNameCanBeHeld(path);
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(FsPath(path), error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw FileError(Quoted(path) + (std::filesystem::is_directory(status)
                                            ? " is a folder, not a regular file"
                                            : " is not a regular file"));
    }
    const std::optional<DWORD> attributes = AttributesOf(FsPath(path));
    if (attributes && (*attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw FileError(Quoted(path) +
                        " is read-only; clear its read-only attribute first if it may be replaced");
    }
}

bool DestinationExists(const std::string& path) {
    return AttributesOf(FsPath(path)).has_value();
}

void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces,
                           ExistingFile existing) {
    const std::filesystem::path destination = FsPath(path);
    std::error_code error;
    if (existing == ExistingFile::ReplaceButNotLinks &&
        std::filesystem::is_symlink(std::filesystem::symlink_status(destination, error))) {
        throw FileError(Quoted(path) + " is a symbolic link, which is not followed");
    }
    CheckDestination(path);
    const std::optional<DWORD> replaced = AttributesOf(destination);
    if (existing == ExistingFile::Keep && replaced) {
        throw DestinationExistsError(Quoted(path) + " already exists");
    }
    const std::filesystem::path folder = FolderOf(destination);
    TemporaryFile temporary(folder / TemporaryName(destination.filename()));
    Observe("create named");
    Handle file(CreateFileW(temporary.path().c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_PATH_NOT_FOUND) {
            throw FileError("the folder " + Quoted(Utf8(folder)) + " does not exist");
        }
        throw FileError("cannot create a file in the folder of " + Quoted(path) + ": " +
                        Reason(failure));
    }
    temporary.Created();
    // Named, but removed by the system however the program ends, until it
    // has every byte.
    const bool marked = MarkForDeletion(file.get(), true);

    for (std::span<const std::uint8_t> piece : pieces) WriteAll(file.get(), piece, path);
    Observe("fsync file");
    if (!FlushFileBuffers(file.get())) {
        const DWORD failure = GetLastError();
        throw FileError("cannot flush " + Quoted(path) + " to disk: " + Reason(failure));
    }
    if (replaced && !KeepAttributes(file.get(), *replaced)) {
        const DWORD failure = GetLastError();
        throw FileError("cannot give the new " + Quoted(path) + " the attributes of the old one: " +
                        Reason(failure));
    }
    if (marked && !MarkForDeletion(file.get(), false)) {
        const DWORD failure = GetLastError();
        throw FileError("cannot keep the new " + Quoted(path) + ": " + Reason(failure));
    }
    if (!file.Close()) {
        const DWORD failure = GetLastError();
        throw FileError("cannot write " + Quoted(path) + ": " + Reason(failure));
    }
    // A rename in one folder, which NTFS makes at once: the old file or the
    // new one, never half of either.
    const DWORD replace = existing == ExistingFile::Keep ? 0 : MOVEFILE_REPLACE_EXISTING;
    Observe("rename");
    if (!MoveFileExW(temporary.path().c_str(), destination.c_str(),
                     replace | MOVEFILE_WRITE_THROUGH)) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
            throw DestinationExistsError(Quoted(path) + " already exists");
        }
        throw FileError("cannot name " + Quoted(path) + ": " + Reason(failure));
    }
    temporary.Named();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string joined = name;
    if (!folder.empty()) {
        const char last = folder.back();
        joined = folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
    }
    // Both separate folders; a Windows user reads and writes the backslash.
    std::replace(joined.begin(), joined.end(), '/', '\\');
    return joined;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t largest) {
    return ReadWhole<std::vector<std::uint8_t>>(path, 0, largest);
}

ByteArray ReadImageFile(const std::string& path, std::size_t capacity) {
    return ReadWhole<ByteArray>(path, capacity, UINT64_MAX);
}

}  // namespace vlp::native

namespace vlp {

EscapeStyle PlatformEscapeStyle() { return EscapeStyle::AngleHex; }

}  // namespace vlp
