/*
 * Paints every skin image of the configuration program's windows, one language at a time, and
 * writes them as PNG files. RenderSkins walks SkinCatalog window by window and calls
 * RenderSkinImage for each placement. RenderSkinImage starts from what lies under the placement in
 * the window picture built so far, then DrawElement passes the work to the drawing function for
 * that window, which chooses what to draw by file name. Within a window, the first image becomes
 * the canvas, and later images named by IsSurface are pasted onto it, so images drawn over them
 * are rendered on their real backdrop. Every routine draws from the shared dark palette and the
 * same helper shapes.
 */
#include "tools/skin_gen/skin_art.h"

#include <QConicalGradient>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QSet>
#include <cmath>

#include "config_app/main_window/keyboard_layout.h"
#include "tools/skin_gen/skin_catalog.h"

namespace qv519 {
namespace {

// One dark palette with a red accent for every window.
const QColor kBgTop(24, 27, 35);
// The shared palette for every window, with gradient ends, borders, input fields and three shades
// of the red accent.
const QColor kBgBottom(11, 12, 17);
const QColor kTitleBar(15, 17, 22);
const QColor kPanelBody(23, 26, 34);
const QColor kRaisedTop(46, 51, 65);
const QColor kRaisedBottom(33, 37, 47);
const QColor kBorder(48, 53, 66);
const QColor kBorderLight(78, 86, 104);
const QColor kField(10, 11, 15);
const QColor kAccent(226, 38, 52);
const QColor kAccentLight(255, 86, 98);
const QColor kAccentDark(128, 14, 24);
const QColor kText(226, 230, 238);
const QColor kTextDim(132, 140, 156);

// Only kLanguageChinese counts as Chinese; any other id draws the English text and layout.
bool IsChinese(int languageId) {
    return languageId == kLanguageChinese;
}

QFont ArtFont(double pixelSize, bool bold = false, bool italic = false) {
    QFont font;
    // "Arial" as fontconfig resolves it (Qt substitutes only a lone family), then CJK.
    static const QStringList families = {QFontInfo(QFont(QStringLiteral("Arial"))).family(),
                                         QStringLiteral("WenQuanYi Micro Hei")};
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    // Because of this rounding, fractional sizes that round to the same whole number give the same
    // font.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setBold(bold);
    font.setItalic(italic);
    // No hinting keeps glyph shapes as designed at small sizes. KeyLegend overrides this where
    // whole-pixel strokes matter.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Both strings are read as UTF-8 source text.
QString Tr(int languageId, const char* english, const char* chinese) {
    return IsChinese(languageId) ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

// A fresh image holding what lies under `rect` in the window's background.
QImage UnderlayOf(const QImage& background, const QRect& rect) {
    // Opaque image the size of rect, prefilled with the panel colour. Anything that falls outside
    // the background, or every pixel when there is no background yet, stays that colour.
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(kPanelBody);
    if (!background.isNull()) {
        QPainter p(&image);
        // Copies the rect region of the background to the new image's origin, so the element is
        // drawn over exactly the pixels it will cover in the window.
        p.drawImage(QPoint(0, 0), background, rect);
    }
    return image;
}

// Rounded rectangle as a path, with the same radius on both axes, for fillPath.
QPainterPath Rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Fills rect with a gradient from top to bottom; a positive radius rounds the corners.
void VerticalFill(QPainter& p, const QRectF& rect, const QColor& top, const QColor& bottom,
                  double radius = 0) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    if (radius > 0)
        p.fillPath(Rounded(rect, radius), gradient);
    else
        p.fillRect(rect, gradient);
}

// Strokes a border that stays wholly inside rect, and saves and restores painter state so the
// caller's pen and brush survive.
void Outline(QPainter& p, const QRectF& rect, const QColor& color, double radius = 0,
             double width = 1) {
    p.save();
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    // Moves the stroke in by half the pen width: a 1-pixel pen around x 0..100 is drawn at
    // 0.5..99.5, covering pixel columns 0 and 99 exactly.
    const double inset = width / 2;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
    p.restore();
}

// A line that glows in the accent colour at its left end and fades out to the right.
void AccentLine(QPainter& p, double x0, double x1, double y, int alpha = 255) {
    // Fades from the accent at the given alpha at x0 to fully transparent at x1.
    QLinearGradient gradient(x0, y, x1, y);
    QColor start = kAccent;
    start.setAlpha(alpha);
    QColor end = kAccent;
    end.setAlpha(0);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    // One pixel tall, with its top at y.
    p.fillRect(QRectF(x0, y, x1 - x0, 1), gradient);
}

// Draws text in rect with the given alignment, centred unless flags say otherwise. Painter state
// is saved and restored so the font and pen don't leak to the caller.
void CentredText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                 const QColor& color, int flags = Qt::AlignCenter) {
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, flags, text);
    p.restore();
}

// States of a secondary button: resting, hovered, and the one the Record and New buttons use for
// their leave image.
enum class ButtonLook { NORMAL, OVER, LEAVE };

// A secondary push button filling the whole image.
void SecondaryButton(QPainter& p, const QSize& size, ButtonLook look) {
    // Takes up the whole image; the look sets the gradient and border colours.
    const QRectF r(0, 0, size.width(), size.height());
    // Radius is a quarter of the height, capped at 4: a 24-pixel button gets 4 and a 12-pixel one
    // gets 3.
    const double radius = qMin(4.0, size.height() / 4.0);
    switch (look) {
        case ButtonLook::NORMAL:
            // The fill is inset by half a pixel to line up with the 1-pixel outline that Outline
            // draws inside the full rect.
            VerticalFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kRaisedTop, kRaisedBottom, radius);
            Outline(p, r, kBorderLight, radius);
            break;
        case ButtonLook::OVER:
            VerticalFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), QColor(70, 42, 50),
                         QColor(48, 30, 38), radius);
            Outline(p, r, kAccentLight, radius);
            break;
        case ButtonLook::LEAVE:
            VerticalFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kRaisedBottom, QColor(24, 27, 35),
                         radius);
            Outline(p, r, kAccentDark, radius);
            break;
    }
    // A soft light on the upper edge.
    p.fillRect(QRectF(radius, 1, size.width() - 2 * radius, 1), QColor(255, 255, 255, 22));
}

