// The version dialog driven through its real widgets: arrows pressed with
// the mouse and the keyboard, numbers typed into the boxes, the buttons
// clicked.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <memory>

#include "ModalDriver.h"
#include "RecordingPlatform.h"
#include "VersionDialogSteps.h"
#include "builder/BuildState.h"
#include "builder/DblHexConversion.h"
#include "ui/UpDown.h"
#include "ui/VLPProperties.h"

namespace {
using Version = std::array<int, 4>;
using Texts = std::array<QString, 4>;
}  // namespace

// Registers the four-element arrays so they can serve as data columns and be read with QFETCH.
Q_DECLARE_METATYPE(Version)
Q_DECLARE_METATYPE(Texts)

class VLPPropertiesTest : public QObject {
    Q_OBJECT

  private slots:
    // init and cleanup run around every test function and every data row, so each one starts from
    // a freshly built and shown dialog.
    void init();
    void cleanup();

    void opensWithDesignValues();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void tabOrderStartsAtOk();
    void minimiseAndMaximiseAreUndone_data();
    void minimiseAndMaximiseAreUndone();
    void boxShowsWholeValue_data();
    void boxShowsWholeValue();
    void threeDigitsFitTheBox();
    void upDownsStopAtTheirEnds();
    void arrowKeysStepTheFocusedUpDown();
    void okStoresVersionFromUpDowns_data();
    void okStoresVersionFromUpDowns();
    void typingSetsTheUpDown_data();
    void typingSetsTheUpDown();
    void typedBoxShowsValueWhenLeft();
    void closingWithoutOkKeepsVersion_data();
    void closingWithoutOkKeepsVersion();
    void enterDoesNotClose_data();
    void enterDoesNotClose();
    void escapeClosesAsAnnulla_data();
    void escapeClosesAsAnnulla();

  private:
    // Finds a child of the dialog by object name. The result is null when no such child exists or
    // it has another type, and the tests dereference it directly.
    template <typename Widget>
    Widget* Control(const char* name) {
        return dialog_->findChild<Widget*>(QLatin1String(name));
    }
    // Builds "UpDown1" to "UpDown4". The temporary behind qPrintable lives until the lookup in the
    // same expression has finished.
    vlp::ui::UpDown* UpDownNumber(int number) {
        return Control<vlp::ui::UpDown>(qPrintable(QStringLiteral("UpDown%1").arg(number)));
    }

    std::unique_ptr<vlp::test::ScopedRecordingPlatform> platform_;
    std::unique_ptr<vlp::ui::VLPProperties> dialog_;
};

// The recording platform is installed before the dialog is built. The dialog is shown with show()
// rather than exec(), so the test function keeps control and drives it directly. Waiting for
// exposure means geometry, focus and window state are read from a mapped window.
void VLPPropertiesTest::init() {
    platform_ = std::make_unique<vlp::test::ScopedRecordingPlatform>();
    dialog_ = std::make_unique<vlp::ui::VLPProperties>();
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
}

// Destroys the dialog before the platform, the reverse of the order init builds them in.
void VLPPropertiesTest::cleanup() {
    dialog_.reset();
    platform_.reset();
}

void VLPPropertiesTest::opensWithDesignValues() {
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("VLP File Settings ..."));
    QVERIFY(dialog_->parentWidget() == nullptr);
    QVERIFY(dialog_->isModal());
    QVERIFY(!dialog_->windowIcon().isNull());
    const Qt::WindowFlags flags = dialog_->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Fixed size, client area 5715 x 1035 twips.
    QCOMPARE(dialog_->size(), QSize(381, 69));
    // 5715 and 1035 twips divided by 15 give 381 by 69 pixels. Equal minimum and maximum sizes
    // keep the dialog from being resized.
    QCOMPARE(dialog_->minimumSize(), QSize(381, 69));
    QCOMPARE(dialog_->maximumSize(), QSize(381, 69));
    // Centred on the screen before the frame's width is known: a few pixels
    // off at most.
    const QPoint offset =
        dialog_->frameGeometry().center() - dialog_->screen()->availableGeometry().center();
    // The Manhattan length adds the x and y offsets, so the two together may be off by at most 4
    // pixels.
    QVERIFY2(offset.manhattanLength() <= 4, "the dialog opens in the middle of the screen");

    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("Version File :"));
    QCOMPARE(Control<QPushButton>("OKButton")->text(), QStringLiteral("OK"));
    QCOMPARE(Control<QPushButton>("CancelButton")->text(), QStringLiteral("Annulla"));
    // Each box shows its byte with at least two digits, so zero appears as "00".
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), (Texts{"00", "00", "00", "00"}));
    QCOMPARE(vlp::test::UpDownValues(*dialog_), (Version{0, 0, 0, 0}));
    for (int number = 1; number <= 4; ++number) {
        auto* box = Control<QLineEdit>(qPrintable(QStringLiteral("Text%1").arg(number)));
        QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(box->maxLength(), 3);
        QCOMPARE(UpDownNumber(number)->minimum(), 0);
        // The first byte stops at 50, the other three at 255.
        QCOMPARE(UpDownNumber(number)->maximum(), number == 1 ? 50 : 255);
    }
    // Neither button may be default or auto-default; enterDoesNotClose relies on this to let
    // Return pass without closing the dialog.
    for (const char* name : {"OKButton", "CancelButton"}) {
        QVERIFY(!Control<QPushButton>(name)->isDefault());
        QVERIFY(!Control<QPushButton>(name)->autoDefault());
    }
    // Every child, not only the named controls, must carry the 8.25-point window font, compared by
    // the family the font actually resolves to.
    for (QWidget* widget : dialog_->findChildren<QWidget*>()) {
        QCOMPARE(widget->font().pointSizeF(), 8.25);
        QCOMPARE(QFontInfo(widget->font()).family(), QFontInfo(dialog_->font()).family());
    }
}

