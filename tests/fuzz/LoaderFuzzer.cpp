// The update description loader on arbitrary bytes as the description,
// against a small partitions folder: a few image files that the seed corpus
// names, and things no load may open or hang on (a FIFO, a folder, dangling
// and looping symlinks). The result is judged by what this file works out on
// its own: its reading of plain documents, its copy of the flash map, its
// path joining and file checks. Every load that succeeds is built and
// written, and the package must equal the one written here from the layout.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "PlainXml.h"
#include "ReferencePackage.h"
#include "builder/BuildState.h"
#include "builder/PackageBuild.h"
#include "builder/Platform.h"
#include "builder/VLPDate.h"
#include "description/partitions.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;
using fuzz::PlainNode;
using vlp::state;

constexpr const char* kNotCorrect = "File partitions not correct!";
constexpr std::uint32_t kVersion = 0x01020304;  // 1.2.3.4

// The flash map of the box, written out here again.
struct Partition {
    std::string_view name;
    std::uint32_t address;
    std::uint32_t length;
};
constexpr Partition kFlash[] = {
    {"ROOT", 0, 16777216},           {"VAR", 16777216, 42860544},
    {"OPTION0", 59637760, 2097152},  {"OPTION1", 61734912, 1048576},
    {"LOGO", 62783488, 131072},      {"BS1", 62914560, 524288},
    {"BS2", 63438848, 524288},       {"KERNEL", 63963136, 2097152},
};

// Images around the 1024-byte fill, in a sub-folder, one larger than LOGO
// (131072 bytes), one empty, and one outside the partitions folder.
struct Image {
    const char* name;  // relative to the partitions folder
    std::size_t size;
};
constexpr Image kImages[] = {
    {"k.bin", 3},          {"block.bin", 1024}, {"sub/s.bin", 1025},
    {"logo.bin", 131073},  {"empty.bin", 0},    {"../outside.bin", 7},
};

class FuzzPlatform : public vlp::Platform {
public:
    vlp::MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                   vlp::MessageIcon, vlp::MessageButtons) override {
        messages.push_back({text, caption});
        return vlp::MessageAnswer::Ok;
    }
    std::string ProgramFolder() override { return programFolder; }

    struct Message {
        std::string text;
        std::string caption;
    };
    std::string programFolder;
    std::vector<Message> messages;
};

FuzzPlatform platform;
std::string partitionsFolder;  // programFolder + "/partitions"
std::string description;  // path of the description written for each input
std::string package;      // path the package of a successful load is written to

Bytes Pattern(std::size_t size, std::size_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder in memory-backed storage when there is one: every input writes a
// description and, when it loads, a package that is synced to disk.
fs::path MakeWorkspace() {
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    std::string pattern = base + "/vlp-fuzz-loader-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void RemoveWorkspace() {
    std::error_code ignored;
    fs::remove_all(platform.programFolder, ignored);
}

std::optional<Partition> OwnLookup(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const Partition& partition : kFlash) {
        if (partition.name == upper) return partition;
    }
    return std::nullopt;
}

// The image path: the partitions folder, a separator and the name, whose
// backslashes (from descriptions written on Windows) are separators too.
std::string OwnJoin(std::string_view filename) {
    std::string path = partitionsFolder + "/";
    for (char c : filename) path += c == '\\' ? '/' : c;
    return path;
}

