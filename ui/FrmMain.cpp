#include "ui/FrmMain.h"

#include <QDragEnterEvent>
#include <QEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <exception>
#include <optional>

#include "builder/BuildState.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "builder/VLPDate.h"
#include "description/LoadReportText.h"
#include "description/partitions.h"
#include "ui/FileNames.h"
#include "ui/PackageComparison.h"
#include "ui/PackageView.h"
#include "ui/RecentFolders.h"
#include "ui/Twips.h"
#include "ui/VLPProperties.h"
#include "ui/WindowLook.h"

namespace vlp::ui {

namespace {

struct Column {
    const char* header;
    int widthTwips;
};
constexpr Column kColumns[] = {{"COMMAND", 2000}, {"PARTITION", 1500}, {"FILENAME", 7000}};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry) {
    auto* button = Place(new QPushButton(text, parent), name, geometry);
    button->setAutoDefault(false);
    return button;
}

QTreeWidget* MakeReportList(QWidget* parent) {
    auto* list = Place(new QTreeWidget(parent), "ListPartition", TwipsRect(90, 720, 12540, 4380));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headers;
    for (const Column& column : kColumns) headers << QLatin1String(column.header);
    list->setHeaderLabels(headers);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->header()->setStretchLastSection(false);
    for (int i = 0; i < list->columnCount(); ++i) {
        list->setColumnWidth(i, TwipsToPixels(kColumns[i].widthTwips));
    }
    return list;
}

void ShowMessage(const std::string& text, MessageIcon icon) {
    CurrentPlatform().ShowMessage(text, kProgramTitle, icon, MessageButtons::Ok);
}

void ShowMessage(const std::string& text, const std::string& detail, MessageIcon icon) {
    CurrentPlatform().ShowDetailedMessage(text, detail, kProgramTitle, icon, MessageButtons::Ok);
}

// The open dialog offers descriptions first, as it always did, and packages
// to look at second.
constexpr const char* kOpenFilter = "VELT XML update|*.xml|VLP files|*.VLP";

// A box lists this many warnings at most; the rest are counted.
constexpr std::size_t kWarningsShown = 10;

std::string WarningList(const std::vector<std::string>& warnings) {
    std::string list;
    const std::size_t shown = std::min(warnings.size(), kWarningsShown);
    for (std::size_t i = 0; i < shown; ++i) list += (i == 0 ? "" : "\n") + warnings[i];
    if (shown < warnings.size()) {
        list += "\n... and " + Counted(warnings.size() - shown, "more warning");
    }
    return list;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The one local file a drag carries, or nothing: several files, or a link
// to elsewhere, are not a file to open.
std::optional<std::string> DraggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return std::nullopt;
    return LocalFileOf(url);
}

}  // namespace

FrmMain::FrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      Label1(Place(new QLabel(QStringLiteral("Select XML File :"), this), "Label1",
                   TwipsRect(90, 45, 2490, 240))),
      Text1(Place(new QLineEdit(this), "Text1", TwipsRect(90, 315, 6315, 330))),
      Command1(MakeButton(this, "Command1", QStringLiteral("..."), TwipsRect(6435, 300, 600, 330))),
      Command3(
          MakeButton(this, "Command3", QStringLiteral("Exit"), TwipsRect(9690, 150, 2925, 525))),
      ListPartition(MakeReportList(this)),
      Command2(MakeButton(this, "Command2", QStringLiteral("create VLP file"),
                          TwipsRect(7155, 135, 2490, 555))) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral(" VELT creator v.1.0.0"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    resize(TwipsSize(12750, 5205));
    // The path is shown, never read back: typing there would do nothing.
    Text1->setReadOnly(true);
    // A file dropped on the path box is for the window, not text to insert.
    Text1->setAcceptDrops(false);
    Command2->setEnabled(false);
    setAcceptDrops(true);
    ChainTabOrder({Text1, Command1, Command3, ListPartition, Command2});

    connect(Command1, &QPushButton::clicked, this, &FrmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmMain::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmMain::Command3_Click);
    CentreOnScreen(*this);
}

void FrmMain::Command1_Click() {
    Open(CurrentPlatform().OpenFileDialog(" Select xml VELT update file ...", kOpenFilter));
}

void FrmMain::Open(const std::string& path) {
    if (IsPackageName(path)) {
        ViewPackage(path);
    } else {
        LoadDescription(path);
    }
}

void FrmMain::LoadDescription(const std::string& path) {
    if (path.empty() || !native::IsRegularFile(path)) return;
    // Remembered whether or not it loads: after a failure the user is
    // likely to mend the file and pick it again.
    RememberDescription(path);
    if (LoadPartitions(path) == kTrue) {
        ShowLoaded(path);
        ShowLoadWarnings(path);
    } else {
        ShowEmpty();
        ExplainFailedLoad(path);
    }
}

// The loader tells about some failures itself, with the reason below its
// text; the others would end in an empty window without a word.
void FrmMain::ExplainFailedLoad(const std::string& path) {
    const LoadReport& report = LastLoadReport();
    if (LoaderShowsMessage(report.reason)) return;
    ShowMessage(LoadFailureSentence(path, report), MessageIcon::Critical);
}

