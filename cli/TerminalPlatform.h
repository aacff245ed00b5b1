#pragma once
// The terminal's side of the platform: the loader's message boxes become
// error lines on stderr.

#include <optional>
#include <string>
#include <vector>

#include "Console.h"
#include "builder/Platform.h"

namespace vlp::cli {

class TerminalPlatform : public Platform {
  public:
    TerminalPlatform(Console& console, std::optional<std::string> partitionsFolder);

    // Prints the text as one error line; a yes/no question cannot be asked
    // without a user, so it is answered No.
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    std::string ProgramFolder() override;
    // A warning line naming every folder looked for: the build may go on.
    void ShowPartitionsFolderMissing(const std::string& folder,
                                     const std::vector<std::string>& tried) override;

  private:
    Console& console_;
};

// Installs a platform for the lifetime of the object.
class ScopedPlatform {
  public:
    explicit ScopedPlatform(Platform& platform) { SetPlatform(&platform); }
    ~ScopedPlatform() { SetPlatform(nullptr); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

}  // namespace vlp::cli
