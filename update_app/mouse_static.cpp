/*
 * Draws one slot's status as a filled square with two centred black text lines. It repaints only
 * when SetStatus receives a status different from the one shown.
 */
#include "update_app/mouse_static.h"

#include <QPainter>
#include <QString>

namespace qv519::update {

CMouseStatic::CMouseStatic(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSquareSize, kSquareSize);
    // This is valid because paintEvent fills the whole widget before drawing text, so Qt can skip
    // erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMouseStatic::SetStatus(const SlotStatus& status) {
    // Repeated identical reports cause no repaint.
    if (status == status_) {
        return;
    }
    status_ = status;
    update();
}

QColor CMouseStatic::ColourOf(int statusColour) {
    switch (statusColour) {
        case COLOUR_WHITE:
            return QColor(0xFF, 0xFF, 0xFF);
        case COLOUR_YELLOW:
            return QColor(0xFF, 0xFF, 0x00);
        case COLOUR_GREEN:
            return QColor(0x00, 0xFF, 0x00);
        default:
            // Any value not listed, including negatives, paints red.
            return QColor(0xFF, 0x00, 0x00);
    }
}

void CMouseStatic::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, kSquareSize, kSquareSize), ColourOf(status_.statusColour));
    painter.setPen(Qt::black);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    painter.drawText(QRect(0, 57, 130, 18), flags, QString::fromStdString(status_.statusLine1));
    painter.drawText(QRect(0, 77, 130, 18), flags, QString::fromStdString(status_.statusLine2));
}

}  // namespace qv519::update
