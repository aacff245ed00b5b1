/*
 * Drives the version dialog in a test as a user would. Controls are found by object name, the up
 * arrows of UpDown1 to UpDown4 are clicked and Text1 to Text4 are typed into through QTest. The
 * boxes' texts and the UpDown values are then read back to check the result.
 */
#include "VersionDialogSteps.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "ui/UpDown.h"

namespace vlp::test {

namespace {
// Joins prefix and number into the object name, so "Text" and 3 find Text3. A missing control
// stops the test with qFatal, so callers never see null.
template <typename Widget>
Widget& Numbered(QWidget& dialog, const char* prefix, int number) {
    auto* widget = dialog.findChild<Widget*>(QLatin1String(prefix) + QString::number(number));
    if (widget == nullptr) qFatal("the version dialog has no %s%d", prefix, number);
    return *widget;
}
}  // namespace

void PressUpArrows(QWidget& dialog, const std::array<int, 4>& presses) {
    for (int i = 0; i < 4; ++i) {
        QToolButton* arrow = Numbered<ui::UpDown>(dialog, "UpDown", i + 1).upButton();
        for (int press = 0; press < presses[i]; ++press) QTest::mouseClick(arrow, Qt::LeftButton);
    }
}

void TypeIntoBoxes(QWidget& dialog, const std::array<QString, 4>& typed) {
    for (int i = 0; i < 4; ++i) {
        if (typed[i].isEmpty()) continue;
        auto& box = Numbered<QLineEdit>(dialog, "Text", i + 1);
        box.setFocus(Qt::TabFocusReason);
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        box.selectAll();
        QTest::keyClicks(&box, typed[i]);
    }
}

std::array<QString, 4> VersionBoxTexts(QWidget& dialog) {
    std::array<QString, 4> texts;
    for (int i = 0; i < 4; ++i) texts[i] = Numbered<QLineEdit>(dialog, "Text", i + 1).text();
    return texts;
}

std::array<int, 4> UpDownValues(QWidget& dialog) {
    std::array<int, 4> values{};
    for (int i = 0; i < 4; ++i) values[i] = Numbered<ui::UpDown>(dialog, "UpDown", i + 1).value();
    return values;
}

}  // namespace vlp::test
