#pragma once
// What a user does in the version dialog, by its control names.

#include <QString>
#include <array>

class QWidget;

namespace vlp::test {

// Presses the up arrow of UpDown1..UpDown4 the given number of times each.
void PressUpArrows(QWidget& dialog, const std::array<int, 4>& presses);

// Types into Text1..Text4, each replacing what the box held; an empty
// text leaves its box alone.
void TypeIntoBoxes(QWidget& dialog, const std::array<QString, 4>& typed);

// The texts of Text1..Text4 and the values of UpDown1..UpDown4.
std::array<QString, 4> VersionBoxTexts(QWidget& dialog);
std::array<int, 4> UpDownValues(QWidget& dialog);

}  // namespace vlp::test
