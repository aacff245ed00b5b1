/*
 * Writes files into a hidden staging folder created inside the destination, then moves each one to
 * its name in Commit, recording every move in placed_ so that Undo can reverse it. The constructor
 * records the folders it had to create, outermost first. The destructor undoes the moves unless
 * Commit finished, then deletes the staging folder and removes the created folders that are empty.
 * Call AddFolder before adding files inside that folder, then call Commit once.
 */
#include "builder/FolderWriter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "builder/NativeFilesShared.h"
#include "builder/Quoted.h"

namespace vlp::native {

namespace fs = std::filesystem;
using shared::FsPath;
using shared::Utf8;

namespace {

// Every folder from the outermost missing one down to path.
std::vector<std::string> MissingFolders(const fs::path& path) {
    std::vector<std::string> missing;
    std::error_code error;
    // The walk goes up while nothing exists at the path; symlink_status counts a dangling link as
    // existing. With only /a present, /a/b/c gives [/a/b, /a/b/c].
    for (fs::path p = path; !p.empty() && !fs::exists(fs::symlink_status(p, error));
         p = p.parent_path()) {
        missing.insert(missing.begin(), Utf8(p));
        // At a root, parent_path returns the same path, so without this check the loop would never
        // end.
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Innermost first; a folder that holds anything (not ours) stays.
void RemoveEmptyFolders(const std::vector<std::string>& folders) {
    std::error_code error;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // Removing a folder that is not empty fails quietly through error_code. Going innermost
        // first empties each parent before it is tried.
        fs::remove(FsPath(*folder), error);
    }
}

void Rename(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(FsPath(from), FsPath(to), error);
    if (error) {
        throw FileError("cannot move " + Quoted(from) + " to " + Quoted(to) + ": " +
                        error.message());
    }
}

// The name must continue with '/': "ab/x" is not inside "a", and "a" is not inside itself.
bool Inside(const std::string& relative, const std::string& folder) {
    return relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
           relative[folder.size()] == '/';
}

}  // namespace

FolderWriter::FolderWriter(const std::string& folder, ExistingFile existing)
    : folder_(folder), existing_(existing) {
    fs::path path = FsPath(folder).lexically_normal();
    // With a trailing separator the filename is empty, so "out/" and "out" are treated as the same
    // folder.
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    createdFolders_ = MissingFolders(path);
    std::error_code error;
    fs::create_directories(path, error);
    // is_directory catches an existing file that has the folder's name.
    if (error || !fs::is_directory(path, error)) {
        RemoveEmptyFolders(createdFolders_);
        throw FileError("cannot create the folder " + Quoted(folder) +
                        (error ? ": " + error.message() : ": something else has that name"));
    }
    // The files are written beside their names, so that each one later
    // moves in place without a copy.
    for (int attempt = 0; attempt < 8 && staging_.empty(); ++attempt) {
        fs::path staging = path / shared::TemporaryName(".vlptool-extract");
        // create_directory returns false without an error when the name is taken, so the next
        // attempt tries a new random name; any real error ends the attempts.
        if (fs::create_directory(staging, error)) staging_ = Utf8(staging);
        if (error) break;
    }
    if (staging_.empty()) {
        RemoveEmptyFolders(createdFolders_);
        throw FileError("cannot create a folder in " + Quoted(folder) + ": " +
                        (error ? error.message() : std::string("every name tried is taken")));
    }
}

FolderWriter::~FolderWriter() {
    // Undo runs first, so placed files are gone before the created folders are removed; the
    // staging folder goes either way, together with the backups of replaced files.
    if (!committed_) Undo();
    std::error_code error;
    fs::remove_all(FsPath(staging_), error);
    if (!committed_) RemoveEmptyFolders(createdFolders_);
}

std::string FolderWriter::Staged(const std::string& relative) const {
    return JoinPath(staging_, relative);
}

std::string FolderWriter::Target(const std::string& relative) const {
    return JoinPath(folder_, relative);
}

void FolderWriter::AddFolder(const std::string& relative) {
    std::error_code error;
    // This fails when the parent is not staged yet, so outer folders must be added first.
    fs::create_directory(FsPath(Staged(relative)), error);
    if (error) {
        throw FileError("cannot create the folder " + Quoted(Staged(relative)) + ": " +
                        error.message());
    }
    folders_.push_back(relative);
}

void FolderWriter::AddFile(const std::string& relative, std::span<const std::uint8_t> bytes) {
    WriteNewFile(Staged(relative), bytes);
    files_.push_back(relative);
}

void FolderWriter::Commit() {
    // One flush for every byte: the data is on the disk before any name is.
    FlushFileSystemOf(staging_);
    std::vector<std::string> movedWhole;
    for (const std::string& folder : folders_) {
        // A free target takes the whole staged folder with its files; wholeFolder lets Undo delete
        // only this writer's files.
        if (MoveToFreeName(Staged(folder), Target(folder))) {
            placed_.push_back({Target(folder), "", true, folder});
            movedWhole.push_back(folder);
            continue;
        }
        std::error_code error;
        fs::file_status status = fs::symlink_status(FsPath(Target(folder)), error);
        // An existing target must be a real folder, not a link; its files are then placed one by
        // one.
        if (fs::is_symlink(status) || !fs::is_directory(status)) {
            throw FileError(Quoted(Target(folder)) + " is not a folder");
        }
    }
    auto inMovedFolder = [&](const std::string& file) {
        return std::any_of(movedWhole.begin(), movedWhole.end(),
                           [&](const std::string& folder) { return Inside(file, folder); });
    };
    // The files in folders first: the top names say the set is complete.
    std::vector<std::string> order = files_;
    // stable_partition puts the nested files first and keeps the order of addition inside each
    // group.
    std::stable_partition(order.begin(), order.end(), [](const std::string& file) {
        return file.find('/') != std::string::npos;
    });
    for (const std::string& file : order) {
        if (!inMovedFolder(file)) Place(file);
    }
    // Each folder's names are flushed, and the top folder is flushed last.
    for (const std::string& folder : folders_) FlushFolderIfReadable(Target(folder));
    FlushFolderIfReadable(folder_);
    // This is set last, so a throw anywhere earlier leaves the undo to the destructor.
    committed_ = true;
}

void FolderWriter::Place(const std::string& relative) {
    const std::string target = Target(relative);
    const std::string staged = Staged(relative);
    if (existing_ == ExistingFile::Keep) {
        // MoveToFreeName never overwrites. The throw leaves the earlier moves in placed_ for the
        // destructor to undo.
        if (!MoveToFreeName(staged, target)) {
            throw DestinationExistsError(Quoted(target) + " already exists");
        }
        placed_.push_back({target, "", true, {}});
        return;
    }
    std::error_code error;
    fs::file_status status = fs::symlink_status(FsPath(target), error);
    if (fs::is_symlink(status)) {
        throw FileError(Quoted(target) + " is a symbolic link, which is not followed");
    }
    Placed placed{target, "", false, {}};
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) throw FileError(Quoted(target) + " is not a regular file");
        // The backup name is numbered by backups_, for example .replaced-0 and then .replaced-1,
        // and lives in staging on the same file system, so a rename is enough.
        placed.backup = JoinPath(staging_, ".replaced-" + std::to_string(backups_++));
        Rename(target, placed.backup);
    }
    // The entry is recorded with moved false before the rename, so a failed rename still lets Undo
    // restore the backup.
    placed_.push_back(placed);
    Rename(staged, target);
    placed_.back().moved = true;
}

void FolderWriter::Undo() {
    std::error_code error;
    // Undo walks backwards, so later placements are reversed before earlier ones.
    for (auto placed = placed_.rbegin(); placed != placed_.rend(); ++placed) {
        if (!placed->wholeFolder.empty()) {
            // Only this writer's files go: another run may have put its own there.
            for (const std::string& file : files_) {
                if (Inside(file, placed->wholeFolder)) fs::remove(FsPath(Target(file)), error);
            }
            fs::remove(FsPath(placed->target), error);
            continue;
        }
        // A new file is deleted, while a replaced file gets its backup renamed back over the
        // target.
        if (placed->moved && placed->backup.empty()) fs::remove(FsPath(placed->target), error);
        if (!placed->backup.empty()) fs::rename(FsPath(placed->backup), FsPath(placed->target), error);
    }
    // Clearing the list makes a second Undo do nothing.
    placed_.clear();
}

}  // namespace vlp::native
