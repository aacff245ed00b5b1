// The version dialog driven through its real widgets: arrows pressed with
// the mouse and the keyboard, text typed into the boxes, the buttons clicked.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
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

Q_DECLARE_METATYPE(Version)
Q_DECLARE_METATYPE(Texts)

class VLPPropertiesTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void opensWithDesignValues();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void tabOrderStartsAtOk();
    void boxShowsLastTwoDigits_data();
    void boxShowsLastTwoDigits();
    void upDownsStopAtTheirEnds();
    void arrowKeysStepTheFocusedUpDown();
    void okStoresVersionFromUpDowns_data();
    void okStoresVersionFromUpDowns();
    void typedTextIsIgnored();
    void closingWithoutOkKeepsVersion_data();
    void closingWithoutOkKeepsVersion();
    void enterAndEscapeDoNotClose_data();
    void enterAndEscapeDoNotClose();

  private:
    template <typename Widget>
    Widget* Control(const char* name) {
        return dialog_->findChild<Widget*>(QLatin1String(name));
    }
    vlp::ui::UpDown* UpDownNumber(int number) {
        return Control<vlp::ui::UpDown>(qPrintable(QStringLiteral("UpDown%1").arg(number)));
    }

    std::unique_ptr<vlp::test::ScopedRecordingPlatform> platform_;
    std::unique_ptr<vlp::ui::VLPProperties> dialog_;
};

void VLPPropertiesTest::init() {
    platform_ = std::make_unique<vlp::test::ScopedRecordingPlatform>();
    dialog_ = std::make_unique<vlp::ui::VLPProperties>();
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
}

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
    QCOMPARE(dialog_->minimumSize(), QSize(381, 69));
    QCOMPARE(dialog_->maximumSize(), QSize(381, 69));
    // Centred on the screen before the frame's width is known: a few pixels
    // off at most.
    const QPoint offset =
        dialog_->frameGeometry().center() - dialog_->screen()->availableGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, "the dialog opens in the middle of the screen");

    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("Version File :"));
    QCOMPARE(Control<QPushButton>("OKButton")->text(), QStringLiteral("OK"));
    QCOMPARE(Control<QPushButton>("CancelButton")->text(), QStringLiteral("Annulla"));
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), (Texts{"00", "00", "00", "00"}));
    QCOMPARE(vlp::test::UpDownValues(*dialog_), (Version{0, 0, 0, 0}));
    for (int number = 1; number <= 4; ++number) {
        auto* box = Control<QLineEdit>(qPrintable(QStringLiteral("Text%1").arg(number)));
        QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(box->maxLength(), 2);
        QCOMPARE(UpDownNumber(number)->minimum(), 0);
        QCOMPARE(UpDownNumber(number)->maximum(), number == 1 ? 50 : 255);
    }
    for (const char* name : {"OKButton", "CancelButton"}) {
        QVERIFY(!Control<QPushButton>(name)->isDefault());
        QVERIFY(!Control<QPushButton>(name)->autoDefault());
    }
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
    QCOMPARE(control->geometry(), geometry);
}

void VLPPropertiesTest::tabOrderStartsAtOk() {
    QCOMPARE(dialog_->focusWidget(), Control<QWidget>("OKButton"));
    const QStringList designed{"OKButton", "CancelButton", "Text1",   "UpDown1", "Text2",
                               "UpDown2",  "Text3",        "UpDown3", "Text4",   "UpDown4"};
    QStringList order;
    QWidget* start = Control<QWidget>("OKButton");
    QWidget* widget = start;
    do {
        if (designed.contains(widget->objectName())) order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(order, designed);
    QCOMPARE(Control<QLabel>("Label1")->focusPolicy(), Qt::NoFocus);
    // The arrows belong to their control: they never take the focus.
    QCOMPARE(UpDownNumber(1)->upButton()->focusPolicy(), Qt::NoFocus);
}

void VLPPropertiesTest::boxShowsLastTwoDigits_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "01";
    QTest::newRow("7") << 7 << "07";
    QTest::newRow("42") << 42 << "42";
    QTest::newRow("99") << 99 << "99";
    // Three digits: only the last two are shown, the value is unchanged.
    QTest::newRow("100") << 100 << "00";
    QTest::newRow("255") << 255 << "55";
}

void VLPPropertiesTest::boxShowsLastTwoDigits() {
    QFETCH(int, presses);
    QFETCH(QString, text);
    vlp::test::PressUpArrows(*dialog_, {0, presses, 0, 0});
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), (Texts{"00", text, "00", "00"}));
    QCOMPARE(UpDownNumber(2)->value(), presses);
}

