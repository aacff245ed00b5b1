#pragma once
// Keeps the program's stored settings in a temporary folder for the life of
// the object, so that tests never read or change the user's.

#include <QString>

#include "TempDir.h"

namespace vlp::test {

class ScratchSettings {
  public:
    ScratchSettings();
    ~ScratchSettings();
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    // The folder the settings are kept in.
    QString Folder() const;
    // The value stored under the key, read back from the file.
    QString Stored(const QString& key) const;

  private:
    TempDir dir_;
};

}  // namespace vlp::test
