/*
 * Gathers the setup both windows share: application names, font, icon, centring, refusal of window
 * states and tab order. Each function acts only on what it is given and keeps no state of its own.
 */
#include "ui/WindowLook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vlp::ui {

void NameApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("VLPCreator"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VLP_VERSION));
    QGuiApplication::setOrganizationName(QStringLiteral("VLPCreator"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("vlpcreator.org"));
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopFileName));
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/vlpcreator/vlpcreator-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/vlpcreator/vlpcreator-32.png"), QSize(32, 32));
    return icon;
}

void CentreOnScreen(QWidget& window) {
    QRect frame = window.frameGeometry();
    // availableGeometry leaves out panels and task bars, so the window centres in the usable area.
    frame.moveCenter(window.screen()->availableGeometry().center());
    window.move(frame.topLeft());
}

void RefuseWindowStates(QWidget& window, Qt::WindowStates refused) {
    // This check also ends the loop: the queued setWindowState reports another state change, which
    // arrives here with nothing refused and returns.
    if (!(window.windowState() & refused)) return;
    // Not from inside the state change that is being reported.
    QMetaObject::invokeMethod(
        &window,
        [&window, refused] {
            window.setWindowState(window.windowState() & ~refused);
            window.raise();
            window.activateWindow();
        },
        Qt::QueuedConnection);
}

void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        // For {A, B, C} this links A to B and B to C; one widget or none sets nothing.
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace vlp::ui
