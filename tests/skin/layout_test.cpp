// Button and region hit tests, the key table and the skin folders: plain tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "config_app/keys/custom_layout.h"
#include "config_app/keys/diy_layout.h"
#include "config_app/macros/macro_manager_layout.h"
#include "config_app/main_window/keyboard_layout.h"
#include "config_app/main_window/main_layout.h"
#include "config_app/skin/skin_button.h"

namespace qv519 {
namespace {

struct PointCase {
    int x;
    int y;
    int expected;
};

// The edge pairs pin inclusive right edges: x 318 is still Close and 319 misses, and Disable ends
// at x 29. Points such as (81, 40) and (325, 33) lie in more than one rectangle, so reordering
// kCustomButtons changes their results.
TEST(SkinButtonTest, FirstMatchInTableOrderWinsAndNoneGives255) {
    const std::vector<PointCase> cases = {
        {303, 2, CUSTOM_BUTTON_CLOSE},
        {318, 17, CUSTOM_BUTTON_CLOSE},
        {319, 17, 255},
        {0, 31, CUSTOM_BUTTON_PAGE_SINGLE},
        // x 81 and the top rows belong to two tabs and the strip: the earlier entry wins.
        {81, 40, CUSTOM_BUTTON_PAGE_SINGLE},
        {162, 33, CUSTOM_BUTTON_PAGE_MACRO},
        {324, 57, CUSTOM_BUTTON_PAGE_ADVANCE},
        {325, 33, CUSTOM_BUTTON_TAB_STRIP},
        {325, 37, 255},
        {19, 251, CUSTOM_BUTTON_DISABLE},
        {29, 260, CUSTOM_BUTTON_DISABLE},
        {30, 260, 255},
        {156, 246, CUSTOM_BUTTON_DEFAULT},
        {251, 268, CUSTOM_BUTTON_CANCEL},
        {264, 246, CUSTOM_BUTTON_SAVE},
        {200, 150, 255},
        {-1, -1, 255},
    };
    for (const PointCase& c : cases) {
        // A failure inside the loop would not say which row failed, so the trace prints the probe
        // point.
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(HitTestSkinButtons(kCustomButtons, c.x, c.y), c.expected);
    }
    // An empty span has nothing to match and must give the miss value.
    EXPECT_EQ(HitTestSkinButtons(std::span<const SkinButton>(), 0, 0), kNoSkinButton);
    // The same function works on any table. The second Macro probe falls in the gap between two
    // buttons, so neighbouring rectangles must not touch there.
    EXPECT_EQ(HitTestSkinButtons(MacroButtonTable, 379, 124), MACRO_BUTTON_RECORD);
    EXPECT_EQ(HitTestSkinButtons(MacroButtonTable, 78, 380),
              kNoSkinButton);  // between New and Delete
}

// CurrentImage picks an image name by state. A state with no image of its own, whether unset (1 on
// a tab) or outside the known states (7), falls back to the normal image.
TEST(SkinButtonTest, CurrentImageFollowsStateAndFallsBackToNormal) {
    // This is a copy, so changing state here leaves the shared kCustomButtons entry untouched for
    // later tests.
    SkinButton box = kCustomButtons[CUSTOM_BUTTON_DISABLE];
    EXPECT_EQ(box.CurrentImage(), "Disable.png");
    box.state = 1;
    EXPECT_EQ(box.CurrentImage(), "Enable.png");
    SkinButton tab = kCustomButtons[CUSTOM_BUTTON_PAGE_MACRO];
    tab.state = 1;  // no pointer-over image
    EXPECT_EQ(tab.CurrentImage(), "large_button.png");
    tab.state = 7;
    EXPECT_EQ(tab.CurrentImage(), "large_button.png");
}

// The case carries a whole PanelState because region positions move with the collapsed sections
// and the chosen effect.
struct RegionCase {
    PanelState state;
    int x;
    int y;
    int expected;
};

// Cases come in pairs across edges. Help ends at x 952 and 953 misses, and swatch rows take y 223
// to 243 while 222 and 244 miss. When two regions share a point, the order of the checks decides
// the result.
TEST(MainLayoutTest, RegionsInTheWindowsOrder) {
    PanelState open;  // every section open, Static
    // Effect 3 brings the direction areas into the Light section, as the cases at (30, 205) and
    // (214, 212) expect.
    PanelState wave;
    wave.effect = 3;
    // Effect 12 moves the view choice into the same spot, so (30, 205) now returns the keymap
    // view.
    PanelState diy;
    diy.effect = 12;
    PanelState lightClosed;
    lightClosed.lightCollapsed = true;
    PanelState reportClosed;
    reportClosed.reportRateCollapsed = true;
    PanelState gameClosed;
    gameClosed.gameModeCollapsed = true;

    const std::vector<RegionCase> cases = {
        {open, 936, 5, MAIN_REGION_HELP},
        {open, 952, 20, MAIN_REGION_HELP},
        {open, 953, 10, MAIN_REGION_NONE},
        {open, 994, 20, MAIN_REGION_CLOSE},
        {open, 19, 110, MAIN_REGION_LIGHT_HEADER},
        {open, 100, 165, MAIN_REGION_EFFECT},
        {wave, 30, 205, MAIN_REGION_DIRECTION_T},
        {wave, 214, 212, MAIN_REGION_DIRECTION_L},
        // A DIY effect puts the view choice before the direction areas.
        {diy, 30, 205, MAIN_REGION_KEYMAP_VIEW},
        {diy, 144, 214, MAIN_REGION_DIY_VIEW},
        {open, 100, 270, MAIN_REGION_BRIGHTNESS_BAR},
        // Swatch rows are bounded exclusively: y 223-243.
        {open, 28, 223, MAIN_REGION_SWATCH_FIRST},
        {open, 28, 222, MAIN_REGION_NONE},
        {open, 223, 243, MAIN_REGION_SWATCH_MULTI},
        {open, 223, 244, MAIN_REGION_NONE},
        {open, 49, 230, MAIN_REGION_NONE},
        {open, 100, 355, MAIN_REGION_MACRO},
        {lightClosed, 19, 150, MAIN_REGION_MACRO},
        {lightClosed, 259, 168, MAIN_REGION_MACRO},
        {lightClosed, 100, 175, MAIN_REGION_NONE},  // the Light content is gone
        {lightClosed, 100, 195, MAIN_REGION_GAME_HEADER},
        {open, 100, 400, MAIN_REGION_GAME_HEADER},
        {open, 34, 433, MAIN_REGION_GAME_ON},
        {open, 115, 442, MAIN_REGION_GAME_OFF},
        {open, 174, 442, MAIN_REGION_WINLOCK_ON},
        {open, 218, 433, MAIN_REGION_WINLOCK_OFF},
        {gameClosed, 34, 433, MAIN_REGION_NONE},
        {open, 100, 460, MAIN_REGION_REPORT_HEADER},
        {open, 100, 490, MAIN_REGION_REPORT_FIELD},
        // The strip is tested before the fourth header that it overlaps.
        {open, 200, 540, MAIN_REGION_REPORT_STRIP},
        {open, 30, 540, MAIN_REGION_FOURTH_HEADER},
        {reportClosed, 100, 490, MAIN_REGION_NONE},
        {reportClosed, 100, 500, MAIN_REGION_FOURTH_HEADER},
        {reportClosed, 200, 540, MAIN_REGION_NONE},
        {open, 19, 605, MAIN_REGION_PROFILE},
        {open, 857, 635, MAIN_REGION_DEFAULT},
        {open, 859, 620, MAIN_REGION_NONE},
        {open, 861, 620, MAIN_REGION_CANCEL},
        {open, 980, 635, MAIN_REGION_SAVE},
        {open, 100, 50, MAIN_REGION_LOGO},
        {open, 600, 300, MAIN_REGION_NONE},
    };
    for (const RegionCase& c : cases) {
        // int() makes the effect print as a number in the trace.
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x << ", " << c.y << ") effect " << int(c.state.effect));
        EXPECT_EQ(HitTestMainRegion(c.state, c.x, c.y), c.expected);
    }
}

// Collapsing Light lifts the Game header from y 400 to 195, 205 pixels up. With Report Rate also
// closed, its header sits at y 250 and the fourth header follows at 290, 40 pixels lower.
TEST(MainLayoutTest, CollapsedLightMovesTheColumnUp) {
    PanelState state;
    PanelLayout layout = ComputePanelLayout(state);
    EXPECT_EQ(layout.m, 345);
    EXPECT_EQ(layout.gameModeY, 400);
    EXPECT_EQ(layout.q, 530);
    state.lightCollapsed = true;
    state.reportRateCollapsed = true;
    layout = ComputePanelLayout(state);
    EXPECT_EQ(layout.macroButton, (SkinRect{19, 150, 259, 168}));
    EXPECT_EQ(layout.gameModeY, 195);
    EXPECT_EQ(layout.reportRateHeader, (SkinRect{19, 250, 261, 270}));
    EXPECT_EQ(layout.fourthHeader, (SkinRect{19, 290, 261, 310}));
}

// Each key needs a label and a label point inside its own rectangle, and it must fit inside the
// keyboard picture. Every pair of keys is compared once, since j starts after i.
TEST(KeyboardLayoutTest, KeysAreDisjointAndHoldTheirLabels) {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const KeyGeometry& key = kKeyGeometry[i];
        SCOPED_TRACE(testing::Message() << "key " << i);
        EXPECT_FALSE(key.label.empty());
        EXPECT_TRUE(key.rect.Contains(key.labelX, key.labelY));
        EXPECT_GE(key.rect.left, 0);
        EXPECT_LT(key.rect.right, kKeyboardPictureWidth);
        EXPECT_LT(key.rect.bottom, kKeyboardPictureHeight);
        for (std::size_t j = i + 1; j < kKeyCount; ++j) {
            const SkinRect& a = key.rect;
            const SkinRect& b = kKeyGeometry[j].rect;
            // Both axes use <=, so rectangles count as inclusive on all edges. Two keys that share
            // even one border pixel fail the test.
            const bool overlap =
                a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
            EXPECT_FALSE(overlap) << "with key " << j;
        }
    }
}