// The accent push button (Save, Confirm).
void PrimaryButton(QPainter& p, const QSize& size, bool over) {
    const QRectF r(0, 0, size.width(), size.height());
    // Same radius rule and geometry as SecondaryButton, with the accent gradient, so the two kinds
    // line up side by side.
    const double radius = qMin(4.0, size.height() / 4.0);
    if (over) {
        VerticalFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kAccentLight, kAccent, radius);
        Outline(p, r, QColor(255, 170, 176), radius);
    } else {
        VerticalFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kAccent, kAccentDark, radius);
        Outline(p, r, QColor(255, 96, 108), radius);
    }
    // A highlight one pixel tall at y 1, stopping at the corner radius on each side; it is
    // brighter than on secondary buttons.
    p.fillRect(QRectF(radius, 1, size.width() - 2 * radius, 1), QColor(255, 255, 255, 50));
}

// A section header bar: the title is drawn over its left part by the window.
void HeaderBar(QPainter& p, const QSize& size, bool open) {
    // Always 21 pixels tall whatever the image height; images taller than that keep their underlay
    // below.
    const QRectF r(0, 0, size.width(), 21);
    VerticalFill(p, r, QColor(40, 45, 58), QColor(29, 33, 43));
    p.fillRect(QRectF(0, 0, size.width(), 1), QColor(255, 255, 255, 18));
    // The accent line sits on row 20, the bar's last row.
    AccentLine(p, 0, size.width(), 20);
    // The open or closed mark on the right.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccentLight);
    // The mark's centre is 11 pixels in from the right edge at y 10. Open points down and closed
    // points right.
    const double cx = size.width() - 11;
    const double cy = 10;
    QPolygonF mark;
    if (open)
        mark << QPointF(cx - 4, cy - 2) << QPointF(cx + 4, cy - 2) << QPointF(cx, cy + 3);
    else
        mark << QPointF(cx - 2, cy - 4) << QPointF(cx + 3, cy) << QPointF(cx - 2, cy + 4);
    p.drawPolygon(mark);
    p.restore();
}

void PanelBody(QPainter& p, const QRectF& rect) {
    p.fillRect(rect, kPanelBody);
    p.fillRect(QRectF(rect.left(), rect.top(), 1, rect.height()), kBorder);
    p.fillRect(QRectF(rect.right() - 0.0, rect.top(), 1, rect.height()), kBorder);
}

// A radio mark (main window), centred in the image.
void RadioMark(QPainter& p, const QSize& size, bool on) {
    p.setRenderHint(QPainter::Antialiasing);
    // The ring diameter is the shorter side minus 2, centred. A 14 by 14 image gives a 12-pixel
    // ring and, when on, a glowing dot of radius 12/2 - 3 = 3.
    const double d = qMin(size.width(), size.height()) - 2;
    const QRectF ring((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    p.setPen(QPen(on ? kAccentLight : kBorderLight, 1.2));
    p.setBrush(kField);
    p.drawEllipse(ring);
    if (on) {
        QRadialGradient glow(ring.center(), d / 2);
        glow.setColorAt(0, kAccentLight);
        glow.setColorAt(1, kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(ring.center(), d / 2 - 3, d / 2 - 3);
    }
}

// A check box filling the image.
void CheckMark(QPainter& p, const QSize& size, bool on) {
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel inset so the 1-pixel border lands on whole pixels inside the image.
    const QRectF box(0.5, 0.5, size.width() - 1, size.height() - 1);
    p.setPen(QPen(on ? kAccentLight : kBorderLight, 1));
    if (on) {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, kAccentLight);
        g.setColorAt(1, kAccent);
        p.setBrush(g);
    } else {
        p.setBrush(kField);
    }
    p.drawRoundedRect(box, 2, 2);
    if (on) {
        const double w = size.width();
        const double h = size.height();
        // The tick's pen grows with the box: a width of 16 gives 2, and anything under 11.2 wide
        // uses the 1.4 minimum.
        QPen pen(Qt::white, qMax(1.4, w / 8));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPolygonF tick;
        tick << QPointF(w * 0.24, h * 0.52) << QPointF(w * 0.43, h * 0.72)
             << QPointF(w * 0.78, h * 0.28);
        p.drawPolyline(tick);
    }
}

// Glyphs of the title-bar buttons.
enum class TitleGlyph { HELP, MINIMISE, CLOSE };

// Title-bar button: a rounded background only when hovered (accent red for close, grey for the
// others), then the glyph in white when hovered or dim text when not.
void TitleButton(QPainter& p, const QSize& size, TitleGlyph glyph, bool over) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    if (over) {
        p.setPen(Qt::NoPen);
        p.setBrush(glyph == TitleGlyph::CLOSE ? kAccent : QColor(58, 64, 80));
        p.drawRoundedRect(r, 3, 3);
    }
    const QColor ink = over ? QColor(Qt::white) : kTextDim;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    QPen pen(ink, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    switch (glyph) {
        case TitleGlyph::HELP:
            CentredText(p, QRectF(0, 0, size.width(), size.height()), QStringLiteral("?"),
                        ArtFont(12, true), ink);
            break;
        case TitleGlyph::MINIMISE:
            p.drawLine(QPointF(c.x() - 4, c.y() + 3), QPointF(c.x() + 4, c.y() + 3));
            break;
        case TitleGlyph::CLOSE:
            p.drawLine(QPointF(c.x() - 3.5, c.y() - 3.5), QPointF(c.x() + 3.5, c.y() + 3.5));
            p.drawLine(QPointF(c.x() + 3.5, c.y() - 3.5), QPointF(c.x() - 3.5, c.y() + 3.5));
            break;
    }
}

// Filled triangle of about 10 by 9 pixels centred on c. 'T' points up, 'B' down and 'R' right; any
// other character points left.
void Arrow(QPainter& p, const QPointF& c, char direction, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPolygonF shape;
    switch (direction) {
        case 'T':
            shape << QPointF(c.x(), c.y() - 4.5) << QPointF(c.x() + 5, c.y() + 3.5)
                  << QPointF(c.x() - 5, c.y() + 3.5);
            break;
        case 'B':
            shape << QPointF(c.x(), c.y() + 4.5) << QPointF(c.x() + 5, c.y() - 3.5)
                  << QPointF(c.x() - 5, c.y() - 3.5);
            break;
        case 'R':
            shape << QPointF(c.x() + 5, c.y()) << QPointF(c.x() - 3.5, c.y() - 4.5)
                  << QPointF(c.x() - 3.5, c.y() + 4.5);
            break;
        default:
            shape << QPointF(c.x() - 5, c.y()) << QPointF(c.x() + 3.5, c.y() - 4.5)
                  << QPointF(c.x() + 3.5, c.y() + 4.5);
            break;
    }
    p.drawPolygon(shape);
    p.restore();
}

// The QV519 emblem: a slanted, lit chevron.
void Emblem(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = box.width();
    const double h = box.height();
    QPolygonF chevron;
    // Chevron points in unit coordinates, so the emblem stretches to any box the callers give.
    chevron << QPointF(0.00, 0.10) << QPointF(0.42, 0.10) << QPointF(1.00, 0.50)
            << QPointF(0.42, 0.90) << QPointF(0.00, 0.90) << QPointF(0.50, 0.50);
    // Maps each unit point into box: x runs left to right over the width and y top to bottom over
    // the height.
    for (QPointF& point : chevron)
        point = QPointF(box.left() + point.x() * w, box.top() + point.y() * h);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, kAccentLight);
    g.setColorAt(1, kAccentDark);
    p.setPen(QPen(QColor(255, 140, 148), 1));
    p.setBrush(g);
    p.drawPolygon(chevron);
    p.restore();
}

// Draws the "QV519" wordmark at a baseline: "QV" in a white-to-grey fill and "519" in accent red,
// both italic bold at size pixels.
void DrawWordmark(QPainter& p, const QPointF& baseline, double size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = ArtFont(size, true, true);
    QFontMetricsF metrics(font);
    QPainterPath qv;
    qv.addText(baseline, font, QStringLiteral("QV"));
    QPainterPath digits;
    // "519" starts one pixel after the advance of "QV", so the two fills join as one word.
    digits.addText(baseline + QPointF(metrics.horizontalAdvance(QStringLiteral("QV")) + 1, 0), font,
                   QStringLiteral("519"));
    // Both gradients run from size pixels above the baseline down to the baseline, about the cap
    // height, whatever the position.
    QLinearGradient white(0, baseline.y() - size, 0, baseline.y());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(190, 196, 210));
    p.fillPath(qv, white);
    QLinearGradient red(0, baseline.y() - size, 0, baseline.y());
    red.setColorAt(0, kAccentLight);
    red.setColorAt(1, kAccent);
    p.fillPath(digits, red);
    p.restore();
}

