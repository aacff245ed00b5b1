// The update description loader: turns a description and its image files
// into the partition entries of the build state.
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
constexpr const char* kNoFolderMessage = "The partitions directory not exist in ";
constexpr const char* kNoFolderCaption = "Error";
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
std::string DescribeNonElement(const pugi::xml_node& node) {
    switch (node.type()) {
        case pugi::node_comment:
            return "a comment";
        case pugi::node_pi:
            return "a processing instruction <?" + std::string(node.name()) + "?>";
        case pugi::node_cdata:
            return "a CDATA section";
        case pugi::node_pcdata:
            return "the text " + Quoted(Abbreviated(node.value()));
        default:
            return "a node that is not an element";
    }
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

// Fills the image fields from the file; a silent failure when it is missing.
std::optional<LoadReport> ReadImage(PartitionEntry& entry, const std::string& filename) {
    // On POSIX JoinPath also turns the backslashes of Windows-made
    // descriptions into folder separators.
    const std::string path = native::JoinPath(state.PartitionsDir, filename);
    // Only a regular file counts: a FIFO or a device could block the read.
    if (!native::IsRegularFile(path)) return LoadReport{LoadReason::ImageNotFound, path};
    entry.Data = native::ReadWholeFile(path);
    if (entry.Data.empty()) throw NotCorrect("the image file " + Quoted(path) + " is empty");
    entry.DataLength = static_cast<double>(entry.Data.size());
    entry.Command = 1;
    entry.CommandText = "ERASE AND PROGRAM";
    entry.FileName = path;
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
std::optional<LoadReport> ReadPartition(const pugi::xml_node& element, PartitionEntry& entry) {
    const xmlclass& xml = *state.XmlHelper;
    const std::string name = xml.AttributeXmlString(element, "name");
    if (GetPartitionRange(name, entry.Address, entry.Length) == -1) {
        return LoadReport{LoadReason::NameNotInMap, name};
    }
    SetFixedFields(entry, name);
    const std::string filename = xml.AttributeXmlString(element, "filename");
    if (filename.empty()) {
        MarkEraseOnly(entry);
        return std::nullopt;
    }
    return ReadImage(entry, filename);
}

void WarnIfPartitionsFolderMissing() {
    if (native::PathExists(state.PartitionsDir)) return;
    ShowCritical(kNoFolderMessage + Escaped(CurrentPlatform().PartitionsFolderParent()),
                 kNoFolderCaption);
}

// Everything after the description was found. Failures that the user is
// told about are thrown; the silent ones are returned.
LoadReport LoadDescription(const std::string& path) {
    pugi::xml_document& document = *state.XmlDocument;
    const std::optional<std::string> notXml =
        ParseDescription(native::ReadWholeFile(path), document);
    state.XmlHelper = std::make_shared<xmlclass>();
    if (notXml) return {LoadReason::RootMissing, *notXml};

    const pugi::xml_node root = document.document_element();
    if (root.name() != kRootName) {
        return {LoadReason::RootMissing,
                "the root element is <" + std::string(root.name()) + ">, not <velt_update>"};
    }

    state.PartitionsDir = CurrentPlatform().PartitionsFolder();
    WarnIfPartitionsFolderMissing();

    if (!root.first_child()) return {LoadReason::EmptyRoot, {}};
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element) {
            throw NotCorrect(DescribeNonElement(child) + " inside <velt_update>");
        }
        if (child.name() != kPartitionName) continue;
        PartitionEntry entry;
        if (std::optional<LoadReport> silentEnd = ReadPartition(child, entry)) return *silentEnd;
        state.PartitionEntries.push_back(std::move(entry));
        state.PartitionCount = static_cast<double>(state.PartitionEntries.size());
    }
    return {LoadReason::Loaded, {}};
}

std::int16_t Finish(LoadReport report) {
    lastReport = std::move(report);
    return lastReport.reason == LoadReason::Loaded ? kTrue : kFalse;
}

std::int16_t FinishNotCorrect(std::string detail) {
    ShowCritical(kNotCorrectMessage, kProgramTitle);
    return Finish({LoadReason::NotCorrect, std::move(detail)});
}

}  // namespace

std::int16_t LoadPartitions(const std::string& path) {
    state.PartitionCount = 0;
    // Entries of an earlier load go at once, so that a failed load never
    // leaves entries beyond the count (nor their image bytes in memory).
    state.PartitionEntries.clear();
    state.XmlDocument = std::make_shared<pugi::xml_document>();

    if (!native::IsRegularFile(path)) {
        ShowCritical(kNotFoundMessage, kProgramTitle);
        return Finish({LoadReason::DescriptionNotFound, path});
    }
    try {
        return Finish(LoadDescription(path));
    } catch (const std::bad_alloc&) {
        return FinishNotCorrect("not enough memory to load " + Quoted(path));
    } catch (const std::exception& error) {
        return FinishNotCorrect(error.what());
    }
}

const LoadReport& LastLoadReport() { return lastReport; }

}  // namespace vlp
