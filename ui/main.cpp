// VLPCreator: opens the main window; the program ends when it is closed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "builder/NativeFiles.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "ui/CommandLine.h"
#include "ui/FileNames.h"
#include "ui/FrmMain.h"
#include "ui/ProgramOutput.h"
#include "ui/QtPlatform.h"
#include "ui/WindowLook.h"

namespace {

// The arguments as text that turns back into the same bytes, so that a file
// name that is not UTF-8 still names its file. (On Windows Qt reads the
// command line as UTF-16 itself, once QApplication exists.)
QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
#ifdef Q_OS_WIN
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
#else
    for (int i = 0; i < argc; ++i) arguments << vlp::ui::QtFileName(argv[i]);
#endif
    return arguments;
}

// The arguments QApplication left, without its own options.
QStringList RemainingArguments([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#ifdef Q_OS_WIN
    return QApplication::arguments();
#else
    return Arguments(argc, argv);
#endif
}

// The display Qt is about to reach, as the user named it.
QString DisplayName(const QStringList& arguments) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-display") || arguments[i] == QLatin1String("--display")) {
            return arguments[i + 1];
        }
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return qEnvironmentVariable("DISPLAY");
    return qEnvironmentVariable("WAYLAND_DISPLAY");
}

// While QApplication connects to the display, Qt's messages are held back.
// When the connection fails, Qt ends with a fatal message and an abort; the
// user gets one line naming the display and exit status 1 instead. When it
// works, the held messages are passed on as they came.
class StartupFaults {
  public:
    explicit StartupFaults(QString display) {
        display_ = std::move(display);
        previous_ = qInstallMessageHandler(&StartupFaults::Handle);
    }
    ~StartupFaults() {
        qInstallMessageHandler(previous_);
        for (const Held& message : held_) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
            Pass(message.type, context, message.text);
        }
        held_.clear();
    }
    StartupFaults(const StartupFaults&) = delete;
    StartupFaults& operator=(const StartupFaults&) = delete;

  private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtFatalMsg) {
            held_.push_back({type, QByteArray(context.category), text});
            return;
        }
        const QString named = display_.isEmpty()
                                  ? QStringLiteral("no display is named (DISPLAY is empty)")
                                  : QStringLiteral("the display \"%1\" cannot be reached").arg(display_);
        // Qt's last word before the fatal one says what failed (no
        // connection, no platform plugin); its fatal text only says to
        // reinstall.
        const QString said = held_.empty() ? QString() : held_.back().text;
        const QString because =
            said.isEmpty()
                ? QString()
                : QStringLiteral(" (Qt: %1)")
                      .arg(QString::fromStdString(vlp::OneLine(said.toStdString(), kLongestCause)));
        vlp::ui::Print(stderr,
                       QStringLiteral("VLPCreator: ") + named +
                           QStringLiteral(", so no window can open; start it where a display "
                                          "answers, or build with vlptool") +
                           because + QLatin1Char('\n'));
        std::_Exit(1);
    }

    static void Pass(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (previous_ != nullptr) {
            previous_(type, context, text);
        } else {
            vlp::ui::Print(stderr, text + QLatin1Char('\n'));
        }
    }

    static constexpr std::size_t kLongestCause = 300;
    static inline QtMessageHandler previous_ = nullptr;
    static inline QString display_;
    static inline std::vector<Held> held_;
};

// Whether QApplication would find no display and abort the program: no X11
// or Wayland display named, and no platform chosen that needs none.
bool NoDisplay([[maybe_unused]] const QStringList& arguments) {
#ifdef Q_OS_WIN
    // Windows' own platform needs no display named; the desktop is there.
    return false;
#else
    for (const QString& argument : arguments) {
        for (const char* option : {"-platform", "--platform", "-display", "--display"}) {
            if (argument == QLatin1String(option)) return false;
        }
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) {
        return false;
    }
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    vlp::native::ReportFileSizeLimitAsError();
    vlp::ui::UseStartingConsole();
    // --help and --version print before the window system is reached, so
    // that they work without a display (in a terminal, or for help2man).
    const vlp::ui::CommandLine early = vlp::ui::ParseCommandLine(Arguments(argc, argv));
    if (early.action == vlp::ui::CommandLine::Action::Print) {
        // The help names the program as it was started.
        const QCoreApplication core(argc, argv);
        const vlp::ui::CommandLine printing = vlp::ui::ParseCommandLine(Arguments(argc, argv));
        vlp::ui::Print(stdout, printing.text);
        return vlp::ui::ExitStatus(printing);
    }
    // A refusal is reported even where no window could open. Where one can,
    // QApplication takes its own options (-style, ...) out first.
    if (early.action == vlp::ui::CommandLine::Action::Refuse && NoDisplay(Arguments(argc, argv))) {
        vlp::ui::Print(stderr, early.text);
        return vlp::ui::ExitStatus(early);
    }
    std::optional<StartupFaults> startup(std::in_place, DisplayName(Arguments(argc, argv)));
    QApplication application(argc, argv);
    startup.reset();
    vlp::ui::NameApplication();
    QApplication::setWindowIcon(vlp::ui::ProgramIcon());

    // QApplication has taken its own options (-platform, ...) out already.
    const vlp::ui::CommandLine commandLine =
        vlp::ui::ParseCommandLine(RemainingArguments(argc, argv));
    switch (commandLine.action) {
        case vlp::ui::CommandLine::Action::Print:
            vlp::ui::Print(stdout, commandLine.text);
            return vlp::ui::ExitStatus(commandLine);
        case vlp::ui::CommandLine::Action::Refuse:
            vlp::ui::Print(stderr, commandLine.text);
            return vlp::ui::ExitStatus(commandLine);
        case vlp::ui::CommandLine::Action::Run:
            break;
    }

    vlp::ui::QtPlatform platform;
    platform.ChoosePartitionsFolder(commandLine.partitionsFolder);
    vlp::SetPlatform(&platform);
    int status = 0;
    {
        vlp::ui::FrmMain window;
        window.show();
        if (const auto& description = commandLine.description) {
            // "..." says nothing about a name that names no file; on the
            // command line a typing error deserves a word.
            if (!vlp::native::IsRegularFile(*description)) {
                vlp::ui::Print(stderr,
                               QString::fromStdString("VLPCreator: " + vlp::Quoted(*description) +
                                                      " names no file; the window opens empty.\n"));
            }
            window.Open(*description);
        }
        status = QApplication::exec();
    }
    vlp::SetPlatform(nullptr);
    return status;
}
