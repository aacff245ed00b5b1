// The update description loader: turns a description and its image files
// into the partition entries of the build state.
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "description/DescriptionXml.h"
#include "description/LoadReportText.h"
#include "description/LoadWarnings.h"
#include "description/partitions.h"
#include "description/xmlclass.h"

namespace vlp {

namespace {

constexpr const char* kNotFoundMessage = "File partitions not found!";
constexpr const char* kNotCorrectMessage = "File partitions not correct!";
constexpr std::string_view kRootName = "velt_update";
constexpr std::string_view kPartitionName = "partition";

LoadReport lastReport;

// Ends a load with "File partitions not correct!"; the text says what failed.
class NotCorrect : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The fixed text, with the reason below it where the platform has room.
void ShowCritical(const std::string& text, const std::string& reason) {
    CurrentPlatform().ShowDetailedMessage(text, reason, kProgramTitle, MessageIcon::Critical,
                                          MessageButtons::Ok);
}

// The start of a long text, cut between UTF-8 characters, never inside one.
std::string Abbreviated(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) return std::string(text);
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// What a child of the root is when it is not an element.
std::string DescribeNonElement(const XmlNode& node) {
    switch (node.kind) {
        case XmlNodeKind::Comment:
            return "a comment";
        case XmlNodeKind::ProcessingInstruction:
            return "the processing instruction " + Quoted(node.name);
        case XmlNodeKind::CData:
            return "a CDATA section";
        case XmlNodeKind::Text:
            return "the text " + Quoted(Abbreviated(node.value));
        case XmlNodeKind::Element:
            break;
    }
    return "a node that is not an element";
}

void SetFixedFields(PartitionEntry& entry, const std::string& name) {
    entry.MemoryType = 2;
    entry.MemoryTypeName = "NAND";
    entry.Name = name;
    entry.Version = 0;
    entry.VersionText = "NO_VERSION";
    entry.Compressed = 0;
    entry.CompressedText = "NO_COMPRESSED";
    entry.Scrambled = 0;
    entry.ScrambledText = "NO_SCRAMBLE";
    entry.Limit = 0;
    entry.LimitText = "NO_LIMIT";
}

// Why a file name reaches outside the partitions folder; nothing when it
// stays inside. Both separators count, whatever system the description was
// written on.
std::optional<std::string> LeavesPartitionsFolder(std::string_view filename) {
    if (filename.front() == '/' || filename.front() == '\\') {
        return std::string("starts at the top of a drive");
    }
    const bool driveLetter = filename.size() >= 2 && filename[1] == ':' &&
                             ((filename[0] >= 'A' && filename[0] <= 'Z') ||
                              (filename[0] >= 'a' && filename[0] <= 'z'));
    if (driveLetter) return std::string("names a drive");
    std::size_t start = 0;
    while (start <= filename.size()) {
        std::size_t end = filename.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = filename.size();
        if (filename.substr(start, end - start) == "..") {
            return std::string("steps up with \"..\"");
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::size_t FilledLength(std::uint64_t length) {
    return static_cast<std::size_t>((length + 1023) / 1024 * 1024);
}

bool FitsItsPartition(const PartitionEntry& entry) {
    return static_cast<double>(FilledLength(static_cast<std::uint64_t>(entry.DataLength))) <=
           entry.Length;
}

// Read with room for the fill, which the build then adds in place.
ByteArray ReadImageBytes(const std::string& path, std::uint64_t size) {
    try {
        return native::ReadImageFile(path, FilledLength(size));
    } catch (const std::bad_alloc&) {
        throw NotCorrect("not enough memory to read the image file " + Quoted(path));
    }
}

// Fills the image fields from the file's size; a silent failure when it is
// missing. The bytes are read later (ReadImages), once every size is known.
std::optional<LoadReport> FindImage(PartitionEntry& entry, const std::string& filename) {
    if (std::optional<std::string> why = LeavesPartitionsFolder(filename)) {
        throw NotCorrect("the file name " + Quoted(filename) + " " + *why +
                         "; image files must lie inside the partitions folder " +
                         Quoted(state.PartitionsDir));
    }
    // On POSIX JoinPath also turns the backslashes of Windows-made
    // descriptions into folder separators.
    const std::string path = native::JoinPath(state.PartitionsDir, filename);
    // Only a regular file counts: a FIFO or a device could block the read.
    const std::optional<std::uint64_t> size = native::RegularFileSize(path);
    if (!size) return LoadReport{LoadReason::ImageNotFound, path, {}, {}};
    if (*size == 0) throw NotCorrect("the image file " + Quoted(path) + " is empty");
    entry.Command = 1;
    entry.CommandText = "ERASE AND PROGRAM";
    entry.FileName = path;
    entry.Data.clear();
    entry.DataLength = static_cast<double>(*size);
    return std::nullopt;
}

// Reads the images once the sizes are known. A package that the format
// cannot hold, or an image too large for its partition, is refused by the
// build whatever the bytes: the lengths are enough, and reading gigabytes
// is not.
void ReadImages(std::vector<PartitionEntry>& entries) {
    if (FindPackageOverflow(entries, entries.size())) return;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        PartitionEntry& entry = entries[index];
        const auto size = static_cast<std::uint64_t>(entry.DataLength);
        if (entry.Command != 1 || static_cast<double>(FilledLength(size)) > entry.Length) continue;
        try {
            entry.Data = ReadImageBytes(entry.FileName, size);
            // Its length decided above whether it was read at all.
            if (entry.Data.size() != size) {
                throw NotCorrect(Quoted(entry.FileName) +
                                 " changed while it was read; try again when nothing writes to it");
            }
        } catch (...) {
            // As if the load had ended at this element: the entries before it stay.
            entries.resize(index);
            state.PartitionCount = static_cast<double>(index);
            throw;
        }
    }
}

void MarkEraseOnly(PartitionEntry& entry) {
    entry.DataLength = 0;
    entry.Command = 0;
    entry.CommandText = "ONLY ERASE";
    entry.FileName.clear();
}

// Builds the entry of one partition element; the reason when the element
// ends the load without a message.
std::optional<LoadReport> ReadPartition(const XmlNode& element, PartitionEntry& entry) {
    const xmlclass& xml = *state.XmlHelper;
    const std::string name = xml.AttributeXmlString(&element, "name");
    if (GetPartitionRange(name, entry.Address, entry.Length) == -1) {
        return LoadReport{LoadReason::NameNotInMap, name, {}, {}};
    }
    SetFixedFields(entry, name);
    const std::string filename = xml.AttributeXmlString(&element, "filename");
    if (filename.empty()) {
        MarkEraseOnly(entry);
        return std::nullopt;
    }
    return FindImage(entry, filename);
}

std::string FolderOfDescription(const std::string& path) {
    const std::string folder = native::ParentFolder(path);
    return folder.empty() ? "." : folder;
}

// The partitions folder: the one chosen on the command line alone; else the
// one beside the program, or failing that the one beside the description.
// Nothing when none exists, with every folder looked for in tried.
std::optional<std::string> FindPartitionsFolder(const std::string& description,
                                                std::vector<std::string>& tried) {
    Platform& platform = CurrentPlatform();
    tried = {platform.PartitionsFolder()};
    if (!platform.ChosenPartitionsFolder()) {
        std::string beside = native::JoinPath(FolderOfDescription(description), "partitions");
        if (beside != tried.front()) tried.push_back(std::move(beside));
    }
    for (const std::string& folder : tried) {
        if (native::PathExists(folder)) return folder;
    }
    return std::nullopt;
}

void ChoosePartitionsFolder(const std::string& description, LoadReport& report) {
    std::vector<std::string> tried;
    if (std::optional<std::string> found = FindPartitionsFolder(description, tried)) {
        state.PartitionsDir = *found;
        // Two folders that could hold the images: which one serves must not
        // be a surprise.
        const std::string& besideDescription = tried.back();
        if (*found != besideDescription && native::PathExists(besideDescription) &&
            !native::SamePlace(*found, besideDescription)) {
            WarningCollector(report.warnings).OtherPartitionsFolder(*found, besideDescription);
        }
        return;
    }
    state.PartitionsDir = tried.front();
    report.partitionsFoldersTried = tried;
    CurrentPlatform().ShowPartitionsFolderMissing(CurrentPlatform().PartitionsFolderParent(), tried);
}

// Far above any real description (a line per partition, a few thousand
// partitions at most), and small enough that loading the largest one stays
// within a few seconds and a few hundred MiB.
constexpr std::uint64_t kLargestDescription = 64u << 20;

std::vector<std::uint8_t> ReadDescriptionBytes(const std::string& path) {
    try {
        return native::ReadWholeFile(path, kLargestDescription);
    } catch (const native::FileTooLargeError& error) {
        throw NotCorrect("it is " + std::to_string(error.Size()) + " bytes, more than the " +
                         std::to_string(kLargestDescription) +
                         " (64 MiB) that a description may hold");
    }
}

// One entry per partition element, with the sizes of its image; stops at
// the first element that ends the load without a message.
void ReadPartitions(const XmlDocument& document, WarningCollector& warn, LoadReport& report) {
    bool anyPartition = false;
    for (const XmlNode& child : document.rootChildren) {
        if (child.kind != XmlNodeKind::Element) {
            throw NotCorrect(DescribeNonElement(child) + " inside <velt_update>");
        }
        if (child.name != kPartitionName) {
            warn.Skipped(child);
            continue;
        }
        anyPartition = true;
        PartitionEntry entry;
        std::optional<LoadReport> silentEnd = ReadPartition(child, entry);
        warn.Partition(child, state.XmlHelper->AttributeXmlString(&child, "name"));
        if (silentEnd) {
            report.reason = silentEnd->reason;
            report.detail = std::move(silentEnd->detail);
            return;
        }
        if (!FitsItsPartition(entry)) warn.TooLarge(child, entry);
        state.PartitionEntries.push_back(std::move(entry));
        state.PartitionCount = static_cast<double>(state.PartitionEntries.size());
    }
    if (!anyPartition) warn.NoPartition();
}

// Everything after the description was found, into report. Failures that
// the user is told about are thrown; the silent ones set the reason.
void LoadDescription(const std::string& path, LoadReport& report) {
    *state.XmlDocument = ParseDescription(ReadDescriptionBytes(path));
    const XmlDocument& document = *state.XmlDocument;
    state.XmlHelper = std::make_shared<xmlclass>();
    if (const std::optional<XmlProblem>& problem = document.problem) {
        report.reason = LoadReason::NotWellFormed;
        report.detail = "not well-formed XML at line " + std::to_string(problem->line) +
                        ", column " + std::to_string(problem->column) + ": " + problem->reason;
        return;
    }
    if (document.rootName != kRootName) {
        report.reason = LoadReason::RootMissing;
        report.detail =
            "the root element is " + Quoted(document.rootName) + ", not \"velt_update\"";
        return;
    }

    ChoosePartitionsFolder(path, report);
    if (document.rootChildren.empty()) {
        report.reason = LoadReason::EmptyRoot;
        return;
    }
    WarningCollector warn(report.warnings);
    for (const XmlDeclaredDefault& declared : document.ignoredDefaults) warn.IgnoredDefault(declared);
    try {
        ReadPartitions(document, warn, report);
    } catch (...) {
        // The entries stored before the failure keep their images, as they
        // would have had them when read one by one; the first failure is the
        // one reported.
        try {
            ReadImages(state.PartitionEntries);
        } catch (...) {
        }
        throw;
    }
    ReadImages(state.PartitionEntries);
}

std::int16_t Finish(LoadReport report) {
    lastReport = std::move(report);
    return lastReport.reason == LoadReason::Loaded ? kTrue : kFalse;
}

std::int16_t FinishNotCorrect(const std::string& path, LoadReport report, std::string detail) {
    report.reason = LoadReason::NotCorrect;
    report.detail = std::move(detail);
    ShowCritical(kNotCorrectMessage, LoadFailureSentence(path, report));
    return Finish(std::move(report));
}

}  // namespace

std::int16_t LoadPartitions(const std::string& path) {
    state.PartitionCount = 0;
    // Entries of an earlier load go at once, so that a failed load never
    // leaves entries beyond the count (nor their image bytes in memory).
    state.PartitionEntries.clear();
    state.XmlDocument = std::make_shared<XmlDocument>();

    if (!native::IsRegularFile(path)) {
        LoadReport notFound{LoadReason::DescriptionNotFound, path, {}, {}};
        ShowCritical(kNotFoundMessage, LoadFailureSentence(path, notFound));
        return Finish(std::move(notFound));
    }
    LoadReport report;
    try {
        LoadDescription(path, report);
        return Finish(std::move(report));
    } catch (const std::bad_alloc&) {
        return FinishNotCorrect(path, std::move(report), "not enough memory to load " + Quoted(path));
    } catch (const std::exception& error) {
        return FinishNotCorrect(path, std::move(report), error.what());
    }
}

const LoadReport& LastLoadReport() { return lastReport; }

}  // namespace vlp
