/*
 * Maps each entry directly in a folder, not in subfolders, to its bytes, so snapshots taken before
 * and after a write compare with ==.
 */
#include "FolderSnapshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vlp::test {

FolderSnapshot SnapshotOf(const std::string& folder) {
    FolderSnapshot snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Indexing creates the entry first, so non-files still appear by name.
        std::string& contents = snapshot[entry.path().filename().string()];
        if (!entry.is_regular_file()) {
            contents = "<not a file>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return snapshot;
}

}  // namespace vlp::test
