/*
 * Builds the warning texts of WarningCollector and appends each to the vector it holds by
 * reference, most of them starting with "line N: " from the node. A misspelled element or
 * attribute name gets a "did you mean" hint through LooksLike. Partition also records in
 * firstLine_ the line where each mapped address first appears, so that a later element with the
 * same address is reported as a repeat; that only works while one collector lives across all
 * elements of one load.
 */
#include "description/LoadWarnings.h"

#include <algorithm>
#include <string_view>

#include "builder/PackageBuild.h"
#include "builder/Quoted.h"
#include "description/partitions.h"

namespace vlp {

namespace {

constexpr std::string_view kPartitionName = "partition";

std::string Where(const XmlNode& node) { return "line " + std::to_string(node.line) + ": "; }

// Only A to Z change; bytes of multi-byte UTF-8 characters pass through as they are.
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
    // d[i][j] holds the edits that turn the first i characters of a into the first j of b; row 0
    // and column 0 are pure deletes and inserts. The table takes (a+1)*(b+1) cells, which the
    // length check in LooksLike keeps small.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
            // A swap of two neighbours counts as one edit, so "nmae" is 1 away from "name" instead
            // of 2.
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
    // A text more than four characters longer than the wanted name is never taken for it, and the
    // distance table is never built for it.
    if (lower.size() > wanted.size() + 4) return false;
    // A start of at least three letters counts: "file" matches "filename", "fi" does not. A text
    // longer than wanted never matches here, because substr clamps to wanted's length.
    if (lower.size() >= 3 && wanted.substr(0, lower.size()) == lower) return true;
    // "partiton" is 1 edit from "partition" (limit 2), and "nme" is 1 from "name" (limit 1), so
    // both are suggested.
    return EditDistance(lower, wanted) <= (wanted.size() <= 4 ? 1u : 2u);
}

std::string Suggestion(std::string_view written, std::string_view wanted) {
    // An empty string when nothing is alike, which callers test to try another name.
    return LooksLike(written, wanted) ? "; did you mean " + Quoted(wanted) + "?" : "";
}

}  // namespace

void WarningCollector::IgnoredDefault(const XmlDeclaredDefault& declared) {
    // The line comes from the declaration in the document type, not from an element.
    warnings_.push_back("line " + std::to_string(declared.line) +
                        ": the document type gives the attribute " + Quoted(declared.attribute) +
                        " of " + Quoted(declared.element) + " the default " +
                        Quoted(declared.value) +
                        ", which is not applied: write the attribute in each element");
}

void WarningCollector::Skipped(const XmlNode& element) {
    warnings_.push_back(Where(element) + "the element " + Quoted(element.name) +
                        " is skipped: only \"partition\" elements are read" +
                        Suggestion(element.name, kPartitionName));
}

void WarningCollector::Partition(const XmlNode& element, const std::string& name) {
    const std::string what = "partition " + Quoted(name);
    for (const XmlAttribute& attribute : element.attributes) {
        // These two are the attributes the loader reads, so they never get a warning.
        if (attribute.name == "name" || attribute.name == "filename") continue;
        // "filename" is tried first: "file" is a start of "filename", so it gets that hint and
        // never the one for "name".
        std::string suggestion = Suggestion(attribute.name, "filename");
        if (suggestion.empty()) suggestion = Suggestion(attribute.name, "name");
        warnings_.push_back(Where(element) + "the attribute " + Quoted(attribute.name) +
                            " of " + what + " is ignored" + suggestion);
    }
    // A second pass, so that every empty-filename warning follows all of this element's
    // ignored-attribute warnings.
    for (const XmlAttribute& attribute : element.attributes) {
        // Most likely a name left out by mistake: the partition is erased
        // and nothing is programmed.
        if (attribute.name != "filename" || !attribute.value.empty()) continue;
        warnings_.push_back(Where(element) + what +
                            " has an empty filename, so it is only erased; name its image, or "
                            "leave the attribute out");
    }
    if (!element.content.empty()) {
        warnings_.push_back(Where(element) + "what " + what + " holds is ignored (" +
                            element.content + ")");
    }
    double address = 0;
    double length = 0;
    // An unmapped name gets no repeat check here; the loader already ends its load on that name.
    if (GetPartitionRange(name, address, length) == -1) return;
    // try_emplace keeps the line of the first element, keyed by address and not by name, so each
    // later element names that first line.
    const auto [first, added] = firstLine_.try_emplace(address, element.line);
    if (!added) {
        warnings_.push_back(Where(element) + what + " is named again (first on line " +
                            std::to_string(first->second) +
                            "); each gives a record of its own");
    }
}

void WarningCollector::TooLarge(const XmlNode& element, const PartitionEntry& entry) {
    // TooLargeSizes supplies the numbers of the image and its partition.
    warnings_.push_back(Where(element) + "the image " + Quoted(entry.FileName) +
                        " does not fit: " + TooLargeSizes(entry) + "; the build refuses it");
}

void WarningCollector::NoPartition() {
    warnings_.push_back(
        "the description has no <partition> element; the package would hold no records");
}

void WarningCollector::OtherPartitionsFolder(const std::string& used,
                                             const std::string& besideDescription) {
    // used is the folder that was found; besideDescription is the one beside the description,
    // which exists as well.
    warnings_.push_back("the images are read from " + Quoted(used) +
                        " beside the program, not from " + Quoted(besideDescription) +
                        " beside the description; name the folder to use with --partitions");
}

}  // namespace vlp
