// The Qt platform: real message boxes and file dialogs, answered inside
// their own modal loops.
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextDocumentFragment>
#include <filesystem>

#include "ModalDriver.h"
#include "ScratchSettings.h"
#include "TempDir.h"
#include "ui/QtPlatform.h"
#include "ui/RecentFolders.h"

using vlp::MessageAnswer;
using vlp::MessageButtons;
using vlp::MessageIcon;
using vlp::test::NextModal;

// Registers the three enums with Qt's meta-type system, which addColumn and QFETCH need before
// enum values can be carried through a data table.
Q_DECLARE_METATYPE(MessageAnswer)
Q_DECLARE_METATYPE(MessageButtons)
Q_DECLARE_METATYPE(MessageIcon)

class QtPlatformTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs these slots in declaration order, and each slot ending in _data first fills the
    // table that runs the slot of the same name once per row.
    void filterShownTheQtWay_data();
    void filterShownTheQtWay();
    void messageBox_data();
    void messageBox();
    void twoEntryFilterOffersBoth();
    void fileDialog_data();
    void fileDialog();
    void fileDialogGivesTheBytesOfANameThatIsNotUtf8();
    void fileDialogStartsInFolderUsedLast_data();
    void fileDialogStartsInFolderUsedLast();
    void programFolderIsTheExecutablesFolder();

  private:
    // Declared before platform_, so it is built first and destroyed last: the platform exists only
    // while QSettings points at the scratch folder. Both members live across every test function
    // and every data row.
    vlp::test::ScratchSettings settings_;
    vlp::ui::QtPlatform platform_;
};

// A filter is "description|pattern" pairs. Qt wants "description (patterns)" with the semicolons
// between patterns turned into blanks. The suffix is the extension of the first pattern, so
// "Images|*.png;*.bmp" gives "Images (*.png *.bmp)" and "png".
void QtPlatformTest::filterShownTheQtWay_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("description") << "VELT XML update|*.xml"
                                 << "VELT XML update (*.xml)"
                                 << "xml";
    QTest::newRow("package") << "VLP files|*.VLP"
                             << "VLP files (*.VLP)"
                             << "VLP";
    QTest::newRow("two patterns") << "Images|*.png;*.bmp"
                                  << "Images (*.png *.bmp)"
                                  << "png";
    // "*.*" names no extension, so the suffix comes back empty.
    QTest::newRow("any file") << "All files|*.*"
                              << "All files (*.*)"
                              << "";
    // A bare pattern with no "|" passes through unchanged as the shown filter and still gives its
    // extension as the suffix.
    QTest::newRow("no description") << "*.txt"
                                    << "*.txt"
                                    << "txt";
}

void QtPlatformTest::filterShownTheQtWay() {
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    QFETCH(QString, suffix);
    QCOMPARE(vlp::ui::QtNameFilter(filter.toStdString()), shown);
    QCOMPARE(vlp::ui::FilterSuffix(filter.toStdString()), suffix);
}

// Two pairs give two Qt filters in their order. The suffix still comes from the first pair only,
// so it is "xml" and not "VLP".
void QtPlatformTest::twoEntryFilterOffersBoth() {
    const std::string filter = "VELT XML update|*.xml|VLP files|*.VLP";
    QCOMPARE(vlp::ui::QtNameFilters(filter),
             (QStringList{"VELT XML update (*.xml)", "VLP files (*.VLP)"}));
    QCOMPARE(vlp::ui::FilterSuffix(filter), QStringLiteral("xml"));
    // A single pair or a bare pattern gives a one-entry list.
    QCOMPARE(vlp::ui::QtNameFilters("VLP files|*.VLP"), QStringList{"VLP files (*.VLP)"});
    QCOMPARE(vlp::ui::QtNameFilters("*.txt"), QStringList{"*.txt"});
}

