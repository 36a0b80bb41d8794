// CMouseStatic: a slot's status square. Fills 150 x 150 pixels with the slot's colour and
// draws its two status lines centred in the rectangles (0, 57)-(130, 75) and (0, 77)-(130, 95).
#pragma once

#include <QColor>
#include <QWidget>

#include "update_app/burn_slots.h"

namespace qv519::update {

class CMouseStatic : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSquareSize = 150;

    explicit CMouseStatic(QWidget* parent = nullptr);

    void SetStatus(const SlotStatus& status);
    const SlotStatus& status() const { return status_; }

    // 0 white, 1 yellow, 2 green, anything else red.
    static QColor ColourOf(int statusColour);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SlotStatus status_;
};

}  // namespace qv519::update
