// The generated skins: every image a window draws exists in both languages at a size that
// covers its place, opaque, with distinct pointer-over looks and a lit keyboard picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>

#include "config_app/keys/custom_layout.h"
#include "config_app/macros/macro_manager_layout.h"
#include "config_app/main_window/keyboard_layout.h"
#include "config_app/main_window/main_layout.h"
#include "config_app/profiles/config_layout.h"
#include "config_app/skin/skin_images.h"
#include "tools/skin_gen/skin_catalog.h"

namespace qv519 {
namespace {

// Converts with the view's explicit length, so names need not end in a NUL character.
QString Name(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Builds the directory for one window and language under the program skin directory fixed at build
// time; SkinSubdirectory supplies the relative part.
QString Folder(SkinWindow window, int languageId) {
    return QDir(QStringLiteral(QV519_SKIN_PROGRAM_DIR))
        .filePath(QString::fromStdString(SkinSubdirectory(window, languageId)));
}

// An empty resolved path means the file was not found and yields a null image, so each caller's
// isNull assertion reports a missing file instead of loading from an empty path.
QImage Load(SkinWindow window, int languageId, std::string_view name) {
    const QString path = ResolveSkinFile(Folder(window, languageId), Name(name));
    return path.isEmpty() ? QImage() : QImage(path);
}

// Every TEST_P below runs once for each language id given in INSTANTIATE_TEST_SUITE_P.
class GeneratedSkinTest : public testing::TestWithParam<int> {};

TEST_P(GeneratedSkinTest, EveryImageExistsOpaqueAndCoversItsPlace) {
    const int languageId = GetParam();
    for (const SkinWindowImages& entry : SkinCatalog()) {
        // The first image of each window's list is taken as its background, whose size bounds
        // every placement; an empty list would leave no background to index.
        ASSERT_FALSE(entry.images.empty());
        const QImage background = Load(entry.window, languageId, entry.images[0].name);
        for (const SkinImagePlacement& placement : entry.images) {
            // The trace names the folder and file, so a failure inside the loop says which image
            // broke.
            SCOPED_TRACE(Folder(entry.window, languageId).toStdString() +
                         std::string(placement.name));
            const QImage image = Load(entry.window, languageId, placement.name);
            ASSERT_FALSE(image.isNull());
            // An image may be larger than its placement but not smaller, and it must have no alpha
            // channel, so it draws opaque.
            EXPECT_GE(image.width(), placement.width);
            EXPECT_GE(image.height(), placement.height);
            EXPECT_FALSE(image.hasAlphaChannel());
            // Drawn where the window draws it, the image stays inside the window.
            EXPECT_LE(placement.x + image.width(), background.width());
            EXPECT_LE(placement.y + image.height(), background.height());
        }
    }
}

TEST_P(GeneratedSkinTest, ButtonImagesAreTheSizeOfTheirAreas) {
    const int languageId = GetParam();
    // Pairs a window with its button table, so one loop covers several windows.
    struct Table {
        SkinWindow window;
        std::span<const SkinButton> buttons;
    };
    // These windows draw each button image at its area's corner.
    const Table tables[] = {
        {SkinWindow::MAIN, kMainTitleButtons},
        {SkinWindow::CUSTOM, kCustomButtons},
        {SkinWindow::MACRO_MANAGER, MacroButtonTable},
    };
    for (const Table& table : tables) {
        for (const SkinButton& button : table.buttons) {
            // A button lists one image per look; an empty name means that look has no image and is
            // skipped.
            for (const std::string_view name : button.images) {
                if (name.empty())
                    continue;
                SCOPED_TRACE(std::string(name));
                const QImage image = Load(table.window, languageId, name);
                ASSERT_FALSE(image.isNull());
                // Button bounds are inclusive, so a button from left 10 to right 19 needs an image
                // exactly 10 pixels wide.
                EXPECT_EQ(image.size(),
                          QSize(button.right - button.left + 1, button.bottom - button.top + 1));
            }
        }
    }
    // The main window's bottom buttons and the profile dialog's pictures sit at their own
    // places and must cover the areas from there, but for the spare column of Cancel.
    for (std::size_t i = 0; i < kMainBottomButtons.size(); ++i) {
        const SkinButton& b = kMainBottomButtons[i];
        // Only the first image of each bottom button is checked.
        const QImage image = Load(SkinWindow::MAIN, languageId, b.images[0]);
        ASSERT_FALSE(image.isNull());
        // The image may start at most one column right of the area's left edge; x + width - 1 is
        // the last column drawn, so an image at x 100 of width 50 ends at 149 and must reach
        // b.right.
        EXPECT_LE(kMainBottomButtonImagePos[i][0], b.left + 1);
        EXPECT_GE(kMainBottomButtonImagePos[i][0] + image.width() - 1, b.right);
        EXPECT_GE(kMainBottomButtonImagePos[i][1] + image.height() - 1, b.bottom);
    }
    for (std::size_t i = 0; i < kConfigButtons.size(); ++i) {
        const SkinButton& b = kConfigButtons[i];
        // Only the right and bottom edges are checked here; the image's left and top may lie
        // anywhere relative to the area.
        const QImage image = Load(SkinWindow::CONFIG, languageId, b.images[0]);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(kConfigButtonImagePos[i][0] + image.width() - 1, b.right);
        EXPECT_GE(kConfigButtonImagePos[i][1] + image.height() - 1, b.bottom);
    }
}

TEST_P(GeneratedSkinTest, PointerOverLooksDiffer) {
    const int languageId = GetParam();
    struct Pair {
        SkinWindow window;
        std::string_view normal;
        std::string_view other;
    };
    // Each pair names two looks of one control that must not look alike; Record and the new button
    // are checked against both their over and leave looks.
    const Pair pairs[] = {
        {SkinWindow::MAIN, "button-help-normal.png", "button-help-over.png"},
        {SkinWindow::MAIN, "button-close-normal.png", "button-close-over.png"},
        {SkinWindow::MAIN, "button-save-normal.png", "button-save-over.png"},
        {SkinWindow::MAIN, "Config.png", "Config-over.png"},
        {SkinWindow::MAIN, "Direction-T-Disable.png", "Direction-T-Enable.png"},
        {SkinWindow::MAIN, "Disable.png", "Enable.png"},
        {SkinWindow::CUSTOM, "button-cancel-normal.png", "button-cancel-over.png"},
        {SkinWindow::CUSTOM, "view.png", "view02.png"},
        {SkinWindow::CUSTOM, "disable.png", "enable.png"},
        {SkinWindow::MACRO_MANAGER, "Record-normal.png", "Record-over.png"},
        {SkinWindow::MACRO_MANAGER, "Record-normal.png", "Record-leave.png"},
        {SkinWindow::MACRO_MANAGER, "button-new-normal.png", "button-new-over.png"},
        {SkinWindow::MACRO_MANAGER, "button-new-normal.png", "button-new-leave.png"},
        {SkinWindow::MACRO_MANAGER, "Pane.png", "PaneMakingTick.png"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.other));
        const QImage normal = Load(pair.window, languageId, pair.normal);
        const QImage other = Load(pair.window, languageId, pair.other);
        ASSERT_FALSE(normal.isNull());
        // Equal sizes are required before the pixel loop, which indexes both images within the
        // normal image's bounds.
        ASSERT_EQ(normal.size(), other.size());
        // pixel() returns the full ARGB value, so a change in any channel counts; for a 40 by 20
        // image, at least 80 of its 800 pixels must differ.
        int differing = 0;
        for (int y = 0; y < normal.height(); ++y) {
            for (int x = 0; x < normal.width(); ++x)
                differing += normal.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
        }
        // Visibly different: a tenth of the pixels at least.
        EXPECT_GE(differing * 10, normal.width() * normal.height());
    }
}

// Sums the three colour channels, giving 0 to 765; alpha is ignored.
int Brightness(QRgb p) {
    return qRed(p) + qGreen(p) + qBlue(p);
}

TEST_P(GeneratedSkinTest, HighlightPictureLightsEveryKeyAndNothingElse) {
    const int languageId = GetParam();
    // The plain keyboard and the same picture with keys lit must share one size so their pixels
    // line up.
    const QImage picture = Load(SkinWindow::MAIN, languageId, kKeyboardPicture.name);
    const QImage lit = Load(SkinWindow::MAIN, languageId, kKeyboardHighlight.name);
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.size(), lit.size());
    // One bit per pixel, where 1 marks outside every key; each key's inclusive rectangle is
    // cleared to 0 in the loop below.
    QImage outside(picture.size(), QImage::Format_Mono);
    outside.fill(1);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const SkinRect r = kKeyGeometry[i].rect;
        SCOPED_TRACE(testing::Message() << "key " << i);
        // Below the legend, on the key's face: lit red, brighter than the plain key.
        const int x = r.left + 4;
        // Sampled 4 pixels right of the key's left edge and 6 above its bottom edge.
        const int y = r.bottom - 6;
        const QRgb plain = picture.pixel(x, y);
        const QRgb bright = lit.pixel(x, y);
        // The lit pixel's channel sum must exceed the plain one by more than 60, and its red must
        // beat its green by more than 80.
        EXPECT_GT(Brightness(bright), Brightness(plain) + 60);
        EXPECT_GT(qRed(bright), qGreen(bright) + 80);
        for (int yy = r.top; yy <= r.bottom; ++yy) {
            for (int xx = r.left; xx <= r.right; ++xx)
                outside.setPixel(xx, yy, 0);
        }
    }
    // Outside the keys only the lock lights may differ.
    int differing = 0;
    // Counts pixels that lie outside all key rectangles and still differ between the two pictures.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (outside.pixelIndex(x, y) == 1 && picture.pixel(x, y) != lit.pixel(x, y))
                ++differing;
        }
    }
    EXPECT_LT(differing, 100);
    // Every key carries its legend: the picture is not flat on the key's face.
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const SkinRect r = kKeyGeometry[i].rect;
        int lightest = 0;
        // Scans the key's face inset 3 pixels from the left, top and right and 4 from the bottom,
        // skipping its border; rows run to bottom - 5 and columns to right - 4.
        for (int y = r.top + 3; y < r.bottom - 4; ++y) {
            for (int x = r.left + 3; x < r.right - 3; ++x)
                lightest = std::max(lightest, Brightness(picture.pixel(x, y)));
        }
        // A sum above 450 means some pixel averages above 150 per channel, which a flat dark key
        // face would not reach.
        EXPECT_GT(lightest, 3 * 150) << "key " << i;
    }
}

// The name generator labels each run; any id other than kLanguageChinese gets the English label.
INSTANTIATE_TEST_SUITE_P(Languages, GeneratedSkinTest,
                         testing::Values(kLanguageEnglish, kLanguageChinese),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == kLanguageChinese ? std::string("Chinese")
                                                                   : std::string("English");
                         });

// Not parameterized, since it compares the two languages with each other.
TEST(GeneratedSkinLanguagesTest, TextImagesDifferByLanguage) {
    for (const std::string_view name : {"logo.png", "SplashScreen.png", "main.png"}) {
        SCOPED_TRACE(std::string(name));
        const QImage english = Load(SkinWindow::MAIN, kLanguageEnglish, name);
        const QImage chinese = Load(SkinWindow::MAIN, kLanguageChinese, name);
        ASSERT_FALSE(english.isNull());
        ASSERT_EQ(english.size(), chinese.size());
        // QImage equality compares pixel data, so same-size images must differ in at least one
        // pixel.
        EXPECT_NE(english, chinese);
    }
}

}  // namespace
}  // namespace qv519

int main(int argc, char** argv) {
    // The offscreen platform lets the tests run without a display, while a platform the caller has
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object exists for the whole of RUN_ALL_TESTS.
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