void QtPlatformTest::messageBox_data() {
    QTest::addColumn<QString>("detail");  // shown below the text, as plain text
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<int>("press");  // a standard button, or 0 for Escape
    QTest::addColumn<MessageAnswer>("answer");
    QTest::newRow("critical") << "" << MessageIcon::Critical << MessageButtons::Ok
                              << int{QMessageBox::Ok} << MessageAnswer::Ok;
    // The reason holds quotes, angle brackets, an entity, a line break and a run of blanks. Any
    // reading of the detail as HTML, or any collapsing of blanks, shows up in the final
    // comparison.
    QTest::newRow("critical, with a reason")
        << "\"a<b>&amp;.xml\": line 2\nline 3:   spaced" << MessageIcon::Critical
        << MessageButtons::Ok << int{QMessageBox::Ok} << MessageAnswer::Ok;
    QTest::newRow("information") << "" << MessageIcon::Information << MessageButtons::Ok
                                 << int{QMessageBox::Ok} << MessageAnswer::Ok;
    QTest::newRow("warning") << "line 2: <partiton> is skipped" << MessageIcon::Warning
                             << MessageButtons::Ok << int{QMessageBox::Ok} << MessageAnswer::Ok;
    QTest::newRow("question, Yes") << "" << MessageIcon::None << MessageButtons::YesNo
                                   << int{QMessageBox::Yes} << MessageAnswer::Yes;
    QTest::newRow("question, No") << "" << MessageIcon::None << MessageButtons::YesNo
                                  << int{QMessageBox::No} << MessageAnswer::No;
    // On the Yes/No box Escape must answer No, the same as pressing No.
    QTest::newRow("question, Escape")
        << "" << MessageIcon::None << MessageButtons::YesNo << 0 << MessageAnswer::No;
}

void QtPlatformTest::messageBox() {
    QFETCH(QString, detail);
    QFETCH(MessageIcon, icon);
    QFETCH(MessageButtons, buttons);
    QFETCH(int, press);
    QFETCH(MessageAnswer, answer);
    // Maps each platform icon to the one the box must show, for the comparison at the end.
    const QMap<MessageIcon, QMessageBox::Icon> qtIcons{
        {MessageIcon::None, QMessageBox::NoIcon},
        {MessageIcon::Critical, QMessageBox::Critical},
        {MessageIcon::Information, QMessageBox::Information},
        {MessageIcon::Warning, QMessageBox::Warning}};
    const bool yesNo = buttons == MessageButtons::YesNo;

    // These are filled in by the action while the box is open and checked only after the platform
    // call has returned.
    QMessageBox::Icon shownIcon{};
    QString shownTitle, shownText, shownDetail;
    Qt::TextFormat shownFormat{};
    QMessageBox::StandardButtons shownButtons;
    QAbstractButton* defaultButton = nullptr;
    QAbstractButton* yesButton = nullptr;
    // The driver is armed before the call. Its zero-delay timer first fires inside the box's own
    // exec() loop, where activeModalWidget() returns the box, so the action reads the box and
    // answers it as a user would.
    NextModal box([&](QWidget& shown) {
        auto& messageBox = dynamic_cast<QMessageBox&>(shown);
        shownIcon = messageBox.icon();
        shownTitle = messageBox.windowTitle();
        shownText = messageBox.text();
        // What the box's informative label shows, whatever its format.
        auto* label = messageBox.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        // The informative label is hidden when no detail is given. For those rows shownDetail
        // stays empty and matches the empty detail column.
        if (label != nullptr && label->isVisibleTo(&messageBox)) {
            shownDetail = label->textFormat() == Qt::PlainText
                              ? label->text()
                              : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        }
        shownFormat = messageBox.textFormat();
        shownButtons = messageBox.standardButtons();
        defaultButton = messageBox.defaultButton();
        yesButton = messageBox.button(QMessageBox::Yes);
        // Escape goes to the box itself. Any other value clicks the standard button it stands for,
        // which ends exec() with that button.
        if (press == 0) {
            QTest::keyClick(&messageBox, Qt::Key_Escape);
        } else {
            QTest::mouseClick(messageBox.button(static_cast<QMessageBox::StandardButton>(press)),
                              Qt::LeftButton);
        }
    });

    // An empty detail takes the plain call, so both entry points are checked against the same text
    // and title.
    const MessageAnswer result =
        detail.isEmpty()
            ? platform_.ShowMessage("File 1 <b>not</b> written", "VLPCreator", icon, buttons)
            : platform_.ShowDetailedMessage("File 1 <b>not</b> written", detail.toStdString(),
                                            "VLPCreator", icon, buttons);

    // Opened fails if the platform never showed a modal window. LeftOpen fails if the action's
    // press did not close it.
    QVERIFY(box.Opened());
    QVERIFY(!box.LeftOpen());
    QCOMPARE(result, answer);
    QCOMPARE(shownIcon, qtIcons.value(icon));
    QCOMPARE(shownTitle, QStringLiteral("VLPCreator"));
    // The markup must come back literally; together with the PlainText check this shows the text
    // is not read as HTML.
    QCOMPARE(shownText, QStringLiteral("File 1 <b>not</b> written"));
    QCOMPARE(shownFormat, Qt::PlainText);
    // toPlainText() gives U+2029 between paragraphs and U+00A0 for kept blanks.
    QCOMPARE(shownDetail.replace(QChar(0x2029), QLatin1Char('\n')).replace(QChar(0xA0), QLatin1Char(' ')),
             detail);
    // An Ok box must offer Ok alone. The cast gives both sides of QCOMPARE the same flags type.
    QCOMPARE(shownButtons, yesNo ? QMessageBox::Yes | QMessageBox::No
                                 : QMessageBox::StandardButtons(QMessageBox::Ok));
    // On a question Yes is the default button, so Enter answers Yes.
    if (yesNo) QCOMPARE(defaultButton, yesButton);
}

