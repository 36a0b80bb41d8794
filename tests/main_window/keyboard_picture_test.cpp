// The keyboard picture painted with the generated skin: sampled pixels of both views, hit tests,
// hover and clicks.
#include "config_app/main_window/keyboard_picture.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "config_app/main_window/keyboard_layout.h"
#include "config_app/skin/skin_images.h"

namespace qv519 {

namespace {

// Paints the keyboard picture into a plain canvas and compares its pixels with the skin's
// background and lit images, then drives HitTest, OnMouseMove and OnClick with window points. One
// CKeyboardPicture, the skin folder and the two skin images are members shared by every slot;
// initTestCase fills them and must run first, because Paint and KeyShows read them. Each test
// builds a fresh ConfigState, whose keyMarks holds per-key marks and, in the kHoverMarkEntry slot,
// a hovered or edited key index, with 255 meaning no key. A fake handler records which editor a
// click opened and, for the DIY editor, hands back chosen bits and an OK or Cancel answer. The
// canvas colour is unusual so that any pixel the picture never touched can be recognised.
const QColor kCanvasColour(1, 2, 3);

// Records what a click opened; the DIY editor answers with the bits and button it is given.
struct FakeClickHandler : KeyClickHandler {
    // Key indices passed to OpenKeyAssignment, in call order. Tests compare it with one-element
    // vectors, so a second call fails them.
    std::vector<int> assignments;
    std::vector<int> diyKeys;
    // The bits each DIY editor call received, which is the key's stored colour at the moment of
    // the click.
    std::vector<std::uint8_t> diyBitsShown;
    // Written back into rgbBits even when diyOk is false, so a Cancel case passes only if the
    // caller ignores rgbBits after a false return.
    std::uint8_t diyBitsChosen = 0;
    bool diyOk = true;

    void OpenKeyAssignment(int keyIndex) override { assignments.push_back(keyIndex); }
    bool OpenDiyEditor(int keyIndex, std::uint8_t& rgbBits) override {
        diyKeys.push_back(keyIndex);
        diyBitsShown.push_back(rgbBits);
        rgbBits = diyBitsChosen;
        return diyOk;
    }
};

// Integer midpoint of the key's window rectangle. For example, 303-330 x 203-230 gives (316, 216),
// well away from the edges that the hit tests probe.
QPoint KeyCentre(std::size_t key) {
    const SkinRect r = KeyWindowRect(key);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

class KeyboardPictureTest : public QObject {
    Q_OBJECT

  private:
    QString skinDir_;
    QImage background_;
    QImage lit_;
    CKeyboardPicture picture_;

    // The canvas is the 1000 x 645 window, pre-filled with kCanvasColour. The picture lands at
    // kKeyboardPictureX/Y inside it, as KeyShows assumes.
    QImage Paint(const ConfigState& state, bool diyView) const {
        QImage canvas(1000, 645, QImage::Format_RGB32);
        canvas.fill(kCanvasColour);
        QPainter painter(&canvas);
        picture_.Paint(painter, state, diyView, skinDir_);
        return canvas;
    }

    // Whether every pixel of the key's window rectangle equals the same pixel of `source`
    // (a picture-sized image).
    static bool KeyShows(const QImage& canvas, std::size_t key, const QImage& source) {
        // The rectangle is in picture coordinates, so each canvas read is shifted by the picture
        // origin while source is indexed directly. The loop stops at the first mismatch.
        const SkinRect r = kKeyGeometry[key].rect;
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x) {
                if (canvas.pixel(x + kKeyboardPictureX, y + kKeyboardPictureY) !=
                    source.pixel(x, y))
                    return false;
            }
        }
        return true;
    }

    // Pixels of exactly this colour in the window rectangle (x0, y0)-(x1, y1), inclusive.
    static int CountColour(const QImage& canvas, int x0, int y0, int x1, int y1, QRgb colour) {
        // Both sides are masked to RGB, so the alpha byte never affects the count. The bounds are
        // inclusive, so a single row or column can be counted by giving equal y or x bounds.
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                n += (canvas.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        }
        return n;
    }

