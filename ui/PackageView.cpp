/*
 * Shows one package file read-only in its own window: the header fields, one row per record, and
 * the list of rules it breaks. Open reads the file with ReadPackageForWindow, has ReadPackage
 * build the report, and hands both to the constructor, which fills the three parts once; nothing
 * is refreshed later. The window accepts a drag of exactly one local package file and passes its
 * path, after the drop ends, to whatever handler SetPackageDropped stored.
 */
#include "ui/PackageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <new>
#include <optional>
#include <vector>

#include "builder/NativeFiles.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "description/PackageFieldText.h"
#include "ui/FileNames.h"
#include "ui/WindowLook.h"

namespace vlp::ui {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Builds a flat, read-only table: no tree decoration, no editing, and no drops on the table
// itself.
QTreeWidget* MakeTable(QWidget* parent, const char* name, const QStringList& headers) {
    auto* table = new QTreeWidget(parent);
    table->setObjectName(QLatin1String(name));
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    table->setUniformRowHeights(true);
    table->setAllColumnsShowFocus(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHeaderLabels(headers);
    table->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setAcceptDrops(false);
    return table;
}

}  // namespace

// A FileError or a bad_alloc becomes a critical message and nullopt; any other exception passes to
// the caller.
std::optional<std::vector<std::uint8_t>> ReadPackageForWindow(const std::string& path) {
    try {
        return native::ReadWholeFile(path);
    } catch (const native::FileError& error) {
        CurrentPlatform().ShowMessage(error.what(), kProgramTitle, MessageIcon::Critical,
                                      MessageButtons::Ok);
    } catch (const std::bad_alloc&) {
        CurrentPlatform().ShowMessage(Quoted(path) + " is too large to be read into memory",
                                      kProgramTitle, MessageIcon::Critical, MessageButtons::Ok);
    }
    return std::nullopt;
}

namespace {

std::optional<std::string> DraggedPackage(const QMimeData* data) {
    // Only a drag of exactly one URL is taken; a drag of two files is refused, even if both are
    // packages.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return std::nullopt;
    std::string path = LocalFileOf(url);
    if (!IsPackageName(path)) return std::nullopt;
    return path;
}

}  // namespace

bool IsPackageName(const std::string& path) {
    // The case-insensitive match means "dump.VLP" counts as a package, while "dump.vlp.bak" does
    // not.
    return QtFileName(path).endsWith(QStringLiteral(".vlp"), Qt::CaseInsensitive);
}

PackageView* PackageView::Open(const std::string& path, QWidget* owner) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadPackageForWindow(path);
    if (!bytes) return nullptr;
    // The report is read before the window exists, so the constructor gets every value it shows
    // already made.
    auto* view = new PackageView(path, ReadPackage(*bytes), owner);
    CentreOnScreen(*view);
    view->show();
    return view;
}