// --- Main window ------------------------------------------------------------------------------

void MainBackground(QPainter& p, const QSize& size, int languageId) {
    const int w = size.width();
    const int h = size.height();
    VerticalFill(p, QRectF(0, 0, w, h), kBgTop, kBgBottom);
    // A faint diagonal texture and a red stage light under the keyboard.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 7), 1));
    // Lines rise at 45° from (x, h) to (x + h, 0). Starting at 270 - h puts the first line's top
    // end at x 270, so the texture stays right of that diagonal and off the panel column.
    for (int x = 270 - h; x < w; x += 12)
        p.drawLine(QPointF(x, h), QPointF(x + h, 0));
    // A red radial glow, strong at the centre and gone at radius 420, filled into the area right
    // of the panel column and below the title bar.
    QRadialGradient stage(QPointF(621, 250), 420);
    stage.setColorAt(0, QColor(226, 38, 52, 46));
    stage.setColorAt(0.6, QColor(226, 38, 52, 10));
    stage.setColorAt(1, QColor(226, 38, 52, 0));
    p.fillRect(QRectF(268, 31, w - 268, 566), stage);
    p.restore();

    // Title bar.
    p.fillRect(QRectF(0, 0, w, 30), kTitleBar);
    AccentLine(p, 0, w * 0.7, 30);
    p.fillRect(QRectF(0, 31, w, 1), QColor(0, 0, 0, 90));
    // The small emblem in the title bar's left corner, followed by the window title from x 28.
    Emblem(p, QRectF(9, 8, 13, 14));
    CentredText(p, QRectF(28, 0, 400, 30),
                Tr(languageId, "QV519 RGB Gaming Keyboard", "QV519 RGB 游戏键盘"), ArtFont(12),
                kTextDim, Qt::AlignLeft | Qt::AlignVCenter);

    // The panel column.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(QColor(17, 19, 25));
    p.drawRoundedRect(QRectF(13.5, 104.5, 254, 490), 6, 6);
    p.restore();

    // Hints below the keyboard picture.
    struct Hint {
        const char* title[2];
        const char* text[2];
    };
    // Each hint keeps English at index 0 and Chinese at index 1, picked with lang below.
    const Hint hints[3] = {
        {{"Key assignment", "按键设置"},
         {"Click a key to give it another key, a combination, a macro or a function.",
          "单击按键，可设为其他按键、组合键、宏或功能。"}},
        {{"DIY lighting", "DIY 灯光"},
         {"Choose DIY1 to DIY5, then click keys to colour them one by one.",
          "选择 DIY1 至 DIY5，再单击按键逐个设置颜色。"}},
        {{"Profiles", "配置文件"},
         {"Keep whole configurations under a name and load them again.",
          "将整套设置保存为配置文件，随时重新加载。"}},
    };
    // 1 selects the Chinese strings in hints and 0 the English.
    const int lang = IsChinese(languageId) ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        // Three 210-wide cards on a 225-pixel pitch, so they start at x 290.5, 515.5 and 740.5;
        // the half pixel keeps their 1-pixel borders crisp.
        const QRectF card(290.5 + i * 225, 452.5, 210, 118);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBorder, 1));
        p.setBrush(QColor(20, 23, 30, 235));
        p.drawRoundedRect(card, 6, 6);
        p.restore();
        p.fillRect(QRectF(card.left() + 14, card.top() + 16, 3, 16), kAccent);
        CentredText(p, QRectF(card.left() + 24, card.top() + 12, 180, 24),
                    QString::fromUtf8(hints[i].title[lang]), ArtFont(15, true), kText,
                    Qt::AlignLeft | Qt::AlignVCenter);
        CentredText(p, QRectF(card.left() + 14, card.top() + 44, 184, 66),
                    QString::fromUtf8(hints[i].text[lang]), ArtFont(13), kTextDim,
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    }

    // Bottom bar.
    p.fillRect(QRectF(0, 598, w, h - 598), QColor(13, 15, 20));
    p.fillRect(QRectF(0, 598, w, 1), kBorder);
    AccentLine(p, w * 0.35, w, 598, 0);
    {
        // A second gradient that grows from transparent at 35% of the width to strong red at the
        // right edge, along the bottom bar's top rule.
        QLinearGradient g(w * 0.35, 0, w, 0);
        g.setColorAt(0, QColor(226, 38, 52, 0));
        g.setColorAt(1, QColor(226, 38, 52, 200));
        p.fillRect(QRectF(w * 0.35, 598, w * 0.65, 1), g);
    }
    // Drawn last so the window border sits over everything painted above.
    Outline(p, QRectF(0, 0, w, h), kBorder);
}