// A name that reaches outside the partitions folder: the loader may refuse it.
bool LeavesFolder(std::string_view filename) {
    if (filename.empty()) return false;
    if (filename[0] == '/' || filename[0] == '\\') return true;
    if (filename.size() >= 2 && filename[1] == ':') return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = filename.find_first_of("/\\", start);
        if (filename.substr(start, end - start) == "..") return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

// A regular file, following symlinks: nothing else may be opened.
bool IsRegular(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Bytes ReadOwn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good(), "cannot read %s", path.c_str());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t Filled(std::size_t size) { return (size + 1023) / 1024 * 1024; }

// Each stored entry against the map, the file system and itself.
void CheckEntry(const vlp::PartitionEntry& entry) {
    const std::optional<Partition> partition = OwnLookup(entry.Name);
    FUZZ_CHECK(partition.has_value(), "entry named %s is not in the map", entry.Name.c_str());
    FUZZ_CHECK(entry.Address == partition->address && entry.Length == partition->length,
               "range of %s", entry.Name.c_str());
    FUZZ_CHECK(entry.MemoryType == 2 && entry.MemoryTypeName == "NAND", "memory type");
    FUZZ_CHECK(entry.Version == 0 && entry.VersionText == "NO_VERSION", "version");
    FUZZ_CHECK(entry.Compressed == 0 && entry.CompressedText == "NO_COMPRESSED", "compressed");
    FUZZ_CHECK(entry.Scrambled == 0 && entry.ScrambledText == "NO_SCRAMBLE", "scrambled");
    FUZZ_CHECK(entry.Limit == 0 && entry.LimitText == "NO_LIMIT", "limit");
    if (entry.FileName.empty()) {
        FUZZ_CHECK(entry.Command == 0 && entry.CommandText == "ONLY ERASE", "erase-only entry");
        FUZZ_CHECK(entry.Data.empty() && entry.DataLength == 0, "an erase-only entry holds data");
        return;
    }
    FUZZ_CHECK(entry.Command == 1 && entry.CommandText == "ERASE AND PROGRAM", "programmed entry");
    FUZZ_CHECK(entry.FileName.starts_with(partitionsFolder + "/"), "file name %s",
               entry.FileName.c_str());
    FUZZ_CHECK(IsRegular(entry.FileName), "%s is not a regular file", entry.FileName.c_str());
    const Bytes image = ReadOwn(entry.FileName);
    FUZZ_CHECK(!image.empty(), "an image of 0 bytes was loaded");
    FUZZ_CHECK(entry.DataLength == static_cast<double>(image.size()), "DataLength %.0f, %zu bytes",
               entry.DataLength, image.size());
    // An image too large for its partition need not be read: the build refuses it.
    const bool tooLarge = Filled(image.size()) > partition->length;
    FUZZ_CHECK(std::equal(entry.Data.begin(), entry.Data.end(), image.begin(), image.end()) || (tooLarge && entry.Data.empty()), "data differs from %s",
               entry.FileName.c_str());
}

void CheckMessages(const vlp::LoadReport& report) {
    const std::size_t expected = report.reason == vlp::LoadReason::NotCorrect ? 1 : 0;
    FUZZ_CHECK(platform.messages.size() == expected, "%zu messages for reason %d",
               platform.messages.size(), static_cast<int>(report.reason));
    if (expected == 1) {
        FUZZ_CHECK(platform.messages[0].text == kNotCorrect, "message %s",
                   platform.messages[0].text.c_str());
        FUZZ_CHECK(platform.messages[0].caption == vlp::kProgramTitle, "caption");
    }
}

// What a load of a plain document must end with, worked out from its tree:
// the reason, the entries stored before the end (name and image path), the
// detail of a silent end, and the first entry whose image name leaves the
// partitions folder, where a refusal is also right.
struct Outcome {
    vlp::LoadReason reason = vlp::LoadReason::Loaded;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string detail;
    std::optional<std::size_t> mayRefuseAt;
};

Outcome Expected(const fuzz::PlainDocument& document) {
    Outcome outcome;
    if (document.rootName != "velt_update") {
        outcome.reason = vlp::LoadReason::RootMissing;
        return outcome;
    }
    if (document.children.empty()) {
        outcome.reason = vlp::LoadReason::EmptyRoot;
        return outcome;
    }
    auto attribute = [](const PlainNode& node, const char* name) {
        auto found = node.attributes.find(name);
        return found == node.attributes.end() ? std::string() : found->second;
    };
    for (const PlainNode& child : document.children) {
        if (child.kind != PlainNode::Kind::Element) {
            outcome.reason = vlp::LoadReason::NotCorrect;
            return outcome;
        }
        if (child.name != "partition") continue;
        const std::string name = attribute(child, "name");
        if (!OwnLookup(name)) {
            outcome.reason = vlp::LoadReason::NameNotInMap;
            outcome.detail = name;
            return outcome;
        }
        const std::string filename = attribute(child, "filename");
        if (filename.empty()) {
            outcome.entries.emplace_back(name, "");
            continue;
        }
        if (LeavesFolder(filename) && !outcome.mayRefuseAt) {
            outcome.mayRefuseAt = outcome.entries.size();
        }
        const std::string path = OwnJoin(filename);
        if (!IsRegular(path)) {
            outcome.reason = vlp::LoadReason::ImageNotFound;
            outcome.detail = path;
            return outcome;
        }
        if (ReadOwn(path).empty()) {
            outcome.reason = vlp::LoadReason::NotCorrect;
            return outcome;
        }
        outcome.entries.emplace_back(name, path);
    }
    return outcome;
}

// A plain document: the load ends exactly as its tree says.
void CheckAgainstTree(const fuzz::PlainDocument& document, const vlp::LoadReport& report) {
    const Outcome expected = Expected(document);
    const std::size_t stored = state.PartitionEntries.size();
    const bool refusedOutside = expected.mayRefuseAt && report.reason == vlp::LoadReason::NotCorrect &&
                                stored == *expected.mayRefuseAt;
    if (!refusedOutside) {
        FUZZ_CHECK(report.reason == expected.reason, "reason %d, the document calls for %d",
                   static_cast<int>(report.reason), static_cast<int>(expected.reason));
        FUZZ_CHECK(stored == expected.entries.size(), "%zu entries, the document calls for %zu",
                   stored, expected.entries.size());
        if (expected.reason == vlp::LoadReason::NameNotInMap ||
            expected.reason == vlp::LoadReason::ImageNotFound) {
            FUZZ_CHECK(report.detail == expected.detail, "detail %s, expected %s",
                       report.detail.c_str(), expected.detail.c_str());
        }
    }
    for (std::size_t i = 0; i < stored; ++i) {
        FUZZ_CHECK(state.PartitionEntries[i].Name == expected.entries[i].first, "entry %zu named %s",
                   i, state.PartitionEntries[i].Name.c_str());
        FUZZ_CHECK(state.PartitionEntries[i].FileName == expected.entries[i].second,
                   "entry %zu file %s", i, state.PartitionEntries[i].FileName.c_str());
    }
}

// Any other document: a silent refusal must name what broke the rule.
void CheckRefusalDetail(const vlp::LoadReport& report) {
    switch (report.reason) {
        case vlp::LoadReason::NameNotInMap:
            FUZZ_CHECK(!OwnLookup(report.detail), "refused the name %s of the map",
                       report.detail.c_str());
            break;
        case vlp::LoadReason::ImageNotFound:
            FUZZ_CHECK(report.detail.starts_with(partitionsFolder + "/") && !IsRegular(report.detail),
                       "refused the image %s, a regular file", report.detail.c_str());
            break;
        case vlp::LoadReason::DescriptionNotFound:
            FUZZ_CHECK(false, "the description %s was written", description.c_str());
            break;
        default:
            break;
    }
}

// The loader's result, count and entries.
void CheckLoad(std::int16_t result, const std::optional<fuzz::PlainDocument>& document) {
    const vlp::LoadReport& report = vlp::LastLoadReport();
    FUZZ_CHECK(result == -1 || result == 0, "result %d", result);
    FUZZ_CHECK((result == -1) == (report.reason == vlp::LoadReason::Loaded), "reason %d",
               static_cast<int>(report.reason));
    FUZZ_CHECK(state.PartitionCount == static_cast<double>(state.PartitionEntries.size()),
               "PartitionCount %.0f, %zu entries", state.PartitionCount, state.PartitionEntries.size());
    CheckMessages(report);
    for (const vlp::PartitionEntry& entry : state.PartitionEntries) CheckEntry(entry);
    CheckRefusalDetail(report);
    if (document) CheckAgainstTree(*document, report);
}

// Only the package may be left beside the description: never a temporary file.
void CheckNothingElseWritten(bool packageExpected) {
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(platform.programFolder)) {
        const std::string name = entry.path().filename().string();
        if (name == "partitions" || name == "update.xml" || name == "outside.bin") continue;
        FUZZ_CHECK(packageExpected && name == "out.VLP", "left behind: %s", name.c_str());
        ++files;
    }
    FUZZ_CHECK(files == (packageExpected ? 1u : 0u), "%zu packages", files);
}

