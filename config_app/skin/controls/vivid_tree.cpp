/*
 * A tree view whose viewport does not fill itself. Each paint first lays one of three backgrounds,
 * a stretched or tiled bitmap, a two-colour linear gradient or a fixed solid colour, and then lets
 * QTreeWidget draw the rows through drawRow. drawRow paints the selection band, the expanded or
 * collapsed mark of items with children, and white text. drawBranches draws nothing, so the marks
 * take the place of branch lines. The setters store a look and repaint the viewport.
 */
#include "config_app/skin/controls/vivid_tree.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "config_app/skin/controls/control_logic.h"
#include "config_app/skin/controls/resource_bitmaps.h"

namespace qv519 {

namespace {

// COLORREF keeps red in the low byte, so 0x0000FF gives QColor(255, 0, 0).
QColor FromColorRef(std::uint32_t colorRef) {
    const Rgb rgb = RgbFromColorRef(colorRef);
    return QColor(rgb.r, rgb.g, rgb.b);
}

// Gap between an item's left edge and its text.
constexpr int kTextIndent = 3;

}  // namespace

VividTree::VividTree(QWidget* parent) : QTreeWidget(parent) {
    gradientStart_ = FromColorRef(kTreeGradientStartColorRef);
    gradientEnd_ = FromColorRef(kTreeGradientEndColorRef);
    // The tree holds its own images, so setItemBitmaps replaces them without touching the shared
    // cache.
    collapsedBitmap_ = ControlBitmap(kTreeCollapsedBitmap);
    expandedBitmap_ = ControlBitmap(kTreeExpandedBitmap);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(18);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without auto fill, DrawBackground alone supplies what lies behind the rows.
    viewport()->setAutoFillBackground(false);
}

QColor VividTree::SelectionColour() {
    return FromColorRef(kTreeSelectionColorRef);
}

void VividTree::setBackgroundKind(BackgroundKind kind) {
    backgroundKind_ = kind;
    viewport()->update();
}

void VividTree::setGradient(const QColor& start, const QColor& end, bool horizontal) {
    gradientStart_ = start;
    gradientEnd_ = end;
    gradientHorizontal_ = horizontal;
    viewport()->update();
}

void VividTree::setBackgroundBitmap(const QImage& bitmap, bool tiled) {
    backgroundBitmap_ = bitmap;
    tiled_ = tiled;
    viewport()->update();
}

void VividTree::setItemBitmaps(const QImage& collapsed, const QImage& expanded) {
    collapsedBitmap_ = collapsed;
    expandedBitmap_ = expanded;
    viewport()->update();
}

void VividTree::setShowSelectionAlways(bool on) {
    showSelectionAlways_ = on;
    viewport()->update();
}

void VividTree::DrawBackground(QPainter& painter) const {
    const QRect area = viewport()->rect();
    switch (backgroundKind_) {
        case BACKGROUND_BITMAP:
            if (backgroundBitmap_.isNull()) {
                painter.fillRect(area, Qt::black);
            } else if (tiled_) {
                // Vertical values count pixels here (ScrollPerPixel), so the modulo makes the
                // tiles follow the rows. A vertical value of 50 with a 32-high bitmap gives offset
                // 18, and the viewport's top then shows bitmap row 18.
                const QPoint offset(horizontalScrollBar()->value() % backgroundBitmap_.width(),
                                    verticalScrollBar()->value() % backgroundBitmap_.height());
                painter.drawTiledPixmap(area, QPixmap::fromImage(backgroundBitmap_), offset);
            } else {
                // Untiled, the bitmap is stretched over the whole viewport.
                painter.drawImage(area, backgroundBitmap_);
            }
            break;
        case BACKGROUND_GRADIENT: {
            QLinearGradient gradient(area.topLeft(),
                                     gradientHorizontal_ ? area.topRight() : area.bottomLeft());
            gradient.setColorAt(0, gradientStart_);
            gradient.setColorAt(1, gradientEnd_);
            painter.fillRect(area, gradient);
            break;
        }
        case BACKGROUND_SOLID:
            painter.fillRect(area, FromColorRef(kTreeSolidColorRef));
            break;
    }
}

void VividTree::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        DrawBackground(painter);
    }
    QTreeWidget::paintEvent(event);
}

void VividTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const QRect itemRect = visualRect(index);
    // The band spans the full viewport width, not just the item, and shows only while the tree has
    // focus unless showSelectionAlways is on.
    if (selectionModel()->isSelected(index) && (hasFocus() || showSelectionAlways_))
        painter->fillRect(QRect(0, option.rect.y(), viewport()->width(), option.rect.height()),
                          SelectionColour());
    if (model()->hasChildren(index)) {
        const QImage& mark = isExpanded(index) ? expandedBitmap_ : collapsedBitmap_;
        // The mark sits 2 px left of the item and is centred in the row. For example, a 12-px mark
        // for an item at x 36 in a 20-px row goes at x 22, 4 px below the row top.
        if (!mark.isNull())
            painter->drawImage(itemRect.left() - mark.width() - 2,
                               option.rect.y() + (option.rect.height() - mark.height()) / 2, mark);
    }
    painter->setFont(font());
    painter->setPen(Qt::white);
    // The text runs from 3 px inside the item to the viewport's right edge, so deeper items start
    // further right while the right end stays fixed.
    const QRect textRect(itemRect.left() + kTextIndent, option.rect.y(),
                         viewport()->width() - itemRect.left() - kTextIndent, option.rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
}

void VividTree::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // The item marks are drawn with the row; no branch lines or style arrows.
}

void VividTree::scrollContentsBy(int dx, int dy) {
    QTreeWidget::scrollContentsBy(dx, dy);
    // The background does not move with the rows (a tiled bitmap moves by its own offset).
    viewport()->update();
}

}  // namespace qv519
