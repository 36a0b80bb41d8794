/*
 * Draws the keyboard picture and turns pointer events over it into changes of ConfigState. Paint
 * always draws the base picture first. In key-map view it then lights keys from the highlight
 * image. In DIY view it fills the coloured keys, labels them and frames the hovered key. Mouse
 * move and click both go through HitTest and write the hit key into the hover entry of keyMarks,
 * which LitKeys and the DIY frame read on the next paint. A DIY click reads the key's bits, lets
 * the handler edit them, and writes them back only on OK.
 */
#include "config_app/main_window/keyboard_picture.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "config_app/main_window/keyboard_layout.h"
#include "config_app/main_window/keyboard_picture_logic.h"
#include "config_app/skin/skin_images.h"

namespace qv519 {

namespace {

// Labels sit 5 pixels up and left of their anchor, and are drawn in Arial 10 pixels high.
constexpr int kLabelOffsetX = kKeyboardPictureX - 5;
constexpr int kLabelOffsetY = kKeyboardPictureY - 5;
constexpr int kLabelHeight = 10;

// QRect wants an origin and a size, so the edges go through SkinRect's Width and Height.
QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QString SkinName(std::string_view name) {
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QColor ToQColor(PictureRgb c) {
    return QColor(c.red, c.green, c.blue);
}

// 1-pixel frame whose outer edge is exactly (x, y, width, height).
void DrawFrame(QPainter& painter, int x, int y, int width, int height, const QColor& colour) {
    // Four 1-pixel strips. For (10, 10, 4, 4) they cover rows 10 and 13 and columns 10 and 13; the
    // corners are filled twice in the same colour.
    painter.fillRect(x, y, width, 1, colour);
    painter.fillRect(x, y + height - 1, width, 1, colour);
    painter.fillRect(x, y, 1, height, colour);
    painter.fillRect(x + width - 1, y, 1, height, colour);
}

// A key label, top-left corner at (x, y). Fully hinted, so the stems of these small glyphs cover
// whole pixels in the complementary colour; smoothed edges alone would blend into the fill
// (green over magenta gives grey) and be hard to read.
void DrawLabel(QPainter& painter, const QString& text, int x, int y, const QColor& colour) {
    QFont font = SkinFont(kLabelHeight);
    font.setHintingPreference(QFont::PreferFullHinting);
    // save and restore leave the caller's font, pen and background mode as they were.
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.setBackgroundMode(Qt::TransparentMode);
    // drawText places text on its baseline, so adding the ascent puts the top of the glyphs at y.
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
    painter.restore();
}

void PaintKeyMapView(QPainter& painter, const ConfigState& state, const QString& skinDir) {
    const QImage lit = LoadSkinImage(skinDir, SkinName(kKeyboardHighlight.name));
    // Without the highlight image nothing is lit, and the plain picture stays.
    if (lit.isNull())
        return;
    const std::array<bool, kKeyCount> keys = LitKeys(state.keyMarks);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (!keys[i])
            continue;
        // Each lit key gets its own patch of the highlight image, cut at kKeyGeometry's rect and
        // drawn into KeyWindowRect(i).
        painter.drawImage(ToQRect(KeyWindowRect(i)), lit, ToQRect(kKeyGeometry[i].rect));
    }
}

void PaintDiyView(QPainter& painter, const ConfigState& state) {
    const int set = DiySetOfEffect(state.image.effect());
    // With a non-DIY effect nothing is drawn over the picture, not even the hover frame.
    if (set == 0)
        return;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const std::uint8_t bits = GetDiyColour(state.image, set, i);
        if (bits == 0)
            continue;  // an unlit key stays as the picture shows it
        // For example, bits 3 give the fill (255, 255, 0) and the label colour (0, 0, 255).
        const PictureRgb fill = DiyFillColour(bits);
        painter.fillRect(ToQRect(KeyWindowRect(i)), ToQColor(fill));
        const KeyGeometry& key = kKeyGeometry[i];
        DrawLabel(painter, SkinName(key.label), key.labelX + kLabelOffsetX,
                  key.labelY + kLabelOffsetY, ToQColor(ComplementColour(fill)));
    }
    const std::size_t hover = state.keyMarks[kHoverMarkEntry];
    // A hover entry of kKeyCount or more, such as the 255 stored on a miss, draws no frame.
    if (hover < kKeyCount) {
        const SkinRect& r = kKeyGeometry[hover].rect;
        // The frame starts 2 pixels above and left of the key. For left 100 and right 120 it
        // starts at x 98 with width 23, so its columns are 98 and 120.
        DrawFrame(painter, r.left + kKeyboardPictureX - 2, r.top + kKeyboardPictureY - 2,
                  r.right - r.left + 3, r.bottom - r.top + 3, Qt::white);
    }
}

}  // namespace

void CKeyboardPicture::Paint(QPainter& painter, const ConfigState& state, bool diyView,
                             const QString& skinDir) const {
    DrawSkinImage(painter, skinDir, SkinName(kKeyboardPicture.name), kKeyboardPictureX,
                  kKeyboardPictureY);
    if (diyView) {
        PaintDiyView(painter, state);
    } else {
        PaintKeyMapView(painter, state, skinDir);
    }
}

int CKeyboardPicture::HitTest(QPoint windowPos, bool diyView) const {
    return KeyAt(windowPos.x(), windowPos.y(), diyView);
}

bool CKeyboardPicture::OnMouseMove(QPoint windowPos, bool diyView, ConfigState& state) const {
    // The int from HitTest is narrowed to a byte; the no-key value 255 fits. Returning true only
    // on a change means the window repaints only when the hovered key moves.
    const auto key = static_cast<std::uint8_t>(HitTest(windowPos, diyView));
    if (state.keyMarks[kHoverMarkEntry] == key)
        return false;
    state.keyMarks[kHoverMarkEntry] = key;
    return true;
}

void CKeyboardPicture::OnClick(QPoint windowPos, bool diyView, ConfigState& state,
                               KeyClickHandler& handler) const {
    const int key = HitTest(windowPos, diyView);
    // The hover entry is set before the miss check, so a click outside every key clears the hover.
    state.keyMarks[kHoverMarkEntry] = static_cast<std::uint8_t>(key);
    if (key == kNoKey)
        return;
    if (!diyView) {
        handler.OpenKeyAssignment(key);
        return;
    }
    // The set is taken once here. OpenDiyEditor edits edit.rgbBits in place, and CommitDiyKeyEdit
    // writes them to that same set only when the editor returns true.
    DiyKeyEdit edit = BeginDiyKeyEdit(state.image, static_cast<std::size_t>(key));
    if (handler.OpenDiyEditor(key, edit.rgbBits))
        CommitDiyKeyEdit(state.image, static_cast<std::size_t>(key), edit);
}

}  // namespace qv519
