// The Windows file calls: the program's folder, whole-file reads and the
// replace of a destination.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "builder/NativeFiles.h"
#include "builder/NativeFilesShared.h"
#include "builder/Quoted.h"

namespace vlp::native {

using shared::FolderOf;
using shared::FsPath;
using shared::Observe;
using shared::TemporaryName;
using shared::Utf8;

void ReportFileSizeLimitAsError() {}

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
        throw FileError("cannot create " + Quoted(path) + " (Windows error " +
                        std::to_string(GetLastError()) + ")");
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
    written = CloseHandle(file) && written;
    if (!written) throw FileError("cannot write " + Quoted(path));
}

void FlushFileSystemOf(const std::string&) {}

bool MoveToFreeName(const std::string& from, const std::string& to) {
    if (MoveFileExW(FsPath(from).c_str(), FsPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    DWORD failure = GetLastError();
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return false;
    throw FileError("cannot move " + Quoted(from) + " to " + Quoted(to) + " (Windows error " +
                    std::to_string(failure) + ")");
}

void FlushFolderIfReadable(const std::string&) {}

int CloseStandardOutput() {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (FlushFileBuffers(handle) || GetLastError() == ERROR_INVALID_HANDLE) return 0;
    return static_cast<int>(GetLastError());
}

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

namespace {

template <class Buffer>
Buffer ReadWhole(const std::string& path, std::size_t capacity, std::uint64_t largest) {
    std::optional<std::uint64_t> size = RegularFileSize(path);
    if (!size) throw FileError(Quoted(path) + " is not a file");
    if (*size > largest) {
        throw FileTooLargeError(Quoted(path) + " is " + std::to_string(*size) + " bytes", *size);
    }
    std::ifstream in(FsPath(path), std::ios::binary);
    Buffer bytes;
    ReserveLargeBuffer(bytes, std::max(capacity, static_cast<std::size_t>(*size)));
    bytes.resize(static_cast<std::size_t>(*size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        throw FileError("cannot read " + Quoted(path));
    }
    shared::ReadFinished(path);
    if (in.peek() != std::ifstream::traits_type::eof() || RegularFileSize(path) != size) {
        throw FileError(Quoted(path) + " changed while it was read; try again when nothing "
                        "writes to it");
    }
    return bytes;
}

}  // namespace

void CheckDestination(const std::string& path) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(FsPath(path), error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw FileError(Quoted(path) + (std::filesystem::is_directory(status)
                                            ? " is a folder, not a regular file"
                                            : " is not a regular file"));
    }
}

bool DestinationExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), error));
}

void ReplaceFileAtomically(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> pieces,
                           ExistingFile existing) {
    std::filesystem::path destination = FsPath(path);
    std::error_code error;
    if (existing == ExistingFile::ReplaceButNotLinks &&
        std::filesystem::is_symlink(std::filesystem::symlink_status(destination, error))) {
        throw FileError(Quoted(path) + " is a symbolic link, which is not followed");
    }
    CheckDestination(path);
    if (existing == ExistingFile::Keep && DestinationExists(path)) {
        throw DestinationExistsError(Quoted(path) + " already exists");
    }
    std::filesystem::path temporary =
        destination.parent_path() / TemporaryName(destination.filename());
    Observe("create named");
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
            Observe("write");
            written = WriteFile(file, piece.data() + done, chunk, &count, nullptr) && count > 0;
            done += count;
        }
    }
    Observe("fsync file");
    written = written && FlushFileBuffers(file);
    written = CloseHandle(file) && written;
    const DWORD replace = existing == ExistingFile::Keep ? 0 : MOVEFILE_REPLACE_EXISTING;
    Observe("rename");
    if (!written ||
        !MoveFileExW(temporary.c_str(), destination.c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
        DWORD failure = GetLastError();
        DeleteFileW(temporary.c_str());
        if (failure == ERROR_ALREADY_EXISTS) {
            throw DestinationExistsError(Quoted(path) + " already exists");
        }
        throw FileError("cannot write " + Quoted(path) + " (Windows error " +
                        std::to_string(failure) + ")");
    }
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t largest) {
    return ReadWhole<std::vector<std::uint8_t>>(path, 0, largest);
}

ByteArray ReadImageFile(const std::string& path, std::size_t capacity) {
    return ReadWhole<ByteArray>(path, capacity, UINT64_MAX);
}

}  // namespace vlp::native
