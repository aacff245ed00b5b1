// The main window driven through its real widgets: the recording platform
// answers the file dialogs and message boxes, and the real version dialog
// is driven inside its own modal loop.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "ModalDriver.h"
#include "RecordingPlatform.h"
#include "ScratchSettings.h"
#include "TempDir.h"
#include "VersionDialogSteps.h"
#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "ui/FileNames.h"
#include "ui/FrmMain.h"
#include "ui/PackageComparison.h"
#include "ui/PackageView.h"
#include "ui/RecentFolders.h"

using vlp::MessageAnswer;
using vlp::MessageButtons;
using vlp::MessageIcon;
using vlp::test::NextModal;

namespace {

using Row = std::array<QString, 3>;
using Version = std::array<int, 4>;

// What the version dialog does when the create command opens it.
enum class DialogAction { Ok, Annulla, TitleBarClose };

// The three ways a description reaches the window.
enum class Way { Browse, StartArgument, Drop };

const std::string kKernelLogoVar =
    R"(<velt_update>
  <partition name="KERNEL" filename="kernel.bin"/>
  <partition name="var"/>
  <partition name="LOGO" filename="logo.bin"/>
</velt_update>)";

std::string Bytes(std::size_t count, char fill) { return std::string(count, fill); }

}  // namespace

// Registers the types the data tables carry, so QTest::addColumn and QFETCH accept them as column
// types.
Q_DECLARE_METATYPE(DialogAction)
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(QList<QUrl>)
Q_DECLARE_METATYPE(Version)
Q_DECLARE_METATYPE(vlp::MessageAnswer)

class FrmMainTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startsEmpty();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void windowIsCentredResizableWithoutMaximise();
    void everyControlUsesTheWindowFont();
    void maximiseIsUndone_data();
    void maximiseIsUndone();
    void tabOrderFollowsDesign();

    void browseLoadsDescription();
    void hostileNamesShowOnOneLine();
    void browseNamingNoFileChangesNothing_data();
    void browseNamingNoFileChangesNothing();
    void secondLoadReplacesRows();
    void failedLoadEmptiesWindow_data();
    void failedLoadEmptiesWindow();
    void failedLoadSaysWhy_data();
    void failedLoadSaysWhy();
    void noPartitionsFolderNamesEveryFolderTried();
    void loadWarningsAreShown_data();
    void loadWarningsAreShown();
    void longWarningListIsShortened();
    void programFolderWinningOverTheDescriptionsWarns();
    void loadWithoutEntriesCreatesNothing();
    void exampleLoads();
    void descriptionLoadsEveryWay_data();
    void descriptionLoadsEveryWay();
    void dropTakesOneLocalFileOnly_data();
    void dropTakesOneLocalFileOnly();
    void dropReachesTheWindowOverItsControls();
    void nameThatIsNotUtf8Opens_data();
    void nameThatIsNotUtf8Opens();

    void packageViewShowsAValidPackage_data();
    void packageViewShowsAValidPackage();
    void packageViewNamesBrokenRules_data();
    void packageViewNamesBrokenRules();
    void packageDroppedOnViewIsCompared_data();
    void packageDroppedOnViewIsCompared();
    void unreadablePackageDroppedOnViewSaysWhy_data();
    void unreadablePackageDroppedOnViewSaysWhy();
    void unreadablePackageSaysWhy();

    void createStopsSilently_data();
    void createStopsSilently();
    void tooLargeEntryStopsBuild_data();
    void tooLargeEntryStopsBuild();
    void createWritesPackageWithVersion_data();
    void createWritesPackageWithVersion();
    void typedVersionWrittenToHeader_data();
    void typedVersionWrittenToHeader();
    void createAgainOpensDialogAfresh();
    void dialogsStartWhereFilesWereUsedLast();
    void writeFailureIsReported_data();
    void writeFailureIsReported();
    void fileAppearingDuringBuildIsReplacedOnlyAfterYes_data();
    void fileAppearingDuringBuildIsReplacedOnlyAfterYes();

    void exitClosesWindow_data();
    void exitClosesWindow();

  private:
    // platform_ owns the scoped platform. Dereferencing it once more gives the recording platform,
    // which answers dialogs and keeps what was shown.
    vlp::test::RecordingPlatform& Recorder() { return **platform_; }
    template <typename Widget>
    Widget* Control(const char* name) {
        // Searches every descendant by object name and type; the result is null when no such child
        // exists.
        return window_->findChild<Widget*>(QLatin1String(name));
    }
    QPushButton* Button(const char* name) { return Control<QPushButton>(name); }
    QString Text1() { return Control<QLineEdit>("Text1")->text(); }
    bool CreateEnabled() { return Button("Command2")->isEnabled(); }
    std::vector<Row> Rows();

    // Joins the temporary folder, partitions/ and the name through the TempDir's own / operator,
    // giving a std::string path.
    std::string Image(const std::string& name) { return *dir_ / ("partitions/" + name); }
    // A name in the partitions folder as messages show it; with no name, the
    // folder and the system's separator.
    QString PartitionsFolder(const std::string& name) {
        return QString::fromStdString(Image(name));
    }
    QString PartitionsFolder() { return QString::fromStdString(*dir_ / "partitions"); }
    // The texts of every message shown, in order.
    std::vector<std::string> MessageTexts();
    // The package of kKernelLogoVar, version 1.2.3.4, built through the window.
    std::string BuildKernelLogoVar();
    // The package views that are children of the window. A view that has been closed but not yet
    // deleted still counts.
    std::vector<vlp::ui::PackageView*> Views();
    std::string WriteImage(const std::string& name, std::size_t size);
    std::string LoadKernelLogoVar(std::size_t logoSize = 1000);
    void Browse(const std::string& path);
    // Drags the data over the window and drops it there; whether the window
    // took the drop.
    bool Drop(const QList<QUrl>& urls);
    void Deliver(Way way, const std::string& path);
    // Presses "create VLP file" with the save dialog answering path; returns
    // whether the version dialog opened.
    bool Create(const std::string& path, DialogAction action, const Version& version = {});
    bool CreateWith(const std::string& path, const NextModal::Action& inDialog);

    // Created by init in this order and released by cleanup in reverse.
    std::unique_ptr<vlp::test::ScratchSettings> settings_;
    std::unique_ptr<vlp::test::ScopedRecordingPlatform> platform_;
    std::unique_ptr<vlp::test::TempDir> dir_;
    std::unique_ptr<vlp::ui::FrmMain> window_;
};

// Runs before every test function, so each test starts with scratch settings, a fresh recording
// platform, an empty temporary folder and a new window.
void FrmMainTest::init() {
    settings_ = std::make_unique<vlp::test::ScratchSettings>();
    platform_ = std::make_unique<vlp::test::ScopedRecordingPlatform>();
    dir_ = std::make_unique<vlp::test::TempDir>();
    // Set before the window is built, so the folder beside the program is the temporary folder.
    // Messages later quote it as the first place partitions are looked for.
    Recorder().programFolder = dir_->path().string();
    window_ = std::make_unique<vlp::ui::FrmMain>();
    window_->show();
    // Waits until the window is really on screen, because the geometry, focus and centring checks
    // depend on it being mapped.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Tears down in reverse order. The window goes first, while the platform that answers its dialogs
// and the folder it read from still exist; the settings go last.
void FrmMainTest::cleanup() {
    window_.reset();
    dir_.reset();
    platform_.reset();
    settings_.reset();
}

// Copies the three column texts of each top-level item in list order; an empty list gives no rows.
std::vector<Row> FrmMainTest::Rows() {
    auto* list = Control<QTreeWidget>("ListPartition");
    std::vector<Row> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back({item->text(0), item->text(1), item->text(2)});
    }
    return rows;
}

std::vector<std::string> FrmMainTest::MessageTexts() {
    std::vector<std::string> texts;
    for (const auto& shown : Recorder().messages) texts.push_back(shown.text);
    return texts;
}

// An empty result means the version dialog never opened. The success box is cleared so the caller
// sees only the messages that follow.
std::string FrmMainTest::BuildKernelLogoVar() {
    LoadKernelLogoVar();
    const std::string package = *dir_ / "built.VLP";
    if (!Create(package, DialogAction::Ok, {1, 2, 3, 4})) return {};
    Recorder().messages.clear();
    return package;
}

std::vector<vlp::ui::PackageView*> FrmMainTest::Views() {
    const QList<vlp::ui::PackageView*> views = window_->findChildren<vlp::ui::PackageView*>();
    return {views.begin(), views.end()};
}

// Writes size bytes of 0x5A under partitions/ and creates the folder when needed. The fixed fill
// lets a test change one byte while knowing its old value; size 0 gives an empty image.
std::string FrmMainTest::WriteImage(const std::string& name, std::size_t size) {
    return dir_->Write("partitions/" + name, Bytes(size, '\x5a'));
}

std::string FrmMainTest::LoadKernelLogoVar(std::size_t logoSize) {
    WriteImage("kernel.bin", 3);
    WriteImage("logo.bin", logoSize);
    const std::string description = dir_->Write("update.xml", kKernelLogoVar);
    Browse(description);
    return description;
}

// Queues path as the open dialog's answer and clicks the browse button. An empty path plays a
// cancelled dialog.
void FrmMainTest::Browse(const std::string& path) {
    Recorder().openAnswers.push_back(path);
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
}

bool FrmMainTest::Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // The centre of the window can lie over a child control, but the events are sent to the window
    // itself.
    const QPoint at = window_->rect().center();
    // Only the enter event and the drop are sent, with no move events in between. A refused enter
    // ends the drag, just as Qt delivers no drop after one.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);
    // The window loads once the drop is over.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

// Hands path to the window in one of three ways. For a drop the path becomes a file URL, and
// whether the drop was taken is not checked here.
void FrmMainTest::Deliver(Way way, const std::string& path) {
    switch (way) {
        case Way::Browse:
            Browse(path);
            break;
        case Way::StartArgument:
            window_->Open(path);
            break;
        case Way::Drop:
            Drop({QUrl::fromLocalFile(QString::fromStdString(path))});
            break;
    }
}

