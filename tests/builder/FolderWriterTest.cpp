// Files written as one: a failure at any step leaves the folder as it was,
// files replaced on the way included.
#include "builder/FolderWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "TempDir.h"

namespace vlp::native {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::string& path) {
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return names;
}

// The first file replaces an old one, the second cannot be placed (a folder
// has its name): the old file is back, nothing new stays.
TEST(FolderWriter, AFailedCommitPutsBackWhatItReplaced) {
    test::TempDir dir;
    dir.Write("out/partitions/a.bin", "old a");
    fs::create_directories(dir.path() / "out" / "update.xml");
    const std::string folder = dir / "out";
    const std::set<std::string> before = Listing(folder);
    {
        FolderWriter writer(folder, ExistingFile::ReplaceButNotLinks);
        writer.AddFolder("partitions");
        writer.AddFile("partitions/a.bin", Bytes("new a"));
        writer.AddFile("partitions/b.bin", Bytes("new b"));
        writer.AddFile("update.xml", Bytes("<velt_update/>"));
        EXPECT_THROW(writer.Commit(), FileError);
    }
    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(Text(folder + "/partitions/a.bin"), "old a");
}

// Without replacing, a name that exists stops the commit; a folder the
// writer made goes with everything in it that is the writer's.
TEST(FolderWriter, ANameThatExistsStopsTheCommitAndTheFolderMadeGoes) {
    test::TempDir dir;
    const std::string folder = dir / "new/nested";
    {
        FolderWriter writer(folder, ExistingFile::Keep);
        writer.AddFolder("partitions");
        writer.AddFile("partitions/a.bin", Bytes("a"));
        writer.AddFile("update.xml", Bytes("<velt_update/>"));
        dir.Write("new/nested/update.xml", "appeared meanwhile");
        EXPECT_THROW(writer.Commit(), DestinationExistsError);
    }
    EXPECT_EQ(Listing(dir / "new"), (std::set<std::string>{"nested", "nested/update.xml"}));
    EXPECT_EQ(Text(folder + "/update.xml"), "appeared meanwhile");

    // Dropped without a commit: the folders it made go, nothing is left.
    {
        FolderWriter writer(dir / "other/nested", ExistingFile::Keep);
        writer.AddFile("update.xml", Bytes("x"));
    }
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST(FolderWriter, ACommitPutsEveryFileInPlace) {
    test::TempDir dir;
    dir.Write("out/partitions/mine.bin", "mine");
    const std::string folder = dir / "out";
    {
        FolderWriter writer(folder, ExistingFile::Keep);
        writer.AddFolder("partitions");
        writer.AddFile("partitions/a.bin", Bytes("a"));
        writer.AddFile("update.xml", Bytes("u"));
        writer.Commit();
    }
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"partitions", "partitions/a.bin",
                                                      "partitions/mine.bin", "update.xml"}));
    EXPECT_EQ(Text(folder + "/partitions/a.bin"), "a");
    EXPECT_EQ(Text(folder + "/update.xml"), "u");
}

}  // namespace
}  // namespace vlp::native