    // How strongly the label colour shows in the key: the largest share t of the label colour
    // over the fill among its pixels, or -1 when a pixel is not such a blend of the two colours.
    static double LabelStrength(const QImage& canvas, const SkinRect& r, const QColor& fill,
                                const QColor& label) {
        // Starts at 0, so a key showing only its fill colour reports 0 rather than -1.
        double strongest = 0;
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x) {
                const QColor c(canvas.pixel(x, y));
                const int channels[3][3] = {{c.red(), fill.red(), label.red()},
                                            {c.green(), fill.green(), label.green()},
                                            {c.blue(), fill.blue(), label.blue()}};
                // t is solved from red alone. The denominator is nonzero here, because each label
                // is the inverse of its fill and red is 0 or 255. For example, fill (255,0,0),
                // label (0,255,255) and pixel (64,191,191) give t = 191/255 ≈ 0.75, and the
                // expected green is 191.25, which passes.
                const double t = double(channels[0][0] - channels[0][1]) /
                                 double(channels[0][2] - channels[0][1]);
                for (const auto& ch : channels) {
                    const double expected = ch[1] + t * (ch[2] - ch[1]);
                    // A tolerance of 3 levels absorbs rounding in antialiased glyph edges;
                    // anything further off is some other colour.
                    if (std::abs(ch[0] - expected) > 3)
                        return -1;
                }
                strongest = std::max(strongest, t);
            }
        }
        return strongest;
    }

  private slots:
    void initTestCase() {
        // The English skin folder, built from a compile-time directory macro.
        skinDir_ = QStringLiteral(QV519_BIN_DIR "/png/english/");
        background_ = LoadSkinImage(skinDir_, QStringLiteral("kb_BK.png"));
        lit_ = LoadSkinImage(skinDir_, QStringLiteral("kb_hl.png"));
        // Prints the folder on failure, since a wrong path is the usual cause of null images.
        QVERIFY2(!background_.isNull() && !lit_.isNull(), qPrintable(skinDir_));
        QCOMPARE(background_.size(), QSize(kKeyboardPictureWidth, kKeyboardPictureHeight));
        QCOMPARE(lit_.size(), background_.size());
        // The checks below can tell a lit key from a plain one only if every key differs.
        const QImage plain = Paint(ConfigState(), false);
        // If a key looked the same lit and plain, KeyShows could not tell which image drew it, and
        // every lit-or-plain check below would prove nothing for that key.
        for (std::size_t i = 0; i < kKeyCount; ++i)
            QVERIFY2(!KeyShows(plain, i, lit_), qPrintable(QString::number(i)));
    }

    void keyMapViewLightsMarkedAndHoveredKeysOnly() {
        ConfigState state;
        state.keyMarks[38] = 1;
        state.keyMarks[103] = 1;
        // The hover slot holds a key index, not a flag, so 5 lights key 5.
        state.keyMarks[kHoverMarkEntry] = 5;
        const QImage canvas = Paint(state, false);
        // Pins the picture origin: the canvas pixel at kKeyboardPictureX/Y is the background's (0,
        // 0).
        QCOMPARE(canvas.pixel(kKeyboardPictureX, kKeyboardPictureY), background_.pixel(0, 0));
        for (std::size_t i = 0; i < kKeyCount; ++i) {
            const bool lit = i == 38 || i == 103 || i == 5;
            QVERIFY2(KeyShows(canvas, i, lit ? lit_ : background_),
                     qPrintable(QStringLiteral("key %1").arg(i)));
        }
    }

    // Neither a mark on Fn nor hovering over it lights Fn in the key-map view. Key 97's mark still
    // lights, so marking as a whole stays on.
    void fnKeyIsNeverDrawnMarked() {
        ConfigState state;
        state.keyMarks[kFnKeyIndex] = 1;
        state.keyMarks[kHoverMarkEntry] = kFnKeyIndex;
        state.keyMarks[97] = 1;
        const QImage canvas = Paint(state, false);
        QVERIFY(KeyShows(canvas, kFnKeyIndex, background_));
        QVERIFY(KeyShows(canvas, 97, lit_));
    }

    void diyKeyWithRedAndBlueIsMagentaWithAGreenLabel() {
        ConfigState state;
        state.image.effect() = 12;  // DIY2
        const std::size_t e = 40;   // "E"
        // Bits 1 and 4 are red and blue, matching the colour rows below. The label is the inverse
        // of the fill, so magenta gets a green label.
        SetDiyColour(state.image, 2, e, 1 | 4);
        // Set 1 is ignored while the effect selects set 2, so key 41 stays plain.
        SetDiyColour(state.image, 1, 41, 7);  // another set: not shown
        const QImage canvas = Paint(state, true);

        const SkinRect r = KeyWindowRect(e);
        QCOMPARE(QColor(canvas.pixel(r.left, r.top)), QColor(255, 0, 255));
        QCOMPARE(QColor(canvas.pixel(r.right, r.bottom)), QColor(255, 0, 255));
        // The label's top-left corner is its anchor moved 5 pixels up and left: (139, 194).
        const int lx = 139 + 270, ly = 194 + 80;
        // At least 6 pure-green pixels in an 11 x 11 box at the label's corner.
        QVERIFY(CountColour(canvas, lx, ly, lx + 10, ly + 10, qRgb(0, 255, 0)) >= 6);
        // Equal counts mean the key has no pure-green pixel outside that box, so the label appears
        // in one place only.
        QCOMPARE(CountColour(canvas, r.left, r.top, r.right, r.bottom, qRgb(0, 255, 0)),
                 CountColour(canvas, lx, ly, lx + 10, ly + 10, qRgb(0, 255, 0)));
        QVERIFY(KeyShows(canvas, 41, background_));
        // Key 39 has no colour in any set, so it keeps the background.
        QVERIFY(KeyShows(canvas, 39, background_));
    }

    // The rows cover bits 7, 1, 2, 4, 3 and 6 on differently shaped keys, Fn among them.
    void diyViewColoursTheFnKeyAndUsesEveryColour_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("Fn white") << int(kFnKeyIndex) << 7 << QColor(255, 255, 255);
        QTest::newRow("Esc red") << 0 << 1 << QColor(255, 0, 0);
        QTest::newRow("Space green") << 94 << 2 << QColor(0, 255, 0);
        QTest::newRow("keypad + blue") << 57 << 4 << QColor(0, 0, 255);
        QTest::newRow("Pause yellow") << 15 << 3 << QColor(255, 255, 0);
        QTest::newRow("Num cyan") << 33 << 6 << QColor(0, 255, 255);
    }
    void diyViewColoursTheFnKeyAndUsesEveryColour() {
        QFETCH(int, key);
        QFETCH(int, bits);
        QFETCH(QColor, fill);
        ConfigState state;
        // Paired with set 5 below, as 12 goes with set 2 above.
        state.image.effect() = 15;
        SetDiyColour(state.image, 5, static_cast<std::size_t>(key),
                     static_cast<std::uint8_t>(bits));
        const QImage canvas = Paint(state, true);
        const SkinRect r = KeyWindowRect(static_cast<std::size_t>(key));
        QCOMPARE(QColor(canvas.pixel(r.left, r.top)), fill);
        QCOMPARE(QColor(canvas.pixel(r.right, r.bottom)), fill);
        // The label is the fill inverted per channel; for example, red (255,0,0) gets (0,255,255).
        const QColor label(255 - fill.red(), 255 - fill.green(), 255 - fill.blue());
        // Smoothed glyph edges are blends of fill and label; the glyphs' cores are mostly label.
        QVERIFY(LabelStrength(canvas, r, fill, label) >= 0.6);
    }

    void diyViewFramesTheHoveredKeyInWhite() {
        ConfigState state;
        state.image.effect() = 11;
        state.keyMarks[kHoverMarkEntry] = 59;  // "A", not coloured
        state.keyMarks[60] = 1;                // marks are not shown in DIY view
        const QImage canvas = Paint(state, true);
        const SkinRect r = kKeyGeometry[59].rect;
        // (x0, y0)-(x1, y1) is the frame in window coordinates. Its width w = right − left + 3 is
        // the key's own width plus 2.
        const int x0 = r.left + 273, y0 = r.top + 83;
        const int x1 = x0 + (r.right - r.left + 3) - 1, y1 = y0 + (r.bottom - r.top + 3) - 1;
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        // All four edges are checked as full runs of white, so a gap anywhere in the outline
        // fails.
        QCOMPARE(CountColour(canvas, x0, y0, x1, y0, qRgb(255, 255, 255)), w);
        QCOMPARE(CountColour(canvas, x0, y1, x1, y1, qRgb(255, 255, 255)), w);
        QCOMPARE(CountColour(canvas, x0, y0, x0, y1, qRgb(255, 255, 255)), h);
        QCOMPARE(CountColour(canvas, x1, y0, x1, y1, qRgb(255, 255, 255)), h);
        // The pixel just inside the frame is still background, so the frame is an outline, not a
        // fill.
        QCOMPARE(canvas.pixel(x0 + 1, y0 + 1),
                 background_.pixel(x0 + 1 - kKeyboardPictureX, y0 + 1 - kKeyboardPictureY));
        // Key 60 is marked, yet the DIY view draws it plain.
        QVERIFY(KeyShows(canvas, 60, background_));
    }

    // With a non-DIY effect, the DIY view draws the bare background. Colours in every set, a mark
    // and the hover are all ignored.
    void diyViewWithAnotherEffectDrawsOnlyThePicture() {
        ConfigState state;
        state.image.effect() = 3;  // Wave
        for (int set = 1; set <= kDiySetCount; ++set)
            SetDiyColour(state.image, set, 40, 5);
        state.keyMarks[38] = 1;
        state.keyMarks[kHoverMarkEntry] = 40;
        const QImage canvas = Paint(state, true);
        // The PNG is converted so that both sides of the comparison share the canvas format.
        QCOMPARE(canvas.copy(kKeyboardPictureX, kKeyboardPictureY, kKeyboardPictureWidth,
                             kKeyboardPictureHeight),
                 background_.convertToFormat(QImage::Format_RGB32));
        // The pixel just left of the picture keeps the canvas colour, so nothing is painted
        // outside the picture.
        QCOMPARE(canvas.pixel(kKeyboardPictureX - 1, kKeyboardPictureY), kCanvasColour.rgb());
    }

    void hitTest_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("diyView");
        QTest::addColumn<int>("key");
        // Esc is 28-55 x 118-145 in the picture: 303-330 x 203-230 in the window.
        QTest::newRow("Esc top-left") << QPoint(303, 203) << false << 0;
        QTest::newRow("Esc bottom-right") << QPoint(330, 230) << false << 0;
        // These points lie one pixel outside Esc on each side; 255 means no key.
        QTest::newRow("left of Esc") << QPoint(302, 210) << false << 255;
        QTest::newRow("above Esc") << QPoint(310, 202) << false << 255;
        QTest::newRow("Esc to F1 gap") << QPoint(331, 210) << false << 255;
        // Key 16 ends at x 330 and key 17 starts at 331, so the two share no gap.
        QTest::newRow("~ right edge") << QPoint(330, 239) << false << 16;
        QTest::newRow("1 left edge") << QPoint(331, 239) << false << 17;
        QTest::newRow("9 to 0 gap") << QPoint(583, 250) << true << 255;
        QTest::newRow("keypad + lower half") << QPoint(910, 322) << false << 57;
        // The same point over Fn is a key (96) only in the DIY view.
        QTest::newRow("Fn in key-map view") << QPoint(620, 351) << false << 255;
        QTest::newRow("Fn in DIY view") << QPoint(620, 351) << true << 96;
        QTest::newRow("App next to Fn") << QPoint(655, 378) << false << 97;
        QTest::newRow("keypad . bottom-right") << QPoint(909, 378) << false << 103;
        QTest::newRow("window corner") << QPoint(0, 0) << true << 255;
    }
    void hitTest() {
        QFETCH(QPoint, point);
        QFETCH(bool, diyView);
        QFETCH(int, key);
        QCOMPARE(picture_.HitTest(point, diyView), key);
    }

    void hoverStoresTheKeyAndAsksForARepaintOnlyOnChange() {
        ConfigState state;
        struct Step {
            QPoint point;
            bool diyView;
            int hover;
            bool repaint;
        };
        // A repaint is asked for only when the stored hover changes. Moving within Esc or within a
        // gap returns false. Fn in the key-map view resolves to 255, which is already stored, so
        // it also returns false. The same point in the DIY view then yields 96 and true.
        const Step steps[] = {
            {QPoint(310, 210), false, 0, true},    {QPoint(320, 220), false, 0, false},
            {QPoint(331, 210), false, 255, true},  {QPoint(340, 210), false, 255, false},
            {QPoint(620, 351), false, 255, false}, {QPoint(620, 351), true, 96, true},
            {QPoint(655, 378), true, 97, true},
        };
        // One state runs through all steps, so each step compares against the hover that the
        // previous step left.
        for (const Step& s : steps) {
            QCOMPARE(picture_.OnMouseMove(s.point, s.diyView, state), s.repaint);
            QCOMPARE(int(state.keyMarks[kHoverMarkEntry]), s.hover);
        }
    }

    void keyMapClickOpensTheKeyAssignment() {
        ConfigState state;
        FakeClickHandler handler;
        picture_.OnClick(KeyCentre(38), false, state, handler);
        QCOMPARE(handler.assignments, std::vector<int>{38});
        QVERIFY(handler.diyKeys.empty());
        // A click also records the clicked key in the hover slot.
        QCOMPARE(int(state.keyMarks[kHoverMarkEntry]), 38);
    }

    void clickOnNoKeyOpensNothingAndClearsTheEditedKey_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("diyView");
        QTest::newRow("gap, key-map view") << QPoint(331, 210) << false;
        QTest::newRow("gap, DIY view") << QPoint(331, 210) << true;
        QTest::newRow("Fn, key-map view") << KeyCentre(kFnKeyIndex) << false;
    }
    void clickOnNoKeyOpensNothingAndClearsTheEditedKey() {
        QFETCH(QPoint, point);
        QFETCH(bool, diyView);
        ConfigState state;
        // Effect 11 is a DIY effect, so the DIY-view gap case is a real DIY click. The prior hover
        // of 38 shows the slot being reset to 255.
        state.image.effect() = 11;
        state.keyMarks[kHoverMarkEntry] = 38;
        const ConfigImage before = state.image;
        FakeClickHandler handler;
        picture_.OnClick(point, diyView, state, handler);
        QVERIFY(handler.assignments.empty());
        QVERIFY(handler.diyKeys.empty());
        QCOMPARE(int(state.keyMarks[kHoverMarkEntry]), 255);
        // The config bytes are unchanged, so a miss writes nothing.
        QVERIFY(state.image.bytes == before.bytes);
    }

    void diyClickEditsTheKeysColour_data() {
        QTest::addColumn<int>("effect");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("shown");    // bits handed to the editor
        QTest::addColumn<int>("inImage");  // the key's bits in set 4 afterwards
        // Under DIY4, OK stores the chosen 5 and Cancel keeps 3. Under Neon, the editor is shown
        // 0, and its answer does not reach set 4.
        QTest::newRow("DIY4, OK") << 14 << true << 3 << 5;
        QTest::newRow("DIY4, Cancel") << 14 << false << 3 << 3;
        QTest::newRow("Neon, OK") << 2 << true << 0 << 3;
    }
    void diyClickEditsTheKeysColour() {
        QFETCH(int, effect);
        QFETCH(bool, ok);
        QFETCH(int, shown);
        QFETCH(int, inImage);
        ConfigState state;
        state.image.effect() = static_cast<std::uint8_t>(effect);
        SetDiyColour(state.image, 4, kFnKeyIndex, 3);
        // Key 95 shares set 4 and must keep 7, so the write touches only Fn's bits.
        SetDiyColour(state.image, 4, 95, 7);  // right Alt, same row
        FakeClickHandler handler;
        handler.diyBitsChosen = 5;
        handler.diyOk = ok;
        picture_.OnClick(KeyCentre(kFnKeyIndex), true, state, handler);
        QCOMPARE(handler.diyKeys, std::vector<int>{int(kFnKeyIndex)});
        QCOMPARE(handler.diyBitsShown, std::vector<std::uint8_t>{std::uint8_t(shown)});
        QVERIFY(handler.assignments.empty());
        QCOMPARE(int(state.keyMarks[kHoverMarkEntry]), int(kFnKeyIndex));
        QCOMPARE(int(GetDiyColour(state.image, 4, kFnKeyIndex)), inImage);
        QCOMPARE(int(GetDiyColour(state.image, 4, 95)), 7);
    }
};

}  // namespace qv519

// Builds the Qt application object and runs the private slots, with initTestCase before the tests.
QTEST_MAIN(qv519::KeyboardPictureTest)
#include "keyboard_picture_test.moc"