void QtPlatformTest::fileDialog_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("returned");
    QTest::newRow("open, chosen") << false << true << "update.xml"
                                  << "update.xml";
    // A cancelled dialog returns an empty path even though a file was selected before cancelling.
    QTest::newRow("open, cancelled") << false << false << "update.xml"
                                     << "";
    // The save dialog adds the filter's extension to a bare name.
    QTest::newRow("save, bare name") << true << true << "new"
                                     << "new.VLP";
    // An existing name comes back unchanged, with no overwrite question on the way; see the check
    // on asksAboutOverwrite below.
    QTest::newRow("save, existing file") << true << true << "update.xml"
                                         << "update.xml";
    QTest::newRow("save, cancelled") << true << false << "new"
                                     << "";
}

// Each row gets its own temporary folder holding update.xml, so the open dialog has a real file to
// pick and the save rows meet an existing file.
void QtPlatformTest::fileDialog() {
    QFETCH(bool, save);
    QFETCH(bool, accept);
    QFETCH(QString, chosen);
    QFETCH(QString, returned);
    vlp::test::TempDir dir;
    dir.Write("update.xml", std::string("<velt_update/>"));
    const QString folder = QString::fromStdString(dir.path().string());
    const std::string title =
        save ? " Select destination VLP File ..." : " Select xml VELT update file ...";
    const std::string filter =
        save ? "VLP files|*.VLP" : "VELT XML update|*.xml|VLP files|*.VLP";

    QString shownTitle;
    QStringList shownFilters;
    QFileDialog::AcceptMode mode{};
    // Starts true, so on a save row the check below fails unless the action really ran and found
    // DontConfirmOverwrite set.
    bool asksAboutOverwrite = true;
    NextModal dialog([&](QWidget& shown) {
        auto& fileDialog = dynamic_cast<QFileDialog&>(shown);
        shownTitle = fileDialog.windowTitle();
        shownFilters = fileDialog.nameFilters();
        mode = fileDialog.acceptMode();
        asksAboutOverwrite = !fileDialog.testOption(QFileDialog::DontConfirmOverwrite);
        // The folder is set before the file is selected, whatever folder the dialog opened in.
        fileDialog.setDirectory(folder);
        fileDialog.selectFile(folder + QLatin1Char('/') + chosen);
        // As the dialog's own buttons do.
        QDialog& asDialog = fileDialog;
        if (accept) {
            asDialog.accept();
        } else {
            asDialog.reject();
        }
    });

    const std::string path =
        save ? platform_.SaveFileDialog(title, filter) : platform_.OpenFileDialog(title, filter);

    QVERIFY(dialog.Opened());
    QVERIFY(!dialog.LeftOpen());
    QCOMPARE(shownTitle, QString::fromStdString(title));
    QCOMPARE(shownFilters, vlp::ui::QtNameFilters(filter));
    QCOMPARE(mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The main window asks about an existing destination itself.
    if (save) QVERIFY(!asksAboutOverwrite);
    // A cancelled row expects an empty result. Otherwise the expected value is the full path in
    // the system's own separators: folder "/tmp/x" with "new" gives "/tmp/x/new.VLP" on Linux.
    const QString expected =
        returned.isEmpty() ? QString() : QDir::toNativeSeparators(folder + '/' + returned);
    QCOMPARE(QString::fromStdString(path), expected);
}

// Qt's dialog lists caf\xE9.xml as caf\uFFFD.xml; picking it still gives
// the file's own bytes.
void QtPlatformTest::fileDialogGivesTheBytesOfANameThatIsNotUtf8() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no bytes that are not UTF-8 to keep");
#endif
    // Three files are written: the wanted one, a neighbour the dialog shows under the same name,
    // and one in a subfolder that the dialog also lists with a replacement character.
    vlp::test::TempDir dir;
    const std::string file = dir.Write("caf\xE9.xml", std::string("<velt_update/>"));
    dir.Write("caf\xE8.xml", std::string("<velt_update/>"));  // a neighbour Qt shows alike
    dir.Write("sub\xFF/caf\xE9.xml", std::string("<velt_update/>"));
    const QString folder = QString::fromStdString(dir.path().string());
    // Each pick arms a fresh driver, opens the open dialog, accepts the name the action selected
    // and returns the platform's path.
    const auto pick = [&](const QString& name) {
        NextModal dialog([&](QWidget& shown) {
            auto& fileDialog = dynamic_cast<QFileDialog&>(shown);
            fileDialog.setDirectory(folder);
            fileDialog.selectFile(folder + QLatin1Char('/') + name);
            static_cast<QDialog&>(fileDialog).accept();
        });
        return platform_.OpenFileDialog("open", "VELT XML update|*.xml");
    };
    // Two names read the same way: neither is sure, and the one given
    // names no file, so the window will change nothing.
    QVERIFY(pick(QStringLiteral("caf\uFFFD.xml")) != file);
    // Once the neighbour is gone only one file matches the shown name, so the platform can give
    // back that file's own bytes.
    std::filesystem::remove(dir.path() / "caf\xE8.xml");
    QCOMPARE(pick(QStringLiteral("caf\uFFFD.xml")), file);
    // Both the folder and the file name are mapped back, so every part of the returned path has
    // its real bytes.
    QCOMPARE(pick(QStringLiteral("sub\uFFFD/caf\uFFFD.xml")), dir / "sub\xFF/caf\xE9.xml");
}

