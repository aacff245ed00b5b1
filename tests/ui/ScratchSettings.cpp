#include "ScratchSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "ui/WindowLook.h"

namespace vlp::test {

ScratchSettings::ScratchSettings() {
    ui::NameApplication();
    // Windows keeps native settings in the registry, which no path moves:
    // there the program's settings go to an INI file in the folder instead.
#ifdef Q_OS_WIN
    QSettings::setDefaultFormat(QSettings::IniFormat);
#endif
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, Folder());
        }
    }
    QSettings().clear();
}

ScratchSettings::~ScratchSettings() { QSettings().clear(); }

// In Qt's form, "/" on every system, as QSettings names its files.
QString ScratchSettings::Folder() const {
    return QDir::fromNativeSeparators(QString::fromStdString(ToUtf8(dir_.path())));
}

QString ScratchSettings::Stored(const QString& key) const {
    QSettings settings;
    settings.sync();
    // Read from the file afresh, as the next run of the program would.
    const QSettings fromFile(settings.fileName(), QSettings::IniFormat);
    if (!settings.fileName().startsWith(Folder())) qFatal("the settings are not in the scratch folder");
    return fromFile.value(key).toString();
}

}  // namespace vlp::test