// The action runs inside the version dialog's modal loop. Ok presses the up arrows version[i]
// times each before OK. Annulla first presses every arrow once, so a cancel is tested with changed
// values and not only with the starting ones.
bool FrmMainTest::Create(const std::string& path, DialogAction action, const Version& version) {
    return CreateWith(path, [&](QWidget& shown) {
        switch (action) {
            case DialogAction::Ok:
                vlp::test::PressUpArrows(shown, version);
                vlp::test::ClickChild(shown, "OKButton");
                break;
            case DialogAction::Annulla:
                vlp::test::PressUpArrows(shown, {1, 1, 1, 1});
                vlp::test::ClickChild(shown, "CancelButton");
                break;
            // Closes the dialog with neither button pressed, as the title bar's close would.
            case DialogAction::TitleBarClose:
                shown.close();
                break;
        }
    });
}

// The save answer is queued and the modal driver armed before the click, because the click returns
// only when the version dialog's loop ends. Opened then tells whether that dialog appeared at all.
bool FrmMainTest::CreateWith(const std::string& path, const NextModal::Action& inDialog) {
    Recorder().saveAnswers.push_back(path);
    NextModal dialog(inDialog);
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    return dialog.Opened();
}

// ---- start-up and looks ----

void FrmMainTest::startsEmpty() {
    QCOMPARE(window_->windowTitle(), QStringLiteral(" VELT creator v.1.0.0"));
    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("Select XML File :"));
    QCOMPARE(Button("Command1")->text(), QStringLiteral("..."));
    QCOMPARE(Button("Command3")->text(), QStringLiteral("Exit"));
    QCOMPARE(Button("Command2")->text(), QStringLiteral("create VLP file"));
    QVERIFY(Button("Command1")->isEnabled());
    QVERIFY(Button("Command3")->isEnabled());
    // Create stays disabled until a description loads; browse and exit can be used at once.
    QVERIFY(!CreateEnabled());
    QVERIFY(Text1().isEmpty());
    QVERIFY(Rows().empty());
    QVERIFY(!window_->windowIcon().isNull());

    auto* list = Control<QTreeWidget>("ListPartition");
    // Column titles with their widths in pixels, in column order.
    const std::array<std::pair<const char*, int>, 3> columns{
        {{"COMMAND", 133}, {"PARTITION", 100}, {"FILENAME", 467}}};
    QCOMPARE(list->columnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list->headerItem()->text(i), QLatin1String(columns[i].first));
        QCOMPARE(list->columnWidth(i), columns[i].second);
    }
    // The alignment is tested as a flag, so other flags may be set beside AlignLeft.
    QVERIFY(list->header()->defaultAlignment() & Qt::AlignLeft);
    QVERIFY(!list->isHeaderHidden());
    // Showing the window alone must open no dialog and no message box.
    QVERIFY(Recorder().openDialogs.empty());
    QVERIFY(Recorder().messages.empty());
}

void FrmMainTest::controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Twips from the design divided by 15.
    QTest::newRow("Label1") << "Label1" << QRect(6, 3, 166, 16);
    QTest::newRow("Text1") << "Text1" << QRect(6, 21, 421, 22);
    QTest::newRow("Command1") << "Command1" << QRect(429, 20, 40, 22);
    QTest::newRow("Command3") << "Command3" << QRect(646, 10, 195, 35);
    QTest::newRow("ListPartition") << "ListPartition" << QRect(6, 48, 836, 292);
    QTest::newRow("Command2") << "Command2" << QRect(477, 9, 166, 37);
}

void FrmMainTest::controlsSitWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // The window keeps its designed client size of 850 by 347 until it is resized.
    QCOMPARE(window_->size(), QSize(850, 347));
    auto* control = window_->findChild<QWidget*>(name);
    // findChild gives null for an unknown name; this check turns that into a clear failure rather
    // than a crash on the next line.
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), geometry);
    // No layout step: resizing the window leaves the controls where they are.
    window_->resize(1000, 500);
    QCOMPARE(control->geometry(), geometry);
}

void FrmMainTest::windowIsCentredResizableWithoutMaximise() {
    const Qt::WindowFlags flags = window_->windowFlags();
    // There is no maximise button, but minimise and close are there. Different minimum and maximum
    // sizes are what let the user resize the window.
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(window_->minimumSize() != window_->maximumSize());

    // Centred before it is shown, when the frame's width is not known yet:
    // a few pixels off at most.
    const QPoint middle = window_->screen()->availableGeometry().center();
    const QPoint offset = window_->frameGeometry().center() - middle;
    // The limit is the summed horizontal and vertical distance between the frame's centre and the
    // centre of the available area. For example, 3 across and 1 down still passes.
    QVERIFY2(offset.manhattanLength() <= 4, "the window opens in the middle of the screen");
}

void FrmMainTest::maximiseIsUndone_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("kept");
    // Window states travel through the table as int and are turned back into Qt::WindowStates
    // below. A maximise request must leave no state at all, and a minimise must stay.
    QTest::newRow("maximised") << int{Qt::WindowMaximized} << int{Qt::WindowNoState};
    QTest::newRow("minimised") << int{Qt::WindowMinimized} << int{Qt::WindowMinimized};
}

// A window manager that shows a maximise button anyway (openbox draws
// every button) cannot maximise the window; minimising stays possible.
void FrmMainTest::maximiseIsUndone() {
    QFETCH(int, requested);
    QFETCH(int, kept);
    window_->setWindowState(Qt::WindowStates(requested));
    // Lets the window react to the state change before its state and size are read.
    QCoreApplication::processEvents();
    QCOMPARE(window_->windowState(), Qt::WindowStates(kept));
    // Both rows must end at the designed size, so a maximise leaves no trace in the geometry.
    QCOMPARE(window_->size(), QSize(850, 347));
}

void FrmMainTest::everyControlUsesTheWindowFont() {
    // Either family is accepted. QFontInfo reports the family actually resolved, not the one
    // requested, so a fallback face appears by name in the failure text.
    const QStringList faces{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
    QList<QWidget*> widgets = window_->findChildren<QWidget*>();
    // findChildren leaves out the window itself, so the window is added to be checked as well.
    widgets << window_.get();
    for (QWidget* widget : widgets) {
        const QFont font = widget->font();
        // Compared exactly, so a control given a font of its own at another size fails here.
        QCOMPARE(font.pointSizeF(), 8.25);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY2(faces.contains(QFontInfo(font).family()), qPrintable(QFontInfo(font).family()));
    }
}

void FrmMainTest::tabOrderFollowsDesign() {
    // The focus chain also holds widgets that are not in this list. Only the designed names are
    // kept, in the order the chain gives them.
    const QStringList designed{"Text1", "Command1", "Command3", "ListPartition", "Command2"};
    QStringList order;
    QWidget* start = Control<QWidget>("Text1");
    // Walks the chain once round, starting after Text1 and stopping when it reaches Text1 again.
    // Text1 is then put at the front.
    for (QWidget* widget = start->nextInFocusChain(); widget != start;
         widget = widget->nextInFocusChain()) {
        if (designed.contains(widget->objectName())) order << widget->objectName();
    }
    order.prepend(start->objectName());
    QCOMPARE(order, designed);
    // The label takes no focus, so tabbing never stops on it.
    QCOMPARE(Control<QLabel>("Label1")->focusPolicy(), Qt::NoFocus);
    for (const char* name : {"Command1", "Command2", "Command3"}) {
        // None of the three buttons can act as a default button that Enter would press.
        QVERIFY(!Button(name)->isDefault());
        QVERIFY(!Button(name)->autoDefault());
    }
}

// ---- browse ----

void FrmMainTest::browseLoadsDescription() {
    const std::string description = LoadKernelLogoVar();

    // A browse opens exactly one dialog. Its title and its filter, pipe-separated pairs of label
    // and pattern, are checked as the platform received them.
    QCOMPARE(Recorder().openDialogs.size(), std::size_t{1});
    QCOMPARE(Recorder().openDialogs[0].title, std::string(" Select xml VELT update file ..."));
    // Descriptions first, packages to look at second.
    QCOMPARE(Recorder().openDialogs[0].filter,
             std::string("VELT XML update|*.xml|VLP files|*.VLP"));
    // var has no filename, so it becomes an erase-only row with an empty third column. Its name
    // keeps the case the description used.
    const std::vector<Row> expected{
        {"ERASE AND PROGRAM", "KERNEL", QString::fromStdString(Image("kernel.bin"))},
        {"ONLY ERASE", "var", ""},
        {"ERASE AND PROGRAM", "LOGO", QString::fromStdString(Image("logo.bin"))},
    };
    QCOMPARE(Rows(), expected);
    QCOMPARE(Text1(), QString::fromStdString(description));
    QVERIFY(CreateEnabled());
    QVERIFY(Recorder().messages.empty());
}

// A newline, a tab and an ESC in the names of the description and of an
// image: the path box and the list show them escaped, each on one line.
void FrmMainTest::hostileNamesShowOnOneLine() {
#ifdef Q_OS_WIN
    QSKIP("Windows names cannot hold control characters; the escapes are checked by FileNamesTest");
#endif
    // The image name holds a newline and a tab, which the description below writes as the XML
    // character references &#10; and &#9;.
    WriteImage("k\nx\ty.bin", 3);
    // The description's own name holds a newline and an ESC followed by bracket text.
    const std::string description = dir_->Write(
        "u\npd\x1b[2J.xml",
        R"(<velt_update><partition name="KERNEL" filename="k&#10;x&#9;y.bin"/></velt_update>)");
    Browse(description);

    // Both shown names carry the full folder in front. Each control character appears as a
    // backslash escape: \n, \t and \x1B.
    const QString folder = QString::fromStdString(dir_->path().string());
    const std::vector<Row> expected{
        {"ERASE AND PROGRAM", "KERNEL", folder + "/partitions/k\\nx\\ty.bin"},
    };
    QCOMPARE(Rows(), expected);
    QCOMPARE(Text1(), folder + "/u\\npd\\x1B[2J.xml");
    QVERIFY(Recorder().messages.empty());
}

void FrmMainTest::browseNamingNoFileChangesNothing_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("loadedBefore");
    // Each of the three answers runs twice, once on an empty window and once after a full load,
    // six rows in all. An empty answer plays a cancelled dialog.
    for (bool loaded : {false, true}) {
        const char* state = loaded ? ", loaded" : ", empty";
        QTest::addRow("cancelled%s", state) << "" << loaded;
        QTest::addRow("no such file%s", state) << "missing.xml" << loaded;
        QTest::addRow("a folder%s", state) << "partitions" << loaded;
    }
}

void FrmMainTest::browseNamingNoFileChangesNothing() {
    QFETCH(QString, answer);
    QFETCH(bool, loadedBefore);
    if (loadedBefore) {
        LoadKernelLogoVar();
    } else {
        WriteImage("kernel.bin", 3);  // makes the "partitions" folder
    }
    // Takes a snapshot of everything a load could change, to compare after the browse.
    const std::vector<Row> rows = Rows();
    const QString text = Text1();
    const bool enabled = CreateEnabled();
    // PartitionCount is a double in the build state, and its exact value must survive.
    const double count = vlp::state.PartitionCount;

    // A relative answer is joined to the temporary folder. "partitions" names an existing folder,
    // not a file.
    Browse(answer.isEmpty() ? std::string() : *dir_ / answer.toStdString());

    QCOMPARE(Rows(), rows);
    QCOMPARE(Text1(), text);
    QCOMPARE(CreateEnabled(), enabled);
    QCOMPARE(vlp::state.PartitionCount, count);
    QVERIFY(Recorder().messages.empty());
}

void FrmMainTest::secondLoadReplacesRows() {
    LoadKernelLogoVar();
    WriteImage("bs1.img", 10);
    const std::string second = dir_->Write(
        "second.xml", R"(<velt_update><partition name="BS1" filename="bs1.img"/></velt_update>)");
    // The second description holds one record, and none of the three earlier rows may remain.
    Browse(second);

    const std::vector<Row> expected{
        {"ERASE AND PROGRAM", "BS1", QString::fromStdString(Image("bs1.img"))}};
    QCOMPARE(Rows(), expected);
    QCOMPARE(Text1(), QString::fromStdString(second));
    QVERIFY(CreateEnabled());
}

void FrmMainTest::failedLoadEmptiesWindow_data() {
    QTest::addColumn<QString>("description");
    QTest::newRow("name not in the map") << R"(<velt_update><partition name="ROOTFS"/></velt_update>)";
    QTest::newRow("not XML") << "this is not XML";
    QTest::newRow("image missing")
        << R"(<velt_update><partition name="ROOT" filename="nowhere.bin"/></velt_update>)";
    QTest::newRow("comment inside the root")
        << R"(<velt_update><partition name="ROOT"/><!-- no --></velt_update>)";
}

// Each row first loads the valid description, so a failure that cleared nothing would leave three
// rows behind.
void FrmMainTest::failedLoadEmptiesWindow() {
    QFETCH(QString, description);
    LoadKernelLogoVar();

    // Each row writes its failing content under the same name.
    Browse(dir_->Write("failing.xml", description.toStdString()));

    QVERIFY(Rows().empty());
    QVERIFY(Text1().isEmpty());
    QVERIFY(!CreateEnabled());
    // Why it failed is one critical box (failedLoadSaysWhy).
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    QCOMPARE(Recorder().messages[0].icon, MessageIcon::Critical);

    // The entries stored before the failure are never built.
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);
    QVERIFY(Recorder().saveDialogs.empty());
}