// A key cap: a dark body with a lighter face. When lit, a translucent red glow covers the whole
// key rect first and the colours turn red.
void KeyCap(QPainter& p, const SkinRect& key, bool lit) {
    const QRectF outer(key.left + 1, key.top + 1, key.Width() - 2, key.Height() - 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The glow covers the full rect, and the cap below is inset 1 pixel, so the glow shows as a
    // rim around it.
    if (lit) {
        // Light spilling from under the cap.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 60, 72, 120));
        p.drawRoundedRect(QRectF(key.left, key.top, key.Width(), key.Height()), 4, 4);
    }
    VerticalFill(p, outer, lit ? QColor(170, 20, 32) : QColor(38, 42, 53),
                 lit ? QColor(110, 8, 18) : QColor(22, 24, 31), 3);
    Outline(p, outer, lit ? QColor(255, 120, 128) : QColor(12, 13, 17), 3);
    // The face is inset 2 pixels at the sides, 1.5 at the top and 4 at the bottom, which leaves a
    // thicker front lip.
    const QRectF face = outer.adjusted(2, 1.5, -2, -4);
    VerticalFill(p, face, lit ? QColor(255, 92, 102) : QColor(62, 68, 84),
                 lit ? QColor(220, 34, 48) : QColor(47, 52, 65), 2);
    p.restore();
}

// Draws a key's label centred on the key face, shrinking the font until the text fits.
void KeyLegend(QPainter& p, const SkinRect& key, std::string_view label, bool lit) {
    const QString text = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    const QRectF face(key.left + 3, key.top + 2.5, key.Width() - 6, key.Height() - 7);
    // Single characters start at 11 pixels and longer labels at 9.
    double size = text.size() == 1 ? 11 : 9;
    // Hinted, so that thin marks such as "-" and "'" land on whole pixels and stay crisp.
    const auto legendFont = [lit](double pixels) {
        QFont f = ArtFont(pixels, lit);
        f.setHintingPreference(QFont::PreferFullHinting);
        return f;
    };
    QFont font = legendFont(size);
    // Shrinks by 0.5 until the text fits in the face width minus 1 or the size reaches 6. ArtFont
    // rounds, so 8.5 still draws at 9: the real size drops one whole pixel every second step (9,
    // 9, 8, 8, 7, 7, 6).
    while (size > 6 && QFontMetricsF(font).horizontalAdvance(text) > face.width() - 1) {
        size -= 0.5;
        font = legendFont(size);
    }
    CentredText(p, face, text, font, lit ? QColor(Qt::white) : QColor(222, 226, 235));
}

void KeyboardPicture(QPainter& p, const QSize& size, bool lit) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The case: the keys span x 28-664 and y 118-294.
    const QRectF body(9.5, 99.5, size.width() - 19, 214);
    // A translucent black copy shifted 5 pixels down and 2 pixels wider on each side serves as the
    // case's drop shadow.
    QRectF shadow = body.translated(0, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(shadow.adjusted(-2, 0, 2, 2), 12, 12);
    VerticalFill(p, body, QColor(34, 37, 47), QColor(18, 20, 26), 11);
    Outline(p, body, QColor(66, 72, 90), 11);
    // Underglow: the keyboard's light on the desk and its edge.
    QLinearGradient edge(body.left(), 0, body.right(), 0);
    edge.setColorAt(0, QColor(226, 38, 52, 0));
    edge.setColorAt(0.5, QColor(255, 70, 82, 220));
    edge.setColorAt(1, QColor(226, 38, 52, 0));
    // A 2-pixel red glow on the case's bottom edge, 20 pixels in from each end, brightest at the
    // middle.
    p.fillRect(QRectF(body.left() + 20, body.bottom() - 1, body.width() - 40, 2), edge);
    // The deck the keys sit in.
    p.setPen(QPen(QColor(8, 9, 12), 1));
    p.setBrush(QColor(14, 15, 20));
    p.drawRoundedRect(QRectF(22.5, 112.5, 648, 187), 5, 5);
    p.restore();

    // Brand and lock lights on the top band.
    DrawWordmark(p, QPointF(28, 111), 10);
    const char* locks[3] = {"NUM", "CAPS", "SCR"};
    for (int i = 0; i < 3; ++i) {
        // Lock lights at x 560, 596 and 632, each with a 2-pixel dot at y 106 and its label 5
        // pixels to the right.
        const double x = 560 + i * 36;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? kAccentLight : QColor(70, 30, 34));
        p.drawEllipse(QPointF(x, 106), 2, 2);
        p.restore();
        CentredText(p, QRectF(x + 5, 100, 30, 12), QString::fromLatin1(locks[i]), ArtFont(7),
                    kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Each cap is drawn before its own legend, so labels always sit on top of their caps.
    for (const KeyGeometry& key : kKeyGeometry) {
        KeyCap(p, key.rect, lit);
        KeyLegend(p, key.rect, key.label, lit);
    }
}

// Help menu panel: three rows 25 pixels apart with a rule between them, an accent stripe on the
// left edge, and an icon drawn in each row.
void MainHelpWindow(QPainter& p, const QSize& size) {
    const QRectF r(0, 0, size.width(), size.height());
    VerticalFill(p, r, QColor(30, 34, 44), QColor(20, 22, 29));
    Outline(p, r, kBorderLight);
    p.fillRect(QRectF(0, 0, 2, size.height()), kAccent);
    // Rules at y 25 and 50 split the three rows.
    for (int row = 1; row < 3; ++row)
        p.fillRect(QRectF(6, row * 25, size.width() - 12, 1), kBorder);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kAccentLight, 1.2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Home page: a globe.
    const QPointF globe(11, 12.5);
    p.drawEllipse(globe, 5, 5);
    p.drawEllipse(globe, 2.2, 5);
    p.drawLine(QPointF(6, 12.5), QPointF(16, 12.5));
    // Firmware update: an arrow into a tray.
    p.drawLine(QPointF(11, 31), QPointF(11, 40));
    p.drawLine(QPointF(7.5, 36.5), QPointF(11, 40));
    p.drawLine(QPointF(14.5, 36.5), QPointF(11, 40));
    p.drawLine(QPointF(6, 43), QPointF(16, 43));
    // Version: an "i" in a ring.
    p.drawEllipse(QPointF(11, 62.5), 5, 5);
    p.restore();
    // The "i" is text centred in the ring drawn above, with the same centre, (11, 62.5).
    CentredText(p, QRectF(6, 56, 10, 13), QStringLiteral("i"), ArtFont(9, true), kAccentLight);
}

// Logo: a large emblem, the wordmark at 34 pixels, a spaced tagline and an accent line under it.
void MainLogo(QPainter& p, const QSize& size, int languageId) {
    Emblem(p, QRectF(2, 10, 34, 40));
    DrawWordmark(p, QPointF(44, 41), 34);
    const QString tagline = Tr(languageId, "RGB GAMING KEYBOARD", "RGB 游戏键盘");
    // Chinese gets a larger font and wider spacing: 12 pixels with 3 for Chinese against 10 with 2
    // for English.
    QFont font = ArtFont(IsChinese(languageId) ? 12 : 10, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, IsChinese(languageId) ? 3 : 2);
    CentredText(p, QRectF(46, 46, size.width() - 46, 16), tagline, font, kTextDim,
                Qt::AlignLeft | Qt::AlignVCenter);
    AccentLine(p, 46, size.width(), 64);
}

// Three stacked outline diamonds 14 wide and 7 tall, 4 pixels apart, centred on c.
void ProfileIcon(QPainter& p, const QPointF& c, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.3));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        QPolygonF layer;
        // Diamond centres sit at c.y - 4, c.y and c.y + 4.
        const double y = c.y() - 4 + i * 4;
        layer << QPointF(c.x() - 7, y) << QPointF(c.x(), y - 3.5) << QPointF(c.x() + 7, y)
              << QPointF(c.x(), y + 3.5);
        p.drawPolygon(layer);
    }
    p.restore();
}

