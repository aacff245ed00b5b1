#pragma once
// Drives a real modal window that the code under test shows with exec():
// the action runs inside the window's own event loop, as a user would act.

#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

namespace vlp::test {

class NextModal {
  public:
    using Action = std::function<void(QWidget&)>;

    // Arms the driver for the next modal window that opens while it lives.
    explicit NextModal(Action action);
    ~NextModal();
    NextModal(const NextModal&) = delete;
    NextModal& operator=(const NextModal&) = delete;

    // A modal window opened and the action ran on it.
    bool Opened() const { return opened_; }
    // The action left the window open: the driver closed it, so that the
    // test does not hang, and failed the running test function.
    bool LeftOpen() const { return leftOpen_; }

  private:
    void Poll();

    Action action_;
    QTimer timer_;
    bool opened_ = false;
    bool leftOpen_ = false;
};

// Clicks the named push button (or tool button) inside the window.
void ClickChild(QWidget& window, const char* name);

}  // namespace vlp::test