// Every way a load fails says why: the loader's own texts stay the main
// text with the reason below; where the loader says nothing, one critical
// box names the description and the reason. "{desc}" and "{parts}" stand
// for the description and the partitions folder.
void FrmMainTest::failedLoadSaysWhy_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    // The last three rows keep the loader's short text as the main line and put the reason in the
    // detail. All other rows have an empty detail.
    const QString notCorrect = QStringLiteral("File partitions not correct!");
    // KERNAL is no map name, so the message lists the names the map does hold, in its own order.
    QTest::newRow("name not in the map")
        << R"(<velt_update><partition name="KERNAL"/></velt_update>)"
        << R"("{desc}": the partition name "KERNAL" is not in the flash map (ROOT, VAR, OPTION0, OPTION1, LOGO, BS1, BS2, KERNEL))"
        << "";
    QTest::newRow("no name") << R"(<velt_update><partition filename="k.bin"/></velt_update>)"
                             << R"("{desc}": a <partition> element has no name, or an empty one)"
                             << "";
    QTest::newRow("image missing")
        << R"(<velt_update><partition name="ROOT" filename="nowhere.bin"/></velt_update>)"
        << R"("{desc}": the image file "{parts}/nowhere.bin" does not exist or is not a regular file)"
        << "";
    QTest::newRow("not XML") << "this is not XML"
                             << R"("{desc}": not well-formed XML at line 1, column 1: syntax error)"
                             << "";
    QTest::newRow("mismatched tag, line and column")
        << "<velt_update>\n  <partition name=\"ROOT\">\n</velt_update>"
        << R"("{desc}": not well-formed XML at line 3, column 3: mismatched tag)"
        << "";
    QTest::newRow("wrong root") << R"(<update><partition name="ROOT"/></update>)"
                                << R"("{desc}" has no <velt_update> root element: the root element is "update", not "velt_update")"
                                << "";
    QTest::newRow("empty root") << "<velt_update/>"
                                << R"("{desc}": the <velt_update> element is empty)"
                                << "";
    QTest::newRow("comment inside the root")
        << R"(<velt_update><partition name="ROOT"/><!-- no --></velt_update>)" << notCorrect
        << R"("{desc}": a comment inside <velt_update>)";
    // empty.bin is written with 0 bytes for every row, but only this row names it.
    QTest::newRow("empty image")
        << R"(<velt_update><partition name="ROOT" filename="empty.bin"/></velt_update>)"
        << notCorrect << R"("{desc}": the image file "{parts}/empty.bin" is empty)";
    // The file name climbs out of the partitions folder, and the message names the folder it must
    // stay inside.
    QTest::newRow("image outside the partitions folder")
        << R"(<velt_update><partition name="ROOT" filename="../k.bin"/></velt_update>)"
        << notCorrect
        << R"("{desc}": the file name "../k.bin" steps up with ".."; image files must lie inside the partitions folder "{parts}")";
}

void FrmMainTest::failedLoadSaysWhy() {
    QFETCH(QString, description);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    WriteImage("empty.bin", 0);
    const std::string path = dir_->Write("failing.xml", description.toStdString());
    // Turns a template into the expected text. {desc} becomes the description path. {parts}/ is
    // replaced before {parts}, so the separator after the folder comes from the path the test
    // builds rather than the slash in the template.
    const auto expand = [&](QString value) {
        return value.replace(QStringLiteral("{desc}"), QString::fromStdString(path))
            .replace(QStringLiteral("{parts}/"), PartitionsFolder(""))
            .replace(QStringLiteral("{parts}"), PartitionsFolder())
            .toStdString();
    };

    Browse(path);

    QVERIFY(Rows().empty());
    QVERIFY(!CreateEnabled());
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& shown = Recorder().messages[0];
    // QVERIFY2 prints the text actually shown when it differs.
    QVERIFY2(shown.text == expand(text), shown.text.c_str());
    QCOMPARE(shown.detail, expand(detail));
    // Load failures carry the caption VLPCreator, the critical icon and one Ok button.
    QCOMPARE(shown.caption, std::string("VLPCreator"));
    QCOMPARE(shown.icon, MessageIcon::Critical);
    QCOMPARE(shown.buttons, MessageButtons::Ok);
}

// No partitions folder anywhere: the text stays, the folders tried follow;
// then the image that cannot be found says why.
void FrmMainTest::noPartitionsFolderNamesEveryFolderTried() {
    // No image is written before the browse, so neither the temporary folder nor project gets a
    // partitions folder.
    const std::string project = *dir_ / "project";
    const std::string description = dir_->Write(
        "project/update.xml", std::string(R"(<velt_update><partition name="ROOT" filename="r.bin"/></velt_update>)"));

    Browse(description);

    // Two messages. The first is about the missing folder: its text names the program's folder and
    // its detail names both folders tried. The second is about the missing image.
    QCOMPARE(Recorder().messages.size(), std::size_t{2});
    const vlp::test::ShownMessage& folder = Recorder().messages[0];
    QCOMPARE(folder.text, "The partitions directory not exist in " + dir_->path().string());
    QCOMPARE(folder.caption, std::string("Error"));
    QCOMPARE(folder.icon, MessageIcon::Critical);
    // The folder beside the program is named first, then the one beside the description.
    QCOMPARE(folder.detail, "looked for \"" + (*dir_ / "partitions") + "\" and \"" +
                                vlp::test::InFolder(project, "partitions") + "\"");
    // The image is still reported under the program's partitions folder, the first one tried.
    QCOMPARE(Recorder().messages[1].text, "\"" + description + "\": the image file \"" +
                                              PartitionsFolder("r.bin").toStdString() +
                                              "\" does not exist or is not a regular file");
    QVERIFY(!CreateEnabled());
}

