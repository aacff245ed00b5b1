#pragma once
// What both windows share: the font, the icon, the opening position, and
// how controls are placed and chained in tab order.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <initializer_list>

class QWidget;

namespace vlp::ui {

// The program's names for the desktop and for its stored settings: the
// desktop file and icon are named after kDesktopFileName.
inline constexpr const char* kDesktopFileName = "org.vlpcreator.VLPCreator";
void NameApplication();

// Arial 8.25 pt, or a metric-compatible face where Arial is missing, so the
// fixed layouts keep their proportions.
QFont WindowFont();

// The program's icon, 16 x 16 and 32 x 32.
QIcon ProgramIcon();

// Moves a top-level window to the middle of its screen.
void CentreOnScreen(QWidget& window);

// Takes a window back out of a state its title bar does not offer. Some
// window managers (openbox) draw every title-bar button whatever the window
// asks for; a press on one then changes nothing. Call from changeEvent.
void RefuseWindowStates(QWidget& window, Qt::WindowStates refused);

// Names a control by its designer name and puts it at its fixed place.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// Makes the keyboard focus move through the widgets in the order given.
void ChainTabOrder(std::initializer_list<QWidget*> widgets);

}  // namespace vlp::ui
