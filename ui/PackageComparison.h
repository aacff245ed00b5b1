#pragma once
// What changed between two packages, in a window of its own: the same lines
// vlptool diff prints, from the same comparison in the core. The filler and
// the checksum differ between any two builds and are left out, as diff
// leaves them out by default.

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace vlp::ui {

class PackageComparison : public QWidget {
    Q_OBJECT

  public:
    // Reads both packages as they are on disk now and shows how the second
    // differs from the first, or why they cannot be compared. Nothing when
    // a file cannot be read: a message has said why.
    static PackageComparison* Open(const std::string& before, const std::string& after,
                                   QWidget* owner);

  private:
    PackageComparison(const std::string& before, const std::string& after, QWidget* owner);
    void Show(const QString& verdict, const std::vector<std::string>& lines,
              const std::string& summary);

    QLabel* files_;
    QLabel* verdict_;
    QListWidget* differences_;
    QLabel* summary_;
};

}  // namespace vlp::ui
