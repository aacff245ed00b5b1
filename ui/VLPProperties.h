#pragma once
// The version dialog: four up-downs give the four bytes of the package
// version, most significant first. Each box beside an up-down shows its
// whole value and takes typed digits, so what the boxes show is what "OK"
// stores. "OK" stores the version in the build state and accepts;
// "Annulla", Escape or the title bar close it without a change.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vlp::ui {

class UpDown;

class VLPProperties : public QDialog {
    Q_OBJECT

  public:
    // Shown without an owner: the caller passes no parent.
    explicit VLPProperties(QWidget* parent = nullptr);

  protected:
    // The dialog has neither minimise nor maximise button; a window manager
    // that shows them anyway cannot hide the modal dialog or enlarge it.
    void changeEvent(QEvent* event) override;

  private slots:
    void UpDown1_Change();
    void UpDown2_Change();
    void UpDown3_Change();
    void UpDown4_Change();
    void OKButton_Click();
    void CancelButton_Click();

  private:
    void Pair(QLineEdit* box, UpDown* upDown);

    QLabel* Label1;
    QLineEdit* Text1;
    UpDown* UpDown1;
    QLineEdit* Text2;
    UpDown* UpDown2;
    QLineEdit* Text3;
    UpDown* UpDown3;
    QLineEdit* Text4;
    UpDown* UpDown4;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};

// The text a version box shows for a value: its decimal digits, at least
// two ("7" shows "07", 255 shows "255").
QString VersionBoxText(int value);

}  // namespace vlp::ui
