/*
 * Turns the program's arguments into a CommandLine with QCommandLineParser, without printing or
 * exiting. Parse errors and bad values become Refuse with a pointer to --help. --help, --help-all
 * and --version become Print with their text. Otherwise the result is Run, with an optional
 * description and partitions folder as absolute paths in the system's bytes. ExitStatus maps
 * Refuse to 2 and every other action to 0.
 */
#include "ui/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "ui/FileNames.h"

namespace vlp::ui {

namespace {

constexpr int kUsageError = 2;

// In the system's bytes: a name that is not UTF-8 still names its file.
std::string AbsoluteNative(const QString& path) {
    // Relative paths are made absolute against the current folder before conversion, so "a.xml"
    // given in /home/u becomes /home/u/a.xml.
    return NativeFileName(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

CommandLine Refused(const QString& reason) {
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    // The reason comes first, after the program's name, then the pointer to --help; each line ends
    // with a line feed.
    refused.text = QStringLiteral("VLPCreator: ") + reason + QLatin1Char('\n') +
                   QStringLiteral("Try 'VLPCreator --help' for more information.\n");
    return refused;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds firmware update packages (.VLP) for the set-top box from an update\n"
        "description (.xml) and the partition images it names."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption partitions(
        QStringLiteral("partitions"),
        QStringLiteral("Read the partition images from DIR (default: the \"partitions\" "
                       "folder beside the program, else the one beside DESCRIPTION)."),
        QStringLiteral("DIR"));
    parser.addOption(partitions);
    parser.addPositionalArgument(
        QStringLiteral("DESCRIPTION"),
        QStringLiteral("An update description to load at start, or a package (.VLP) to look "
                       "at, as if picked with \"...\"."),
        QStringLiteral("[DESCRIPTION]"));

    // Unknown options, or --partitions given with no DIR after it, end here with Qt's own error
    // text.
    if (!parser.parse(arguments)) return Refused(parser.errorText());

    CommandLine result;
    // Qt adds --help-all beside --help; it prints the same help here.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Print;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Print;
        result.text = QStringLiteral("VLPCreator " VLP_VERSION "\n");
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        // Two names give "one description at most, not 2".
        return Refused(QStringLiteral("one description at most, not %1").arg(positional.size()));
    }
    if (!positional.isEmpty()) {
        // An empty argument is refused rather than passed on as a path.
        if (positional.constFirst().isEmpty()) {
            return Refused(QStringLiteral("the description's name is empty"));
        }
        result.description = AbsoluteNative(positional.constFirst());
    }
    if (parser.isSet(partitions)) {
        const QString folder = parser.value(partitions);
        // An empty value, as in --partitions "", is refused rather than taken as a folder.
        if (folder.isEmpty()) return Refused(QStringLiteral("--partitions needs a folder"));
        result.partitionsFolder = AbsoluteNative(folder);
    }
    return result;
}

int ExitStatus(const CommandLine& commandLine) {
    return commandLine.action == CommandLine::Action::Refuse ? kUsageError : 0;
}

}  // namespace vlp::ui
