/*
 * Turns a load report into the text the user sees. LoadFailureSentence picks one wording per
 * LoadReason, quoting the description path and adding report.detail where the reason carries one.
 * LoadWarningSentence puts the same quoted path before a warning.
 */
#include "description/LoadReportText.h"

#include "builder/Quoted.h"
#include "description/PartitionMap.h"

namespace vlp {

namespace {

// The map's names in its own order, joined by ", "; an empty map gives an empty string.
std::string KnownPartitionNames() {
    std::string names;
    for (const FlashPartition& partition : FlashPartitionMap()) {
        if (!names.empty()) names += ", ";
        names += partition.name;
    }
    return names;
}

std::string NameNotInMap(const std::string& file, const std::string& name) {
    // The detail of a NameNotInMap report is the name as written, so an empty detail gets its own
    // wording, without the list of known names.
    if (name.empty()) return file + ": a <partition> element has no name, or an empty one";
    return file + ": the partition name " + Quoted(name) + " is not in the flash map (" +
           KnownPartitionNames() + ")";
}

}  // namespace

std::string LoadFailureSentence(const std::string& description, const LoadReport& report) {
    const std::string file = Quoted(description);
    switch (report.reason) {
        // Falls through to the empty string at the end, so a load that succeeded yields no
        // sentence.
        case LoadReason::Loaded:
            break;
        case LoadReason::DescriptionNotFound:
            return file + " is not a file";
        case LoadReason::NotWellFormed:
        // Both details are already full clauses (the XML position, or a thrown message), so they
        // follow the file name unchanged.
        case LoadReason::NotCorrect:
            return file + ": " + report.detail;
        case LoadReason::RootMissing:
            return file + " has no <velt_update> root element: " + report.detail;
        case LoadReason::EmptyRoot:
            return file + ": the <velt_update> element is empty";
        case LoadReason::NameNotInMap:
            return NameNotInMap(file, report.detail);
        case LoadReason::ImageNotFound:
            return file + ": the image file " + Quoted(report.detail) +
                   " does not exist or is not a regular file";
    }
    return {};
}

bool LoaderShowsMessage(LoadReason reason) {
    // Only these two reasons; every other failure ends without a message box from the loader.
    return reason == LoadReason::DescriptionNotFound || reason == LoadReason::NotCorrect;
}

std::string LoadWarningSentence(const std::string& description, const std::string& warning) {
    return Quoted(description) + ": " + warning;
}

}  // namespace vlp
