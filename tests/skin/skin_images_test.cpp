// Finding, decoding, caching and drawing skin images, on images the tests make themselves.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "config_app/skin/skin_images.h"

namespace qv519 {
namespace {

// The cache outlives a single test, as the cache test below shows. Clearing it in both SetUp and
// TearDown stops one test's decoded images from answering another's lookups.
class SkinImagesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ClearSkinImageCache();
    }
    void TearDown() override { ClearSkinImageCache(); }

    // Saves a solid-colour PNG (3 by 2 by default) and returns its full path. It uses EXPECT
    // because gtest's ASSERT only works in functions returning void.
    QString Write(const QString& name, const QColor& colour, QSize size = QSize(3, 2)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path, "png"));
        return path;
    }

    QTemporaryDir dir_;
};

// An exact name match wins even when another file differs from it only in case. The load check
// confirms that the blue file is the one decoded.
TEST_F(SkinImagesTest, ExactNameWinsOverOtherCases) {
    Write(QStringLiteral("Disable.png"), Qt::red);
    Write(QStringLiteral("disable.png"), Qt::blue);
    EXPECT_EQ(ResolveSkinFile(dir_.path(), QStringLiteral("Disable.png")),
              dir_.filePath(QStringLiteral("Disable.png")));
    EXPECT_EQ(ResolveSkinFile(dir_.path(), QStringLiteral("disable.png")),
              dir_.filePath(QStringLiteral("disable.png")));
    EXPECT_EQ(LoadSkinImage(dir_.path(), QStringLiteral("disable.png")).pixel(0, 0),
              QColor(Qt::blue).rgb());
}