// Draws one main-window image, chosen by file name. Prefix matches take "over" anywhere in the
// name to mean the hover look. Returns false for names with no artwork, which RenderSkins reports
// as an error.
bool DrawMainImage(QPainter& p, const QString& name, const QSize& size, int languageId) {
    if (name == QLatin1String("main.png")) {
        MainBackground(p, size, languageId);
    } else if (name.startsWith(QLatin1String("button-help-"))) {
        // The title buttons share one painter; the glyph comes from the prefix and the hover state
        // from "over".
        TitleButton(p, size, TitleGlyph::HELP, name.contains(QLatin1String("over")));
    } else if (name.startsWith(QLatin1String("button-min-"))) {
        TitleButton(p, size, TitleGlyph::MINIMISE, name.contains(QLatin1String("over")));
    } else if (name.startsWith(QLatin1String("button-close-"))) {
        TitleButton(p, size, TitleGlyph::CLOSE, name.contains(QLatin1String("over")));
    } else if (name == QLatin1String("logo.png")) {
        MainLogo(p, size, languageId);
    } else if (name == QLatin1String("kb_BK.png") || name == QLatin1String("kb_hl.png")) {
        // One picture serves both names; only kb_hl.png lights the keys.
        KeyboardPicture(p, size, name == QLatin1String("kb_hl.png"));
    } else if (name.startsWith(QLatin1String("button-cancel-"))) {
        SecondaryButton(
            p, size, name.contains(QLatin1String("over")) ? ButtonLook::OVER : ButtonLook::NORMAL);
    } else if (name.startsWith(QLatin1String("button-save-"))) {
        PrimaryButton(p, size, name.contains(QLatin1String("over")));
    } else if (name == QLatin1String("Config.png") || name == QLatin1String("Config-over.png")) {
        // The profile button is a secondary button with ProfileIcon 15 pixels from its left edge,
        // coloured as the hover state says.
        const bool over = name == QLatin1String("Config-over.png");
        SecondaryButton(p, size, over ? ButtonLook::OVER : ButtonLook::NORMAL);
        ProfileIcon(p, QPointF(15, size.height() / 2.0), over ? kAccentLight : kTextDim);
    } else if (name == QLatin1String("HelpWindow.png")) {
        MainHelpWindow(p, size);
    } else if (name == QLatin1String("itemBK.png")) {
        HeaderBar(p, size, true);
    } else if (name == QLatin1String("gamemode_Close.png")) {
        HeaderBar(p, size, false);
    } else if (name == QLatin1String("gamemode_open.png")) {
        // The body is painted below the 21-pixel header first and the header over it, then a
        // divider 2 pixels right of centre from y 28.
        PanelBody(p, QRectF(0, 21, size.width() - 1, size.height() - 21));
        HeaderBar(p, size, true);
        p.fillRect(QRectF(size.width() / 2.0 + 2, 28, 1, size.height() - 34), kBorder);
    } else if (name == QLatin1String("LEDEffect_open.png")) {
        PanelBody(p, QRectF(0, 0, size.width() - 1, size.height()));
    } else if (name == QLatin1String("freq.png")) {
        // Continues the Light body below the brightness row, with a rule above the speed row.
        PanelBody(p, QRectF(0, 0, size.width() - 1, size.height()));
        // A rule at y 42, 9 pixels in from each side.
        p.fillRect(QRectF(9, 42, size.width() - 18, 1), kBorder);
    } else if (name == QLatin1String("Light_Item.png")) {
        const QRectF r(0, 0, size.width(), size.height());
        p.fillRect(r, kField);
        Outline(p, r, kBorderLight, 0);
        p.fillRect(QRectF(size.width() - 16, 1, 1, size.height() - 2), kBorder);
        Arrow(p, QPointF(size.width() - 8, size.height() / 2.0), 'B', kAccentLight);
    } else if (name == QLatin1String("8.png")) {
        p.setRenderHint(QPainter::Antialiasing);
        // A conical gradient from 90°, red at both ends (stops 0 and 1), so the seam where the
        // sweep closes doesn't show.
        QConicalGradient rainbow(QPointF(size.width() / 2.0, size.height() / 2.0), 90);
        const QColor stops[] = {Qt::red,  Qt::yellow,  Qt::green, Qt::cyan,
                                Qt::blue, Qt::magenta, Qt::red};
        // Seven stops at i/6: 0, 1/6, ... 1.
        for (int i = 0; i < 7; ++i)
            rainbow.setColorAt(i / 6.0, stops[i]);
        p.fillRect(QRectF(0, 0, size.width(), size.height()), rainbow);
    } else if (name.startsWith(QLatin1String("Direction-"))) {
        const bool on = name.contains(QLatin1String("Enable"));
        // Index 10 is the first character after the ten-character "Direction-" prefix, and Arrow
        // reads it as the direction letter.
        const char direction = name.at(10).toLatin1();
        const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
        p.setRenderHint(QPainter::Antialiasing);
        // Enabled buttons take the accent gradient and a white arrow; disabled ones stay grey with
        // a dim arrow.
        if (on)
            VerticalFill(p, r, kAccentLight, kAccent, 3);
        else
            VerticalFill(p, r, QColor(40, 45, 57), QColor(30, 34, 43), 3);
        Outline(p, QRectF(0, 0, size.width(), size.height()), on ? QColor(255, 150, 158) : kBorder,
                3);
        Arrow(p, QPointF(size.width() / 2.0, size.height() / 2.0), direction,
              on ? QColor(Qt::white) : kTextDim);
    } else if (name == QLatin1String("Enable.png") || name == QLatin1String("Disable.png")) {
        RadioMark(p, size, name == QLatin1String("Enable.png"));
    } else if (name == QLatin1String("MacroManagementBK.png")) {
        PanelBody(p, QRectF(0, 0, size.width() - 1, size.height()));
        AccentLine(p, 0, size.width(), 0, 120);
    } else if (name == QLatin1String("MacroButton3.png")) {
        const QRectF r(0, 0, size.width(), size.height());
        VerticalFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), QColor(52, 58, 74), QColor(36, 40, 52),
                     3);
        Outline(p, r, kBorderLight, 3);
        Arrow(p, QPointF(size.width() - 10, size.height() / 2.0), 'R', kAccentLight);
    } else if (name == QLatin1String("Thumb.png")) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
        // The light point sits up and to the left of centre, with a radius of the full width, so
        // the knob darkens toward the lower right.
        QRadialGradient knob(QPointF(size.width() * 0.4, size.height() * 0.35), size.width());
        knob.setColorAt(0, kAccentLight);
        knob.setColorAt(1, kAccentDark);
        p.setPen(QPen(QColor(255, 170, 176), 1));
        p.setBrush(knob);
        p.drawRoundedRect(r, 4, 4);
        p.fillRect(QRectF(size.width() / 2.0 - 0.5, 4, 1, size.height() - 8),
                   QColor(255, 255, 255, 160));
    } else {
        // Unknown name: nothing has been drawn, and RenderSkinImage returns a null image.
        return false;
    }
    return true;
}