// After the list shows the records: a typo that only warns (file= for
// filename=) would otherwise ship a package that only erases.
void FrmMain::ShowLoadWarnings(const std::string& path) {
    const std::vector<std::string>& warnings = LastLoadReport().warnings;
    if (warnings.empty()) return;
    ShowMessage(Quoted(path) + " loaded with " + Counted(warnings.size(), "warning") + ":",
                WarningList(warnings), MessageIcon::Warning);
}

void FrmMain::ViewPackage(const std::string& path) {
    if (path.empty() || !native::IsRegularFile(path)) return;
    PackageView* view = PackageView::Open(path, this);
    if (view == nullptr) return;
    // A package dropped on a view is compared with the view's: what changed
    // from the view's package to the dropped one.
    view->SetPackageDropped(
        [this, path](const std::string& dropped) { PackageComparison::Open(path, dropped, this); });
}

void FrmMain::ShowLoaded(const std::string& path) {
    ListPartition->clear();
    const auto count = static_cast<std::size_t>(state.PartitionCount);
    for (std::size_t i = 0; i < count; ++i) {
        const PartitionEntry& entry = state.PartitionEntries.at(i);
        new QTreeWidgetItem(ListPartition, {FromUtf8(entry.CommandText), FromUtf8(entry.Name),
                                            ShownPath(entry.FileName)});
    }
    Text1->setText(ShownPath(path));
    Command2->setEnabled(true);
}

void FrmMain::ShowEmpty() {
    ListPartition->clear();
    Command2->setEnabled(false);
    Text1->clear();
}

void FrmMain::Command2_Click() {
    if (state.PartitionCount == 0) return;
    const std::string path =
        CurrentPlatform().SaveFileDialog(" Select destination VLP File ...", "VLP files|*.VLP");
    if (path.empty()) return;
    const std::optional<native::ExistingFile> existing = DestinationMayBeWritten(path);
    if (!existing) return;
    if (!AskForVersion()) return;
    BuildAndReport(path, *existing);
}

// Nothing on disk changes before the build: a "No" here leaves an existing
// file as it was. Only a "Yes" lets the writer replace a file; something
// that is not a file (a folder, a device) is refused at once.
std::optional<native::ExistingFile> FrmMain::DestinationMayBeWritten(const std::string& path) {
    try {
        native::CheckDestination(path);
    } catch (const native::FileError& error) {
        ShowMessage(NotWrittenMessage(path, error.what()), MessageIcon::Critical);
        return std::nullopt;
    }
    if (!native::DestinationExists(path)) return native::ExistingFile::Keep;
    if (!AskToOverride()) return std::nullopt;
    return native::ExistingFile::Replace;
}

bool FrmMain::AskToOverride() {
    return CurrentPlatform().ShowMessage("File already exist. Override it?", "File exist",
                                         MessageIcon::None,
                                         MessageButtons::YesNo) == MessageAnswer::Yes;
}

// The dialog is built afresh for every create and shown without an owner.
bool FrmMain::AskForVersion() {
    state.DialogAccepted = kFalse;
    VLPProperties dialog;
    dialog.exec();
    return state.DialogAccepted == kTrue;
}

void FrmMain::BuildAndReport(const std::string& path, native::ExistingFile existing) {
    try {
        if (const std::optional<std::size_t> tooLarge = BuildPackage(path, existing)) {
            const PartitionEntry& entry = state.PartitionEntries.at(*tooLarge);
            ShowMessage(TooLargeMessage(entry), TooLargeSizes(entry), MessageIcon::Critical);
            return;
        }
    } catch (const DestinationExistsError&) {
        // A file of that name appeared while the package was built: it is
        // replaced only after the same question.
        if (!AskToOverride() || !WriteOverAppearedFile(path)) return;
    } catch (const WriteError& error) {
        // The writer's text names the file and the reason; the destination
        // is as it was.
        ShowMessage(error.what(), MessageIcon::Critical);
        return;
    } catch (const std::exception& error) {
        // Exceptions must not leave a Qt event handler (running out of
        // memory while assembling, say); nothing was written.
        ShowMessage("The package " + Quoted(path) + " was not built: " + error.what(),
                    MessageIcon::Critical);
        return;
    }
    RememberPackage(path);
    ShowMessage("File created successfully", PackageWrittenSummary(path), MessageIcon::Information);
}

// Writes the package just built over the file that appeared meanwhile.
bool FrmMain::WriteOverAppearedFile(const std::string& path) {
    try {
        WritePackageFile(path, native::ExistingFile::Replace);
        return true;
    } catch (const std::exception& error) {
        ShowMessage(error.what(), MessageIcon::Critical);
        return false;
    }
}

void FrmMain::Command3_Click() { close(); }

void FrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (DraggedFile(event->mimeData())) event->acceptProposedAction();
}

void FrmMain::dropEvent(QDropEvent* event) {
    const std::optional<std::string> path = DraggedFile(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // Loaded once the drop is over: the loader may show a message box, and
    // the program the file came from waits until the drop is answered.
    QMetaObject::invokeMethod(
        this, [this, file = *path] { Open(file); }, Qt::QueuedConnection);
}

void FrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) RefuseWindowStates(*this, Qt::WindowMaximized);
}

}  // namespace vlp::ui
