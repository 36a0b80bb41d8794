/*
 * Draws the control bitmaps and the application icon as PNG files, and writes the icon as SVG too.
 * RenderControlBitmaps walks kControlBitmaps, picks a drawing routine for each entry by comparing
 * its file name, and saves the result. It then renders the icon once for each entry of kIconSizes
 * and once as SVG text. Both icon paths read the same list built by IconShapes, in 256-unit
 * coordinates: the PNG path scales a QPainter to the target size, and the SVG path prints each
 * shape as a rect. Files go through QSaveFile, so a failed write leaves no partial file behind.
 */
#include "tools/skin_gen/control_bitmaps.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <cstring>
#include <vector>

namespace qv519 {

namespace {

// ---- The application icon: rounded rectangles in a 256-unit square, drawn both as SVG and
// with QPainter, so the desktop's SVG and the PNG sizes show the same picture.

struct Stop {
    // Position along the gradient, from 0 to 1, as QLinearGradient::setColorAt and SVG stop
    // offsets both expect.
    double offset;
    QColor colour;
};

// One rounded rectangle of the icon, in 256-unit coordinates. PaintShape and ApplicationIconSvg
// turn the same record into a QPainter call and an SVG rect, so a field added here needs handling
// in both.
struct IconShape {
    QRectF rect;
    double radius;
    std::vector<Stop> fill;  // one stop: a plain colour; more: a gradient
    bool horizontal;         // gradient direction: left to right, else top to bottom
    QColor stroke;           // invalid: no outline
    double strokeWidth;
    int minSize;  // left out of icons smaller than this, where it would only blur
};

// Side of the square the icon shapes are laid out in; RenderApplicationIcon divides the target
// size by it to get the painter scale.
constexpr double kIconUnits = 256.0;

// Six stops spaced 0.2 apart, used both as the gradient of the icon's top bar and as the table
// RainbowAt samples from.
std::vector<Stop> Rainbow() {
    return {{0.0, QColor("#ff3b3b")}, {0.2, QColor("#ffb02e")}, {0.4, QColor("#f6f03a")},
            {0.6, QColor("#3be07a")}, {0.8, QColor("#3ba8ff")}, {1.0, QColor("#c04bff")}};
}

// Samples the rainbow at t by linear interpolation between the two stops around it. For t = 0.5,
// the loop stops at i = 3 (offset 0.6), f = (0.5 - 0.4) / (0.6 - 0.4) = 0.5, and each channel
// comes out halfway between stops 2 and 3, rounded to a whole value.
QColor RainbowAt(double t) {
    const std::vector<Stop> stops = Rainbow();
    // Starts at 1 so that stops[i - 1] always exists; a t at or below 0 lands in the first segment
    // with f at or below 0.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].offset) {
            const double f = (t - stops[i - 1].offset) / (stops[i].offset - stops[i - 1].offset);
            const QColor& a = stops[i - 1].colour;
            const QColor& b = stops[i].colour;
            // Whole channel values keep the SVG and the PNGs on the same colours.
            return QColor(qRound(a.red() + (b.red() - a.red()) * f),
                          qRound(a.green() + (b.green() - a.green()) * f),
                          qRound(a.blue() + (b.blue() - a.blue()) * f));
        }
    }
    // Reached only when t is above the last offset (1.0), so such values clamp to the last colour.
    return stops.back().colour;
}

