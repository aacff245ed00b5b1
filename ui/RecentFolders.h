#pragma once
// Where the file dialogs start: the open dialog in the folder of the
// description handed to the loader last, the save dialog in the folder of
// the package written last. Both are kept in the program's settings across
// runs; until then, and when the folder has gone, the working folder.

#include <QString>
#include <string>

namespace vlp::ui {

QString DescriptionFolder();
QString PackageFolder();

// Remember the folder that holds the file at this path.
void RememberDescription(const std::string& path);
void RememberPackage(const std::string& path);

}  // namespace vlp::ui
