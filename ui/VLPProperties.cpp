/*
 * Builds the version dialog at fixed twip positions and keeps each text box and its up-down
 * showing one value. The up-down holds the value: its changed signal rewrites the box through the
 * matching UpDown*_Change slot, while typing in a box sets the up-down with that signal blocked.
 * OK turns the four up-down values into the package version in the build state, and both buttons
 * record whether the dialog was accepted.
 */
#include "ui/VLPProperties.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QValidator>

#include "builder/BuildState.h"
#include "builder/DblHexConversion.h"
#include "ui/Twips.h"
#include "ui/UpDown.h"
#include "ui/WindowLook.h"

namespace vlp::ui {

namespace {

// The first box and up-down go up to 50, the other three to 255; validator and up-down get the
// same maximum, so typing never goes past what stepping allows.
constexpr int kTopByteMaximum = 50;
constexpr int kByteMaximum = 255;
constexpr int kBoxDigits = 3;

// Takes digits only, and refuses a keystroke that would take the number
// above the up-down's range: the box never shows what cannot be stored.
// An empty box stands for 0.
class ByteValidator : public QValidator {
  public:
    ByteValidator(int maximum, QObject* parent) : QValidator(parent), maximum_(maximum) {}

    State validate(QString& input, int&) const override {
        // An empty box is accepted and, through toInt, sets the up-down to 0.
        if (input.isEmpty()) return Acceptable;
        for (const QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        }
        // With maximum 50, typing 5 then 1 gives "51", which is Invalid, so the second keystroke
        // is refused; "007" passes as 7.
        return input.size() <= kBoxDigits && input.toInt() <= maximum_ ? Acceptable : Invalid;
    }