// There are three cases for each dialog: nothing remembered, a remembered folder that still
// exists, and one removed after it was remembered. stillThere is true only in the second case.
void QtPlatformTest::fileDialogStartsInFolderUsedLast_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("remembered");  // a folder in the test's folder, or empty
    QTest::addColumn<bool>("stillThere");
    for (const bool save : {false, true}) {
        const char* dialog = save ? "save" : "open";
        QTest::addRow("%s, first time", dialog) << save << "" << false;
        QTest::addRow("%s, folder used last", dialog) << save << "used" << true;
        QTest::addRow("%s, folder gone since", dialog) << save << "gone" << false;
    }
}

void QtPlatformTest::fileDialogStartsInFolderUsedLast() {
    QFETCH(bool, save);
    QFETCH(QString, remembered);
    QFETCH(bool, stillThere);
    vlp::test::TempDir dir;
    // The scratch settings outlive each row, so the folders remembered by the previous row are
    // cleared first.
    QSettings().clear();
    // The other dialog's folder must not leak into this one.
    const std::string other = dir.Write("other/file", std::string("x"));
    // Going by the expectations, the save dialog starts in the folder given to RememberPackage and
    // the open dialog in the one given to RememberDescription. The other kind is stored here and
    // must be ignored.
    if (save) {
        vlp::ui::RememberDescription(other);
    } else {
        vlp::ui::RememberPackage(other);
    }
    // With nothing usable remembered, the dialog is expected to open in the current working
    // folder.
    QString expected = QDir::currentPath();
    if (!remembered.isEmpty()) {
        const std::string file = dir.Write(remembered.toStdString() + "/file", std::string("x"));
        if (save) {
            vlp::ui::RememberPackage(file);
        } else {
            vlp::ui::RememberDescription(file);
        }
        const QString folder = QString::fromStdString(dir / remembered.toStdString());
        if (stillThere) {
            expected = QDir::fromNativeSeparators(folder);  // Qt's form on every system
        } else {
            // The folder is remembered first and removed afterwards, so the stored setting names a
            // folder that no longer exists.
            std::filesystem::remove_all(folder.toStdString());
        }
    }

    QString startedIn;
    NextModal dialog([&](QWidget& shown) {
        // The dialog is rejected at once: only the folder it opened in matters, not the returned
        // path.
        startedIn = dynamic_cast<QFileDialog&>(shown).directory().absolutePath();
        dynamic_cast<QDialog&>(shown).reject();
    });
    if (save) {
        platform_.SaveFileDialog("save", "VLP files|*.VLP");
    } else {
        platform_.OpenFileDialog("open", "VELT XML update|*.xml");
    }
    QVERIFY(dialog.Opened());
    QCOMPARE(startedIn, expected);
}

// The partitions folder is expected to be the "partitions" subfolder of the executable's folder,
// both given with native separators.
void QtPlatformTest::programFolderIsTheExecutablesFolder() {
    QCOMPARE(QString::fromStdString(platform_.ProgramFolder()),
             QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    QCOMPARE(QString::fromStdString(platform_.PartitionsFolder()),
             QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/partitions"));
}

// Builds the application object the widgets need, then runs every private slot of the class.
QTEST_MAIN(QtPlatformTest)
#include "QtPlatformTest.moc"
