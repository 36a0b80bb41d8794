// The dark tree of the key-assignment dialog's Basic functions: a drawn background, a filled
// selection row, bitmap marks on items with children and white text.
#pragma once

#include <QColor>
#include <QImage>
#include <QTreeWidget>

namespace qv519 {

class VividTree : public QTreeWidget {
    Q_OBJECT

  public:
    enum BackgroundKind { BACKGROUND_BITMAP = 0, BACKGROUND_GRADIENT = 1, BACKGROUND_SOLID = 2 };

    explicit VividTree(QWidget* parent = nullptr);

    // Solid is 0x1E1E1E (COLORREF); the gradient runs between the two gradient colours.
    void setBackgroundKind(BackgroundKind kind);
    BackgroundKind backgroundKind() const { return backgroundKind_; }
    void setGradient(const QColor& start, const QColor& end, bool horizontal);
    // A bitmap background, tiled or stretched over the tree; tiles move with the scrolling.
    void setBackgroundBitmap(const QImage& bitmap, bool tiled);
    void setItemBitmaps(const QImage& collapsed, const QImage& expanded);
    // Keep the selection filled while the tree has no focus.
    void setShowSelectionAlways(bool on);

    // 0x2F2E66 as COLORREF.
    static QColor SelectionColour();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void DrawBackground(QPainter& painter) const;

    BackgroundKind backgroundKind_ = BACKGROUND_GRADIENT;
    QColor gradientStart_;
    QColor gradientEnd_;
    bool gradientHorizontal_ = false;
    QImage backgroundBitmap_;
    bool tiled_ = true;
    QImage collapsedBitmap_;
    QImage expandedBitmap_;
    bool showSelectionAlways_ = false;
};

}  // namespace qv519