PackageView::PackageView(std::string path, PackageReport report, QWidget* owner)
    : QWidget(owner, Qt::Window),
      path_(std::move(path)),
      report_(std::move(report)),
      header_(MakeTable(this, "Header", {QStringLiteral("FIELD"), QStringLiteral("VALUE")})),
      records_(MakeTable(this, "Records",
                         {QStringLiteral("#"), QStringLiteral("PARTITION"),
                          QStringLiteral("COMMAND"), QStringLiteral("ADDRESS"),
                          QStringLiteral("LENGTH"), QStringLiteral("DATA LENGTH")})),
      verdict_(new QLabel(this)),
      violations_(new QListWidget(this)) {
    setObjectName(QStringLiteral("PackageView"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ShownPath(path_) + QStringLiteral(" (read-only)"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // The window takes drops, while the violations list refuses them, so a drop over the list is
    // left to the window's handlers.
    setAcceptDrops(true);
    verdict_->setObjectName(QStringLiteral("Verdict"));
    violations_->setObjectName(QStringLiteral("Violations"));
    violations_->setAcceptDrops(false);
    violations_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header_);
    // The records get three parts of the spare height for the violations list's one; the header's
    // height is fixed in ShowHeader.
    layout->addWidget(records_, 3);
    layout->addWidget(verdict_);
    layout->addWidget(violations_, 1);
    ShowHeader();
    ShowRecords();
    ShowViolations();
    resize(720, 440);
}

void PackageView::SetPackageDropped(std::function<void(const std::string& path)> handler) {
    packageDropped_ = std::move(handler);
}

void PackageView::ShowHeader() {
    const auto row = [this](const char* field, const std::string& value) {
        new QTreeWidgetItem(header_, {QLatin1String(field), FromUtf8(value)});
    };
    row("file", Escaped(path_));
    row("length", Counted(report_.FileSize, "byte"));
    // Without a header, as with a file the reader could not make one of, only the file and length
    // rows are shown.
    if (const std::optional<PackageHeaderFields>& h = report_.Header) {
        row("version", VersionText(h->PackageVersion));
        row("record count", std::to_string(h->RecordCount));
        // The checksum holds when the stored value equals the one computed from the file.
        const bool holds = h->StoredChecksum == h->ComputedChecksum;
        row("checksum", ChecksumText(*h) + (holds ? ": holds" : ": does not hold"));
    }
    header_->resizeColumnToContents(0);
    // A handful of fields: as high as they are, the records get the rest.
    header_->setSelectionMode(QAbstractItemView::NoSelection);
    header_->setFocusPolicy(Qt::NoFocus);
    const int rows = header_->topLevelItemCount();
    // The height fits every row with no scrolling: header height, rows times the first row's
    // height (rows are uniform), both frames and 2 pixels. For example, 5 rows of 20 with a
    // 24-pixel header and 1-pixel frames give 24 + 100 + 2 + 2 = 128.
    header_->setFixedHeight(header_->header()->sizeHint().height() +
                            rows * header_->sizeHintForRow(0) + 2 * header_->frameWidth() + 2);
}

void PackageView::ShowRecords() {
    for (std::size_t i = 0; i < report_.Records.size(); ++i) {
        const PackageRecordFields& r = report_.Records[i];
        const std::string partition = PartitionNameOf(r);
        // Rows are numbered from 0, and a record with no partition name shows "-".
        new QTreeWidgetItem(
            records_, {QString::number(i), FromUtf8(partition.empty() ? "-" : partition),
                       FromUtf8(CommandText(r.Command)), FromUtf8(AddressText(r.Address)),
                       QString::number(r.Length), QString::number(r.DataLength)});
    }
    // The columns are sized after all rows exist, so each one fits its widest cell.
    for (int column = 0; column < records_->columnCount(); ++column) {
        records_->resizeColumnToContents(column);
    }
}

// The broken rules in the words vlptool info uses for them.
void PackageView::ShowViolations() {
    const std::size_t count = report_.Violations.size();
    verdict_->setText(count == 0 ? QStringLiteral("The package breaks no rule of the format.")
                                 : FromUtf8("The package breaks " + Counted(count, "rule") +
                                            " of the format:"));
    for (const PackageViolation& violation : report_.Violations) {
        violations_->addItem(FromUtf8(OneLine(violation.message, kLongestShownValue * 4)));
    }
    // With no violations only the verdict shows, and the empty list is hidden.
    violations_->setVisible(count > 0);
}

void PackageView::dragEnterEvent(QDragEnterEvent* event) {
    // An ignored event leaves the drag refused, so the cursor shows that anything but one package
    // cannot drop here.
    if (DraggedPackage(event->mimeData())) event->acceptProposedAction();
}

void PackageView::dropEvent(QDropEvent* event) {
    const std::optional<std::string> path = DraggedPackage(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // The drop is accepted even with no handler stored; the handler and path are copied into the
    // queued call, so a later SetPackageDropped does not change this drop.
    if (!packageDropped_) return;
    // Once the drop is over, as in the main window.
    QMetaObject::invokeMethod(
        this, [handler = packageDropped_, file = *path] { handler(file); }, Qt::QueuedConnection);
}

}  // namespace vlp::ui