// --- Key-assignment dialog --------------------------------------------------------------------

void DialogFrame(QPainter& p, const QSize& size, int titleHeight) {
    // Shared dialog base: the window gradient, a title bar titleHeight pixels tall with an accent
    // line under it, and an outer border.
    VerticalFill(p, QRectF(0, 0, size.width(), size.height()), kBgTop, kBgBottom);
    p.fillRect(QRectF(0, 0, size.width(), titleHeight), kTitleBar);
    // The accent line fades out by 80% of the width.
    AccentLine(p, 0, size.width() * 0.8, titleHeight);
    Outline(p, QRectF(0, 0, size.width(), size.height()), kBorder);
}

// An input field: a dark fill with a 1-pixel border inside rect.
void FieldFrame(QPainter& p, const QRectF& rect) {
    p.fillRect(rect, kField);
    Outline(p, rect, kBorder);
}

// Key-assignment dialog images. Some names match case-insensitively through lower, others only
// exactly as written.
bool DrawCustomImage(QPainter& p, const QString& name, const QSize& size) {
    // Lowercase copy for the tests that accept any letter case of a name.
    const QString lower = name.toLower();
    if (name == QLatin1String("Custom_BK.png")) {
        DialogFrame(p, size, 20);
        p.fillRect(QRectF(1, 58, size.width() - 2, 182), kPanelBody);
        FieldFrame(p, QRectF(18, 87, 284, 19));
        FieldFrame(p, QRectF(18, 137, 284, 19));
        p.fillRect(QRectF(0, 240, size.width(), 1), kBorder);
    } else if (lower.startsWith(QLatin1String("button-close-"))) {
        // The close button, matched in any letter case, with "over" selecting the hover look.
        TitleButton(p, size, TitleGlyph::CLOSE, lower.contains(QLatin1String("over")));
    } else if (name == QLatin1String("large_button.png")) {
        VerticalFill(p, QRectF(0, 0, size.width(), size.height()), QColor(36, 40, 51),
                     QColor(22, 25, 32));
        p.fillRect(QRectF(size.width() - 1, 3, 1, size.height() - 6), kBorderLight);
        p.fillRect(QRectF(0, size.height() - 1, size.width(), 1), kBorder);
    } else if (name == QLatin1String("single_combine_option.png")) {
        p.fillRect(QRectF(0, 0, size.width(), size.height()), QColor(18, 20, 26));
        p.fillRect(QRectF(0, size.height() - 1, size.width(), 1), kBorder);
    } else if (name == QLatin1String("cursor.png")) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentLight);
        QPolygonF mark;
        // A downward triangle 6 pixels tall hanging from the top edge across the full width.
        mark << QPointF(0, 0) << QPointF(size.width(), 0) << QPointF(size.width() / 2.0, 6);
        p.drawPolygon(mark);
    } else if (lower == QLatin1String("enable.png") || lower == QLatin1String("disable.png")) {
        CheckMark(p, size, lower == QLatin1String("enable.png"));
    } else if (lower.startsWith(QLatin1String("button-cancel-"))) {
        SecondaryButton(
            p, size, lower.contains(QLatin1String("over")) ? ButtonLook::OVER : ButtonLook::NORMAL);
    } else if (lower.startsWith(QLatin1String("button-save-"))) {
        PrimaryButton(p, size, lower.contains(QLatin1String("over")));
    } else if (name == QLatin1String("Macro_BK.png")) {
        const QRectF r(0, 0, size.width(), size.height());
        p.fillRect(r, QColor(19, 21, 28));
        Outline(p, r, kBorder, 0);
        for (int row = 1; row < 4; ++row)
            p.fillRect(QRectF(6, row * 30 - 2, size.width() - 12, 1), QColor(40, 44, 56));
    } else if (name == QLatin1String("Advanced.png")) {
        FieldFrame(p, QRectF(0, 0, size.width(), size.height()));
    } else if (name == QLatin1String("view.png") || name == QLatin1String("view02.png")) {
        // view02.png is the highlighted look on the accent button; view.png is the plain secondary
        // look. Both get the same folder outline.
        const bool over = name == QLatin1String("view02.png");
        if (over)
            PrimaryButton(p, size, false);
        else
            SecondaryButton(p, size, ButtonLook::NORMAL);
        // A folder.
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = over ? QColor(Qt::white) : kText;
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        const double cx = size.width() / 2.0;
        QPolygonF folder;
        folder << QPointF(cx - 7, 4.5) << QPointF(cx - 2.5, 4.5) << QPointF(cx - 1, 6)
               << QPointF(cx + 7, 6) << QPointF(cx + 7, 12) << QPointF(cx - 7, 12);
        p.drawPolygon(folder);
    } else {
        return false;
    }
    return true;
}

