/*
 * Implements the bitmap slider. The widget takes the channel bitmap's size, and its channel is
 * inset by half a thumb on each side; pointer x values become positions, and positions become
 * thumb centres, through SliderPositionAt and SliderThumbCentre. Pointer, key and wheel input emit
 * sliderChanged only when the value really changed, so setValue called from code emits nothing.
 * Each pointer move restarts a single-shot timer, and its timeout shows the current value as a
 * tooltip.
 */
#include "config_app/skin/controls/bit_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "config_app/skin/controls/control_logic.h"
#include "config_app/skin/controls/resource_bitmaps.h"

namespace qv519 {

CBitSlider::CBitSlider(int controlId, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), controlId_(controlId) {
    channel_ = ControlBitmap(kSliderChannelBitmap);
    thumb_ = ControlBitmap(kSliderThumbBitmap);
    // If the channel image did not load, the declared bitmap dimensions still give the widget its
    // size.
    setFixedSize(channel_.isNull() ? QSize(kSliderChannelBitmap.width, kSliderChannelBitmap.height)
                                   : channel_.size());
    // Mouse tracking lets mouseMoveEvent run without a button held, which the hover tooltip needs.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(kTooltipDelayMs);
    connect(&tooltipTimer_, &QTimer::timeout, this, &CBitSlider::ShowTooltip);
}

int CBitSlider::channelLeft() const {
    return kSliderThumbBitmap.width / 2;
}

int CBitSlider::channelWidth() const {
    // The thumb's centre ranges from half a thumb in from the left edge to half a thumb in from
    // the right edge, so the thumb is never drawn past either edge; for example, width 100 and
    // thumb 10 give left 5, width 90 and centres 5 to 95.
    return width() - kSliderThumbBitmap.width;
}

int CBitSlider::positionAt(int x) const {
    return SliderPositionAt(x, channelLeft(), channelWidth(), minimum(), maximum());
}

QRect CBitSlider::thumbRect() const {
    const int centre =
        SliderThumbCentre(value(), channelLeft(), channelWidth(), minimum(), maximum());
    const QSize size(kSliderThumbBitmap.width, kSliderThumbBitmap.height);
    return QRect(QPoint(centre - size.width() / 2, (height() - size.height()) / 2), size);
}

void CBitSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, (height() - channel_.height()) / 2, channel_);
    painter.drawImage(thumbRect().topLeft(), thumb_);
}

void CBitSlider::MoveTo(int position) {
    // An unchanged position returns early, so small moves within one step emit nothing.
    if (position == value())
        return;
    setValue(position);
    emit sliderChanged(controlId_);
}

void CBitSlider::mousePressEvent(QMouseEvent* event) {
    // Buttons other than the left keep QSlider's own handling.
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Taking focus here lets later arrow keys reach keyPressEvent.
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    setSliderDown(true);
    MoveTo(positionAt(event->position().toPoint().x()));
    event->accept();
}

void CBitSlider::mouseMoveEvent(QMouseEvent* event) {
    // While dragging, each move re-maps the pointer x to a position. Every move also restarts the
    // timer, so the tooltip appears only after the pointer has rested for kTooltipDelayMs.
    if (dragging_)
        MoveTo(positionAt(event->position().toPoint().x()));
    tooltipPos_ = event->globalPosition().toPoint();
    tooltipTimer_.start();
    event->accept();
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release ends a drag begun by a left press; the event is accepted in every case.
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        setSliderDown(false);
    }
    event->accept();
}

void CBitSlider::keyPressEvent(QKeyEvent* event) {
    // QSlider applies the key step, and the before/after comparison decides whether to report it.
    const int before = value();
    QSlider::keyPressEvent(event);
    if (value() != before)
        emit sliderChanged(controlId_);
}

void CBitSlider::wheelEvent(QWheelEvent* event) {
    const int before = value();
    QSlider::wheelEvent(event);
    if (value() != before)
        emit sliderChanged(controlId_);
}

void CBitSlider::leaveEvent(QEvent* event) {
    tooltipTimer_.stop();
    QToolTip::hideText();
    QSlider::leaveEvent(event);
}

void CBitSlider::ShowTooltip() {
    // A timeout that arrives after the pointer has gone shows nothing.
    if (underMouse())
        QToolTip::showText(tooltipPos_, QString::number(value()), this);
}

}  // namespace qv519
