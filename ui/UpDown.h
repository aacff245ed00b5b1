#pragma once
// An up-down control: a vertical pair of arrows that steps a whole number
// within a range and says when it changed. It has no text of its own and is
// not tied to any box; its owner shows the value where it likes.

#include <QWidget>

class QToolButton;

namespace vlp::ui {

class UpDown : public QWidget {
    Q_OBJECT

  public:
    explicit UpDown(QWidget* parent = nullptr);

    // The value is clamped into the range.
    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int value() const { return value_; }

    // A press on an arrow; at either end of the range the value stays.
    void stepUp();
    void stepDown();

    // Sets the value, clamped into the range; says changed() when it moved.
    void setValue(int value);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

  signals:
    // The value has changed (never sent when a press leaves it as it was).
    void changed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QToolButton* up_;
    QToolButton* down_;
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
};

}  // namespace vlp::ui
