#pragma once
// Writes a set of files into a folder as one: afterwards either every file
// is in place, or nothing that this writer made is left (no file, no folder)
// and every file it replaced is back. Used by vlptool extract.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "builder/NativeFiles.h"

namespace vlp::native {

class FolderWriter {
  public:
    // Creates folder, with its missing parents, when it does not exist.
    // existing is Keep (a file that exists stops the commit) or
    // ReplaceButNotLinks. Throws FileError.
    FolderWriter(const std::string& folder, ExistingFile existing);
    // Without a successful Commit, undoes everything.
    ~FolderWriter();
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // A folder at a name relative to the folder, put in place by Commit if
    // it is not there yet.
    void AddFolder(const std::string& relative);
    // A file at a name relative to the folder (inside a folder added
    // before, or at the top). Written at once to a hidden folder beside the
    // outputs, not yet flushed.
    void AddFile(const std::string& relative, std::span<const std::uint8_t> bytes);

    // Puts every file on the disk with one flush of the file system, then
    // gives each its name: an added folder that is not there yet moves in
    // whole, with its files, and the files at the top come last. Throws
    // FileError, DestinationExistsError for a name that exists with Keep;
    // the folder is then as it was.
    void Commit();

  private:
    // One name given by Commit, and how to take it back.
    struct Placed {
        std::string target;
        std::string backup;       // the replaced file, kept until the end; empty when none
        bool moved = false;       // whether it is at target
        std::string wholeFolder;  // the added folder that moved in whole, if it is one
    };

    std::string Staged(const std::string& relative) const;
    std::string Target(const std::string& relative) const;
    void Place(const std::string& relative);
    void Undo();

    std::string folder_;
    ExistingFile existing_;
    std::vector<std::string> createdFolders_;  // outermost first
    std::string staging_;
    std::vector<std::string> folders_;
    std::vector<std::string> files_;
    std::vector<Placed> placed_;
    std::size_t backups_ = 0;
    bool committed_ = false;
};

}  // namespace vlp::native