// When no exact name exists, a case-blind match returns the name as stored on disk. An empty name,
// a missing directory or a different name gives an empty string.
TEST_F(SkinImagesTest, MissingExactNameFoundIgnoringCase) {
    Write(QStringLiteral("Confirm.png"), Qt::green);
    const QString expected = dir_.filePath(QStringLiteral("Confirm.png"));
    EXPECT_EQ(ResolveSkinFile(dir_.path(), QStringLiteral("confirm.png")), expected);
    EXPECT_EQ(ResolveSkinFile(dir_.path(), QStringLiteral("CONFIRM.PNG")), expected);
    EXPECT_TRUE(ResolveSkinFile(dir_.path(), QStringLiteral("confirm2.png")).isEmpty());
    EXPECT_TRUE(ResolveSkinFile(dir_.path(), QString()).isEmpty());
    EXPECT_TRUE(
        ResolveSkinFile(dir_.filePath(QStringLiteral("nowhere")), QStringLiteral("Confirm.png"))
            .isEmpty());
    const QImage image = LoadSkinImage(dir_.path(), QStringLiteral("confirm.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::green).rgb());
}

TEST_F(SkinImagesTest, MissingOrBrokenImageDrawsNothing) {
    // The file starts with the PNG signature but the body is junk, so only decoding can fail, not
    // finding the file.
    QFile broken(dir_.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n not really a picture");
    broken.close();

    QImage canvas(20, 10, QImage::Format_RGB32);
    canvas.fill(QColor(1, 2, 3));
    const QImage before = canvas;
    QPainter painter(&canvas);
    EXPECT_FALSE(DrawSkinImage(painter, dir_.path(), QStringLiteral("absent.png"), 2, 2));
    EXPECT_FALSE(DrawSkinImage(painter, dir_.path(), QStringLiteral("broken.png"), 2, 2));
    EXPECT_FALSE(DrawSkinImage(painter, QImage(), 0, 0));
    painter.end();
    // The canvas must match its saved copy pixel for pixel. Every failed draw left it unchanged,
    // and painter.end() above finishes painting before the compare.
    EXPECT_EQ(canvas, before);
    // A window without its background keeps its template size.
    EXPECT_EQ(SkinBackgroundSize(dir_.path(), QStringLiteral("absent.png"), QSize(326, 280)),
              QSize(326, 280));
}

// The image lands at (4, 3) at its natural 3 by 2 size. Its pixels are copied as stored, so the
// fully transparent one shows as (10, 20, 30) rather than the green beneath.
TEST_F(SkinImagesTest, PlainOpaqueCopyAtNaturalSize) {
    // Half-transparent orange: the colour is copied as stored, not blended with the canvas.
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(qRgba(200, 100, 50, 128));
    source.setPixel(2, 1, qRgba(10, 20, 30, 0));
    ASSERT_TRUE(source.save(dir_.filePath(QStringLiteral("tile.png")), "png"));

    QImage canvas(8, 6, QImage::Format_RGB32);
    canvas.fill(QColor(0, 255, 0));
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    ASSERT_TRUE(DrawSkinImage(painter, dir_.path(), QStringLiteral("tile.png"), 4, 3));
    // The draw may change the composition mode while copying but must give the caller's mode back.
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    painter.end();

    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            // Footprint of the 3 by 2 image placed at (4, 3): x 4 to 6, y 3 to 4. The last pixel,
            // (6, 4), is the transparent one.
            const bool inside = x >= 4 && x < 7 && y >= 3 && y < 5;
            QRgb expected = qRgb(0, 255, 0);
            if (inside)
                expected = (x == 6 && y == 4) ? qRgb(10, 20, 30) : qRgb(200, 100, 50);
            EXPECT_EQ(canvas.pixel(x, y), expected);
        }
    }
    // A background that loads reports its own size and ignores the template.
    EXPECT_EQ(SkinBackgroundSize(dir_.path(), QStringLiteral("tile.png"), QSize(1, 1)),
              QSize(3, 2));
}

// A file rewritten on disk is not read again. Loads keep returning the first decode until
// ClearSkinImageCache.
TEST_F(SkinImagesTest, DecodedImagesAreKeptUntilTheCacheIsCleared) {
    Write(QStringLiteral("main.png"), Qt::red);
    EXPECT_EQ(LoadSkinImage(dir_.path(), QStringLiteral("main.png")).pixel(0, 0),
              QColor(Qt::red).rgb());
    Write(QStringLiteral("main.png"), Qt::blue);
    EXPECT_EQ(LoadSkinImage(dir_.path(), QStringLiteral("main.png")).pixel(0, 0),
              QColor(Qt::red).rgb());
    ClearSkinImageCache();
    EXPECT_EQ(LoadSkinImage(dir_.path(), QStringLiteral("main.png")).pixel(0, 0),
              QColor(Qt::blue).rgb());
}

// SkinFont must resolve to whatever Arial resolves to on this machine, at Light weight. It lists
// at least two families, and the later ones supply glyphs the first lacks.
TEST(SkinFontTest, LatinTextUsesWhatArialResolvesTo) {
    const QString arial = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    const QFont font = SkinFont(14);
    EXPECT_EQ(QFontInfo(font).family(), arial);
    EXPECT_EQ(font.weight(), QFont::Light);
    EXPECT_GE(font.families().size(), 2);
}

// The mixed Latin and Chinese text needs more than 20 pixels with red above 200. Over half the
// canvas must keep its fill, so no background box is painted behind the text.
TEST_F(SkinImagesTest, TextIsDrawnWithoutBackground) {
    QImage canvas(120, 30, QImage::Format_RGB32);
    canvas.fill(QColor(10, 10, 10));
    QPainter painter(&canvas);
    DrawSkinText(painter, QStringLiteral("Save 保存"), 2, 4, 16);
    painter.end();
    int lit = 0;
    int untouched = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb p = canvas.pixel(x, y);
            lit += qRed(p) > 200 ? 1 : 0;
            untouched += p == qRgb(10, 10, 10) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20);
    EXPECT_GT(untouched, canvas.width() * canvas.height() / 2);
    // Nothing above the top edge nor below the line height.
    for (int x = 0; x < canvas.width(); ++x) {
        EXPECT_EQ(canvas.pixel(x, 0), qRgb(10, 10, 10));
        EXPECT_EQ(canvas.pixel(x, 24), qRgb(10, 10, 10));
    }
}

}  // namespace
}  // namespace qv519