void VLPPropertiesTest::upDownsStopAtTheirEnds() {
    vlp::test::PressUpArrows(*dialog_, {60, 300, 0, 0});
    QCOMPARE(vlp::test::UpDownValues(*dialog_), (Version{50, 255, 0, 0}));
    QCOMPARE(vlp::test::VersionBoxTexts(*dialog_), (Texts{"50", "55", "00", "00"}));

    // At 0 the down arrow changes nothing, so the box keeps typed text.
    auto* text3 = Control<QLineEdit>("Text3");
    text3->setText(QStringLiteral("xy"));
    QTest::mouseClick(UpDownNumber(3)->downButton(), Qt::LeftButton);
    QCOMPARE(UpDownNumber(3)->value(), 0);
    QCOMPARE(text3->text(), QStringLiteral("xy"));

    QTest::mouseClick(UpDownNumber(1)->downButton(), Qt::LeftButton);
    QCOMPARE(UpDownNumber(1)->value(), 49);
    QCOMPARE(Control<QLineEdit>("Text1")->text(), QStringLiteral("49"));
}

void VLPPropertiesTest::arrowKeysStepTheFocusedUpDown() {
    vlp::ui::UpDown* upDown = UpDownNumber(4);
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
    QTest::newRow("255 shown as 55 still stores 255") << Version{0, 255, 0, 0} << 16711680.0;
}

void VLPPropertiesTest::okStoresVersionFromUpDowns() {
    QFETCH(Version, presses);
    QFETCH(double, packageVersion);
    vlp::state.PackageVersion = 12345;
    vlp::state.PackageOption1 = 7;
    vlp::state.PackageOption2 = 9;
    vlp::state.DialogAccepted = vlp::kFalse;

    vlp::test::PressUpArrows(*dialog_, presses);
    vlp::test::ClickChild(*dialog_, "OKButton");

    QCOMPARE(vlp::state.PackageVersion, packageVersion);
    const std::array<std::uint8_t, 4> bytes = vlp::SplitBigEndian32(vlp::state.PackageVersion);
    for (int i = 0; i < 4; ++i) QCOMPARE(int{bytes[i]}, presses[i]);
    QCOMPARE(int{vlp::state.PackageOption1}, 0);
    QCOMPARE(int{vlp::state.PackageOption2}, 0);
    QCOMPARE(vlp::state.DialogAccepted, vlp::kTrue);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Accepted});
}

void VLPPropertiesTest::typedTextIsIgnored() {
    auto* text2 = Control<QLineEdit>("Text2");
    auto* text3 = Control<QLineEdit>("Text3");
    text2->selectAll();
    QTest::keyClicks(text2, QStringLiteral("99"));
    text3->selectAll();
    QTest::keyClicks(text3, QStringLiteral("123"));
    QCOMPARE(text2->text(), QStringLiteral("99"));
    QCOMPARE(text3->text(), QStringLiteral("12"));

    // The box keeps the typed text until its own up-down is pressed.
    vlp::test::PressUpArrows(*dialog_, {0, 0, 1, 0});
    QCOMPARE(text2->text(), QStringLiteral("99"));
    QCOMPARE(text3->text(), QStringLiteral("01"));

    vlp::test::ClickChild(*dialog_, "OKButton");
    QCOMPARE(vlp::state.PackageVersion, 256.0);
}

void VLPPropertiesTest::closingWithoutOkKeepsVersion_data() {
    QTest::addColumn<bool>("byAnnulla");
    QTest::newRow("Annulla") << true;
    QTest::newRow("title bar") << false;
}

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
        dialog_->close();
    }

    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Rejected});
    QCOMPARE(vlp::state.PackageVersion, 12345.0);
    QCOMPARE(int{vlp::state.PackageOption1}, 7);
    QCOMPARE(int{vlp::state.PackageOption2}, 9);
    QCOMPARE(vlp::state.DialogAccepted, vlp::kFalse);
}

void VLPPropertiesTest::enterAndEscapeDoNotClose_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    for (const char* focus : {"OKButton", "CancelButton", "Text1", "UpDown1"}) {
        QTest::addRow("Enter on %s", focus) << focus << int{Qt::Key_Return};
        QTest::addRow("Escape on %s", focus) << focus << int{Qt::Key_Escape};
    }
}

void VLPPropertiesTest::enterAndEscapeDoNotClose() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    auto* widget = dialog_->findChild<QWidget*>(focus);
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, static_cast<Qt::Key>(key));
    QVERIFY(dialog_->isVisible());
    QCOMPARE(vlp::state.DialogAccepted, vlp::kFalse);
}

QTEST_MAIN(VLPPropertiesTest)
#include "VLPPropertiesTest.moc"