// --- DIY colour dialog ------------------------------------------------------------------------

bool DrawDiyImage(QPainter& p, const QString& name, const QSize& size, int languageId) {
    // DIY colour dialog images, some matched in any letter case.
    const QString lower = name.toLower();
    if (name == QLatin1String("main_bk.png")) {
        DialogFrame(p, size, 20);
        // The close corner.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(kTextDim, 1.4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(222, 3), QPointF(228, 9));
        p.drawLine(QPointF(228, 3), QPointF(222, 9));
        p.restore();
        // A colour bar under each channel, spanning its label and mark.
        const bool chinese = IsChinese(languageId);
        // Colour bars under the three channels. The second and third start 10 pixels later for
        // Chinese: English spans 16-66, 86-146 and 166-216, Chinese 16-66, 96-146 and 176-226.
        const int starts[3] = {16, chinese ? 96 : 86, chinese ? 176 : 166};
        const int ends[3] = {66, 146, chinese ? 226 : 216};
        const QColor colours[3] = {QColor(255, 40, 40), QColor(40, 220, 70), QColor(50, 110, 255)};
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(starts[i], 72, ends[i] - starts[i], 2), colours[i]);
        p.fillRect(QRectF(10, 40, size.width() - 20, 1), kBorder);
    } else if (lower == QLatin1String("enable.png") || lower == QLatin1String("disable.png")) {
        CheckMark(p, size, lower == QLatin1String("enable.png"));
    } else if (lower == QLatin1String("confirm.png")) {
        PrimaryButton(p, size, false);
    } else if (lower == QLatin1String("cancel.png")) {
        SecondaryButton(p, size, ButtonLook::NORMAL);
    } else {
        return false;
    }
    return true;
}

// --- Profile dialog ---------------------------------------------------------------------------

void PlusIcon(QPainter& p, const QPointF& c, const QColor& color) {
    // A plus 12 pixels across with round caps, centred on c.
    QPen pen(color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
}

// A bin outline with a lid line, a handle line above it and two inner slats, centred on c.
void TrashIcon(QPainter& p, const QPointF& c, const QColor& color) {
    QPen pen(color, 1.4);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(c.x() - 7, c.y() - 5), QPointF(c.x() + 7, c.y() - 5));
    p.drawLine(QPointF(c.x() - 2, c.y() - 7), QPointF(c.x() + 2, c.y() - 7));
    QPolygonF bin;
    bin << QPointF(c.x() - 5, c.y() - 4) << QPointF(c.x() + 5, c.y() - 4)
        << QPointF(c.x() + 4, c.y() + 7) << QPointF(c.x() - 4, c.y() + 7);
    p.drawPolygon(bin);
    p.drawLine(QPointF(c.x() - 1.5, c.y() - 1.5), QPointF(c.x() - 1.5, c.y() + 4.5));
    p.drawLine(QPointF(c.x() + 1.5, c.y() - 1.5), QPointF(c.x() + 1.5, c.y() + 4.5));
}

// Profile dialog images, matched by exact name.
bool DrawConfigImage(QPainter& p, const QString& name, const QSize& size) {
    if (name == QLatin1String("Config.png")) {
        DialogFrame(p, size, 31);
        p.fillRect(QRectF(1, 34, 260, 540), kPanelBody);
        Outline(p, QRectF(0, 33, 262, 542), kBorder);
        p.fillRect(QRectF(0, 574, size.width(), size.height() - 574), QColor(13, 15, 20));
    } else if (name == QLatin1String("button-close-normal.png")) {
        TitleButton(p, size, TitleGlyph::CLOSE, false);
    } else if (name == QLatin1String("New.png") || name == QLatin1String("Delete.png")) {
        SecondaryButton(p, size, ButtonLook::NORMAL);
        p.setRenderHint(QPainter::Antialiasing);
        // The icon sits at a fixed y of 34, centred horizontally on the button.
        const QPointF icon(size.width() / 2.0, 34);
        if (name == QLatin1String("New.png"))
            PlusIcon(p, icon, kAccentLight);
        else
            TrashIcon(p, icon, kAccentLight);
    } else {
        return false;
    }
    return true;
}

// --- Macro manager ----------------------------------------------------------------------------

bool DrawMacroManagerImage(QPainter& p, const QString& name, const QSize& size) {
    // Macro manager images; both Record and New buttons take their look from "over" or "leave" in
    // the name.
    if (name == QLatin1String("MacroManagement.png")) {
        DialogFrame(p, size, 34);
        FieldFrame(p, QRectF(18, 78, 117, 279));
        FieldFrame(p, QRectF(148, 78, 117, 279));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBorder, 1));
        p.setBrush(kPanelBody);
        p.drawRoundedRect(QRectF(280.5, 55.5, 121, 302), 5, 5);
        p.restore();
        p.fillRect(QRectF(288, 142, 105, 1), kBorder);
        p.fillRect(QRectF(288, 292, 105, 1), kBorder);
        FieldFrame(p, QRectF(294, 329, 88, 22));
        p.fillRect(QRectF(0, 396, size.width(), 1), kBorder);
    } else if (name.startsWith(QLatin1String("Record-"))) {
        // "over" is tested before "leave", so a name holding both gets the hover look.
        const ButtonLook look = name.contains(QLatin1String("over"))    ? ButtonLook::OVER
                                : name.contains(QLatin1String("leave")) ? ButtonLook::LEAVE
                                                                        : ButtonLook::NORMAL;
        SecondaryButton(p, size, look);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look == ButtonLook::NORMAL ? kAccent : kAccentLight);
        p.drawEllipse(QPointF(8, size.height() / 2.0), 3.5, 3.5);
    } else if (name == QLatin1String("Pane.png") || name == QLatin1String("PaneMakingTick.png")) {
        CheckMark(p, size, name == QLatin1String("PaneMakingTick.png"));
    } else if (name.startsWith(QLatin1String("button-new-"))) {
        SecondaryButton(p, size,
                        name.contains(QLatin1String("over"))    ? ButtonLook::OVER
                        : name.contains(QLatin1String("leave")) ? ButtonLook::LEAVE
                                                                : ButtonLook::NORMAL);
    } else {
        return false;
    }
    return true;
}

