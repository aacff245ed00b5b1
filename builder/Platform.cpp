#include "builder/Platform.h"

#include <stdexcept>

#include "builder/NativeFiles.h"
#include "builder/Quoted.h"

namespace vlp {

namespace {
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

void Platform::ShowPartitionsFolderMissing(const std::string& folder,
                                           const std::vector<std::string>&) {
    ShowMessage("The partitions directory not exist in " + Escaped(folder), "Error", MessageIcon::Critical,
                MessageButtons::Ok);
}

std::string Platform::OpenFileDialog(const std::string&, const std::string&) { return {}; }

std::string Platform::SaveFileDialog(const std::string&, const std::string&) { return {}; }

Platform& CurrentPlatform() {
    if (currentPlatform == nullptr) {
        throw std::logic_error("no platform installed: call SetPlatform first");
    }
    return *currentPlatform;
}

void SetPlatform(Platform* platform) { currentPlatform = platform; }

std::string ExecutableFolder() { return native::ExecutableFolder(); }

}  // namespace vlp