// Order matters: shapes are painted and written into the SVG in this order, so later entries cover
// earlier ones. The order here is frame, rainbow bar, key panel, then key caps.
std::vector<IconShape> IconShapes() {
    std::vector<IconShape> shapes;
    // Background square: 8-unit margin, top-to-bottom gradient, outlined; minSize 0 keeps it at
    // every size.
    shapes.push_back({QRectF(8, 8, 240, 240),
                      52,
                      {{0, QColor("#2b2f3d")}, {1, QColor("#101118")}},
                      false,
                      QColor("#454b60"),
                      4,
                      0});
    // Rainbow bar: the one horizontal gradient, with no outline (an invalid QColor).
    shapes.push_back({QRectF(40, 54, 176, 16), 8, Rainbow(), true, QColor(), 0, 0});
    // Key panel the caps sit on: 196 by 124 units, starting at y 90.
    shapes.push_back({QRectF(30, 90, 196, 124),
                      16,
                      {{0, QColor("#1d2029")}, {1, QColor("#15161d")}},
                      false,
                      QColor("#5a6078"),
                      4,
                      0});
    // Key caps in three rows, lit by the rainbow from left to right; the bottom row holds a
    // space bar over four key places.
    for (int row = 0; row < 3; ++row) {
        // Caps sit on a 28-unit pitch and are 24 units wide, so each gap is 4 units: column 0
        // starts at x 44 and column 5 ends at x 208.
        for (int col = 0; col < 6; ++col) {
            const double x = 44 + 28 * col;
            double width = 24;
            // On the bottom row, columns 2 to 4 are skipped and column 1 becomes one cap 28*3 + 24
            // = 108 units wide (x 72 to 180), which covers the four places. That row ends up with
            // three caps, and the list holds 18 caps in all.
            if (row == 2 && col >= 1 && col <= 4) {
                if (col > 1)
                    continue;
                width = 28 * 3 + 24;
            }
            // Maps the cap's centre to 0..1 across the 164-unit span from x 44 to 208. Column 0
            // gives 12/164 ≈ 0.07, column 5 gives 152/164 ≈ 0.93, and the space bar gives (72 + 54
            // - 44)/164 = 0.5.
            const double t = (x + width / 2 - 44) / (28 * 5 + 24);
            // Each cap is 26 units tall on a 34-unit row pitch, starting at y 104. It has a plain
            // fill (one stop) and no outline, and minSize 32 drops it from icons smaller than 32
            // pixels.
            shapes.push_back({QRectF(x, 104 + 34 * row, width, 26),
                              5,
                              {{0, RainbowAt(t)}},
                              false,
                              QColor(),
                              0,
                              32});
        }
    }
    return shapes;
}

// Up to six significant digits with no trailing zeros, so SVG attributes read "52" and "0.2"
// rather than "52.000000".
QString Num(double v) {
    return QString::number(v, 'g', 6);
}

// Paints one icon shape with the painter's current transform, so callers scale first and pass unit
// coordinates.
void PaintShape(QPainter& p, const IconShape& shape) {
    QBrush brush;
    // A single stop means a plain brush. With two or more stops, the gradient runs along the
    // shape's own rect, which matches SVG's default bounding-box gradient units.
    if (shape.fill.size() == 1) {
        brush = shape.fill.front().colour;
    } else {
        const QRectF& r = shape.rect;
        // Horizontal gradients go to the top-right corner and vertical ones to the bottom-left,
        // matching the x2/y2 that ApplicationIconSvg writes.
        QLinearGradient g(r.topLeft(), shape.horizontal ? r.topRight() : r.bottomLeft());
        for (const Stop& s : shape.fill)
            g.setColorAt(s.offset, s.colour);
        brush = g;
    }
    p.setBrush(brush);
    // An invalid stroke colour turns the outline off altogether.
    if (shape.stroke.isValid())
        p.setPen(QPen(shape.stroke, shape.strokeWidth));
    else
        p.setPen(Qt::NoPen);
    // The same radius on both axes matches the SVG rect, which gives only rx and lets ry take the
    // same value.
    p.drawRoundedRect(shape.rect, shape.radius, shape.radius);
}

// ---- Control bitmaps.

