// A horizontal slider drawn from bitmaps: the channel (resource 140) and the thumb (139). A click
// jumps the thumb to the pointer; a tooltip with the position shows after 50 ms of hovering.
#pragma once

#include <QImage>
#include <QSlider>
#include <QTimer>

namespace qv519 {

class CBitSlider : public QSlider {
    Q_OBJECT

  public:
    // controlId: what sliderChanged reports (1007 speed, 1017 brightness, 1010 report rate).
    explicit CBitSlider(int controlId, QWidget* parent = nullptr);

    int controlId() const { return controlId_; }
    static constexpr int kTooltipDelayMs = 50;

    // The channel's span in widget coordinates: where the thumb's centre can be.
    int channelLeft() const;
    int channelWidth() const;
    // The position a click at this x jumps to.
    int positionAt(int x) const;
    // The thumb's rectangle for the current position.
    QRect thumbRect() const;

  signals:
    // The user moved the slider (pointer, keys or wheel).
    void sliderChanged(int controlId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void MoveTo(int position);
    void ShowTooltip();

    int controlId_;
    QImage channel_;
    QImage thumb_;
    bool dragging_ = false;
    QTimer tooltipTimer_;
    QPoint tooltipPos_;
};

}  // namespace qv519