void VLPPropertiesTest::controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Twips from the design divided by 15.
    QTest::newRow("Label1") << "Label1" << QRect(22, 11, 124, 13);
    // For example, Text1's 25 and 31 come from 375 and 465 twips. Each box and up-down pair
    // repeats 57 pixels further right: 25, 82, 139, 196.
    QTest::newRow("Text1") << "Text1" << QRect(25, 32, 31, 25);
    QTest::newRow("UpDown1") << "UpDown1" << QRect(58, 29, 17, 28);
    QTest::newRow("Text2") << "Text2" << QRect(82, 32, 31, 25);
    QTest::newRow("UpDown2") << "UpDown2" << QRect(115, 29, 17, 28);
    QTest::newRow("Text3") << "Text3" << QRect(139, 32, 31, 25);
    QTest::newRow("UpDown3") << "UpDown3" << QRect(172, 29, 17, 28);
    QTest::newRow("Text4") << "Text4" << QRect(196, 32, 31, 25);
    QTest::newRow("UpDown4") << "UpDown4" << QRect(229, 29, 17, 28);
    QTest::newRow("OKButton") << "OKButton" << QRect(285, 5, 81, 25);
    QTest::newRow("CancelButton") << "CancelButton" << QRect(285, 37, 81, 25);
}

void VLPPropertiesTest::controlsSitWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    auto* control = dialog_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // A child's geometry is relative to the dialog's client area, as in the design.
    QCOMPARE(control->geometry(), geometry);
}

void VLPPropertiesTest::minimiseAndMaximiseAreUndone_data() {
    QTest::addColumn<int>("requested");
    QTest::newRow("minimised") << int{Qt::WindowMinimized};
    QTest::newRow("maximised") << int{Qt::WindowMaximized};
}

// A window manager that draws these buttons anyway (openbox) can neither
// hide the modal dialog, which would leave the main window blocked with
// nothing to answer, nor enlarge it.
void VLPPropertiesTest::minimiseAndMaximiseAreUndone() {
    QFETCH(int, requested);
    dialog_->setWindowState(Qt::WindowStates(requested));
    // Lets the dialog handle the state change before the state is read back. The dialog is then
    // expected to be restored, still visible and at its designed size.
    QCoreApplication::processEvents();
    QCOMPARE(dialog_->windowState(), Qt::WindowStates(Qt::WindowNoState));
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialog_->size(), QSize(381, 69));
}

void VLPPropertiesTest::tabOrderStartsAtOk() {
    // Focus starts on OK when the dialog opens.
    QCOMPARE(dialog_->focusWidget(), Control<QWidget>("OKButton"));
    const QStringList designed{"OKButton", "CancelButton", "Text1",   "UpDown1", "Text2",
                               "UpDown2",  "Text3",        "UpDown3", "Text4",   "UpDown4"};
    QStringList order;
    QWidget* start = Control<QWidget>("OKButton");
    QWidget* widget = start;
    // Walks the whole focus chain from OK back round to OK, keeping only the designed names, so
    // other widgets in the chain such as the label and the arrow buttons do not disturb the order.
    // The do-while counts OK before the loop's end test could stop at it.
    do {
        if (designed.contains(widget->objectName())) order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(order, designed);
    QCOMPARE(Control<QLabel>("Label1")->focusPolicy(), Qt::NoFocus);
    // The arrows belong to their control: they never take the focus.
    QCOMPARE(UpDownNumber(1)->upButton()->focusPolicy(), Qt::NoFocus);
}

void VLPPropertiesTest::boxShowsWholeValue_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "01";
    QTest::newRow("7") << 7 << "07";
    QTest::newRow("42") << 42 << "42";
    QTest::newRow("99") << 99 << "99";
    // Three digits are shown whole: the box shows the byte that is stored.
    QTest::newRow("100") << 100 << "100";
    QTest::newRow("255") << 255 << "255";
    // Makes 100 presses and then one down press, checking that the box goes back to two digits
    // after it has shown three.
    QTest::newRow("back down to 99") << -1 << "99";
}