// A load that warns shows its records, then one box with the warning icon
// listing the warnings in vlptool's words.
void FrmMainTest::loadWarningsAreShown_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("warnings");  // "{parts}" stands for the partitions folder
    // Each description is spread over several lines, so the line numbers in the warnings can be
    // checked.
    QTest::newRow("file instead of filename")
        << "<velt_update>\n  <partition name=\"KERNEL\" file=\"kernel.bin\"/>\n</velt_update>" << 1
        << QStringList{R"(line 2: the attribute "file" of partition "KERNEL" is ignored; did you mean "filename"?)"};
    QTest::newRow("partiton")
        << "<velt_update>\n<partition name=\"ROOT\"/>\n<partiton name=\"KERNEL\" filename=\"kernel.bin\"/>\n</velt_update>"
        << 1
        << QStringList{R"(line 3: the element "partiton" is skipped: only "partition" elements are read; did you mean "partition"?)"};
    // ROOT and root count as the same name, yet each becomes a record, which gives two rows.
    QTest::newRow("partition named twice")
        << "<velt_update>\n<partition name=\"ROOT\"/>\n<partition name=\"root\"/>\n</velt_update>" << 2
        << QStringList{R"(line 3: partition "root" is named again (first on line 2); each gives a record of its own)"};
    // A description whose only element is misspelt gives two warnings and no rows, and Create
    // still ends up enabled.
    QTest::newRow("no partition element")
        << "<velt_update>\n<partiton name=\"KERNEL\"/>\n</velt_update>" << 0
        << QStringList{
               R"(line 2: the element "partiton" is skipped: only "partition" elements are read; did you mean "partition"?)",
               "the description has no <partition> element; the package would hold no records"};
    // 131073 bytes fill up to 129 blocks of 1024, which is 132096, one block more than LOGO's
    // 131072. The load only warns, and the record still shows.
    QTest::newRow("image too large")
        << "<velt_update>\n<partition name=\"LOGO\" filename=\"big.bin\"/>\n</velt_update>" << 1
        << QStringList{R"(line 2: the image "{parts}/big.bin" does not fit: partition "LOGO" holds 131072 bytes; the image takes 132096 once filled to a multiple of 1024; the build refuses it)"};
}

void FrmMainTest::loadWarningsAreShown() {
    QFETCH(QString, description);
    QFETCH(int, rows);
    QFETCH(QStringList, warnings);
    // Both images are written for every row, but only the rows that name them read them.
    WriteImage("kernel.bin", 3);
    WriteImage("big.bin", 131073);
    const std::string path = dir_->Write("warned.xml", description.toStdString());

    Browse(path);

    QCOMPARE(Rows().size(), static_cast<std::size_t>(rows));
    QVERIFY(CreateEnabled());
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& shown = Recorder().messages[0];
    // The count reads "1 warning" for one and "N warnings" otherwise, so the row without a
    // partition element expects "2 warnings".
    const QString count = warnings.size() == 1 ? QStringLiteral("1 warning")
                                               : QStringLiteral("%1 warnings").arg(warnings.size());
    QCOMPARE(QString::fromStdString(shown.text),
             QStringLiteral("\"%1\" loaded with %2:").arg(QString::fromStdString(path), count));
    // The detail lists the warnings one per line, in order, with {parts}/ replaced by the
    // partitions folder and its separator.
    QCOMPARE(
        QString::fromStdString(shown.detail),
        warnings.join(QLatin1Char('\n')).replace(QStringLiteral("{parts}/"), PartitionsFolder("")));
    QCOMPARE(shown.caption, std::string("VLPCreator"));
    QCOMPARE(shown.icon, MessageIcon::Warning);
    QCOMPARE(shown.buttons, MessageButtons::Ok);
}

// Twelve ignored attributes: ten are listed, the other two counted.
void FrmMainTest::longWarningListIsShortened() {
    // kernel.bin is there only so the partitions folder exists; the VAR records take no image.
    WriteImage("kernel.bin", 3);
    std::string xml = "<velt_update>\n";
    for (int i = 0; i < 12; ++i) xml += "<partition name=\"VAR\" note=\"" + std::to_string(i) + "\"/>\n";
    Browse(dir_->Write("many.xml", xml + "</velt_update>"));

    QCOMPARE(Rows().size(), std::size_t{12});
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& shown = Recorder().messages[0];
    // 23 warnings leave 13 beyond the ten listed, and the last of the 11 lines counts them.
    QVERIFY2(shown.text.ends_with(" loaded with 23 warnings:"), shown.text.c_str());
    const QStringList lines = QString::fromStdString(shown.detail).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines[0], QStringLiteral(R"(line 2: the attribute "note" of partition "VAR" is ignored)"));
    QCOMPARE(lines[1], QStringLiteral(R"(line 3: the attribute "note" of partition "VAR" is ignored)"));
    QCOMPARE(lines[10], QStringLiteral("... and 13 more warnings"));
}

// A project with its own partitions folder, opened by a program that has one
// beside it: the program's images serve, and the box names both folders.
void FrmMainTest::programFolderWinningOverTheDescriptionsWarns() {
    // The same file name exists in both folders with different sizes, 3 and 5 bytes.
    WriteImage("kernel.bin", 3);
    dir_->Write("project/partitions/kernel.bin", std::string(5, 'p'));
    const std::string description = dir_->Write(
        "project/update.xml", std::string(R"(<velt_update><partition name="KERNEL" filename="kernel.bin"/></velt_update>)"));

    Browse(description);

    // The row points at the image in the folder beside the program.
    const std::vector<Row> expected{
        {"ERASE AND PROGRAM", "KERNEL", QString::fromStdString(Image("kernel.bin"))}};
    QCOMPARE(Rows(), expected);
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& shown = Recorder().messages[0];
    QCOMPARE(shown.icon, MessageIcon::Warning);
    // The detail names both folders and the option that chooses one, while the load itself
    // succeeds.
    QCOMPARE(shown.detail, "the images are read from \"" + (*dir_ / "partitions") +
                               "\" beside the program, not from \"" + (*dir_ / "project/partitions") +
                               "\" beside the description; name the folder to use with --partitions");
}

void FrmMainTest::loadWithoutEntriesCreatesNothing() {
    // Partition with a capital P is not a partition element, so the load gives no records.
    const std::string description =
        dir_->Write("empty.xml", R"(<velt_update><Partition name="ROOT"/></velt_update>)");
    // An image is written so the partitions folder is found, leaving only the warnings about
    // elements.
    WriteImage("unused.bin", 1);
    Browse(description);
    // Both the skipped element and the missing partitions are warned about.
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    QCOMPARE(Recorder().messages[0].icon, MessageIcon::Warning);
    Recorder().messages.clear();

    QVERIFY(Rows().empty());
    QCOMPARE(Text1(), QString::fromStdString(description));
    // Create is enabled after a load with no records, yet pressing it gives no save dialog, no
    // version dialog, no message and no file.
    QVERIFY(CreateEnabled());

    const bool dialogOpened = Create(*dir_ / "out.VLP", DialogAction::Ok);
    QVERIFY(!dialogOpened);
    QVERIFY(Recorder().saveDialogs.empty());
    QVERIFY(Recorder().messages.empty());
    QVERIFY(!std::filesystem::exists(*dir_ / "out.VLP"));
}

void FrmMainTest::exampleLoads() {
    // VLP_EXAMPLES_DIR comes from the build. The examples folder serves as both the description's
    // folder and the program folder, so its partitions are the ones used.
    const std::filesystem::path examples = VLP_EXAMPLES_DIR;
    Recorder().programFolder = examples.string();
    Browse((examples / "update.xml").string());

    QVERIFY(Recorder().messages.empty());
    QVERIFY(CreateEnabled());
    QCOMPARE(Rows().size(), std::size_t{3});
    // An erase-only row has no file; every other row must name a regular file that exists.
    for (const Row& row : Rows()) {
        QVERIFY2(row[2].isEmpty() || std::filesystem::is_regular_file(row[2].toStdString()),
                 qPrintable(row[2]));
    }
}

// "...", the description named at start, and a file dropped on the window
// all load alike, and alike change nothing for a name that is no file.
void FrmMainTest::descriptionLoadsEveryWay_data() {
    QTest::addColumn<Way>("way");
    QTest::newRow("...") << Way::Browse;
    QTest::newRow("start argument") << Way::StartArgument;
    QTest::newRow("dropped") << Way::Drop;
}

void FrmMainTest::descriptionLoadsEveryWay() {
    QFETCH(Way, way);
    WriteImage("kernel.bin", 3);
    WriteImage("logo.bin", 1000);
    const std::string description = dir_->Write("update.xml", kKernelLogoVar);

    Deliver(way, description);

    const std::vector<Row> expected{
        {"ERASE AND PROGRAM", "KERNEL", QString::fromStdString(Image("kernel.bin"))},
        {"ONLY ERASE", "var", ""},
        {"ERASE AND PROGRAM", "LOGO", QString::fromStdString(Image("logo.bin"))},
    };
    QCOMPARE(Rows(), expected);
    QCOMPARE(Text1(), QString::fromStdString(description));
    QVERIFY(CreateEnabled());
    QVERIFY(Recorder().messages.empty());

    // A name that names no file, or a folder: nothing changes.
    for (const std::string& notAFile : {*dir_ / "missing.xml", *dir_ / "partitions"}) {
        Deliver(way, notAFile);
        QCOMPARE(Rows(), expected);
        QCOMPARE(Text1(), QString::fromStdString(description));
        QVERIFY(CreateEnabled());
        QVERIFY(Recorder().messages.empty());
    }

    // A description the loader refuses empties the window after its message.
    const std::string refused = dir_->Write(
        "refused.xml", std::string("<velt_update><partition name=\"ROOT\"/><!-- no --></velt_update>"));
    Deliver(way, refused);
    // The refused load clears the path box and the rows and disables Create.
    QVERIFY(Rows().empty());
    QVERIFY(Text1().isEmpty());
    QVERIFY(!CreateEnabled());
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    QCOMPARE(Recorder().messages[0].text, std::string("File partitions not correct!"));
}

void FrmMainTest::dropTakesOneLocalFileOnly_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("taken");
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/update.xml"));
    QTest::newRow("one local file") << QList<QUrl>{local} << true;
    QTest::newRow("two files") << QList<QUrl>{local, local} << false;
    // A web address is not a local file, so the drop is refused.
    QTest::newRow("a web address")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/update.xml"))} << false;
    // An empty URL list stands for dragged text that names no file.
    QTest::newRow("text, no file") << QList<QUrl>{} << false;
}

void FrmMainTest::dropTakesOneLocalFileOnly() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    // A refused enter already gives false, before any drop is sent.
    QCOMPARE(Drop(urls), taken);
}