QImage Blank(const ControlBitmapInfo& info) {
    // Premultiplied ARGB filled with transparent, so anything a drawing routine leaves untouched
    // stays see-through in the PNG.
    QImage image(info.width, info.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws an arrow filling the whole image, pointing down when down is true. It is drawn as the down
// shape and then mirrored vertically for up. For a 16 by 16 image, the shaft spans x 5.76 to
// 10.24, the head spans x 1 to 15 from y 8, and the tip is at (8, 15), or at (8, 1) once mirrored.
void DrawArrow(QImage& image, bool down, const QColor& colour) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double w = image.width();
    const double h = image.height();
    QPolygonF arrow;
    // Shaft from the far edge to the middle, head from the middle to the near edge.
    arrow << QPointF(w * 0.36, 1) << QPointF(w * 0.64, 1) << QPointF(w * 0.64, h * 0.5)
          << QPointF(w - 1, h * 0.5) << QPointF(w / 2, h - 1) << QPointF(1, h * 0.5)
          << QPointF(w * 0.36, h * 0.5);
    // Mirroring uses h - y, so the shaft's edge at y 1 moves to y h - 1 and the tip moves to y 1.
    if (!down) {
        for (QPointF& pt : arrow)
            pt.setY(h - pt.y());
    }
    p.drawPolygon(arrow);
}

// Clock face: a ringed disc, two hands from the centre (one up, one to the right) and a centre
// dot.
QImage DrawClock(const ControlBitmapInfo& info) {
    QImage image = Blank(info);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(info.width / 2.0, info.height / 2.0);
    // One unit less than half the width keeps most of the 1.6-pixel ring inside the image.
    const double r = info.width / 2.0 - 1.0;
    p.setPen(QPen(QColor("#4da6ff"), 1.6));
    p.setBrush(QColor("#16263b"));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor("#cfe6ff"), 1.4, Qt::SolidLine, Qt::RoundCap));
    // The upward hand is 0.65 of the radius long and the sideways hand 0.5, so the two can be told
    // apart.
    p.drawLine(c, c + QPointF(0, -r * 0.65));
    p.drawLine(c, c + QPointF(r * 0.5, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#cfe6ff"));
    p.drawEllipse(c, 1.3, 1.3);
    return image;
}

QImage DrawThumb(const ControlBitmapInfo& info) {
    QImage image = Blank(info);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset places the 1-pixel outline on pixel centres, so it draws crisp and
    // stays inside the image.
    const QRectF r(0.5, 0.5, info.width - 1.0, info.height - 1.0);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor("#f4f5f8"));
    g.setColorAt(1, QColor("#a9aebd"));
    p.setBrush(g);
    p.setPen(QPen(QColor("#2a2d38"), 1));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QPen(QColor("#e53935"), 2));
    // Drawn at half the width, so the line sits centred on the thumb.
    p.drawLine(QPointF(info.width / 2.0, 3.5), QPointF(info.width / 2.0, info.height - 3.5));
    return image;
}

// Slider channel: a 6-pixel groove centred vertically, with a gradient running the full width and
// a faint highlight line.
QImage DrawChannel(const ControlBitmapInfo& info) {
    QImage image = Blank(info);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double grooveHeight = 6;
    // The groove's top is (height - 6) / 2, so a 20-pixel-high image puts it at y 7 to 13.
    const QRectF groove(0.5, (info.height - grooveHeight) / 2.0, info.width - 1.0, grooveHeight);
    QLinearGradient g(groove.topLeft(), groove.topRight());
    g.setColorAt(0, QColor("#4a0d14"));
    g.setColorAt(0.6, QColor("#c62828"));
    g.setColorAt(1, QColor("#ff8a65"));
    p.setBrush(g);
    p.setPen(QPen(QColor("#0b0c10"), 1));
    p.drawRoundedRect(groove, 3, 3);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1));
    // A white line at alpha 50, 1.5 pixels below the groove top and 3 pixels in from each end,
    // lights its upper edge.
    p.drawLine(QPointF(3, groove.top() + 1.5), QPointF(info.width - 3, groove.top() + 1.5));
    return image;
}

