/*
 * Keeps, in the program's QSettings, the folder of the description opened last and the folder of
 * the package written last, and gives them back as starting folders. Folder falls back to the
 * working folder when nothing is stored or the stored folder no longer exists.
 */
#include "ui/RecentFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vlp::ui {

namespace {

const QString kDescriptionKey = QStringLiteral("folders/description");
const QString kPackageKey = QStringLiteral("folders/package");

QString Folder(const QString& key) {
    const QString folder = QSettings().value(key).toString();
    // A stored folder that has since been removed is ignored rather than handed to a dialog.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::currentPath();
}

void Remember(const QString& key, const std::string& path) {
    QSettings settings;
    // Only the folder is stored, made absolute, so a relative "out/a.vlp" is kept as the working
    // folder plus "/out".
    settings.setValue(key, QFileInfo(QString::fromStdString(path)).absolutePath());
}

}  // namespace

QString DescriptionFolder() { return Folder(kDescriptionKey); }

QString PackageFolder() { return Folder(kPackageKey); }

void RememberDescription(const std::string& path) { Remember(kDescriptionKey, path); }

void RememberPackage(const std::string& path) { Remember(kPackageKey, path); }

}  // namespace vlp::ui
