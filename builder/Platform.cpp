/*
 * Holds the default behaviour shared by every Platform and the one global slot for the platform in
 * use. The partitions-folder getters let a folder set with ChoosePartitionsFolder replace the
 * program's folder. The free helpers build the missing-folder text and its detail, which
 * ShowPartitionsFolderMissing passes through ShowDetailedMessage down to the subclass's
 * ShowMessage.
 */
#include "builder/Platform.h"

#include <stdexcept>

#include "builder/NativeFiles.h"
#include "builder/Quoted.h"

namespace vlp {

namespace {
// SetPlatform stores the pointer without owning it, so the platform must outlive every
// CurrentPlatform call; the slot is null until set.
Platform* currentPlatform = nullptr;
}

std::string Platform::PartitionsFolder() {
    if (chosenPartitionsFolder_) return *chosenPartitionsFolder_;
    return native::JoinPath(ProgramFolder(), "partitions");
}

std::string Platform::PartitionsFolderParent() {
    if (chosenPartitionsFolder_) return *chosenPartitionsFolder_;
    return ProgramFolder();
}

MessageAnswer Platform::ShowDetailedMessage(const std::string& text, const std::string&,
                                           const std::string& caption, MessageIcon icon,
                                           MessageButtons buttons) {
    // The detail argument is dropped here; a platform that can show it overrides this method.
    return ShowMessage(text, caption, icon, buttons);
}

void Platform::ShowPartitionsFolderMissing(const std::string& folder,
                                           const std::vector<std::string>& tried) {
    ShowDetailedMessage(PartitionsFolderMissingMessage(folder), PartitionsFoldersLookedFor(tried),
                        "Error", MessageIcon::Critical, MessageButtons::Ok);
}

// Returns the empty text that means cancelled, so a platform without dialogs acts as if every
// dialog was cancelled.
std::string Platform::OpenFileDialog(const std::string&, const std::string&) { return {}; }

std::string Platform::SaveFileDialog(const std::string&, const std::string&) { return {}; }

Platform& CurrentPlatform() {
    // Throws rather than dereferencing null, so a missing SetPlatform call shows up on first use.
    if (currentPlatform == nullptr) {
        throw std::logic_error("no platform installed: call SetPlatform first");
    }
    return *currentPlatform;
}

void SetPlatform(Platform* platform) { currentPlatform = platform; }

std::string PartitionsFolderMissingMessage(const std::string& folder) {
    return "The partitions directory not exist in " + Escaped(folder);
}

std::string PartitionsFoldersLookedFor(const std::vector<std::string>& tried) {
    return "looked for " + QuotedList(tried);
}

std::string ExecutableFolder() { return native::ExecutableFolder(); }

}  // namespace vlp
