/*
 * Implements the up-down as a focusable frame around two auto-repeating arrows. Clicks, held
 * arrows and the Up and Down keys all reach setValue through stepUp or stepDown. setValue clamps
 * into the range and emits changed only when the stored value moves.
 */
#include "ui/UpDown.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vlp::ui {

namespace {
QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding an arrow repeats clicked, so the value keeps stepping.
    button->setAutoRepeat(true);
    // The control takes the focus as a whole; its arrows never do.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}
}  // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(MakeArrow(Qt::UpArrow, this)), down_(MakeArrow(Qt::DownArrow, this)) {
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    auto* layout = new QVBoxLayout(this);
    // A one-pixel rim around the arrows shows the focus frame.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    setFocusPolicy(Qt::TabFocus);
    connect(up_, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(down_, &QToolButton::clicked, this, &UpDown::stepDown);
}

void UpDown::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    // Raising the maximum to the minimum keeps std::clamp's lo <= hi requirement: setRange(10, 5)
    // gives 10..10, and setValue then pulls the value in, emitting changed.
    maximum_ = std::max(minimum, maximum);
    setValue(value_);
}

void UpDown::stepUp() { setValue(value_ + 1); }

void UpDown::stepDown() { setValue(value_ - 1); }

void UpDown::setValue(int value) {
    const int clamped = std::clamp(value, minimum_, maximum_);
    // At 255 of 0..255, stepUp asks for 256, which clamps back to 255 and stops here.
    if (clamped == value_) return;
    value_ = clamped;
    emit changed();
}

void UpDown::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            stepUp();
            break;
        case Qt::Key_Down:
            stepDown();
            break;
        default:
            // Other keys go to the base class, which ignores them, so the dialog still gets Escape
            // and Return.
            QWidget::keyPressEvent(event);
    }
}

void UpDown::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

}  // namespace vlp::ui