// --- Splash -----------------------------------------------------------------------------------

void Splash(QPainter& p, const QSize& size, int languageId) {
    const int w = size.width();
    const int h = size.height();
    VerticalFill(p, QRectF(0, 0, w, h), QColor(22, 25, 33), QColor(8, 9, 12));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A red glow centred at 45% of the height with a radius of 55% of the width, fading out
    // completely.
    QRadialGradient glow(QPointF(w / 2.0, h * 0.45), w * 0.55);
    glow.setColorAt(0, QColor(226, 38, 52, 70));
    glow.setColorAt(1, QColor(226, 38, 52, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    p.restore();
    Emblem(p, QRectF(w / 2.0 - 118, 78, 50, 58));
    DrawWordmark(p, QPointF(w / 2.0 - 58, 128), 52);
    QFont font = ArtFont(IsChinese(languageId) ? 15 : 13, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    CentredText(p, QRectF(0, 146, w, 22), Tr(languageId, "RGB GAMING KEYBOARD", "RGB 游戏键盘"),
                font, kTextDim);
    // The lighting strip of the keyboard.
    QLinearGradient rgb(40, 0, w - 40, 0);
    const QColor stops[] = {QColor(255, 40, 60), QColor(255, 160, 0),  QColor(40, 220, 90),
                            QColor(0, 190, 255), QColor(120, 60, 255), QColor(255, 40, 160)};
    // Six stops at i/5: 0, 0.2, ... 1, spread across x 40 to w - 40.
    for (int i = 0; i < 6; ++i)
        rgb.setColorAt(i / 5.0, stops[i]);
    p.fillRect(QRectF(40, 196, w - 80, 3), rgb);
    CentredText(p, QRectF(0, 212, w, 20), Tr(languageId, "Loading…", "正在加载…"), ArtFont(12),
                kTextDim);
    Outline(p, QRectF(0, 0, w, h), kBorder);
}

// Sends one image to its window's drawing function and returns whether that function knew the
// name.
bool DrawElement(SkinWindow window, const QString& name, QPainter& p, const QSize& size,
                 int languageId) {
    switch (window) {
        case SkinWindow::MAIN:
            return DrawMainImage(p, name, size, languageId);
        case SkinWindow::CUSTOM:
            return DrawCustomImage(p, name, size);
        case SkinWindow::DIY:
            return DrawDiyImage(p, name, size, languageId);
        case SkinWindow::CONFIG:
            return DrawConfigImage(p, name, size);
        case SkinWindow::MACRO_MANAGER:
            return DrawMacroManagerImage(p, name, size);
        case SkinWindow::SPLASH:
            // The splash window has exactly one image name.
            if (name == QLatin1String("SplashScreen.png")) {
                Splash(p, size, languageId);
                return true;
            }
            return false;
    }
    return false;
}

// Panels that other images are drawn on: later images take them as their underlay.
bool IsSurface(const QString& name) {
    // Built once, on first call. Names must match exactly, letter case included.
    static const QSet<QString> surfaces = {
        QStringLiteral("itemBK.png"),        QStringLiteral("LEDEffect_open.png"),
        QStringLiteral("freq.png"),          QStringLiteral("MacroManagementBK.png"),
        QStringLiteral("gamemode_open.png"), QStringLiteral("Macro_BK.png"),
    };
    return surfaces.contains(name);
}

// Writes image as PNG through QSaveFile. On failure it sets *error with the path and returns
// false, so error must not be null.
bool WritePng(const QImage& image, const QString& path, QString* error) {
    // The file appears whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, "png");
    // If the write fails, commit is never reached and nothing replaces an existing file at path.
    if (!writer.write(image) || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

}  // namespace

// Renders one placement: a copy of the underlay's pixels under the placement, with the element
// drawn on top. Returns a null image when no artwork matches the name.
QImage RenderSkinImage(SkinWindow window, const SkinImagePlacement& placement, int languageId,
                       const QImage& underlay) {
    const QString name =
        QString::fromUtf8(placement.name.data(), static_cast<qsizetype>(placement.name.size()));
    const QRect rect(placement.x, placement.y, placement.width, placement.height);
    // The placement rect is read in the underlay's coordinates, which are the window coordinates
    // the placements use.
    QImage image = UnderlayOf(underlay, rect);
    QPainter painter(&image);
    // Only text antialiasing is set here; the helpers turn on shape antialiasing for themselves
    // where they need it.
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!DrawElement(window, name, painter, rect.size(), languageId)) {
        // Ends the painter before the image is returned, so painting on it has finished.
        painter.end();
        return {};
    }
    painter.end();
    return image;
}

// Renders every window of the catalog for one language and stops at the first error, leaving its
// message in *error. Files already written stay on disk.
bool RenderSkins(const QString& programDir, int languageId, QString* error) {
    for (const SkinWindowImages& entry : SkinCatalog()) {
        // Each window gets its own subdirectory for the language, resolved under programDir.
        const QString dir =
            QDir(programDir)
                .filePath(QString::fromStdString(SkinSubdirectory(entry.window, languageId)));
        // mkpath also succeeds when the directory already exists.
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("cannot create %1").arg(dir);
            return false;
        }
        // Starts empty for every window, so no window's art leaks into another's.
        QImage canvas;  // the background with the panels drawn on it so far
        QSet<QString> written;
        for (const SkinImagePlacement& placement : entry.images) {
            const QString name = QString::fromUtf8(placement.name.data(),
                                                   static_cast<qsizetype>(placement.name.size()));
            // One file per name whatever its letter case, so the skin also works where names
            // ignore case.
            if (written.contains(name.toLower()))
                continue;
            // The first image of a window gets the panel-colour fill as its underlay, since the
            // canvas is still null.
            const QImage image = RenderSkinImage(entry.window, placement, languageId, canvas);
            if (image.isNull()) {
                *error = QStringLiteral("no artwork for %1").arg(name);
                return false;
            }
            // The first image always becomes the canvas, surface or not, so the catalog must list
            // a window's background first.
            if (canvas.isNull()) {
                canvas = image;
            } else if (IsSurface(name)) {
                QPainter painter(&canvas);
                painter.drawImage(placement.x, placement.y, image);
            }
            // Writes each image as it is rendered, so an error stops the run partway through.
            if (!WritePng(image, QDir(dir).filePath(name), error))
                return false;
            // Recorded in lowercase, so a later name differing only in case is skipped and the
            // first one rendered wins.
            written.insert(name.toLower());
        }
    }
    return true;
}

}  // namespace qv519
