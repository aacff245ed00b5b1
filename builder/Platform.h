#pragma once
// What the core needs of the platform: message boxes, the program's folder,
// and (for the desktop program) file dialogs. Implemented once for Qt, once
// for the terminal and once by the tests' recording fakes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlp {

// The program's title: the caption of every message box without its own.
inline constexpr const char* kProgramTitle = "VLPCreator";

enum class MessageIcon { None, Critical, Information, Warning };
enum class MessageButtons { Ok, YesNo };  // with Yes/No, Yes is the default
enum class MessageAnswer { Ok, Yes, No };

class Platform {
public:
    virtual ~Platform() = default;

    // Shows a modal message box and returns the button pressed.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    // A message with a second text below the main one: the reason behind a
    // fixed text, or the details of a result. By default the detail is
    // dropped: the terminal prints the same reason from the load report.
    virtual MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& detail,
                                              const std::string& caption, MessageIcon icon,
                                              MessageButtons buttons);

    // The folder that holds the running program.
    virtual std::string ProgramFolder() = 0;

    // The folder the image files are read from: the one chosen on the
    // command line (--partitions) when there is one, else the "partitions"
    // folder beside the program. (When that one does not exist, the loader
    // looks beside the description.)
    virtual std::string PartitionsFolder();

    // The folder named at the end of the missing-partitions-folder message:
    // the chosen folder, else the program's folder.
    virtual std::string PartitionsFolderParent();

    // Tells that no partitions folder exists: the folder named is the one
    // PartitionsFolderParent() gives, tried the folders looked for. By
    // default a critical message box captioned "Error", naming the folders
    // below its text.
    virtual void ShowPartitionsFolderMissing(const std::string& folder,
                                             const std::vector<std::string>& tried);

    // The partitions folder given on the command line; it then decides
    // alone. Nothing when none was given.
    void ChoosePartitionsFolder(std::optional<std::string> folder) {
        chosenPartitionsFolder_ = std::move(folder);
    }
    const std::optional<std::string>& ChosenPartitionsFolder() const {
        return chosenPartitionsFolder_;
    }

    // File dialogs: the chosen full path, or empty text when cancelled.
    // The filter is one entry, "description|pattern".
    virtual std::string OpenFileDialog(const std::string& title, const std::string& filter);
    virtual std::string SaveFileDialog(const std::string& title, const std::string& filter);

  private:
    std::optional<std::string> chosenPartitionsFolder_;
};

// The platform in use. Must be set before the loader or the windows run.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);

// "The partitions directory not exist in FOLDER", the folder escaped.
std::string PartitionsFolderMissingMessage(const std::string& folder);

// "looked for \"A\" and \"B\"": every partitions folder tried.
std::string PartitionsFoldersLookedFor(const std::vector<std::string>& tried);

// The folder holding the running executable, from the operating system.
std::string ExecutableFolder();

}  // namespace vlp
