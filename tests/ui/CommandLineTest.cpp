// The command line of VLPCreator, read without starting the window.
#include <QDir>
#include <QTest>

#include "ui/CommandLine.h"
#include "ui/FileNames.h"

using vlp::ui::CommandLine;
using vlp::ui::ParseCommandLine;
using Action = CommandLine::Action;

// Action must be a declared metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(Action)

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void actions_data();
    void actions();
    void descriptionAndFolderBecomeAbsolute();
    void namesThatAreNotUtf8KeepTheirBytes();
    void versionNamesTheProgram();
    void helpNamesEveryArgument();
};

namespace {
// The first argument is the program name, as main() receives it. The line is split at single
// spaces with no quoting, so an empty line gives only the program name.
QStringList Arguments(const QString& line) {
    QStringList arguments{QStringLiteral("VLPCreator")};
    if (!line.isEmpty()) arguments << line.split(QLatin1Char(' '));
    return arguments;
}

// A rooted name ("/p") as the program shows it: on Windows with the drive of
// the working folder and its own separator.
QString Shown(const QString& rooted) {
#ifdef Q_OS_WIN
    // The first two characters of the working folder are its drive and colon. For example, "C:"
    // and "\p" give "C:\p".
    return QDir::currentPath().left(2) + QDir::toNativeSeparators(rooted);
#else
    return rooted;
#endif
}
}  // namespace

void CommandLineTest::actions_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");  // what it ends with, or empty for none
    // This is the expected folder exactly as shown, or empty for none.
    QTest::addColumn<QString>("partitions");

    // Starting the window.
    QTest::newRow("nothing") << "" << Action::Run << 0 << "" << "";
    QTest::newRow("a description") << "/d/update.xml" << Action::Run << 0 << "/d/update.xml" << "";
    QTest::newRow("a folder") << "--partitions /p" << Action::Run << 0 << "" << "/p";
    QTest::newRow("a folder, = form") << "--partitions=/p" << Action::Run << 0 << "" << "/p";
    QTest::newRow("folder after description")
        << "/d/u.xml --partitions /p" << Action::Run << 0 << "/d/u.xml" << "/p";
    QTest::newRow("a name that looks like nothing special")
        << "--partitions /p -- -odd.xml" << Action::Run << 0 << "/-odd.xml" << "/p";

    // Printing and leaving.
    QTest::newRow("--help") << "--help" << Action::Print << 0 << "" << "";
    QTest::newRow("-h") << "-h" << Action::Print << 0 << "" << "";
    QTest::newRow("--help-all") << "--help-all" << Action::Print << 0 << "" << "";
    QTest::newRow("--version") << "--version" << Action::Print << 0 << "" << "";
    QTest::newRow("-v") << "-v" << Action::Print << 0 << "" << "";
    QTest::newRow("--help wins over a description")
        << "/d/u.xml --help" << Action::Print << 0 << "" << "";

    // Refused with the usage status.
    QTest::newRow("unknown option") << "--verbose" << Action::Refuse << 2 << "" << "";
    QTest::newRow("--partitions without a folder") << "--partitions" << Action::Refuse << 2 << ""
                                                   << "";
    QTest::newRow("--partitions empty") << "--partitions=" << Action::Refuse << 2 << "" << "";
    // Only one description is accepted.
    QTest::newRow("two descriptions") << "a.xml b.xml" << Action::Refuse << 2 << "" << "";
}

void CommandLineTest::actions() {
    QFETCH(QString, line);
    QFETCH(Action, action);
    QFETCH(int, status);
    QFETCH(QString, description);
    QFETCH(QString, partitions);

    const CommandLine parsed = ParseCommandLine(Arguments(line));
    QCOMPARE(parsed.action, action);
    QCOMPARE(vlp::ui::ExitStatus(parsed), status);
    // Printed and refused texts must both end with a newline.
    if (action != Action::Run) {
        QVERIFY(parsed.text.endsWith(QLatin1Char('\n')));
    }
    if (action == Action::Refuse) {
        // A refusal must start with the program name and point to --help.
        QVERIFY2(parsed.text.startsWith(QStringLiteral("VLPCreator: ")), qPrintable(parsed.text));
        QVERIFY(parsed.text.contains(QStringLiteral("--help")));
    }
    QCOMPARE(parsed.description.has_value(), !description.isEmpty());
    if (parsed.description) {
        // Only the ending is compared, because the description is made absolute against the
        // working folder. Separators are converted for Windows.
        QVERIFY2(QString::fromStdString(*parsed.description)
                     .endsWith(QDir::toNativeSeparators(description)),
                 parsed.description->c_str());
    }
    QCOMPARE(parsed.partitionsFolder.has_value(), !partitions.isEmpty());
    if (parsed.partitionsFolder) {
        // The rooted folders of these rows are already absolute, so they are compared whole.
        QCOMPARE(QString::fromStdString(*parsed.partitionsFolder), Shown(partitions));
    }
}

// The window shows the full path, as a pick with "..." gives it.
void CommandLineTest::descriptionAndFolderBecomeAbsolute() {
    // Relative names must come back as full paths under the working folder.
    const CommandLine parsed =
        ParseCommandLine(Arguments(QStringLiteral("sub/update.xml --partitions imgs")));
    const QString here = QDir::currentPath();
    QCOMPARE(QString::fromStdString(parsed.description.value()),
             QDir::toNativeSeparators(here + QStringLiteral("/sub/update.xml")));
    QCOMPARE(QString::fromStdString(parsed.partitionsFolder.value()),
             QDir::toNativeSeparators(here + QStringLiteral("/imgs")));
}

// The bytes main() reads, through Qt's parser and back.
void CommandLineTest::namesThatAreNotUtf8KeepTheirBytes() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no bytes that are not UTF-8 to keep");
#endif
    // QtFileName turns the raw bytes into Qt text. The parser must hand back the same bytes, even
    // though they are not valid UTF-8.
    const CommandLine parsed = ParseCommandLine(
        {QStringLiteral("VLPCreator"), vlp::ui::QtFileName("/d/caf\xE9.xml"),
         QStringLiteral("--partitions"), vlp::ui::QtFileName("/d/imgs\xFF\xFE")});
    QCOMPARE(parsed.action, Action::Run);
    QCOMPARE(parsed.description.value(), std::string("/d/caf\xE9.xml"));
    QCOMPARE(parsed.partitionsFolder.value(), std::string("/d/imgs\xFF\xFE"));
}

void CommandLineTest::versionNamesTheProgram() {
    // The whole text is compared, including its final newline.
    QCOMPARE(ParseCommandLine(Arguments(QStringLiteral("--version"))).text,
             QStringLiteral("VLPCreator 1.0.0\n"));
}

void CommandLineTest::helpNamesEveryArgument() {
    const QString help = ParseCommandLine(Arguments(QStringLiteral("--help"))).text;
    // Every argument the program takes must appear in the help text.
    for (const char* word : {"DESCRIPTION", "--partitions <DIR>", "--help", "--version"}) {
        QVERIFY2(help.contains(QLatin1String(word)), word);
    }
}

// The tests run without a GUI application, so no window is opened.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