// Points are offsets from the picture origin. Esc's corners at 28 and 55 are both inside, so key
// rectangles are inclusive. The last argument decides whether the Fn key can be hit at all.
TEST(KeyboardLayoutTest, KeyHitTest) {
    const int x0 = kKeyboardPictureX;
    const int y0 = kKeyboardPictureY;
    EXPECT_EQ(KeyAt(x0 + 28, y0 + 118, false), 0);        // Esc, top-left corner
    EXPECT_EQ(KeyAt(x0 + 55, y0 + 145, false), 0);        // Esc, bottom-right corner
    EXPECT_EQ(KeyAt(x0 + 60, y0 + 130, false), kNoKey);   // the gap before F1
    EXPECT_EQ(KeyAt(x0 + 664, y0 + 294, false), 90);      // keypad Enter, lowest row
    EXPECT_EQ(KeyAt(x0 + 420, y0 + 240, false), 85);      // right Shift
    EXPECT_EQ(KeyAt(x0 + 360, y0 + 280, false), kNoKey);  // Fn: nothing to assign
    EXPECT_EQ(KeyAt(x0 + 360, y0 + 280, true), kFnKeyIndex);
    // The window origin lies outside the picture, so it misses even with Fn allowed.
    EXPECT_EQ(KeyAt(0, 0, true), kNoKey);
    // Esc's window rectangle spans 27 pixels on each axis, the same span as the 28 to 55 and 118
    // to 145 corners probed above.
    EXPECT_EQ(KeyWindowRect(0), (SkinRect{303, 203, 330, 230}));
}