// A drop lands on the control under the pointer first; the path box and the
// list must hand it on to the window instead of taking it as text.
void FrmMainTest::dropReachesTheWindowOverItsControls() {
    // Where a child refuses drops, Qt offers the drag to its parent. The list's viewport is
    // checked as well, since it is the widget under the pointer inside the list.
    QVERIFY(window_->acceptDrops());
    QVERIFY(!Control<QLineEdit>("Text1")->acceptDrops());
    auto* list = Control<QTreeWidget>("ListPartition");
    QVERIFY(!list->acceptDrops());
    QVERIFY(!list->viewport()->acceptDrops());
}

// ---- create ----

void FrmMainTest::createStopsSilently_data() {
    // dialogOpens says whether the version dialog is expected. It stays closed when the save
    // dialog is cancelled or overwriting is refused.
    QTest::addColumn<bool>("cancelSave");
    QTest::addColumn<bool>("destinationExists");
    QTest::addColumn<MessageAnswer>("overwrite");
    QTest::addColumn<DialogAction>("dialogAction");
    QTest::addColumn<bool>("dialogOpens");

    QTest::newRow("save dialog cancelled")
        << true << false << MessageAnswer::Yes << DialogAction::Ok << false;
    QTest::newRow("No to overwrite")
        << false << true << MessageAnswer::No << DialogAction::Ok << false;
    QTest::newRow("Annulla, existing file")
        << false << true << MessageAnswer::Yes << DialogAction::Annulla << true;
    QTest::newRow("Annulla, new file")
        << false << false << MessageAnswer::Yes << DialogAction::Annulla << true;
    QTest::newRow("dialog closed from its title bar")
        << false << true << MessageAnswer::Yes << DialogAction::TitleBarClose << true;
}

void FrmMainTest::createStopsSilently() {
    QFETCH(bool, cancelSave);
    QFETCH(bool, destinationExists);
    QFETCH(MessageAnswer, overwrite);
    QFETCH(DialogAction, dialogAction);
    QFETCH(bool, dialogOpens);
    LoadKernelLogoVar();
    const std::string destination = *dir_ / "out.VLP";
    const std::string oldContents = "an older package";
    // The older file exists only in the rows that need the overwrite question.
    if (destinationExists) dir_->Write("out.VLP", oldContents);
    // The answer is queued in every row; where no question is asked, it is simply left unused.
    Recorder().answers.push_back(overwrite);

    // An empty destination plays a cancelled save dialog.
    const bool opened = Create(cancelSave ? std::string() : destination, dialogAction);

    QCOMPARE(opened, dialogOpens);
    QCOMPARE(Recorder().saveDialogs.size(), std::size_t{1});
    QCOMPARE(Recorder().saveDialogs[0].title, std::string(" Select destination VLP File ..."));
    QCOMPARE(Recorder().saveDialogs[0].filter, std::string("VLP files|*.VLP"));
    // With an older file present, the question is the only message. The old bytes stay as they
    // were, even after Yes followed by Annulla or a title-bar close.
    if (destinationExists) {
        QCOMPARE(Recorder().messages.size(), std::size_t{1});
        const vlp::test::ShownMessage& question = Recorder().messages[0];
        QCOMPARE(question.text, std::string("File already exist. Override it?"));
        QCOMPARE(question.caption, std::string("File exist"));
        QCOMPARE(question.icon, MessageIcon::None);
        QCOMPARE(question.buttons, MessageButtons::YesNo);
        QCOMPARE(vlp::test::ReadFileBytes(destination),
                 std::vector<std::uint8_t>(oldContents.begin(), oldContents.end()));
    } else {
        // Without an older file, nothing is shown and no file is made.
        QVERIFY(Recorder().messages.empty());
        QVERIFY(!std::filesystem::exists(destination));
    }
    // DialogAccepted stays kFalse whichever way the version dialog was left.
    QCOMPARE(vlp::state.DialogAccepted, vlp::kFalse);
    // The window's state never changes by a create.
    QCOMPARE(Rows().size(), std::size_t{3});
    QVERIFY(CreateEnabled());
}

void FrmMainTest::tooLargeEntryStopsBuild_data() {
    QTest::addColumn<bool>("destinationExists");
    QTest::newRow("new destination") << false;
    QTest::newRow("existing destination") << true;
}

void FrmMainTest::tooLargeEntryStopsBuild() {
    QFETCH(bool, destinationExists);
    // LOGO holds 131072 bytes; one more fills up to 132096.
    WriteImage("kernel.bin", 3);
    WriteImage("big-logo.bin", 131073);
    Browse(dir_->Write("update.xml", R"(<velt_update>
  <partition name="KERNEL" filename="kernel.bin"/>
  <partition name="LOGO" filename="big-logo.bin"/>
  <partition name="VAR"/>
</velt_update>)"));
    // The oversized image loads, and Create stays enabled.
    QVERIFY(CreateEnabled());
    // Told at load already, with both sizes.
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    QCOMPARE(Recorder().messages[0].icon, MessageIcon::Warning);
    Recorder().messages.clear();
    const std::string destination = *dir_ / "out.VLP";
    // Three bytes whose survival shows that the stopped build wrote nothing over them.
    if (destinationExists) dir_->Write("out.VLP", std::string("old"));

    // The version dialog opens and is accepted, and the size check stops the build after that.
    QVERIFY(Create(destination, DialogAction::Ok, {1, 0, 0, 0}));

    // A copy, so the overwrite question can be taken off the front before counting.
    std::vector<vlp::test::ShownMessage> messages = Recorder().messages;
    if (destinationExists) {
        QCOMPARE(messages.front().text, std::string("File already exist. Override it?"));
        messages.erase(messages.begin());
    }
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text,
             "File " + Image("big-logo.bin") + " is greater than partition length specified");
    QCOMPARE(messages[0].detail, std::string("partition \"LOGO\" holds 131072 bytes; the image "
                                             "takes 132096 once filled to a multiple of 1024"));
    QCOMPARE(messages[0].caption, std::string("VLPCreator"));
    QCOMPARE(messages[0].icon, MessageIcon::Critical);
    QCOMPARE(messages[0].buttons, MessageButtons::Ok);
    if (destinationExists) {
        QCOMPARE(vlp::test::ReadFileBytes(destination), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    } else {
        QVERIFY(!std::filesystem::exists(destination));
    }
    // The temporary folder holds partitions and update.xml, plus out.VLP only when it existed
    // before. Any further entry would be a file left behind by the stopped build.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir_->path()),
                           std::filesystem::directory_iterator{}),
             std::ptrdiff_t{destinationExists ? 3 : 2});
}

void FrmMainTest::createWritesPackageWithVersion_data() {
    QTest::addColumn<Version>("presses");
    QTest::newRow("OK at once") << Version{0, 0, 0, 0};
    QTest::newRow("1.2.3.4") << Version{1, 2, 3, 4};
    QTest::newRow("largest, 50.255.255.255") << Version{50, 255, 255, 255};
    // 60 presses on the first arrow stop at 50, so the header holds 50.0.0.1.
    QTest::newRow("UpDown1 stops at 50") << Version{60, 0, 0, 1};
}

void FrmMainTest::createWritesPackageWithVersion() {
    QFETCH(Version, presses);
    LoadKernelLogoVar();
    // A nonzero option is put in the build state beforehand, yet the header's option bytes must
    // still come out 0.
    vlp::state.PackageOption1 = 7;
    const std::string destination = *dir_ / "out.VLP";

    QVERIFY(Create(destination, DialogAction::Ok, presses));

    // Success is a single information box.
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& done = Recorder().messages[0];
    QCOMPARE(done.text, std::string("File created successfully"));
    // 49 header bytes; KERNEL's 3 bytes and LOGO's 1000 each fill 1024
    // after a 32-byte head; VAR is a head alone.
    QCOMPARE(done.detail, destination + ": 3 records, 2193 bytes");
    QCOMPARE(done.caption, std::string("VLPCreator"));
    QCOMPARE(done.icon, MessageIcon::Information);
    QCOMPARE(done.buttons, MessageButtons::Ok);

    const std::vector<std::uint8_t> package = vlp::test::ReadFileBytes(destination);
    // The header is 49 bytes, so a package no longer than that holds no records.
    QVERIFY(package.size() > 49);
    QCOMPARE(std::string(package.begin(), package.begin() + 3), std::string("VLP"));
    // Record count 3, then the version bytes most significant first, then
    // both option bytes 0.
    const std::vector<std::uint8_t> counts(package.begin() + 5, package.begin() + 9);
    QCOMPARE(counts, (std::vector<std::uint8_t>{0, 0, 0, 3}));
    const std::vector<std::uint8_t> version(package.begin() + 9, package.begin() + 15);
    // The byte expected after a number of presses is that number capped at the arrow's maximum: 50
    // for the first arrow, 255 for the others. For example, 60 gives 50.
    const auto byte = [](int presses, int maximum) {
        return static_cast<std::uint8_t>(std::min(presses, maximum));
    };
    QCOMPARE(version,
             (std::vector<std::uint8_t>{byte(presses[0], 50), byte(presses[1], 255),
                                        byte(presses[2], 255), byte(presses[3], 255), 0, 0}));
}

void FrmMainTest::typedVersionWrittenToHeader_data() {
    QTest::addColumn<std::array<QString, 4>>("typed");
    QTest::addColumn<Version>("presses");  // after typing
    QTest::addColumn<Version>("header");   // bytes 9 to 12
    // An empty text leaves a box at its starting 0, so the fourth box ends at 1 after its single
    // press.
    QTest::newRow("typed 12 and 34, fourth arrow once")
        << std::array<QString, 4>{"12", "34", "", ""} << Version{0, 0, 0, 1}
        << Version{12, 34, 0, 1};
    QTest::newRow("typed 50 255 100 7") << std::array<QString, 4>{"50", "255", "100", "7"}
                                        << Version{} << Version{50, 255, 100, 7};
    QTest::newRow("second arrow 100 times") << std::array<QString, 4>{} << Version{0, 100, 0, 0}
                                            << Version{0, 100, 0, 0};
    // 48 plus 5 presses stops at 50, 254 plus 5 stops at 255, and 9 plus 1 gives 10.
    QTest::newRow("arrows go on from typed values, up to the ends")
        << std::array<QString, 4>{"48", "254", "9", ""} << Version{5, 5, 1, 0}
        << Version{50, 255, 10, 0};
    // A key that would leave the range is refused, so 99 keeps 9, 256 keeps 25, 1000 keeps 100 and
    // 300 keeps 30.
    QTest::newRow("out of range typing refused")
        << std::array<QString, 4>{"99", "256", "1000", "300"} << Version{}
        << Version{9, 25, 100, 30};
}