// List background: opaque, with a top-to-bottom gradient and a faint line on every third row.
QImage DrawListBackground(const ControlBitmapInfo& info) {
    QImage image(info.width, info.height, QImage::Format_RGB32);
    QPainter p(&image);
    // The opaque format needs no transparent fill, because the gradient fillRect covers every
    // pixel first.
    QLinearGradient g(0, 0, 0, info.height);
    g.setColorAt(0, QColor("#1d1f28"));
    g.setColorAt(1, QColor("#111218"));
    p.fillRect(image.rect(), g);
    // Faint scan lines give the panel some texture without competing with the text.
    for (int y = 0; y < info.height; y += 3)
        p.fillRect(0, y, info.width, 1, QColor(255, 255, 255, 6));
    return image;
}

// Tree expand mark: a triangle pointing down when expanded and right when collapsed, each spanning
// most of the image.
QImage DrawTreeMark(const ControlBitmapInfo& info, bool expanded) {
    QImage image = Blank(info);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#d0d3dc"));
    const double w = info.width;
    const double h = info.height;
    QPolygonF triangle;
    if (expanded)
        triangle << QPointF(w * 0.15, h * 0.3) << QPointF(w * 0.85, h * 0.3)
                 << QPointF(w * 0.5, h * 0.78);
    else
        triangle << QPointF(w * 0.3, h * 0.15) << QPointF(w * 0.78, h * 0.5)
                 << QPointF(w * 0.3, h * 0.85);
    p.drawPolygon(triangle);
    return image;
}

// Button strip: kButtonStripFrames equal frames side by side, each a rounded button with a centre
// dot, in the colours of its entry in looks.
QImage DrawButtonStrip(const ControlBitmapInfo& info) {
    QImage image = Blank(info);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Integer division: any leftover columns at the right stay transparent.
    const int frameWidth = info.width / kButtonStripFrames;
    struct Look {
        const char* fill;
        const char* outline;
    };
    const Look looks[kButtonStripFrames] = {
        {"#2a2d38", "#555b70"}, {"#3a3f50", "#8a93b0"}, {"#b3261e", "#ff6b5b"}};
    for (int f = 0; f < kButtonStripFrames; ++f) {
        // Each frame is inset 1.5 pixels on every side within its slot, so neighbouring frames
        // never touch.
        const QRectF r(f * frameWidth + 1.5, 1.5, frameWidth - 3.0, info.height - 3.0);
        p.setBrush(QColor(looks[f].fill));
        p.setPen(QPen(QColor(looks[f].outline), 1.5));
        p.drawRoundedRect(r, 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#e8e9ee"));
        p.drawEllipse(r.center(), 3, 3);
    }
    return image;
}

bool Save(const QImage& image, const QString& path) {
    // A half-written file must never pass for a bitmap: write aside, then rename.
    QSaveFile file(path);
    // On any failure the QSaveFile is never committed, so nothing replaces whatever file already
    // sits at path.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG"))
        return false;
    return file.commit();
}

}  // namespace

// Chooses a drawing routine by comparing file names as C strings, so any ControlBitmapInfo with a
// matching file works, not only the constant itself.
QImage RenderControlBitmap(const ControlBitmapInfo& info) {
    const auto is = [&](const ControlBitmapInfo& other) {
        return std::strcmp(info.file, other.file) == 0;
    };
    if (is(kEventDownBitmap)) {
        QImage image = Blank(info);
        DrawArrow(image, true, QColor("#ff6b3d"));
        return image;
    }
    if (is(kEventUpBitmap)) {
        QImage image = Blank(info);
        DrawArrow(image, false, QColor("#3ddc84"));
        return image;
    }
    if (is(kEventDelayBitmap))
        return DrawClock(info);
    if (is(kSliderThumbBitmap))
        return DrawThumb(info);
    if (is(kSliderChannelBitmap))
        return DrawChannel(info);
    if (is(kListBackgroundBitmap))
        return DrawListBackground(info);
    if (is(kTreeCollapsedBitmap))
        return DrawTreeMark(info, false);
    if (is(kTreeExpandedBitmap))
        return DrawTreeMark(info, true);
    if (is(kButtonStripBitmap))
        return DrawButtonStrip(info);
    // Unknown entries give a null image. QImage::save fails on it, so RenderControlBitmaps counts
    // that file as failed.
    return QImage();
}

