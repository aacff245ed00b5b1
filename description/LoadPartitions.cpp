// The update description loader: turns a description and its image files
// into the partition entries of the build state.
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "description/DescriptionXml.h"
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

void ShowCritical(const std::string& text, const std::string& caption) {
    CurrentPlatform().ShowMessage(text, caption, MessageIcon::Critical, MessageButtons::Ok);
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

std::vector<std::uint8_t> ReadImageBytes(const std::string& path) {
    try {
        return native::ReadWholeFile(path);
    } catch (const std::bad_alloc&) {
        throw NotCorrect("not enough memory to read the image file " + Quoted(path));
    }
}

// Fills the image fields from the file; a silent failure when it is missing.
std::optional<LoadReport> ReadImage(PartitionEntry& entry, const std::string& filename) {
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
    // An image too large for its partition is refused by the build whatever
    // its bytes: its length is enough, and reading gigabytes is not.
    if (static_cast<double>(FilledLength(*size)) > entry.Length) {
        entry.Data.clear();
        entry.DataLength = static_cast<double>(*size);
        return std::nullopt;
    }
    entry.Data = ReadImageBytes(path);
    if (entry.Data.empty()) throw NotCorrect("the image file " + Quoted(path) + " is empty");
    entry.DataLength = static_cast<double>(entry.Data.size());
    return std::nullopt;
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
    return ReadImage(entry, filename);
}

std::string ParentFolder(const std::string& path) {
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
        std::string beside = native::JoinPath(ParentFolder(description), "partitions");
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
        return;
    }
    state.PartitionsDir = tried.front();
    report.partitionsFoldersTried = tried;
    CurrentPlatform().ShowPartitionsFolderMissing(CurrentPlatform().PartitionsFolderParent(), tried);
}

std::string Where(const XmlNode& node) { return "line " + std::to_string(node.line) + ": "; }

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Edits (insert, delete, replace, swap of neighbours) that turn one text
// into the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// A likely misspelling of wanted: the same but for case, an edit or two
// away (one for short names), or a start of it ("file" for "filename").
bool LooksLike(std::string_view written, std::string_view wanted) {
    const std::string lower = AsciiLower(written);
    if (lower.size() > wanted.size() + 4) return false;
    if (lower.size() >= 3 && wanted.substr(0, lower.size()) == lower) return true;
    return EditDistance(lower, wanted) <= (wanted.size() <= 4 ? 1u : 2u);
}

std::string Suggestion(std::string_view written, std::string_view wanted) {
    return LooksLike(written, wanted) ? "; did you mean " + Quoted(wanted) + "?" : "";
}

// What the load ignores in a child element of the root, one warning each.
class WarningCollector {
  public:
    explicit WarningCollector(std::vector<std::string>& warnings) : warnings_(warnings) {}

    void Skipped(const XmlNode& element) {
        warnings_.push_back(Where(element) + "the element " + Quoted(element.name) +
                            " is skipped: only \"partition\" elements are read" +
                            Suggestion(element.name, kPartitionName));
    }

    void Partition(const XmlNode& element, const std::string& name) {
        const std::string what = "partition " + Quoted(name);
        for (const XmlAttribute& attribute : element.attributes) {
            if (attribute.name == "name" || attribute.name == "filename") continue;
            std::string suggestion = Suggestion(attribute.name, "filename");
            if (suggestion.empty()) suggestion = Suggestion(attribute.name, "name");
            warnings_.push_back(Where(element) + "the attribute " + Quoted(attribute.name) +
                                " of " + what + " is ignored" + suggestion);
        }
        if (!element.content.empty()) {
            warnings_.push_back(Where(element) + "what " + what + " holds is ignored (" +
                                element.content + ")");
        }
        double address = 0;
        double length = 0;
        if (GetPartitionRange(name, address, length) == -1) return;
        const auto [first, added] = firstLine_.try_emplace(address, element.line);
        if (!added) {
            warnings_.push_back(Where(element) + what + " is named again (first on line " +
                                std::to_string(first->second) +
                                "); each gives a record of its own");
        }
    }

  private:
    std::vector<std::string>& warnings_;
    std::map<double, long> firstLine_;  // partition address -> line it is first named on
};

// Everything after the description was found, into report. Failures that
// the user is told about are thrown; the silent ones set the reason.
void LoadDescription(const std::string& path, LoadReport& report) {
    *state.XmlDocument = ParseDescription(native::ReadWholeFile(path));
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
    for (const XmlNode& child : document.rootChildren) {
        if (child.kind != XmlNodeKind::Element) {
            throw NotCorrect(DescribeNonElement(child) + " inside <velt_update>");
        }
        if (child.name != kPartitionName) {
            warn.Skipped(child);
            continue;
        }
        PartitionEntry entry;
        std::optional<LoadReport> silentEnd = ReadPartition(child, entry);
        warn.Partition(child, state.XmlHelper->AttributeXmlString(&child, "name"));
        if (silentEnd) {
            report.reason = silentEnd->reason;
            report.detail = std::move(silentEnd->detail);
            return;
        }
        state.PartitionEntries.push_back(std::move(entry));
        state.PartitionCount = static_cast<double>(state.PartitionEntries.size());
    }
}

std::int16_t Finish(LoadReport report) {
    lastReport = std::move(report);
    return lastReport.reason == LoadReason::Loaded ? kTrue : kFalse;
}

std::int16_t FinishNotCorrect(LoadReport report, std::string detail) {
    ShowCritical(kNotCorrectMessage, kProgramTitle);
    report.reason = LoadReason::NotCorrect;
    report.detail = std::move(detail);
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
        ShowCritical(kNotFoundMessage, kProgramTitle);
        return Finish({LoadReason::DescriptionNotFound, path, {}, {}});
    }
    LoadReport report;
    try {
        LoadDescription(path, report);
        return Finish(std::move(report));
    } catch (const std::bad_alloc&) {
        return FinishNotCorrect(std::move(report), "not enough memory to load " + Quoted(path));
    } catch (const std::exception& error) {
        return FinishNotCorrect(std::move(report), error.what());
    }
}

const LoadReport& LastLoadReport() { return lastReport; }

}  // namespace vlp
