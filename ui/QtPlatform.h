#pragma once
// The platform of the desktop program: Qt message boxes and file dialogs
// (starting in the folders used last), and the folder of the running
// program.

#include <QString>
#include <QStringList>
#include <string>

#include "builder/Platform.h"

namespace vlp::ui {

class QtPlatform : public Platform {
  public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    // The detail goes below the main text, as the box's informative text.
    MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& detail,
                                      const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override;
    std::string ProgramFolder() override;
    std::string OpenFileDialog(const std::string& title, const std::string& filter) override;
    std::string SaveFileDialog(const std::string& title, const std::string& filter) override;
};

// A one-entry filter "description|pattern" the way Qt shows it:
// "description (pattern)", with ';'-separated patterns separated by blanks.
QString QtNameFilter(const std::string& filter);

// A filter of one or more entries, "description|pattern|description|pattern",
// as the list of Qt's filters, in the same order.
QStringList QtNameFilters(const std::string& filter);

// The extension of the filter's first pattern ("*.VLP" gives "VLP"), or empty
// text when the pattern names none.
QString FilterSuffix(const std::string& filter);

}  // namespace vlp::ui