// Renders the icon at size by size pixels. Caps are left out below 32 pixels, so small icons show
// only the frame, bar and panel.
QImage RenderApplicationIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales unit coordinates to pixels: for size 48 the factor is 0.1875, and the 240-unit
    // background becomes 45 pixels.
    p.scale(size / kIconUnits, size / kIconUnits);
    for (const IconShape& shape : IconShapes()) {
        if (size >= shape.minSize)
            PaintShape(p, shape);
    }
    return image;
}

// Builds the SVG from the same shapes in the same order. Each gradient shape gets its own
// linearGradient in defs, and each shape becomes one rect in the body.
QString ApplicationIconSvg() {
    QString defs;
    QString body;
    int gradients = 0;
    for (const IconShape& shape : IconShapes()) {
        QString fill;
        if (shape.fill.size() == 1) {
            fill = shape.fill.front().colour.name();
        } else {
            // Ids are numbered only over gradient shapes, so the background gets g0, the rainbow
            // bar g1 and the key panel g2.
            const QString id = QStringLiteral("g%1").arg(gradients++);
            defs += QStringLiteral(
                        "    <linearGradient id=\"%1\" x1=\"0\" y1=\"0\" x2=\"%2\" y2=\"%3\">\n")
                        .arg(id, shape.horizontal ? "1" : "0", shape.horizontal ? "0" : "1");
            for (const Stop& s : shape.fill)
                defs += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"/>\n")
                            .arg(Num(s.offset), s.colour.name());
            defs += QStringLiteral("    </linearGradient>\n");
            // Refers to the gradient just added to defs.
            fill = QStringLiteral("url(#%1)").arg(id);
        }
        QString stroke;
        // With no stroke the attribute text stays empty, and the %7 placeholder adds nothing.
        if (shape.stroke.isValid())
            stroke = QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                         .arg(shape.stroke.name(), Num(shape.strokeWidth));
        body +=
            QStringLiteral(
                "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"%7/>\n")
                .arg(Num(shape.rect.x()), Num(shape.rect.y()), Num(shape.rect.width()),
                     Num(shape.rect.height()), Num(shape.radius), fill, stroke);
    }
    // A fixed 256-unit canvas and viewBox, matching kIconUnits.
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
               "viewBox=\"0 0 256 256\">\n  <defs>\n%1  </defs>\n%2</svg>\n")
        .arg(defs, body);
}

// Keeps going after a failure so that as many files as possible get written, and returns false if
// any step failed.
bool RenderControlBitmaps(const QString& outDir) {
    // Failing to create a directory marks the run as failed, but every later file is still
    // attempted.
    bool ok = QDir().mkpath(outDir) && QDir().mkpath(outDir + QStringLiteral("/icons"));
    // Save comes before && ok in the loops below, so it runs even after an earlier failure; with
    // ok first, the short-circuit would skip every later file.
    for (const ControlBitmapInfo& info : kControlBitmaps)
        ok = Save(RenderControlBitmap(info), outDir + '/' + QString::fromLatin1(info.file)) && ok;
    for (int size : kIconSizes)
        ok = Save(RenderApplicationIcon(size),
                  outDir + QStringLiteral("/icons/qv519_%1.png").arg(size)) &&
             ok;
    // The SVG goes through QSaveFile as well, so a failed write leaves no partial file.
    QSaveFile svg(outDir + QStringLiteral("/icons/qv519.svg"));
    if (svg.open(QIODevice::WriteOnly)) {
        svg.write(ApplicationIconSvg().toUtf8());
        ok = svg.commit() && ok;
    } else {
        // A failure to open counts as a failure; the SVG simply goes unwritten.
        ok = false;
    }
    return ok;
}

}  // namespace qv519
