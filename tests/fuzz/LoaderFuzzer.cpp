// The update description loader on arbitrary bytes as the description,
// against a small partitions folder: a few image files that the seed corpus
// names, and things no load may open or hang on (a FIFO, a folder, dangling
// and looping symlinks). Every load that succeeds is built and written, and
// the written package must read back valid, record for record.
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
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/PackageReader.h"
#include "builder/Platform.h"
#include "builder/VLPDate.h"
#include "description/DescriptionXml.h"
#include "description/partitions.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using vlp::state;

constexpr const char* kNotCorrect = "File partitions not correct!";
constexpr double kVersion = 16909060;  // 1.2.3.4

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

std::optional<Bytes> ReadIndependently(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t Filled(std::size_t size) { return (size + 1023) / 1024 * 1024; }

// The partition children of the root the loader kept, in document order.
std::vector<const vlp::XmlNode*> PartitionElements(const vlp::XmlDocument& document) {
    std::vector<const vlp::XmlNode*> elements;
    for (const vlp::XmlNode& child : document.rootChildren) {
        if (child.kind == vlp::XmlNodeKind::Element && child.name == "partition") {
            elements.push_back(&child);
        }
    }
    return elements;
}

bool EveryChildIsAnElement(const vlp::XmlDocument& document) {
    for (const vlp::XmlNode& child : document.rootChildren) {
        if (child.kind != vlp::XmlNodeKind::Element) return false;
    }
    return true;
}

std::string Attribute(const vlp::XmlNode& element, const std::string& name) {
    for (const vlp::XmlAttribute& attribute : element.attributes) {
        if (attribute.name == name) return attribute.value;
    }
    return {};
}

// Each entry says what its element says, and its fields agree with each other.
void CheckEntry(const vlp::PartitionEntry& entry, const vlp::XmlNode& element) {
    FUZZ_CHECK(entry.Name == Attribute(element, "name"), "entry named %s", entry.Name.c_str());
    double address = -1, length = -1;
    FUZZ_CHECK(vlp::GetPartitionRange(entry.Name, address, length) == 1, "not in the map");
    FUZZ_CHECK(entry.Address == address && entry.Length == length, "range of %s", entry.Name.c_str());
    FUZZ_CHECK(entry.MemoryType == 2 && entry.MemoryTypeName == "NAND", "memory type");
    FUZZ_CHECK(entry.Version == 0 && entry.VersionText == "NO_VERSION", "version");
    FUZZ_CHECK(entry.Compressed == 0 && entry.CompressedText == "NO_COMPRESSED", "compressed");
    FUZZ_CHECK(entry.Scrambled == 0 && entry.ScrambledText == "NO_SCRAMBLE", "scrambled");
    FUZZ_CHECK(entry.Limit == 0 && entry.LimitText == "NO_LIMIT", "limit");
    // An image too large for its partition is not read: only its length is kept.
    const bool fits = static_cast<double>(Filled(static_cast<std::size_t>(entry.DataLength))) <= entry.Length;
    FUZZ_CHECK(fits ? entry.DataLength == static_cast<double>(entry.Data.size()) : entry.Data.empty(),
               "DataLength %.0f, %zu bytes", entry.DataLength, entry.Data.size());
    FUZZ_CHECK((entry.Command == 1) == !entry.FileName.empty(), "command %d with file name \"%s\"",
               entry.Command, entry.FileName.c_str());

    const std::string filename = Attribute(element, "filename");
    if (filename.empty()) {
        FUZZ_CHECK(entry.Command == 0 && entry.CommandText == "ONLY ERASE", "erase-only entry");
        FUZZ_CHECK(entry.Data.empty(), "an erase-only entry holds data");
        return;
    }
    FUZZ_CHECK(entry.Command == 1 && entry.CommandText == "ERASE AND PROGRAM", "programmed entry");
    FUZZ_CHECK(entry.FileName == vlp::native::JoinPath(state.PartitionsDir, filename),
               "file name %s", entry.FileName.c_str());
    FUZZ_CHECK(entry.DataLength > 0, "an image of 0 bytes was loaded");
    if (!fits) return;
    FUZZ_CHECK(ReadIndependently(entry.FileName) == entry.Data, "data differs from %s",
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

// The loader's result, count and entries against the document it kept.
void CheckLoad(std::int16_t result) {
    const vlp::LoadReport& report = vlp::LastLoadReport();
    FUZZ_CHECK(result == -1 || result == 0, "result %d", result);
    FUZZ_CHECK((result == -1) == (report.reason == vlp::LoadReason::Loaded), "reason %d",
               static_cast<int>(report.reason));
    FUZZ_CHECK(state.PartitionCount == static_cast<double>(state.PartitionEntries.size()),
               "PartitionCount %.0f, %zu entries", state.PartitionCount, state.PartitionEntries.size());
    CheckMessages(report);

    const vlp::XmlDocument& document = *state.XmlDocument;
    const bool rootIsVeltUpdate = document.HasRoot() && document.rootName == "velt_update";
    if (result == -1) {
        FUZZ_CHECK(rootIsVeltUpdate, "loaded with root <%s>", document.rootName.c_str());
        FUZZ_CHECK(!document.rootChildren.empty() && EveryChildIsAnElement(document),
                   "loaded a root with other nodes");
    }
    if (!rootIsVeltUpdate) {
        FUZZ_CHECK(state.PartitionCount == 0, "entries without a root");
        return;
    }
    const std::vector<const vlp::XmlNode*> elements = PartitionElements(document);
    if (result == -1) {
        FUZZ_CHECK(state.PartitionCount == static_cast<double>(elements.size()),
                   "PartitionCount %.0f, %zu partition elements", state.PartitionCount, elements.size());
    }
    FUZZ_CHECK(state.PartitionEntries.size() <= elements.size(), "more entries than elements");
    for (std::size_t i = 0; i < state.PartitionEntries.size(); ++i) {
        CheckEntry(state.PartitionEntries[i], *elements[i]);
    }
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

// The first entry whose filled data does not fit its partition.
std::optional<std::size_t> FirstTooLarge(const std::vector<vlp::PartitionEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto length = static_cast<std::size_t>(entries[i].DataLength);
        if (static_cast<double>(Filled(length)) > entries[i].Length) return i;
    }
    return std::nullopt;
}

void CheckRecord(const Bytes& file, const vlp::PackageRecordFields& record,
                 const vlp::PartitionEntry& entry) {
    FUZZ_CHECK(record.MemoryType == 2 && record.Command == entry.Command, "record head");
    FUZZ_CHECK(record.Address == entry.Address && record.Length == entry.Length, "record range");
    FUZZ_CHECK(record.DataLength == Filled(entry.Data.size()), "record DataLength %u",
               record.DataLength);
    const std::span<const std::uint8_t> data = vlp::RecordData(file, record);
    FUZZ_CHECK(data.size() == record.DataLength, "record data outside the file");
    FUZZ_CHECK(std::equal(entry.Data.begin(), entry.Data.end(), data.begin()), "record data");
    FUZZ_CHECK(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(entry.Data.size()), data.end(),
                           [](std::uint8_t byte) { return byte == 0xFF; }),
               "fill is not 0xFF");
}

// Builds the loaded entries as the create command does and reads the
// package back.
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

    const std::optional<Bytes> file = ReadIndependently(package);
    FUZZ_CHECK(file.has_value(), "no package written");
    const vlp::PackageReport report = vlp::ReadPackage(*file);
    FUZZ_CHECK(report.Valid(), "the written package breaks a rule: %s",
               report.Violations.front().message.c_str());
    FUZZ_CHECK(report.Header->RecordCount == loaded.size() && report.Records.size() == loaded.size(),
               "%zu records for %zu entries", report.Records.size(), loaded.size());
    FUZZ_CHECK(report.Header->PackageVersion == kVersion, "version");
    for (std::size_t i = 0; i < loaded.size(); ++i) CheckRecord(*file, report.Records[i], loaded[i]);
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
    CheckLoad(result);
    if (result == -1) CheckBuild();
    return 0;
}
