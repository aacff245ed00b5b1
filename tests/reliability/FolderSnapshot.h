#pragma once
// What a folder holds, file name to contents, to show that a failed write
// changed nothing and left nothing behind.

#include <map>
#include <string>

namespace vlp::test {

using FolderSnapshot = std::map<std::string, std::string>;

// Regular files by name; anything else by its name and "<not a file>".
FolderSnapshot SnapshotOf(const std::string& folder);

}  // namespace vlp::test