  private:
    int maximum_;
};

QLineEdit* MakeVersionBox(QWidget* parent, const char* name, int left, int maximum) {
    // At 96 dpi the box is 31 by 25 pixels: (465 + 7) / 15 and (375 + 7) / 15, rounded down.
    auto* box = Place(new QLineEdit(parent), name, TwipsRect(left, 480, 465, 375));
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(kBoxDigits);
    box->setValidator(new ByteValidator(maximum, box));
    return box;
}

UpDown* MakeUpDown(QWidget* parent, const char* name, int left, int maximum) {
    auto* upDown = Place(new UpDown(parent), name, TwipsRect(left, 435, 255, 420));
    upDown->setRange(0, maximum);
    return upDown;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int top) {
    auto* button = Place(new QPushButton(text, parent), name, TwipsRect(4275, top, 1215, 375));
    // Not auto-default: taking focus does not make a button the one Return presses.
    button->setAutoDefault(false);
    return button;
}

void ShowValue(QLineEdit& box, const UpDown& upDown) { box.setText(VersionBoxText(upDown.value())); }

std::uint8_t VersionByte(const UpDown& upDown) {
    // The range is at most 0..255, so the byte is the value itself: 200 gives 200.
    return static_cast<std::uint8_t>(upDown.value() % 256);
}

}  // namespace

// Padded to two digits with zeros: 0 shows "00", while 100 keeps its three.
QString VersionBoxText(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

VLPProperties::VLPProperties(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Label1(Place(new QLabel(QStringLiteral("Version File :"), this), "Label1",
                   TwipsRect(330, 165, 1860, 195))),
      Text1(MakeVersionBox(this, "Text1", 375, kTopByteMaximum)),
      UpDown1(MakeUpDown(this, "UpDown1", 870, kTopByteMaximum)),
      Text2(MakeVersionBox(this, "Text2", 1230, kByteMaximum)),
      UpDown2(MakeUpDown(this, "UpDown2", 1725, kByteMaximum)),
      Text3(MakeVersionBox(this, "Text3", 2085, kByteMaximum)),
      UpDown3(MakeUpDown(this, "UpDown3", 2580, kByteMaximum)),
      Text4(MakeVersionBox(this, "Text4", 2940, kByteMaximum)),
      UpDown4(MakeUpDown(this, "UpDown4", 3435, kByteMaximum)),
      OKButton(MakeButton(this, "OKButton", QStringLiteral("OK"), 75)),
      CancelButton(MakeButton(this, "CancelButton", QStringLiteral("Annulla"), 555)) {
    setObjectName(QStringLiteral("VLPProperties"));
    setWindowTitle(QStringLiteral("VLP File Settings ..."));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // The fixed size comes before the centring, which uses the frame's final size.
    setFixedSize(TwipsSize(5715, 1035));
    setModal(true);
    CentreOnScreen(*this);

    // Each opening starts from the design values: every box as the change
    // handler shows 0.
    Pair(Text1, UpDown1);
    Pair(Text2, UpDown2);
    Pair(Text3, UpDown3);
    Pair(Text4, UpDown4);

    connect(UpDown1, &UpDown::changed, this, &VLPProperties::UpDown1_Change);
    connect(UpDown2, &UpDown::changed, this, &VLPProperties::UpDown2_Change);
    connect(UpDown3, &UpDown::changed, this, &VLPProperties::UpDown3_Change);
    connect(UpDown4, &UpDown::changed, this, &VLPProperties::UpDown4_Change);
    connect(OKButton, &QPushButton::clicked, this, &VLPProperties::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &VLPProperties::CancelButton_Click);

    ChainTabOrder(
        {OKButton, CancelButton, Text1, UpDown1, Text2, UpDown2, Text3, UpDown3, Text4, UpDown4});
    OKButton->setFocus();
}

// Typing sets the up-down at once; the box keeps the text as typed until
// the typing is done, then shows the value the way the arrows would.
void VLPProperties::Pair(QLineEdit* box, UpDown* upDown) {
    ShowValue(*box, *upDown);
    connect(box, &QLineEdit::textEdited, upDown, [upDown](const QString& text) {
        // Quietly: the change handler would rewrite the box under the cursor.
        const QSignalBlocker quiet(upDown);
        // The validator lets through only digits within range, so toInt gives a value that
        // setValue stores without clamping.
        upDown->setValue(text.toInt());
    });
    // editingFinished comes on Return or loss of focus; typing "7" then leaving shows "07".
    connect(box, &QLineEdit::editingFinished, box, [box, upDown] { ShowValue(*box, *upDown); });
}

// Each change handler rewrites its box from the up-down, so an arrow press replaces any typing.
void VLPProperties::UpDown1_Change() { ShowValue(*Text1, *UpDown1); }

void VLPProperties::UpDown2_Change() { ShowValue(*Text2, *UpDown2); }

void VLPProperties::UpDown3_Change() { ShowValue(*Text3, *UpDown3); }

void VLPProperties::UpDown4_Change() { ShowValue(*Text4, *UpDown4); }

void VLPProperties::OKButton_Click() {
    // The up-downs hold what the boxes show, typed or stepped; a box still
    // being typed in shows its value the way the arrows would.
    for (auto [box, upDown] : {std::pair{Text1, UpDown1}, std::pair{Text2, UpDown2},
                               std::pair{Text3, UpDown3}, std::pair{Text4, UpDown4}}) {
        ShowValue(*box, *upDown);
    }
    state.PackageVersion = DblFromBytes(VersionByte(*UpDown1), VersionByte(*UpDown2),
                                        VersionByte(*UpDown3), VersionByte(*UpDown4));
    state.PackageOption1 = 0;
    state.PackageOption2 = 0;
    state.DialogAccepted = kTrue;
    accept();
}

void VLPProperties::CancelButton_Click() {
    // Escape and the title bar call reject() directly and leave DialogAccepted as it was.
    state.DialogAccepted = kFalse;
    reject();
}

void VLPProperties::changeEvent(QEvent* event) {
    // The base class handles the event first; the refusal is queued, so it runs after this state
    // change has been reported.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        RefuseWindowStates(*this, Qt::WindowMinimized | Qt::WindowMaximized);
    }
}

}  // namespace vlp::ui