void VLPPropertiesTest::boxShowsWholeValue() {
    QFETCH(int, presses);
    QFETCH(QString, text);
    if (presses < 0) {
        vlp::test::PressUpArrows(*dialog_, {0, 100, 0, 0});
        QTest::mouseClick(UpDownNumber(2)->downButton(), Qt::LeftButton);
    } else {
        vlp::test::PressUpArrows(*dialog_, {0, presses, 0, 0});
    }
    // Only the second up-down is moved; the other boxes must stay "00".
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), (Texts{"00", text, "00", "00"}));
    QCOMPARE(UpDownNumber(2)->value(), text.toInt());
}

// The widest three digits of the window font fit inside the frame of a box
// of the designed width, so no digit scrolls out of sight.
void VLPPropertiesTest::threeDigitsFitTheBox() {
    for (int number = 1; number <= 4; ++number) {
        auto* box = Control<QLineEdit>(qPrintable(QStringLiteral("Text%1").arg(number)));
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect contents =
            box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
        const QMargins margins = box->textMargins();
        // QLineEdit keeps two pixels free on either side of the text.
        const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
        // Takes the widest of several digit strings, since digits can differ in width in a
        // proportional font.
        int widest = 0;
        for (const char* digits : {"000", "100", "200", "255", "888"}) {
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(QLatin1String(digits)));
        }
        QVERIFY2(widest <= room, qPrintable(QStringLiteral("Text%1: %2 pixels of text, %3 of room")
                                                .arg(number)
                                                .arg(widest)
                                                .arg(room)));
    }
}

void VLPPropertiesTest::upDownsStopAtTheirEnds() {
    // 60 and 300 presses run past the ends: the values clamp at 50 and 255, and the box shows
    // "255" whole.
    vlp::test::PressUpArrows(*dialog_, {60, 300, 0, 0});
    QCOMPARE(vlp::test::UpDownValues(*dialog_), (Version{50, 255, 0, 0}));
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), (Texts{"50", "255", "00", "00"}));

    // A down press at 0 leaves the value at 0.
    QTest::mouseClick(UpDownNumber(3)->downButton(), Qt::LeftButton);
    QCOMPARE(UpDownNumber(3)->value(), 0);
    QCOMPARE(Control<QLineEdit>("Text3")->text(), QStringLiteral("00"));

    // One down press from the top gives 49, so reaching the limit does not lock the control.
    QTest::mouseClick(UpDownNumber(1)->downButton(), Qt::LeftButton);
    QCOMPARE(UpDownNumber(1)->value(), 49);
    QCOMPARE(Control<QLineEdit>("Text1")->text(), QStringLiteral("49"));
}

void VLPPropertiesTest::arrowKeysStepTheFocusedUpDown() {
    vlp::ui::UpDown* upDown = UpDownNumber(4);
    // With focus on the fourth up-down, three Up and one Down give 3 - 1 = 2, shown as "02".
    upDown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(upDown, Qt::Key_Up);
    QTest::keyClick(upDown, Qt::Key_Up);
    QTest::keyClick(upDown, Qt::Key_Up);
    QTest::keyClick(upDown, Qt::Key_Down);
    QCOMPARE(upDown->value(), 2);
    QCOMPARE(Control<QLineEdit>("Text4")->text(), QStringLiteral("02"));
}

void VLPPropertiesTest::okStoresVersionFromUpDowns_data() {
    QTest::addColumn<Version>("presses");
    QTest::addColumn<double>("packageVersion");
    QTest::newRow("OK at once") << Version{0, 0, 0, 0} << 0.0;
    QTest::newRow("1.2.3.4") << Version{1, 2, 3, 4} << 16909060.0;
    QTest::newRow("largest, 50.255.255.255") << Version{50, 255, 255, 255} << 855638015.0;
    // 255·65536 = 16711680 and 100·256 = 25600: a byte of 100 or more lands whole in its own
    // place.
    QTest::newRow("255 in the second byte") << Version{0, 255, 0, 0} << 16711680.0;
    QTest::newRow("100 in the third byte") << Version{0, 0, 100, 0} << 25600.0;
}

