#pragma once
// A read-only look at a package file: its header, one row per record and
// every rule of the format it breaks. It reads the file through the core's
// package reader, never the loader, and changes neither the build state nor
// the main window. What a second package dropped on the view does is the
// owner's choice (today: compare the two).

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/PackageReader.h"

class QLabel;
class QListWidget;
class QTreeWidget;

namespace vlp::ui {

class PackageView : public QWidget {
    Q_OBJECT

  public:
    // Reads the package at path and shows it in a window of its own, owned
    // by owner and deleted when closed. Nothing when the file cannot be
    // read: a message has said why.
    static PackageView* Open(const std::string& path, QWidget* owner);

    // Called with the path of a package dropped on this view.
    void SetPackageDropped(std::function<void(const std::string& path)> handler);

    const std::string& PackagePath() const { return path_; }
    const PackageReport& Report() const { return report_; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    PackageView(std::string path, PackageReport report, QWidget* owner);
    void ShowHeader();
    void ShowRecords();
    void ShowViolations();

    std::string path_;
    PackageReport report_;
    std::function<void(const std::string&)> packageDropped_;

    QTreeWidget* header_;
    QTreeWidget* records_;
    QLabel* verdict_;
    QListWidget* violations_;
};

// The whole package file, or nothing after a message saying why.
std::optional<std::vector<std::uint8_t>> ReadPackageForWindow(const std::string& path);

// Whether a path names a package: by its extension, any case, as the open
// dialog's filter names packages.
bool IsPackageName(const std::string& path);

}  // namespace vlp::ui
