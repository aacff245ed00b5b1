#pragma once
// The main window: browse for an update description, list what the loader
// made of it, and create the package. It keeps nothing of its own beyond
// what its controls show; the data lives in the build state.

#include <QWidget>
#include <optional>
#include <string>

#include "builder/NativeFiles.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vlp::ui {

class FrmMain : public QWidget {
    Q_OBJECT

  public:
    explicit FrmMain(QWidget* parent = nullptr);

    // Opens a file as if it had been picked with "...": a package shows in a
    // view of its own, anything else loads as a description. A path that
    // names no file changes nothing.
    void Open(const std::string& path);

    // Loads a description as "..." would: a path that names no file changes
    // nothing.
    void LoadDescription(const std::string& path);

    // Shows a package read-only in a window of its own; the build state and
    // this window stay as they are.
    void ViewPackage(const std::string& path);

  protected:
    // The window has no maximise button; a window manager that shows one
    // anyway cannot maximise it.
    void changeEvent(QEvent* event) override;
    // A file dropped on the window opens as "..." would open it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

  private:
    void ShowLoaded(const std::string& path);
    void ShowEmpty();
    void ExplainFailedLoad(const std::string& path);
    void ShowLoadWarnings(const std::string& path);
    std::optional<native::ExistingFile> DestinationMayBeWritten(const std::string& path);
    bool AskToOverride();
    bool AskForVersion();
    void BuildAndReport(const std::string& path, native::ExistingFile existing);
    bool WriteOverAppearedFile(const std::string& path);

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command3;
    QTreeWidget* ListPartition;
    QPushButton* Command2;
};

}  // namespace vlp::ui