void VLPPropertiesTest::okStoresVersionFromUpDowns() {
    QFETCH(Version, presses);
    QFETCH(double, packageVersion);
    // Non-zero values let the test see OK overwrite the version and reset both options to 0, and
    // see DialogAccepted turn from false to true.
    vlp::state.PackageVersion = 12345;
    vlp::state.PackageOption1 = 7;
    vlp::state.PackageOption2 = 9;
    vlp::state.DialogAccepted = vlp::kFalse;

    vlp::test::PressUpArrows(*dialog_, presses);
    vlp::test::ClickChild(*dialog_, "OKButton");

    QCOMPARE(vlp::state.PackageVersion, packageVersion);
    // Splitting the stored number gives the bytes back in box order, each equal to its press
    // count.
    const std::array<std::uint8_t, 4> bytes = vlp::SplitBigEndian32(vlp::state.PackageVersion);
    for (int i = 0; i < 4; ++i) QCOMPARE(int{bytes[i]}, presses[i]);
    QCOMPARE(int{vlp::state.PackageOption1}, 0);
    QCOMPARE(int{vlp::state.PackageOption2}, 0);
    QCOMPARE(vlp::state.DialogAccepted, vlp::kTrue);
    // OK hides the dialog with the Accepted result.
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Accepted});
}

void VLPPropertiesTest::typingSetsTheUpDown_data() {
    QTest::addColumn<Texts>("typed");
    QTest::addColumn<Texts>("shown");  // what the boxes show as OK is pressed
    QTest::addColumn<Version>("stored");
    QTest::newRow("two digits each") << Texts{"12", "34", "56", "78"}
                                     << Texts{"12", "34", "56", "78"} << Version{12, 34, 56, 78};
    QTest::newRow("one digit, shown with its zero")
        << Texts{"7", "0", "", "5"} << Texts{"07", "00", "00", "05"} << Version{7, 0, 0, 5};
    QTest::newRow("largest, 50.255.255.255") << Texts{"50", "255", "255", "255"}
                                             << Texts{"50", "255", "255", "255"}
                                             << Version{50, 255, 255, 255};
    // Leading zeros are dropped: "007" is 7, shown as "07", and "099" is 99.
    QTest::newRow("leading zeros") << Texts{"05", "007", "099", "100"}
                                   << Texts{"05", "07", "99", "100"} << Version{5, 7, 99, 100};
    // Out of range: the keystroke that would go past the range is refused,
    // so the box keeps the digits before it.
    QTest::newRow("above the range") << Texts{"51", "256", "300", "999"}
                                     << Texts{"05", "25", "30", "99"} << Version{5, 25, 30, 99};
    // "6" is taken, but "60" would pass 50, so the "0" is refused and 6 is shown as "06".
    QTest::newRow("first box above 50") << Texts{"60", "", "", ""} << Texts{"06", "00", "00", "00"}
                                        << Version{6, 0, 0, 0};
    // The fourth digit would make 1234, past 255 and past the three-character limit, so 123 is
    // kept.
    QTest::newRow("four digits") << Texts{"", "1234", "", ""} << Texts{"00", "123", "00", "00"}
                                 << Version{0, 123, 0, 0};
    // Only digits can be typed.
    QTest::newRow("signs and letters") << Texts{"-1", "+2", "a3b", "4 5"}
                                       << Texts{"01", "02", "03", "45"} << Version{1, 2, 3, 45};
}

// The boxes show what "OK" stores: typed values reach the up-downs.
void VLPPropertiesTest::typingSetsTheUpDown() {
    QFETCH(Texts, typed);
    QFETCH(Texts, shown);
    QFETCH(Version, stored);

    vlp::test::TypeIntoBoxes(*dialog_, typed);
    // The up-downs already hold the typed values before OK is touched.
    QCOMPARE(vlp::test::UpDownValues(*dialog_), stored);
    // Pressing OK takes the focus from the box typed last, which then shows
    // its value as the arrows would.
    Control<QPushButton>("OKButton")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), shown);
    // Clicking OK stores the bytes the up-downs hold.
    vlp::test::ClickChild(*dialog_, "OKButton");

    const std::array<std::uint8_t, 4> bytes = vlp::SplitBigEndian32(vlp::state.PackageVersion);
    for (int i = 0; i < 4; ++i) QCOMPARE(int{bytes[i]}, stored[i]);
    QCOMPARE(vlp::state.DialogAccepted, vlp::kTrue);
}

