// A small window showing one frame of a bitmap strip: frame 0 normal, 1 pointer over, 2 pressed
// (or held down in toggle mode). Used as a button; it tells its owner through clicked().
#pragma once

#include <QImage>
#include <QWidget>

#include "config_app/skin/controls/control_logic.h"

namespace qv519 {

class CBitWnd : public QWidget {
    Q_OBJECT

  public:
    explicit CBitWnd(int controlId, QWidget* parent = nullptr);

    // The strip is cut into frameCount frames of frameSize from the left; the window takes
    // the frame size.
    void setStrip(const QImage& strip, QSize frameSize, int frameCount);
    // The generated button strip of the resources.
    void setDefaultStrip();

    // Toggle mode: each press flips the held-down state.
    void setToggle(bool on);
    void setDown(bool down);
    bool isDown() const { return state_.down; }
    // Tell the owner on the press instead of on the release.
    void setNotifyOnPress(bool on) { state_.notifyOnPress = on; }
    // Mouse moves, presses and releases also go to the parent, in its coordinates.
    void setForwardMouseToParent(bool on) { forwardMouse_ = on; }

    int controlId() const { return controlId_; }
    int currentFrame() const { return BitWndFrameToDraw(state_); }

  signals:
    // The button was pressed (on the press or on the release, by the notify-on-press flag).
    void clicked(int controlId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void Forward(QMouseEvent* event);
    void SetState(const BitWndState& state);

    int controlId_;
    QImage strip_;
    QSize frameSize_;
    BitWndState state_;
    bool forwardMouse_ = false;
};

}  // namespace qv519