// What the boxes show when "OK" is pressed is what the header holds.
void FrmMainTest::typedVersionWrittenToHeader() {
    using Texts = std::array<QString, 4>;
    QFETCH(Texts, typed);
    QFETCH(Version, presses);
    QFETCH(Version, header);
    LoadKernelLogoVar();
    const std::string destination = *dir_ / "out.VLP";

    // Filled inside the dialog right after OK is pressed, while its boxes still exist.
    Texts shown;
    QVERIFY(CreateWith(destination, [&](QWidget& dialog) {
        vlp::test::TypeIntoBoxes(dialog, typed);
        vlp::test::PressUpArrows(dialog, presses);
        vlp::test::ClickChild(dialog, "OKButton");
        shown = vlp::test::VersionBoxTexts(dialog);
    }));

    const std::vector<std::uint8_t> package = vlp::test::ReadFileBytes(destination);
    QVERIFY(package.size() > 49);
    // The four version bytes, at offsets 9 to 12.
    const std::vector<std::uint8_t> version(package.begin() + 9, package.begin() + 13);
    QCOMPARE(version, (std::vector<std::uint8_t>(header.begin(), header.end())));
    for (int i = 0; i < 4; ++i) {
        // Each box shows at least two digits, so 1 reads 01 and 100 reads 100.
        QCOMPARE(shown[i], QStringLiteral("%1").arg(header[i], 2, 10, QLatin1Char('0')));
    }
}

void FrmMainTest::createAgainOpensDialogAfresh() {
    LoadKernelLogoVar();
    const std::string destination = *dir_ / "out.VLP";
    // The first build writes version 1.2.3.4.
    QVERIFY(Create(destination, DialogAction::Ok, {1, 2, 3, 4}));
    const std::vector<std::uint8_t> first = vlp::test::ReadFileBytes(destination);

    // The second opening shows the design values, not the version stored.
    std::optional<std::array<QString, 4>> texts;
    std::optional<Version> values;
    // The second build reuses the same destination, so Yes is queued for the overwrite question.
    Recorder().saveAnswers.push_back(destination);
    Recorder().answers.push_back(MessageAnswer::Yes);
    // Reads the boxes and arrow values as the dialog opens, then presses OK without changing them.
    NextModal dialog([&](QWidget& shown) {
        texts = vlp::test::VersionBoxTexts(shown);
        values = vlp::test::UpDownValues(shown);
        vlp::test::ClickChild(shown, "OKButton");
    });
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);

    QVERIFY(dialog.Opened());
    QCOMPARE(*texts, (std::array<QString, 4>{"00", "00", "00", "00"}));
    QCOMPARE(*values, (Version{0, 0, 0, 0}));
    const std::vector<std::uint8_t> second = vlp::test::ReadFileBytes(destination);
    // Same length, with the version bytes now all 0.
    QCOMPARE(second.size(), first.size());
    QCOMPARE(std::vector<std::uint8_t>(second.begin() + 9, second.begin() + 13),
             (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // Same records: the padded data of the first build is written again.
    QVERIFY(std::equal(first.begin() + 49, first.end(), second.begin() + 49));
    // Three messages in order: the first success, the overwrite question, then the second success.
    std::vector<std::string> shownTexts;
    for (const auto& shown : Recorder().messages) shownTexts.push_back(shown.text);
    QCOMPARE(shownTexts, (std::vector<std::string>{"File created successfully",
                                                   "File already exist. Override it?",
                                                   "File created successfully"}));
}

void FrmMainTest::writeFailureIsReported_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("isFolder");
    // In the first row, out.VLP is a folder holding inside.txt; in the second, the folder missing
    // does not exist at all.
    QTest::newRow("destination is a folder") << "out.VLP" << true;
    QTest::newRow("folder missing") << "missing/out.VLP" << false;
}

void FrmMainTest::writeFailureIsReported() {
    QFETCH(QString, destination);
    QFETCH(bool, isFolder);
    LoadKernelLogoVar();
    const std::string path = *dir_ / destination.toStdString();
    // Writing inside.txt creates the folder named like the package.
    if (isFolder) dir_->Write(destination.toStdString() + "/inside.txt", std::string("kept"));

    // A folder is refused at once, before the version dialog: nothing can
    // be written there. A missing folder shows only when the file is made.
    QCOMPARE(Create(path, DialogAction::Ok, {1, 0, 0, 0}), !isFolder);

    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& failure = Recorder().messages[0];
    // The failure must name the destination path; its exact wording is not compared.
    QVERIFY2(failure.text.find(path) != std::string::npos, failure.text.c_str());
    QVERIFY(failure.text != "File created successfully");
    QCOMPARE(failure.caption, std::string("VLPCreator"));
    QCOMPARE(failure.icon, MessageIcon::Critical);
    QCOMPARE(failure.buttons, MessageButtons::Ok);
    // The folder and its one file are left exactly as they were.
    if (isFolder) {
        QVERIFY(std::filesystem::is_directory(path));
        QCOMPARE(vlp::test::ReadFileBytes(path + "/inside.txt"),
                 (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
        QCOMPARE(std::distance(std::filesystem::directory_iterator(path),
                               std::filesystem::directory_iterator{}),
                 std::ptrdiff_t{1});
    } else {
        // A failed write does not create the missing folder.
        QVERIFY(!std::filesystem::exists(std::filesystem::path(path).parent_path()));
    }
}

// The open dialog starts where the last description came from, the save
// dialog where the last package went; kept in the settings across runs.
void FrmMainTest::dialogsStartWhereFilesWereUsedLast() {
    // The working folder, where both dialogs start before anything is remembered.
    const QString here = QDir::currentPath();
    // Qt writes folders with "/" on every system.
    const auto folder = [this](const std::string& name) {
        return QDir::fromNativeSeparators(QString::fromStdString(*dir_ / name));
    };
    QCOMPARE(vlp::ui::DescriptionFolder(), here);
    QCOMPARE(vlp::ui::PackageFolder(), here);

    LoadKernelLogoVar();
    // The folder of the loaded description, in UTF-8 with forward slashes, as the setting stores
    // it.
    const QString top =
        QDir::fromNativeSeparators(QString::fromStdString(vlp::test::ToUtf8(dir_->path())));
    QCOMPARE(vlp::ui::DescriptionFolder(), top);
    QCOMPARE(settings_->Stored(QStringLiteral("folders/description")), top);
    // A load leaves the package folder alone.
    QCOMPARE(vlp::ui::PackageFolder(), here);

    // A description that fails to load is remembered too: it is likely to
    // be mended and picked again.
    const std::string broken = dir_->Write("mend/broken.xml", std::string("<velt_update>"));
    Browse(broken);
    QCOMPARE(vlp::ui::DescriptionFolder(), folder("mend"));
    QVERIFY(!CreateEnabled());
    Recorder().messages.clear();

    LoadKernelLogoVar();
    // A package that was not written is not remembered.
    QVERIFY(Create(*dir_ / "missing/out.VLP", DialogAction::Ok));
    QCOMPARE(vlp::ui::PackageFolder(), here);
    // Creates the out folder so the next build can be written into it.
    dir_->Write("out/keep.txt", std::string("kept"));
    QVERIFY(Create(*dir_ / "out/new.VLP", DialogAction::Ok));
    QCOMPARE(vlp::ui::PackageFolder(), folder("out"));
    QCOMPARE(settings_->Stored(QStringLiteral("folders/package")), folder("out"));

    // A remembered folder that has gone: the working folder again.
    std::filesystem::remove_all(*dir_ / "out");
    QCOMPARE(vlp::ui::PackageFolder(), here);
}

void FrmMainTest::fileAppearingDuringBuildIsReplacedOnlyAfterYes_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps it") << false;
    QTest::newRow("Yes replaces it") << true;
}

// No file was there when the destination was chosen, so no question was
// asked; one appears just before the package is named. The window asks then.
void FrmMainTest::fileAppearingDuringBuildIsReplacedOnlyAfterYes() {
    QFETCH(bool, yes);
    LoadKernelLogoVar();
    const std::string destination = *dir_ / "out.VLP";
    // Called at each step of the writer. At the link or rename step, if nothing is at the
    // destination yet, a foreign file is put there, after the destination was chosen and before
    // the package takes the name.
    vlp::native::seams::ObserveWriterCalls([&](std::string_view step) {
        if ((step == "link" || step == "rename") && !std::filesystem::exists(destination)) {
            dir_->Write("out.VLP", std::string("appeared"));
        }
    });
    Recorder().answers.push_back(yes ? MessageAnswer::Yes : MessageAnswer::No);

    const bool opened = Create(destination, DialogAction::Ok, {1, 0, 0, 0});
    // The observer is removed straight away, so later tests run the writer unobserved.
    vlp::native::seams::ObserveWriterCalls(nullptr);

    QVERIFY(opened);
    std::vector<std::string> shownTexts;
    for (const auto& shown : Recorder().messages) shownTexts.push_back(shown.text);
    if (yes) {
        QCOMPARE(shownTexts, (std::vector<std::string>{"File already exist. Override it?",
                                                       "File created successfully"}));
        // After Yes, the full package, 2193 bytes, replaces the file that appeared.
        QCOMPARE(vlp::test::ReadFileBytes(destination).size(), std::size_t{49 + 32 + 1024 + 32 + 1024 + 32});
    } else {
        QCOMPARE(shownTexts, std::vector<std::string>{"File already exist. Override it?"});
        // After No, the file that appeared keeps its bytes and no success is reported.
        QCOMPARE(vlp::test::ReadFileBytes(destination),
                 (std::vector<std::uint8_t>{'a', 'p', 'p', 'e', 'a', 'r', 'e', 'd'}));
    }
    // In both rows no extra file may be left beside these three.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir_->path()),
                           std::filesystem::directory_iterator{}),
             std::ptrdiff_t{3});  // partitions, update.xml, out.VLP
}

