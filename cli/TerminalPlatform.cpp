#include "TerminalPlatform.h"

#include <utility>

#include "builder/Quoted.h"

namespace vlp::cli {

TerminalPlatform::TerminalPlatform(Console& console, std::optional<std::string> partitionsFolder)
    : console_(console) {
    ChoosePartitionsFolder(std::move(partitionsFolder));
}

MessageAnswer TerminalPlatform::ShowMessage(const std::string& text, const std::string&,
                                            MessageIcon, MessageButtons buttons) {
    console_.Error(text);
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

std::string TerminalPlatform::ProgramFolder() { return ExecutableFolder(); }

void TerminalPlatform::ShowPartitionsFolderMissing(const std::string& folder,
                                                   const std::vector<std::string>& tried) {
    std::string places;
    for (std::size_t i = 0; i < tried.size(); ++i) {
        places += (i == 0 ? "" : i + 1 == tried.size() ? " and " : ", ") + Quoted(tried[i]);
    }
    console_.Warning("The partitions directory not exist in " + Escaped(folder) + " (looked for " +
                     places + ")");
}

}  // namespace vlp::cli
