#include "ui/QtPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/FileNames.h"
#include "ui/RecentFolders.h"

namespace vlp::ui {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Critical:
            return QMessageBox::Critical;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The patterns of the first entry.
QString FilterPatterns(const std::string& filter) {
    const auto bar = filter.find('|');
    if (bar == std::string::npos) return FromUtf8(filter);
    return FromUtf8(filter.substr(bar + 1)).section(QLatin1Char('|'), 0, 0);
}

// Shows the dialog modally; the chosen path in native form, or empty text.
std::string RunFileDialog(QFileDialog& dialog, const std::string& title,
                          const std::string& filter) {
    dialog.setWindowTitle(FromUtf8(title));
    dialog.setNameFilters(QtNameFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return ChosenFile(dialog.selectedFiles().constFirst());
}

}  // namespace

MessageAnswer QtPlatform::ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) {
    return ShowDetailedMessage(text, {}, caption, icon, buttons);
}

MessageAnswer QtPlatform::ShowDetailedMessage(const std::string& text, const std::string& detail,
                                              const std::string& caption, MessageIcon icon,
                                              MessageButtons buttons) {
    const bool yesNo = buttons == MessageButtons::YesNo;
    QMessageBox box(ToQtIcon(icon), FromUtf8(caption), FromUtf8(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    // Texts quote file names, which may hold '<' or '&': never read them as HTML.
    box.setTextFormat(Qt::PlainText);
    // The informative text has no format of its own: plain text is set as
    // HTML-escaped rich text, keeping its line breaks.
    if (!detail.empty()) {
        box.setInformativeText(QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                               FromUtf8(detail).toHtmlEscaped() + QStringLiteral("</p>"));
    }
    if (!yesNo) {
        box.exec();
        return MessageAnswer::Ok;
    }
    box.setDefaultButton(QMessageBox::Yes);
    // Anything but an explicit Yes (Escape, say) counts as No: nothing is
    // overwritten unless the user asked for it.
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::string QtPlatform::ProgramFolder() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
}

std::string QtPlatform::OpenFileDialog(const std::string& title, const std::string& filter) {
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Not ExistingFile: Qt would refuse a name that is not UTF-8 as "not
    // found", since it reads it with U+FFFD. The caller checks that the name
    // it gets names a file, and changes nothing when it does not.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(DescriptionFolder());
    return RunFileDialog(dialog, title, filter);
}

std::string QtPlatform::SaveFileDialog(const std::string& title, const std::string& filter) {
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(PackageFolder());
    dialog.setDefaultSuffix(FilterSuffix(filter));
    // The main window asks about an existing file itself; asking twice
    // would only confuse.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return RunFileDialog(dialog, title, filter);
}

QString QtNameFilter(const std::string& filter) {
    const auto bar = filter.find('|');
    if (bar == std::string::npos) return FromUtf8(filter);
    const QString patterns = FilterPatterns(filter).replace(QLatin1Char(';'), QLatin1Char(' '));
    return FromUtf8(filter.substr(0, bar)) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    if (parts.size() % 2 != 0) return {QtNameFilter(filter)};
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        filters << QtNameFilter((parts[i] + QLatin1Char('|') + parts[i + 1]).toStdString());
    }
    return filters;
}

QString FilterSuffix(const std::string& filter) {
    const QString first = FilterPatterns(filter).section(QLatin1Char(';'), 0, 0).trimmed();
    if (!first.startsWith(QStringLiteral("*."))) return {};
    const QString suffix = first.mid(2);
    return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
}

}  // namespace vlp::ui