// ---- names that are not UTF-8 ----

void FrmMainTest::nameThatIsNotUtf8Opens_data() {
    QTest::addColumn<Way>("way");
    QTest::newRow("...") << Way::Browse;
    QTest::newRow("start argument") << Way::StartArgument;
    QTest::newRow("dropped") << Way::Drop;
}

// caf\xE9 is Latin-1, not UTF-8: the description loads by its bytes
// whichever way it comes, and the window shows the byte escaped.
void FrmMainTest::nameThatIsNotUtf8Opens() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no bytes that are not UTF-8 to keep");
#endif
    QFETCH(Way, way);
    WriteImage("kernel.bin", 3);
    // The byte 0xE9 before .xml is not valid UTF-8 on its own, so the name can only be written
    // where names are bytes.
    const std::string description = dir_->Write(
        "caf\xE9.xml", std::string("<velt_update><partition name=\"KERNEL\" "
                                   "filename=\"kernel.bin\"/><partition name=\"VAR\"/></velt_update>"));
    const QString folder = QString::fromStdString(dir_->path().string());
    switch (way) {
        case Way::Browse:
            // What Qt's own dialog gives for that name: U+FFFD for the byte.
            Recorder().openAnswers.push_back(
                vlp::ui::ChosenFile(folder + QStringLiteral("/caf\uFFFD.xml")));
            QTest::mouseClick(Button("Command1"), Qt::LeftButton);
            break;
        case Way::StartArgument:
            // As main() reads it from the command line.
            window_->Open(vlp::ui::NativeFileName(vlp::ui::QtFileName(description)));
            break;
        case Way::Drop:
            // A file manager sends the byte percent-encoded.
            Drop({QUrl::fromEncoded(QByteArray("file://") + folder.toUtf8() + "/caf%E9.xml")});
            break;
    }

    // Two rows, KERNEL and VAR, whichever way the name arrived.
    QCOMPARE(Rows().size(), std::size_t{2});
    // The path box shows the byte as the escape \xE9, just as ShownPath gives it.
    QCOMPARE(Text1(), folder + QStringLiteral("/caf\\xE9.xml"));
    QVERIFY(CreateEnabled());
    QVERIFY(Recorder().messages.empty());
}

// ---- the package view ----

void FrmMainTest::packageViewShowsAValidPackage_data() {
    QTest::addColumn<Way>("way");
    QTest::newRow("...") << Way::Browse;
    QTest::newRow("start argument") << Way::StartArgument;
    QTest::newRow("dropped") << Way::Drop;
}

// The header, one row per record and no broken rule, read without touching
// the build state or the window.
void FrmMainTest::packageViewShowsAValidPackage() {
    QFETCH(Way, way);
    // The package is built first; then the window and the build state are snapshotted, since
    // showing a package must leave them alone.
    const std::string package = BuildKernelLogoVar();
    QVERIFY(!package.empty());
    const std::vector<Row> rows = Rows();
    const QString text = Text1();
    const std::vector<std::uint8_t> image = vlp::state.PackageImage;
    const double count = vlp::state.PartitionCount;

    // A .VLP delivered in any of the three ways opens a package view instead of being loaded.
    Deliver(way, package);

    QCOMPARE(Views().size(), std::size_t{1});
    vlp::ui::PackageView& view = *Views().front();
    QVERIFY(view.isVisible());
    // The view's title contains the package's file name.
    QVERIFY(view.windowTitle().contains(QStringLiteral("built.VLP")));
    auto* header = view.findChild<QTreeWidget*>(QStringLiteral("Header"));
    // Each header row is read as "name: value"; there are five rows, the last one about the
    // checksum.
    QStringList fields;
    for (int i = 0; i < header->topLevelItemCount(); ++i) {
        fields << header->topLevelItem(i)->text(0) + ": " + header->topLevelItem(i)->text(1);
    }
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields[0], "file: " + QString::fromStdString(package));
    // 2193 bytes: 49 for the header, 32 + 1024 for KERNEL, 32 for VAR and 32 + 1024 for LOGO.
    QCOMPARE(fields[1], QStringLiteral("length: 2193 bytes"));
    QCOMPARE(fields[2], QStringLiteral("version: 1.2.3.4"));
    QCOMPARE(fields[3], QStringLiteral("record count: 3"));
    // Only the ending of the checksum row, its verdict, is checked.
    QVERIFY2(fields[4].endsWith(QStringLiteral(" computed: holds")), qPrintable(fields[4]));

    auto* records = view.findChild<QTreeWidget*>(QStringLiteral("Records"));
    QStringList shown;
    for (int i = 0; i < records->topLevelItemCount(); ++i) {
        QStringList cells;
        // Each record row becomes its cells in column order, joined by single blanks.
        for (int c = 0; c < records->columnCount(); ++c) cells << records->topLevelItem(i)->text(c);
        shown << cells.join(QLatin1Char(' '));
    }
    // The last column matches the padded data length: 1024 for each programmed record and 0 for
    // VAR.
    QCOMPARE(shown, (QStringList{"0 KERNEL ERASE+PROGRAM 0x3D00000 2097152 1024",
                                 "1 VAR ERASE 0x1000000 42860544 0",
                                 "2 LOGO ERASE+PROGRAM 0x3BE0000 131072 1024"}));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("Verdict"))->text(),
             QStringLiteral("The package breaks no rule of the format."));
    QCOMPARE(view.findChild<QListWidget*>(QStringLiteral("Violations"))->count(), 0);

    QVERIFY(Recorder().messages.empty());
    QCOMPARE(Rows(), rows);
    QCOMPARE(Text1(), text);
    QVERIFY(CreateEnabled());
    QCOMPARE(vlp::state.PartitionCount, count);
    QVERIFY(vlp::state.PackageImage == image);
}

void FrmMainTest::packageViewNamesBrokenRules_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("checksum");  // how the checksum row ends
    QTest::addColumn<QStringList>("violations");
    // A data byte of KERNEL's record (head at 49, data at 81).
    QTest::newRow("checksum") << 81 << QByteArray("\x77", 1) << ": does not hold"
                              << QStringList{"the stored checksum is 0x%1, the bytes from offset 5 "
                                             "to the end give 0x%2"};
    // VAR's record (at 49 + 32 + 1024 = 1105) leads back to KERNEL's.
    QTest::newRow("a chain that loops")
        << 1105 << QByteArray("\0\0\0\x31", 4) << ": does not hold"
        << QStringList{"the stored checksum is 0x%1, the bytes from offset 5 to the end give 0x%2",
                       "record 1 at offset 1105: NextRecord points back to record 0; the chain loops"};
}

void FrmMainTest::packageViewNamesBrokenRules() {
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, checksum);
    QFETCH(QStringList, violations);
    const std::string package = BuildKernelLogoVar();
    std::vector<std::uint8_t> file = vlp::test::ReadFileBytes(package);
    // The stored checksum, bytes 3 and 4 read big-endian, taken before any change.
    const unsigned stored = file[3] << 8 | file[4];
    // The bytes overwrite the package at offset, and the checksum is not updated, so it no longer
    // holds.
    std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
    // The XOR of every byte from offset 5 on, taken as 16-bit big-endian words.
    unsigned computed = 0;
    // A byte at an even distance from 5 goes to the high half of the word. For example, 0x12 at 5
    // and 0x34 at 6 give 0x1234.
    for (std::size_t i = 5; i < file.size(); ++i) computed ^= file[i] << ((i - 5) % 2 == 0 ? 8 : 0);
    const std::string damaged = dir_->Write("damaged.VLP", std::string(file.begin(), file.end()));

    // A damaged file still opens a view, which lists the rules broken.
    window_->Open(damaged);

    QCOMPARE(Views().size(), std::size_t{1});
    const vlp::ui::PackageView& view = *Views().front();
    auto* header = view.findChild<QTreeWidget*>(QStringLiteral("Header"));
    // Header row 4 is the checksum row.
    QVERIFY(header->topLevelItem(4)->text(1).endsWith(checksum));
    auto* list = view.findChild<QListWidget*>(QStringLiteral("Violations"));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    // Four upper-case hex digits, zero-padded, so 0x1a becomes 001A.
    const auto hex = [](unsigned value) {
        return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    };
    // Only the first expected line has placeholders; it receives the stored and the computed
    // values.
    violations[0] = violations[0].arg(hex(stored), hex(computed));
    QVERIFY2(shown == violations, qPrintable(shown.join(QLatin1Char('|'))));
    // The verdict counts the rules broken: "1 rule" for one, "2 rules" for two.
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("Verdict"))->text(),
             QStringLiteral("The package breaks %1 of the format:")
                 .arg(violations.size() == 1 ? QStringLiteral("1 rule")
                                             : QStringLiteral("%1 rules").arg(violations.size())));
    QVERIFY(list->isVisibleTo(const_cast<vlp::ui::PackageView*>(&view)));
}

