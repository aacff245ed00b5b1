// VLPCreator: opens the main window; the program ends when it is closed.
#include <QApplication>
#include <cstdio>

#include "builder/NativeFiles.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "ui/CommandLine.h"
#include "ui/FrmMain.h"
#include "ui/QtPlatform.h"
#include "ui/WindowLook.h"

namespace {

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Whether QApplication would find no display and abort the program: no X11
// or Wayland display named, and no platform chosen that needs none.
bool NoDisplay(const QStringList& arguments) {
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
}

}  // namespace

int main(int argc, char* argv[]) {
    vlp::native::ReportFileSizeLimitAsError();
    // --help and --version print before the window system is reached, so
    // that they work without a display (in a terminal, or for help2man).
    const vlp::ui::CommandLine early = vlp::ui::ParseCommandLine(Arguments(argc, argv));
    if (early.action == vlp::ui::CommandLine::Action::Print) {
        // The help names the program as it was started.
        const QCoreApplication core(argc, argv);
        const vlp::ui::CommandLine printing = vlp::ui::ParseCommandLine(Arguments(argc, argv));
        Print(stdout, printing.text);
        return vlp::ui::ExitStatus(printing);
    }
    // A refusal is reported even where no window could open. Where one can,
    // QApplication takes its own options (-style, ...) out first.
    if (early.action == vlp::ui::CommandLine::Action::Refuse && NoDisplay(Arguments(argc, argv))) {
        Print(stderr, early.text);
        return vlp::ui::ExitStatus(early);
    }
    QApplication application(argc, argv);
    vlp::ui::NameApplication();
    QApplication::setWindowIcon(vlp::ui::ProgramIcon());

    // QApplication has taken its own options (-platform, ...) out already.
    const vlp::ui::CommandLine commandLine =
        vlp::ui::ParseCommandLine(QApplication::arguments());
    switch (commandLine.action) {
        case vlp::ui::CommandLine::Action::Print:
            Print(stdout, commandLine.text);
            return vlp::ui::ExitStatus(commandLine);
        case vlp::ui::CommandLine::Action::Refuse:
            Print(stderr, commandLine.text);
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
                Print(stderr, QString::fromStdString("VLPCreator: " + vlp::Quoted(*description) +
                                                     " names no file; the window opens empty.\n"));
            }
            window.LoadDescription(*description);
        }
        status = QApplication::exec();
    }
    vlp::SetPlatform(nullptr);
    return status;
}