// While typing the box keeps the text as typed; when the typing is done it
// shows the value. The arrows go on from a typed value.
void VLPPropertiesTest::typedBoxShowsValueWhenLeft() {
    auto* text2 = Control<QLineEdit>("Text2");
    text2->setFocus(Qt::TabFocusReason);
    // Selecting all lets the typed "9" replace the "00" instead of being added to it.
    text2->selectAll();
    QTest::keyClicks(text2, QStringLiteral("9"));
    QCOMPARE(text2->text(), QStringLiteral("9"));
    // The up-down follows each keystroke, not only the moment the box is left.
    QCOMPARE(UpDownNumber(2)->value(), 9);
    // Tab takes the focus away, and the box then pads its value to "09".
    QTest::keyClick(text2, Qt::Key_Tab);
    QCOMPARE(text2->text(), QStringLiteral("09"));

    // One up press from the typed 9 gives 10.
    vlp::test::PressUpArrows(*dialog_, {0, 1, 0, 0});
    QCOMPARE(text2->text(), QStringLiteral("10"));

    // An emptied box stands for 0.
    text2->setFocus(Qt::TabFocusReason);
    text2->selectAll();
    QTest::keyClick(text2, Qt::Key_Backspace);
    QCOMPARE(UpDownNumber(2)->value(), 0);
    // Leaving the emptied box makes it show "00".
    QTest::keyClick(text2, Qt::Key_Tab);
    QCOMPARE(text2->text(), QStringLiteral("00"));
}

void VLPPropertiesTest::closingWithoutOkKeepsVersion_data() {
    QTest::addColumn<bool>("byAnnulla");
    QTest::newRow("Annulla") << true;
    QTest::newRow("title bar") << false;
}

// Covers both ways of closing without OK. The arrows change the up-downs first, so any unwanted
// store would show as a changed PackageVersion or option.
void VLPPropertiesTest::closingWithoutOkKeepsVersion() {
    QFETCH(bool, byAnnulla);
    vlp::state.PackageVersion = 12345;
    vlp::state.PackageOption1 = 7;
    vlp::state.PackageOption2 = 9;
    vlp::state.DialogAccepted = vlp::kFalse;

    vlp::test::PressUpArrows(*dialog_, {1, 2, 3, 4});
    if (byAnnulla) {
        vlp::test::ClickChild(*dialog_, "CancelButton");
    } else {
        // close() stands for the close button in the title bar.
        dialog_->close();
    }

    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Rejected});
    QCOMPARE(vlp::state.PackageVersion, 12345.0);
    QCOMPARE(int{vlp::state.PackageOption1}, 7);
    QCOMPARE(int{vlp::state.PackageOption2}, 9);
    QCOMPARE(vlp::state.DialogAccepted, vlp::kFalse);
}

void VLPPropertiesTest::enterDoesNotClose_data() {
    QTest::addColumn<QString>("focus");
    for (const char* focus : {"OKButton", "CancelButton", "Text1", "UpDown1"}) {
        QTest::addRow("Enter on %s", focus) << focus;
    }
}

// Neither button is the default button.
void VLPPropertiesTest::enterDoesNotClose() {
    QFETCH(QString, focus);
    auto* widget = dialog_->findChild<QWidget*>(focus);
    widget->setFocus(Qt::TabFocusReason);
    // Return on each kind of focused widget must leave the dialog open and DialogAccepted false.
    QTest::keyClick(widget, Qt::Key_Return);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(vlp::state.DialogAccepted, vlp::kFalse);
}

void VLPPropertiesTest::escapeClosesAsAnnulla_data() {
    QTest::addColumn<QString>("focus");
    for (const char* focus : {"OKButton", "CancelButton", "Text2", "UpDown3"}) {
        QTest::addRow("Escape on %s", focus) << focus;
    }
}

void VLPPropertiesTest::escapeClosesAsAnnulla() {
    QFETCH(QString, focus);
    vlp::state.PackageVersion = 12345;
    vlp::state.DialogAccepted = vlp::kFalse;
    // The values are changed first, so Escape must reject without storing them, whichever widget
    // has the focus.
    vlp::test::PressUpArrows(*dialog_, {1, 2, 3, 4});
    auto* widget = dialog_->findChild<QWidget*>(focus);
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key_Escape);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Rejected});
    QCOMPARE(vlp::state.PackageVersion, 12345.0);
    QCOMPARE(vlp::state.DialogAccepted, vlp::kFalse);
}

// Builds the application object and runs every private slot, with init and cleanup around each.
QTEST_MAIN(VLPPropertiesTest)
#include "VLPPropertiesTest.moc"