namespace {

// The package's checksum as the format defines it: the XOR of every byte
// from offset 5 on, taken as 16-bit big-endian words.
unsigned XorChecksum(const std::vector<std::uint8_t>& file) {
    unsigned computed = 0;
    // Only bytes from offset 5 on count, so rewriting the checksum at 3 and 4 leaves the result
    // unchanged.
    for (std::size_t i = 5; i < file.size(); ++i) computed ^= file[i] << ((i - 5) % 2 == 0 ? 8 : 0);
    return computed;
}

// Drags a file over a package view and drops it there; whether the view
// took it.
bool DropOnView(vlp::ui::PackageView& view, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = view.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    // After a refused enter, no drop is sent.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    // Lets any work the view queued after the drop run before the result is read.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

QString Hex4(unsigned value) {
    // The same four-digit upper-case form used for checksums, so 0x3f7 gives 03F7.
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

void FrmMainTest::packageDroppedOnViewIsCompared_data() {
    QTest::addColumn<int>("offset");  // of the byte set in the second package; -1 none
    QTest::addColumn<int>("value");   // what it is set to
    QTest::addColumn<bool>("fixChecksum");  // whether the second package's checksum is mended
    QTest::addColumn<int>("size");          // the second package cut to this length; -1 whole
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("lines");  // %1 the second path, %2 and %3 its checksums
    QTest::addColumn<QString>("summary");
    // KERNEL and LOGO are erase-and-program records; LOGO's 3000 bytes are
    // padded to 3072, three blocks of 1024. Its data starts at
    // 49 + 32 + 1024 (KERNEL) + 32 (VAR, no data) + 32 = 1169.
    const QString programmed = QStringLiteral("; the box will program %1 bytes").arg(1024 + 3072);
    // An untouched copy with no byte set and no cut. The programmed total is still 1024 + 3072 =
    // 4096 bytes.
    QTest::newRow("the same package")
        << -1 << 0 << false << -1 << "The two packages have the same content." << QStringList{}
        << "0 records differ" + programmed;
    // The version's last byte, at offset 12: the direction shows.
    QTest::newRow("the version changed")
        << 12 << 5 << true << -1 << "The packages differ:" << QStringList{"version 1.2.3.4 -> 1.2.3.5"}
        << "0 records differ" + programmed;
    // Data offset 2100 lies in LOGO's third block; its bytes are 0x5A.
    QTest::newRow("one byte of LOGO changed")
        << 1169 + 2100 << 0x5B << true << -1 << "The packages differ:"
        << QStringList{"LOGO, record 2: changed: data 3072 -> 3072 bytes, 1 of 3 blocks of 1024 "
                       "bytes differs, first at data offset 2100"}
        << "1 record differs (1 changed, 0 added, 0 removed, 0 moved)" + programmed;
    // The same byte change without updating the checksum makes the second package invalid, and no
    // summary is shown.
    QTest::newRow("an invalid second package")
        << 1169 + 2100 << 0x5B << false << -1 << "The packages cannot be compared:"
        << QStringList{"\"%1\": the stored checksum is 0x%2, the bytes from offset 5 to the end "
                       "give 0x%3"}
        << QString();
    // Cut to 3 bytes, shorter than the header.
    QTest::newRow("a second package shorter than a header")
        << -1 << 0 << false << 3 << "The packages cannot be compared:"
        << QStringList{"\"%1\": the file is 3 bytes long, shorter than the 49-byte header"}
        << QString();
}

// A package dropped on a view is compared with the view's, in vlptool
// diff's words; the view stays and no other view opens.
void FrmMainTest::packageDroppedOnViewIsCompared() {
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, fixChecksum);
    QFETCH(int, size);
    QFETCH(QString, verdict);
    QFETCH(QStringList, lines);
    QFETCH(QString, summary);
    // LOGO is 3000 bytes, filling three blocks, so a change in one block leaves the other two
    // equal.
    LoadKernelLogoVar(3000);
    const std::string first = *dir_ / "built.VLP";
    QVERIFY(Create(first, DialogAction::Ok, {1, 2, 3, 4}));
    Recorder().messages.clear();
    std::vector<std::uint8_t> file = vlp::test::ReadFileBytes(first);
    // 4241 bytes: the 1169 before LOGO's data plus its 3072.
    QCOMPARE(file.size(), std::size_t{1169 + 3072});
    // The first package's checksum, expected as the stored value in the rows where the second
    // package's checksum is left as it was.
    const unsigned stored = file[3] << 8 | file[4];
    if (offset >= 0) file[offset] = static_cast<std::uint8_t>(value);
    if (fixChecksum) {
        // XorChecksum reads from offset 5 on, so the high byte written here does not change the
        // second call.
        file[3] = static_cast<std::uint8_t>(XorChecksum(file) >> 8);
        file[4] = static_cast<std::uint8_t>(XorChecksum(file) & 0xFF);
    }
    if (size >= 0) file.resize(static_cast<std::size_t>(size));
    const std::string second = dir_->Write("second.vlp", std::string(file.begin(), file.end()));
    // Each placeholder is replaced literally: %1 by the second path, %2 by the stored checksum, %3
    // by the checksum computed from the altered bytes.
    for (QString& line : lines) {
        line.replace(QLatin1String("%1"), QString::fromStdString(second))
            .replace(QLatin1String("%2"), Hex4(stored))
            .replace(QLatin1String("%3"), Hex4(XorChecksum(file)));
    }
    // The first package opens in a view, and the second is then dropped onto that view.
    window_->Open(first);
    QCOMPARE(Views().size(), std::size_t{1});
    vlp::ui::PackageView* view = Views().front();

    QVERIFY(DropOnView(*view, second));

    // No second view opens; the comparison is a separate child of the window.
    QCOMPARE(Views().size(), std::size_t{1});
    const QList<vlp::ui::PackageComparison*> comparisons =
        window_->findChildren<vlp::ui::PackageComparison*>();
    QCOMPARE(comparisons.size(), 1);
    const vlp::ui::PackageComparison& comparison = *comparisons.front();
    QVERIFY(comparison.isVisible());
    QCOMPARE(comparison.findChild<QLabel*>(QStringLiteral("Files"))->text(),
             "old: " + QString::fromStdString(first) + "\nnew: " + QString::fromStdString(second));
    QCOMPARE(comparison.findChild<QLabel*>(QStringLiteral("Verdict"))->text(), verdict);
    auto* list = comparison.findChild<QListWidget*>(QStringLiteral("Differences"));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    QVERIFY2(shown == lines, qPrintable(shown.join(QLatin1Char('|'))));
    auto* summaryLabel = comparison.findChild<QLabel*>(QStringLiteral("Summary"));
    QCOMPARE(summaryLabel->text(), summary);
    // The summary label is hidden whenever there is no summary.
    QCOMPARE(summaryLabel->isVisibleTo(&comparison), !summary.isEmpty());
    QVERIFY(Recorder().messages.empty());

    // A description is not for a package view.
    QMimeData description;
    description.setUrls({QUrl::fromLocalFile(QString::fromStdString(*dir_ / "update.xml"))});
    const QPoint at = view->rect().center();
    QDragEnterEvent other(at, Qt::CopyAction, &description, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &other);
    // The view refuses the description already at the enter event.
    QVERIFY(!other.isAccepted());
}

void FrmMainTest::unreadablePackageDroppedOnViewSaysWhy_data() {
    QTest::addColumn<bool>("firstGone");  // the view's file is gone; else the second is a folder
    QTest::newRow("a folder named like a package") << false;
    QTest::newRow("the view's package removed") << true;
}

// A package that cannot be read is named in a message; nothing is compared.
void FrmMainTest::unreadablePackageDroppedOnViewSaysWhy() {
    QFETCH(bool, firstGone);
    const std::string first = BuildKernelLogoVar();
    window_->Open(first);
    QCOMPARE(Views().size(), std::size_t{1});
    vlp::ui::PackageView* view = Views().front();
    std::string second = *dir_ / "second.VLP";
    std::string unreadable = second;
    // Either the view's own file vanishes after a copy keeps its bytes under the second name, or
    // the second name becomes a new empty folder.
    if (firstGone) {
        std::filesystem::copy_file(first, second);
        std::filesystem::remove(first);
        unreadable = first;
    } else {
        std::filesystem::create_directory(second);
    }

    QVERIFY(DropOnView(*view, second));

    // No comparison window opens, only one critical box naming the file that cannot be read.
    QVERIFY(window_->findChildren<vlp::ui::PackageComparison*>().isEmpty());
    QCOMPARE(Recorder().messages.size(), std::size_t{1});
    const vlp::test::ShownMessage& message = Recorder().messages.front();
    QCOMPARE(message.icon, MessageIcon::Critical);
    QVERIFY2(message.text.find(unreadable) != std::string::npos, message.text.c_str());
}

// A package too short for its header opens and names the broken rule; a
// name that is no file opens nothing, as for a description.
void FrmMainTest::unreadablePackageSaysWhy() {
    // Three bytes, shorter than the 49-byte header, still open a view that lists the broken rule.
    window_->Open(dir_->Write("short.VLP", std::string("VLP")));
    QCOMPARE(Views().size(), std::size_t{1});
    QCOMPARE(Views().front()->findChild<QListWidget*>(QStringLiteral("Violations"))->item(0)->text(),
             QStringLiteral("the file is 3 bytes long, shorter than the 49-byte header"));
    Views().front()->close();
    // Runs the deferred deletion now; until it runs, findChildren still finds the closed view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(Views().size(), std::size_t{0});

    // A folder named like a package, and a missing one: nothing opens.
    std::filesystem::create_directory(*dir_ / "folder.VLP");
    window_->Open(*dir_ / "folder.VLP");
    window_->Open(*dir_ / "missing.VLP");
    // Neither a folder nor a missing name opens a view or shows a message.
    QCOMPARE(Views().size(), std::size_t{0});
    QVERIFY(Recorder().messages.empty());
}

// ---- exit ----

void FrmMainTest::exitClosesWindow_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Exit") << true;
    QTest::newRow("title bar") << false;
}

void FrmMainTest::exitClosesWindow() {
    QFETCH(bool, byButton);
    // A description is loaded first, so the window has content when it closes, and closing still
    // asks nothing.
    LoadKernelLogoVar();
    if (byButton) {
        QTest::mouseClick(Button("Command3"), Qt::LeftButton);
    } else {
        window_->close();
    }
    // Both ways hide the window without any message box.
    QVERIFY(!window_->isVisible());
    QVERIFY(Recorder().messages.empty());
}

QTEST_MAIN(FrmMainTest)
#include "FrmMainTest.moc"
