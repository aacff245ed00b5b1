#pragma once
// The command line of VLPCreator: an optional description to load at start,
// the partitions folder, --help and --version.

#include <QStringList>
#include <optional>
#include <string>

namespace vlp::ui {

struct CommandLine {
    enum class Action { Run, Print, Refuse };
    Action action = Action::Run;
    // Print: the text for standard output; Refuse: the reason for standard
    // error. Both end with a line feed.
    QString text;
    // The description to load at start, as an absolute path.
    std::optional<std::string> description;
    // The folder the image files are read from instead of the one beside
    // the program, as an absolute path.
    std::optional<std::string> partitionsFolder;
};

// Reads the arguments, the program's name first. Nothing is printed and
// nothing exits here, so that the caller decides.
CommandLine ParseCommandLine(const QStringList& arguments);

// The status to exit with after printing: 0 for --help and --version, 2
// for arguments that are refused.
int ExitStatus(const CommandLine& commandLine);

}  // namespace vlp::ui
