/*
 * Reads two package files whole, runs each through the core's package reader, and either lists
 * every rule either one breaks or diffs them with the core comparison, then fills a self-deleting
 * window with a verdict, the lines and a summary. Open drives it in order: read the old side, read
 * the new side, compare, and only then build and show the window. Side keeps a file's bytes and
 * report together, and Outcome carries the result from Compare into Show.
 */
#include "ui/PackageComparison.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <new>
#include <optional>

#include "builder/PackageDiff.h"
#include "builder/Platform.h"
#include "builder/Quoted.h"
#include "description/PackageDiffText.h"
#include "ui/FileNames.h"
#include "ui/PackageView.h"
#include "ui/WindowLook.h"

namespace vlp::ui {

namespace {

// One package read for the comparison: its bytes and what the reader found.
struct Side {
    std::string path;
    std::vector<std::uint8_t> bytes;
    PackageReport report;

    vlp::PackageView View() const { return {bytes, report}; }
};

// When the file cannot be read, ReadPackageForWindow has already shown the message, so callers
// only stop.
std::optional<Side> ReadSide(const std::string& path) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadPackageForWindow(path);
    if (!bytes) return std::nullopt;
    // The bytes are moved into the side first and the report is read from side.bytes, so the
    // report describes the bytes the side holds.
    Side side{path, std::move(*bytes), {}};
    side.report = ReadPackage(side.bytes);
    return side;
}

// Every broken rule of both packages, as info names them.
std::vector<std::string> Reasons(const Side& before, const Side& after) {
    // The old package's violations come first, then the new one's, each in the order the reader
    // found them.
    std::vector<std::string> reasons;
    for (const Side* side : {&before, &after}) {
        for (const PackageViolation& violation : side->report.Violations) {
            reasons.push_back(
                OneLine(ViolationText(side->path, violation), kLongestShownValue * 4));
        }
    }
    return reasons;
}

// What the window shows: a verdict, diff's lines (or the reasons) and the
// summary.
struct Outcome {
    QString verdict;
    std::vector<std::string> lines;
    std::string summary;
};

Outcome Compare(const Side& before, const Side& after) {
    std::vector<std::string> reasons = Reasons(before, after);
    // If either package breaks a rule, no diff is run and the summary stays empty, so Show hides
    // the summary label.
    if (!reasons.empty()) {
        return {QStringLiteral("The packages cannot be compared:"), std::move(reasons), {}};
    }
    const PackageDiff diff = DiffPackages(before.View(), after.View(), false);
    // The header changes come first, then one line per record diff in diff.Records order.
    std::vector<std::string> lines = HeaderChangeLines(diff);
    for (const RecordDiff& record : diff.Records) lines.push_back(RecordDiffText(record));
    return {diff.Same() ? QStringLiteral("The two packages have the same content.")
                        : QStringLiteral("The packages differ:"),
            std::move(lines), DiffSummaryText(diff)};
}

}  // namespace

PackageComparison* PackageComparison::Open(const std::string& before, const std::string& after,
                                           QWidget* owner) {
    std::optional<Outcome> outcome;
    // The try covers both reads and the comparison, so running out of memory at any of these steps
    // gives one message naming both files.
    try {
        std::optional<Side> old = ReadSide(before);
        // An unreadable old file stops before the new one is read, so at most one read-failure
        // message is shown.
        if (!old) return nullptr;
        std::optional<Side> now = ReadSide(after);
        if (!now) return nullptr;
        outcome = Compare(*old, *now);
    } catch (const std::bad_alloc&) {
        CurrentPlatform().ShowMessage(
            "not enough memory to compare " + Quoted(before) + " and " + Quoted(after),
            kProgramTitle, MessageIcon::Critical, MessageButtons::Ok);
        return nullptr;
    }
    // The window is made only once outcome holds a value, so the dereferences below cannot see an
    // empty optional.
    auto* window = new PackageComparison(before, after, owner);
    window->Show(outcome->verdict, outcome->lines, outcome->summary);
    CentreOnScreen(*window);
    window->show();
    return window;
}

PackageComparison::PackageComparison(const std::string& before, const std::string& after,
                                     QWidget* owner)
    : QWidget(owner, Qt::Window),
      files_(new QLabel(this)),
      verdict_(new QLabel(this)),
      differences_(new QListWidget(this)),
      summary_(new QLabel(this)) {
    setObjectName(QStringLiteral("PackageComparison"));
    // The window deletes itself when closed, so a caller must not use the returned pointer after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ShownPath(before) + QStringLiteral(" -> ") + ShownPath(after));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    files_->setObjectName(QStringLiteral("Files"));
    files_->setText(QStringLiteral("old: ") + ShownPath(before) + QStringLiteral("\nnew: ") +
                    ShownPath(after));
    // Paths may hold '<' or '&', and plain text keeps them from being read as HTML.
    files_->setTextFormat(Qt::PlainText);
    verdict_->setObjectName(QStringLiteral("Verdict"));
    differences_->setObjectName(QStringLiteral("Differences"));
    differences_->setWordWrap(true);
    summary_->setObjectName(QStringLiteral("Summary"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(files_);
    layout->addWidget(verdict_);
    // The stretch factor gives the list all the spare height.
    layout->addWidget(differences_, 1);
    layout->addWidget(summary_);
    resize(720, 360);
}

void PackageComparison::Show(const QString& verdict, const std::vector<std::string>& lines,
                             const std::string& summary) {
    verdict_->setText(verdict);
    for (const std::string& line : lines) differences_->addItem(QString::fromStdString(line));
    // With no lines, such as two packages with nothing to list, the list is hidden rather than
    // left empty.
    differences_->setVisible(!lines.empty());
    summary_->setText(QString::fromStdString(summary));
    summary_->setVisible(!summary.empty());
}

}  // namespace vlp::ui
