#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

namespace vlp::test {

namespace {
// How often to look again while the event loop runs without a modal window.
constexpr int kPollMilliseconds = 10;
}  // namespace

NextModal::NextModal(Action action) : action_(std::move(action)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(0);
}

NextModal::~NextModal() { timer_.stop(); }

void NextModal::Poll() {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        timer_.start(kPollMilliseconds);
        return;
    }
    opened_ = true;
    action_(*modal);
    if (modal == nullptr || !modal->isVisible()) return;
    leftOpen_ = true;
    if (auto* dialog = qobject_cast<QDialog*>(modal.data())) {
        dialog->reject();
    } else {
        modal->close();
    }
    // Fails the running test function; closing the window only keeps it from hanging.
    QTest::qFail("the modal window was left open after the action; the driver closed it",
                 __FILE__, __LINE__);
}

void ClickChild(QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace vlp::test
