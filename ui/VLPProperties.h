#pragma once
// The version dialog: four up-downs give the four bytes of the package
// version, most significant first. "OK" stores the version in the build
// state and accepts; "Annulla" or the title bar close it without a change.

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
    // Neither button is the cancel button: Escape does not close the dialog.
    void keyPressEvent(QKeyEvent* event) override;

  private slots:
    void UpDown1_Change();
    void UpDown2_Change();
    void UpDown3_Change();
    void UpDown4_Change();
    void OKButton_Click();
    void CancelButton_Click();

  private:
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

// The text a version box shows for a value: its last two decimal digits,
// "00" in front when it has fewer ("7" shows "07", 255 shows "55").
QString LastTwoDigits(int value);

}  // namespace vlp::ui