// The first entry whose filled image does not fit its partition.
std::optional<std::size_t> FirstTooLarge(const std::vector<vlp::PartitionEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto size = static_cast<std::size_t>(entries[i].DataLength);
        if (Filled(size) > OwnLookup(entries[i].Name)->length) return i;
    }
    return std::nullopt;
}

// The package as the layout defines it for the loaded entries, with the
// file's own random filler.
Bytes ExpectedPackage(const std::vector<vlp::PartitionEntry>& entries, const Bytes& file) {
    fuzz::ReferenceHeader header;
    header.version = kVersion;
    std::copy(file.begin() + 19, file.begin() + 49, header.filler.begin());
    std::vector<fuzz::ReferenceRecord> records;
    for (const vlp::PartitionEntry& entry : entries) {
        const Partition partition = *OwnLookup(entry.Name);
        fuzz::ReferenceRecord& record = records.emplace_back();
        record.address = partition.address;
        record.length = partition.length;
        if (!entry.FileName.empty()) {
            record.command = 1;
            record.data = fuzz::FilledImage(ReadOwn(entry.FileName));
        }
    }
    return fuzz::ReferencePackage(header, records);
}

// Builds the loaded entries as the create command does and compares the
// package with the one written here.
void CheckBuild() {
    const std::vector<vlp::PartitionEntry> loaded = state.PartitionEntries;  // before the fill
    state.PackageVersion = kVersion;
    const std::optional<std::size_t> tooLarge = vlp::BuildPackage(package);
    const std::optional<std::size_t> expectedTooLarge = FirstTooLarge(loaded);
    FUZZ_CHECK(tooLarge == expectedTooLarge, "too-large entry differs");
    CheckNothingElseWritten(!tooLarge);
    if (tooLarge) {
        const vlp::PartitionEntry& entry = state.PartitionEntries[*tooLarge];
        FUZZ_CHECK(vlp::TooLargeMessage(entry) ==
                       "File " + entry.FileName + " is greater than partition length specified",
                   "too-large message");
        return;
    }

    const Bytes file = ReadOwn(package);
    FUZZ_CHECK(file.size() >= 49, "a package of %zu bytes", file.size());
    const Bytes expected = ExpectedPackage(loaded, file);
    FUZZ_CHECK(file == expected, "the package differs at offset %zu (%zu bytes, %zu expected)",
               fuzz::FirstDifference(file, expected), file.size(), expected.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path root = MakeWorkspace();
    platform.programFolder = root.string();
    const fs::path partitions = root / "partitions";
    for (std::size_t i = 0; i < std::size(kImages); ++i) {
        WriteFile(partitions / kImages[i].name, Pattern(kImages[i].size, i + 1));
    }
    fs::create_directory(partitions / "folder.bin");
    if (mkfifo((partitions / "fifo.bin").c_str(), 0600) != 0) std::abort();
    fs::create_symlink(partitions / "missing.bin", partitions / "dangling.bin");
    fs::create_symlink(partitions / "loop.bin", partitions / "loop.bin");
    partitionsFolder = partitions.string();
    description = (root / "update.xml").string();
    package = (root / "out.VLP").string();
    vlp::SetPlatform(&platform);
    vlp::SetFillerSeed(1);
    std::atexit(RemoveWorkspace);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // The package of the input before goes first: a description may name it
    // as an image, and each input must load the same on its own.
    std::error_code ignored;
    fs::remove(package, ignored);
    WriteFile(description, Bytes(bytes, bytes + size));
    vlp::ResetBuildState();
    platform.messages.clear();

    const std::int16_t result = vlp::LoadPartitions(description);
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    CheckLoad(result, fuzz::PlainXmlReader(text).Read());
    if (result == -1) CheckBuild();
    return 0;
}
