#include "ScratchSettings.h"

#include <QCoreApplication>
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

QString ScratchSettings::Folder() const { return QString::fromStdString(dir_.path().string()); }

QString ScratchSettings::Stored(const QString& key) const {
    QSettings settings;
    settings.sync();
    // Read from the file afresh, as the next run of the program would.
    const QSettings fromFile(settings.fileName(), QSettings::IniFormat);
    if (!settings.fileName().startsWith(Folder())) qFatal("the settings are not in the scratch folder");
    return fromFile.value(key).toString();
}

}  // namespace vlp::test
