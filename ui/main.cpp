// VLPCreator: opens the main window; the program ends when it is closed.
#include <QApplication>

#include "builder/NativeFiles.h"
#include "builder/Platform.h"
#include "ui/FrmMain.h"
#include "ui/QtPlatform.h"
#include "ui/WindowLook.h"

int main(int argc, char* argv[]) {
    vlp::native::ReportFileSizeLimitAsError();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(vlp::kProgramTitle));
    QApplication::setWindowIcon(vlp::ui::ProgramIcon());

    vlp::ui::QtPlatform platform;
    vlp::SetPlatform(&platform);
    int status = 0;
    {
        vlp::ui::FrmMain window;
        window.show();
        status = QApplication::exec();
    }
    vlp::SetPlatform(nullptr);
    return status;
}
