/*
 * Carries the platform's user-facing calls to the console: a message becomes one error line, a
 * yes/no question is answered No, and a missing partitions folder becomes a warning line.
 */
#include "TerminalPlatform.h"

#include <utility>

namespace vlp::cli {

TerminalPlatform::TerminalPlatform(Console& console, std::optional<std::string> partitionsFolder)
    : console_(console) {
    // The optional folder from the command line is passed on once, at construction.
    ChoosePartitionsFolder(std::move(partitionsFolder));
}

MessageAnswer TerminalPlatform::ShowMessage(const std::string& text, const std::string&,
                                            MessageIcon, MessageButtons buttons) {
    console_.Error(text);
    // Any other button set gets Ok.
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

std::string TerminalPlatform::ProgramFolder() { return ExecutableFolder(); }

void TerminalPlatform::ShowPartitionsFolderMissing(const std::string& folder,
                                                   const std::vector<std::string>& tried) {
    console_.Warning(PartitionsFolderMissingMessage(folder) + " (" +
                     PartitionsFoldersLookedFor(tried) + ")");
}

}  // namespace vlp::cli