TEST(OtherLayoutsTest, AdvanceGridAndDiyBlueMark) {
    EXPECT_EQ(HitTestAdvanceGrid(15, 72), 0);
    EXPECT_EQ(HitTestAdvanceGrid(302, 83), 3);
    EXPECT_EQ(HitTestAdvanceGrid(20, 132), 8);    // row 2 radio
    EXPECT_EQ(HitTestAdvanceGrid(280, 160), 15);  // row 3 browse
    EXPECT_EQ(HitTestAdvanceGrid(250, 75), kNoAdvanceItem);
    // The blue mark moves with language. x 210 is inside for English but not for Chinese, whose
    // mark still covers x 220.
    EXPECT_TRUE(DiyBlueMark(kLanguageEnglish).Contains(210, 60));
    EXPECT_FALSE(DiyBlueMark(kLanguageChinese).Contains(210, 60));
    EXPECT_TRUE(DiyBlueMark(kLanguageChinese).Contains(220, 60));
}

// One expected folder for a window and language pair, compared as a string.
struct DirectoryCase {
    SkinWindow window;
    int languageId;
    const char* expected;
};

// Ids 9 and 0 both give the english folder and 4 gives chinese. MAIN and SPLASH use the language
// folder itself, while the other windows add their own subfolder.
TEST(SkinDirectoryTest, FolderByWindowAndLanguage) {
    const std::vector<DirectoryCase> cases = {
        {SkinWindow::MAIN, 9, "png/english/"},
        {SkinWindow::MAIN, 4, "png/chinese/"},
        {SkinWindow::MAIN, 0, "png/english/"},
        {SkinWindow::CUSTOM, 9, "png/english/Custom/"},
        {SkinWindow::CUSTOM, 4, "png/chinese/Custom/"},
        {SkinWindow::DIY, 4, "png/chinese/DIY/"},
        {SkinWindow::CONFIG, 9, "png/english/Config/"},
        {SkinWindow::MACRO_MANAGER, 4, "png/chinese/MacroManagement/"},
        {SkinWindow::SPLASH, 4, "png/chinese/"},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SkinSubdirectory(c.window, c.languageId), c.expected);
    }
    // SkinDirectory joins the base path with the same subfolder. The trailing slash is kept, so
    // the expected path ends with it too.
    EXPECT_EQ(SkinDirectory("/opt/qv519", SkinWindow::CUSTOM, 9),
              std::filesystem::path("/opt/qv519/png/english/Custom/"));
}

}  // namespace
}  // namespace qv519
