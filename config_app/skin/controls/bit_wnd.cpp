/*
 * Implements the strip button. Each reaction copies the BitWndState, applies one of the pure
 * BitWnd* functions, and stores the result through SetState, which repaints only when the drawn
 * frame changed. Enter and leave pick the hover or normal frame; press and release decide, by the
 * notify-on-press flag, which one emits clicked, and a release outside the button emits nothing.
 * When forwarding is on, each press, release and move is then re-sent to the parent in its
 * coordinates.
 */
#include "config_app/skin/controls/bit_wnd.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "config_app/skin/controls/resource_bitmaps.h"

namespace qv519 {

CBitWnd::CBitWnd(int controlId, QWidget* parent) : QWidget(parent), controlId_(controlId) {
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
}

void CBitWnd::setStrip(const QImage& strip, QSize frameSize, int frameCount) {
    strip_ = strip;
    frameSize_ = frameSize;
    // A count below 1 becomes 1, so a frame 0 always exists.
    state_.frameCount = qMax(frameCount, 1);
    setFixedSize(frameSize);
    update();
}

void CBitWnd::setDefaultStrip() {
    // The default strip is split evenly across its width into kButtonStripFrames frames.
    setStrip(ControlBitmap(kButtonStripBitmap),
             QSize(kButtonStripBitmap.width / kButtonStripFrames, kButtonStripBitmap.height),
             kButtonStripFrames);
}

void CBitWnd::setToggle(bool on) {
    BitWndState next = state_;
    next.toggleMode = on;
    SetState(next);
}

void CBitWnd::setDown(bool down) {
    BitWndState next = state_;
    next.down = down;
    // The hover frame is recomputed from where the pointer is now; for example, in toggle mode
    // with down set and the pointer away, BitWndLeave gives frame 2.
    if (underMouse())
        BitWndEnter(next);
    else
        BitWndLeave(next);
    SetState(next);
}

void CBitWnd::SetState(const BitWndState& state) {
    const int before = currentFrame();
    state_ = state;
    if (currentFrame() != before)
        update();
}

void CBitWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black fills any part of the window that the frame image does not cover.
    painter.fillRect(rect(), Qt::black);
    // Frame n starts at n times the frame width; for example, frame 2 of 30-pixel frames starts at
    // x 60.
    const QRect source(QPoint(currentFrame() * frameSize_.width(), 0), frameSize_);
    painter.drawImage(QPoint(0, 0), strip_, source);
}

void CBitWnd::enterEvent(QEnterEvent* event) {
    BitWndState next = state_;
    BitWndEnter(next);
    SetState(next);
    QWidget::enterEvent(event);
}

void CBitWnd::leaveEvent(QEvent* event) {
    BitWndState next = state_;
    BitWndLeave(next);
    SetState(next);
    QWidget::leaveEvent(event);
}

void CBitWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        BitWndState next = state_;
        const bool notify = BitWndPress(next);
        SetState(next);
        if (notify) {
            // The owner may close the button in reply.
            const QPointer<CBitWnd> alive(this);
            emit clicked(controlId_);
            // If the owner destroyed the button, the method returns before touching any member or
            // forwarding.
            if (!alive)
                return;
        }
    }
    // Presses with other buttons are forwarded too, without changing the state.
    Forward(event);
}

void CBitWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        BitWndState next = state_;
        // Containment is tested with the release point, so dragging off the button before
        // releasing cancels the click.
        const bool notify = BitWndRelease(next, rect().contains(event->position().toPoint()));
        SetState(next);
        if (notify) {
            // The owner may close the button in reply.
            const QPointer<CBitWnd> alive(this);
            emit clicked(controlId_);
            if (!alive)
                return;
        }
    }
    Forward(event);
}

void CBitWnd::mouseMoveEvent(QMouseEvent* event) {
    Forward(event);
}

void CBitWnd::Forward(QMouseEvent* event) {
    QWidget* parent = parentWidget();
    // With forwarding off, or with no parent, the event stays here.
    if (!forwardMouse_ || !parent)
        return;
    const QPointF local = mapToParent(event->position());
    QMouseEvent forwarded(event->type(), local, event->scenePosition(), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers());
    // The parent receives the event synchronously, with the position mapped into its coordinates
    // and the scene and global positions unchanged.
    QCoreApplication::sendEvent(parent, &forwarded);
}

}  // namespace qv519
