// The lighting panel's decisions and the main window's drawing list, without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config_app/main_window/lighting_panel.h"
#include "config_app/main_window/main_paint.h"

namespace qv519 {
namespace {

// Exercises the lighting panel's decisions and the main window's paint plan as plain functions on
// a LightingPanelState and a ConfigImage. ApplyPanelRegion and EffectListClick take a clicked
// region or point and change the panel flags or image bytes. LayoutStateOf and ComputePanelLayout
// turn those into geometry that HitTestMainRegion reads. BuildMainPaint turns a MainPaintInput and
// an image into an ordered list of DrawOps, which the tests search by kind, text and position.
// ImageWith returns a default image with only the effect and the colour set, the colour being 1
// unless given.
ConfigImage ImageWith(std::uint8_t effect, std::uint8_t colour = 1) {
    ConfigImage image;
    image.effect() = effect;
    image.colour() = colour;
    return image;
}

// --- Region actions --------------------------------------------------------------------------

struct RegionCase {
    const char* name;
    int region;
    // The click's x; these regions ignore it, but the values sit inside each region.
    int x;
    // Game mode and win lock before the click, followed by the values expected after it.
    std::uint8_t gameModeBefore;
    std::uint8_t winLockBefore;
    std::uint8_t gameModeAfter;
    std::uint8_t winLockAfter;
};

class GameModeRegions : public ::testing::TestWithParam<RegionCase> {};

// Every case must report PANEL_DONE, whether or not the click changed anything.
TEST_P(GameModeRegions, FollowTheGameModeRules) {
    const RegionCase& c = GetParam();
    ConfigImage image;
    image.gameMode() = c.gameModeBefore;
    image.winLock() = c.winLockBefore;
    LightingPanelState panel;
    EXPECT_EQ(ApplyPanelRegion(c.region, c.x, panel, image), PANEL_DONE);
    EXPECT_EQ(image.gameMode(), c.gameModeAfter);
    EXPECT_EQ(image.winLock(), c.winLockAfter);
}

// GAME_ON from off also turns win lock on, while GAME_ON when already on leaves it off. GAME_OFF
// clears both. WINLOCK_ON does nothing while game mode is off. WINLOCK_OFF clears only win lock.
// The lambda names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameModeRegions,
    ::testing::Values(RegionCase{"OnTurnsWinLockOn", MAIN_REGION_GAME_ON, 40, 0, 0, 1, 1},
                      RegionCase{"OnWhenOnKeepsWinLockOff", MAIN_REGION_GAME_ON, 40, 1, 0, 1, 0},
                      RegionCase{"OffTurnsBothOff", MAIN_REGION_GAME_OFF, 90, 1, 1, 0, 0},
                      RegionCase{"WinLockRefusedWhileOff", MAIN_REGION_WINLOCK_ON, 170, 0, 0, 0, 0},
                      RegionCase{"WinLockOnWhileOn", MAIN_REGION_WINLOCK_ON, 170, 1, 0, 1, 1},
                      RegionCase{"WinLockOff", MAIN_REGION_WINLOCK_OFF, 220, 1, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightingPanel, ReportStripSelectsIntervalByQuarter) {
    // x falls into 55-pixel bands from 35: 35-89 gives 8 ms, 90-144 gives 4, 145-199 gives 2, and
    // 200 or more gives 1. The pairs probe both ends of each band.
    const std::vector<std::pair<int, int>> cases = {{35, 8},  {89, 8},  {90, 4},  {144, 4},
                                                    {145, 2}, {199, 2}, {200, 1}, {247, 1}};
    for (const auto& [x, ms] : cases) {
        ConfigImage image;
        LightingPanelState panel;
        ApplyPanelRegion(MAIN_REGION_REPORT_STRIP, x, panel, image);
        EXPECT_EQ(image.reportIntervalMs(), ms) << "x " << x;
    }
    // Outside the strip the formula would shift past 8 or below 1.
    EXPECT_EQ(ReportIntervalAt(0), 8);
    EXPECT_EQ(ReportIntervalAt(400), 1);
}

TEST(LightingPanel, SwatchesSetColourAndMulticolourIsRefusedUnderStatic) {
    LightingPanelState panel;
    ConfigImage image = ImageWith(kEffectStatic, 1);
    // Each plain swatch sets the colour to its region minus 21, in region order.
    for (int region = MAIN_REGION_SWATCH_FIRST; region < MAIN_REGION_SWATCH_MULTI; ++region) {
        ApplyPanelRegion(region, 0, panel, image);
        EXPECT_EQ(image.colour(), region - 21);
    }
    // Under the static effect, the Multi swatch is refused, and the colour keeps 7 rather than
    // becoming kColourMulticolour.
    ApplyPanelRegion(MAIN_REGION_SWATCH_MULTI, 0, panel, image);
    EXPECT_EQ(image.colour(), 7);

    // Effect 1 accepts Multi.
    image.effect() = 1;
    ApplyPanelRegion(MAIN_REGION_SWATCH_MULTI, 0, panel, image);
    EXPECT_EQ(image.colour(), kColourMulticolour);
}

TEST(LightingPanel, DirectionsHeadersViewsAndMacroButton) {
    LightingPanelState panel;
    ConfigImage image = ImageWith(3);
    // Region to stored direction: T 3, B 2, R 1, L 0.
    const std::vector<std::pair<int, int>> directions = {{MAIN_REGION_DIRECTION_T, 3},
                                                         {MAIN_REGION_DIRECTION_B, 2},
                                                         {MAIN_REGION_DIRECTION_R, 1},
                                                         {MAIN_REGION_DIRECTION_L, 0}};
    for (const auto& [region, direction] : directions) {
        ApplyPanelRegion(region, 0, panel, image);
        EXPECT_EQ(image.direction(), direction);
    }

    // One click on each header collapses its section; a second click on the light header expands
    // it again.
    ApplyPanelRegion(MAIN_REGION_LIGHT_HEADER, 0, panel, image);
    ApplyPanelRegion(MAIN_REGION_GAME_HEADER, 0, panel, image);
    ApplyPanelRegion(MAIN_REGION_REPORT_HEADER, 0, panel, image);
    ApplyPanelRegion(MAIN_REGION_FOURTH_HEADER, 0, panel, image);
    EXPECT_TRUE(panel.lightCollapsed && panel.gameModeCollapsed && panel.reportRateCollapsed &&
                panel.fourthCollapsed);
    ApplyPanelRegion(MAIN_REGION_LIGHT_HEADER, 0, panel, image);
    EXPECT_FALSE(panel.lightCollapsed);

    ApplyPanelRegion(MAIN_REGION_DIY_VIEW, 0, panel, image);
    EXPECT_TRUE(panel.diyView);
    ApplyPanelRegion(MAIN_REGION_KEYMAP_VIEW, 0, panel, image);
    EXPECT_FALSE(panel.diyView);

    EXPECT_EQ(ApplyPanelRegion(MAIN_REGION_MACRO, 0, panel, image), PANEL_RUN_MACRO_MANAGER);
    // The effect field opens the effect list.
    ApplyPanelRegion(MAIN_REGION_EFFECT, 0, panel, image);
    EXPECT_TRUE(panel.effectListOpen);

    // The inactive regions change nothing.
    const ConfigImage before = image;
    // Clicks on the brightness bar and the report field must leave every byte of the image as it
    // was.
    ApplyPanelRegion(MAIN_REGION_BRIGHTNESS_BAR, 100, panel, image);
    ApplyPanelRegion(MAIN_REGION_REPORT_FIELD, 100, panel, image);
    EXPECT_EQ(image.bytes, before.bytes);
}

// --- Effect list ------------------------------------------------------------------------------

TEST(EffectList, EveryRowChoosesItsEffectAndTheViewFollows) {
    for (std::size_t row = 0; row < kEffectList.size(); ++row) {
        LightingPanelState panel;
        panel.effectListOpen = true;
        ConfigImage image = ImageWith(3, 2);
        // Rows are 20 pixels tall from y 173; +10 hits the middle, so row 11 is clicked at y 403.
        const int y = 173 + 20 * static_cast<int>(row) + 10;
        EXPECT_TRUE(EffectListClick(100, y, panel, image));
        EXPECT_FALSE(panel.effectListOpen);
        EXPECT_EQ(panel.highlightedRow, row);
        EXPECT_EQ(image.effect(), kEffectList[row].code);
        // Effect codes of 11 or more switch to the DIY view, and lower codes switch back. The
        // colour stays 2 throughout.
        EXPECT_EQ(panel.diyView, kEffectList[row].code >= 11);
        EXPECT_EQ(image.colour(), 2);
    }
}

TEST(EffectList, StaticWithMulticolourTurnsWhite) {
    LightingPanelState panel;
    panel.effectListOpen = true;
    ConfigImage image = ImageWith(2, kColourMulticolour);
    // (28, 173) is the first row's top-left pixel and still counts. A static effect turns
    // multicolour into white.
    EXPECT_TRUE(EffectListClick(28, 173, panel, image));
    EXPECT_EQ(image.effect(), kEffectStatic);
    EXPECT_EQ(image.colour(), kColourWhite);
}

TEST(EffectList, ClickOutsideTheRowsOnlyCloses) {
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {100, 413}, {27, 200}, {249, 200}, {100, 172}, {600, 300}}) {
        LightingPanelState panel;
        panel.effectListOpen = true;
        panel.highlightedRow = 4;
        ConfigImage image = ImageWith(3, 0);
        const ConfigImage before = image;
        EXPECT_FALSE(EffectListClick(x, y, panel, image)) << x << "," << y;
        EXPECT_FALSE(panel.effectListOpen);
        // A miss closes the list but keeps the highlighted row and the image.
        EXPECT_EQ(panel.highlightedRow, 4);
        EXPECT_EQ(image.bytes, before.bytes);
    }
    EXPECT_EQ(EffectListRowAt(100, 412), 11);
    EXPECT_EQ(EffectListRowAt(100, 413), kNoEffectRow);
}

TEST(EffectList, NamesInBothLanguages) {
    EXPECT_EQ(EffectName(2, kLanguageEnglish), "Neon");
    EXPECT_EQ(EffectName(2, kLanguageChinese), "霓虹");
    EXPECT_EQ(EffectName(10, kLanguageChinese), "渐亮跑马");
    // Effect 4 has no name, so the result is the empty string.
    EXPECT_EQ(EffectName(4, kLanguageEnglish), "");
}

TEST(LightingPanel, SliderPositionsStayInRange) {
    ConfigImage image;
    image.brightness() = 9;
    image.speed() = 200;
    // Out-of-range brightness and speed are clamped to the slider maxima.
    EXPECT_EQ(BrightnessSliderPosition(image), kBrightnessMax);
    EXPECT_EQ(SpeedSliderPosition(image), kSpeedMax);
    // 8, 4, 2 and 1 ms give positions 0 to 3. Any other value, 0 or 3 among them, lands on 1, the
    // same as 4 ms.
    const std::vector<std::pair<int, int>> rates = {{8, 0}, {4, 1}, {2, 2}, {1, 3}, {0, 1}, {3, 1}};
    for (const auto& [ms, position] : rates) {
        image.reportIntervalMs() = static_cast<std::uint8_t>(ms);
        EXPECT_EQ(ReportRateSliderPosition(image), position) << ms;
    }
}

// --- Layout as the window hit-tests it --------------------------------------------------------

TEST(PanelLayout, CollapsedLightMovesMacroButtonAndGameMode) {
    LightingPanelState panel;
    panel.lightCollapsed = true;
    const ConfigImage image = ImageWith(3);
    const PanelState state = LayoutStateOf(panel, image);
    const PanelLayout layout = ComputePanelLayout(state);
    // With the light section collapsed, the macro button moves up to 19,150-259,168 and game mode
    // to y 195.
    EXPECT_EQ(layout.macroButton, (SkinRect{19, 150, 259, 168}));
    EXPECT_EQ(layout.gameModeY, 195);
    EXPECT_EQ(HitTestMainRegion(state, 19, 150), MAIN_REGION_MACRO);
    EXPECT_EQ(HitTestMainRegion(state, 259, 168), MAIN_REGION_MACRO);
    // The macro rectangle is inclusive: one pixel above it hits nothing.
    EXPECT_EQ(HitTestMainRegion(state, 19, 149), MAIN_REGION_NONE);
    EXPECT_EQ(HitTestMainRegion(state, 100, 195), MAIN_REGION_GAME_HEADER);
    // The game-on radio sits 37 pixels below the moved header.
    EXPECT_EQ(HitTestMainRegion(state, 40, 195 + 37), MAIN_REGION_GAME_ON);
    // The effect field is gone with the section.
    EXPECT_EQ(HitTestMainRegion(state, 100, 180), MAIN_REGION_NONE);
}

// --- Drawing list -----------------------------------------------------------------------------

std::vector<DrawOp> Images(const MainPaintPlan& plan) {
    // Keeps only the image ops, in plan order, so index 0 is the window background.
    std::vector<DrawOp> out;
    std::copy_if(plan.ops.begin(), plan.ops.end(), std::back_inserter(out),
                 [](const DrawOp& op) { return op.kind == DRAW_IMAGE; });
    return out;
}

// True when some op matches kind, text and position exactly; size and colour are not compared.
bool HasOp(const MainPaintPlan& plan, DrawOpKind kind, const std::string& text, int x, int y) {
    return std::any_of(plan.ops.begin(), plan.ops.end(), [&](const DrawOp& op) {
        return op.kind == kind && op.text == text && op.x == x && op.y == y;
    });
}

std::ptrdiff_t IndexOf(const MainPaintPlan& plan, DrawOpKind kind, const std::string& text) {
    const auto it = std::find_if(plan.ops.begin(), plan.ops.end(), [&](const DrawOp& op) {
        return op.kind == kind && op.text == text;
    });
    // The index of the first op with this kind and text, or -1 when there is none.
    return it == plan.ops.end() ? -1 : it - plan.ops.begin();
}

TEST(MainPaint, WindowOrderAndBottomTextsInBothLanguages) {
    const ConfigImage image = ImageWith(1);
    MainPaintInput input;
    input.helpOpen = true;
    const MainPaintPlan english = BuildMainPaint(input, image);
    ASSERT_FALSE(english.ops.empty());
    // The window background comes first, at the origin, with a zero size and a white colour.
    EXPECT_EQ(english.ops.front(), (DrawOp{DRAW_IMAGE, "main.png", 0, 0, 0, 0, {255, 255, 255}}));
    const std::vector<DrawOp> images = Images(english);
    EXPECT_EQ(images[1].text, "button-help-normal.png");
    EXPECT_EQ(images[2].text, "button-min-normal.png");
    EXPECT_EQ(images[3].text, "button-close-normal.png");
    EXPECT_EQ(images[4].text, "logo.png");
    // The picture comes after the logo and before the bottom bar; the help pop-up is last.
    const auto picture = IndexOf(english, DRAW_KEYBOARD_PICTURE, "");
    EXPECT_LT(IndexOf(english, DRAW_IMAGE, "logo.png"), picture);
    EXPECT_LT(picture, IndexOf(english, DRAW_IMAGE, "button-save-normal.png"));
    EXPECT_LT(IndexOf(english, DRAW_IMAGE, "itemBK.png"),
              IndexOf(english, DRAW_IMAGE, "HelpWindow.png"));
    // The version text is the very last op, after the help pop-up.
    EXPECT_EQ(english.ops.back().text, "Ver: 1.0");

    // The same cancel image is drawn twice, at x 800 and at 862.
    EXPECT_TRUE(HasOp(english, DRAW_IMAGE, "button-cancel-normal.png", 800, 605));
    EXPECT_TRUE(HasOp(english, DRAW_IMAGE, "button-cancel-normal.png", 862, 605));
    EXPECT_TRUE(HasOp(english, DRAW_IMAGE, "Config.png", 17, 603));
    EXPECT_TRUE(HasOp(english, DRAW_TEXT, "Save", 938, 612));
    EXPECT_TRUE(HasOp(english, DRAW_TEXT, "Update Firmware", 850, 50));

    input.languageId = kLanguageChinese;
    const MainPaintPlan chinese = BuildMainPaint(input, image);
    // Label positions follow the language: Save sits at x 938 in English and 934 in Chinese.
    EXPECT_TRUE(HasOp(chinese, DRAW_TEXT, "保存", 934, 612));
    EXPECT_TRUE(HasOp(chinese, DRAW_TEXT, "恢复", 810, 612));
    EXPECT_TRUE(HasOp(chinese, DRAW_TEXT, "驱动更新", 850, 50));
    EXPECT_TRUE(HasOp(chinese, DRAW_TEXT, "Win Lock模式", 149, 400));
}

TEST(MainPaint, HoveredButtonShowsItsPointerOverImage) {
    MainPaintInput input;
    input.hoveredRegion = MAIN_REGION_SAVE;
    const MainPaintPlan plan = BuildMainPaint(input, ImageWith(1));
    // The hovered button's over image replaces its normal image at the same spot.
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "button-save-over.png", 924, 605));
    EXPECT_FALSE(HasOp(plan, DRAW_IMAGE, "button-save-normal.png", 924, 605));
}

TEST(MainPaint, SwatchesOnlyForTheirEffectsWithTheFrameOnTheColour) {
    // Only effects 0, 1, 5, 6 and 10 draw seven 20-wide swatch fills at y 223. Of those, all but
    // effect 0 add 8.png at x 203, and all of them frame the current colour 3 at (76, 221).
    for (int effect = 0; effect <= 15; ++effect) {
        const MainPaintPlan plan =
            BuildMainPaint({}, ImageWith(static_cast<std::uint8_t>(effect), 3));
        const bool swatches =
            effect == 0 || effect == 1 || effect == 5 || effect == 6 || effect == 10;
        const auto fills = std::count_if(plan.ops.begin(), plan.ops.end(), [](const DrawOp& op) {
            return op.kind == DRAW_FILL && op.y == 223 && op.width == 20;
        });
        EXPECT_EQ(fills, swatches ? 7 : 0) << effect;
        EXPECT_EQ(HasOp(plan, DRAW_IMAGE, "8.png", 203, 223), swatches && effect != 0) << effect;
        EXPECT_EQ(HasOp(plan, DRAW_FRAME, "", 76, 221), swatches) << effect;
    }
    // For multicolour, the frame moves to (201, 221), two pixels up and left of 8.png.
    const MainPaintPlan multi = BuildMainPaint({}, ImageWith(1, kColourMulticolour));
    EXPECT_TRUE(HasOp(multi, DRAW_FRAME, "", 201, 221));
}

TEST(MainPaint, DirectionsAndViewChoice) {
    ConfigImage wave = ImageWith(3);
    wave.direction() = 2;
    const MainPaintPlan plan = BuildMainPaint({}, wave);
    EXPECT_TRUE(HasOp(plan, DRAW_TEXT, "Direction", 29, 177));
    // Direction 2 lights the B image at x 79, and L stays unlit.
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "Direction-B-Enable.png", 79, 197));
    EXPECT_FALSE(HasOp(plan, DRAW_IMAGE, "Direction-L-Enable.png", 179, 197));

    MainPaintInput diy;
    diy.panel.diyView = true;
    // A DIY effect shown in the DIY view draws the Keymap and DIY radios in place of the
    // directions.
    const MainPaintPlan view = BuildMainPaint(diy, ImageWith(12));
    EXPECT_TRUE(HasOp(view, DRAW_IMAGE, "Disable.png", 28, 199));
    EXPECT_TRUE(HasOp(view, DRAW_IMAGE, "Enable.png", 130, 199));
    EXPECT_TRUE(HasOp(view, DRAW_TEXT, "Keymap", 45, 197));

    ConfigImage diy3 = ImageWith(13);
    diy3.direction() = 1;
    // Effect 13 without the DIY view flag draws direction images and no Keymap text.
    const MainPaintPlan two = BuildMainPaint({}, diy3);
    EXPECT_TRUE(HasOp(two, DRAW_IMAGE, "Direction-L-Enable.png", 79, 197));
    EXPECT_FALSE(HasOp(two, DRAW_TEXT, "Keymap", 45, 197));
}

TEST(MainPaint, SlidersAndSpeedTextsFollowEffectListAndSection) {
    MainPaintInput input;
    MainPaintPlan plan = BuildMainPaint(input, ImageWith(2));
    EXPECT_TRUE(plan.brightnessSliderVisible);
    EXPECT_TRUE(plan.speedSliderVisible);
    EXPECT_TRUE(HasOp(plan, DRAW_TEXT, "Speed", 28, 290));

    // Effect 0 keeps the brightness slider, but drops the speed slider and its freq.png
    // background.
    plan = BuildMainPaint(input, ImageWith(0));
    EXPECT_TRUE(plan.brightnessSliderVisible);
    EXPECT_FALSE(plan.speedSliderVisible);
    EXPECT_FALSE(HasOp(plan, DRAW_IMAGE, "freq.png", 19, 245));

    // An open effect list hides both sliders and the Speed text.
    input.panel.effectListOpen = true;
    input.panel.highlightedRow = 1;
    plan = BuildMainPaint(input, ImageWith(2));
    EXPECT_FALSE(plan.brightnessSliderVisible);
    EXPECT_FALSE(plan.speedSliderVisible);
    EXPECT_FALSE(HasOp(plan, DRAW_TEXT, "Speed", 28, 290));
    // Twelve rows last, the highlighted one dark red.
    const DrawOp& lastRowText = plan.ops.back();
    EXPECT_EQ(lastRowText.text, "DIY5");
    EXPECT_EQ(lastRowText.y, 173 + 20 * 11);
    const auto row1 = std::find_if(plan.ops.begin(), plan.ops.end(), [](const DrawOp& op) {
        return op.kind == DRAW_FILL && op.y == 193 && op.x == 28;
    });
    ASSERT_NE(row1, plan.ops.end());
    // The highlighted row 1 (y 193) is filled dark red across 221 pixels, x 28-248.
    EXPECT_EQ(row1->colour, (Rgb{80, 0, 0}));
    EXPECT_EQ(row1->width, 221);

    input.panel = {};
    input.panel.lightCollapsed = true;
    // With the light section collapsed, the sliders are hidden and the macro button and game mode
    // header move up to 150 and 195.
    plan = BuildMainPaint(input, ImageWith(2));
    EXPECT_FALSE(plan.brightnessSliderVisible);
    EXPECT_FALSE(plan.speedSliderVisible);
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "MacroButton3.png", 19, 150));
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "gamemode_open.png", 19, 195));
    EXPECT_FALSE(HasOp(plan, DRAW_IMAGE, "LEDEffect_open.png", 19, 130));
}

TEST(MainPaint, GameModeRadiosAndCollapsedHeader) {
    ConfigImage image = ImageWith(1);
    image.gameMode() = 1;
    image.winLock() = 0;
    MainPaintInput input;
    MainPaintPlan plan = BuildMainPaint(input, image);
    // Game mode on with win lock off: each pair shows Enable on the lit choice and Disable on the
    // other, at y 433.
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "Enable.png", 34, 433));
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "Disable.png", 88, 433));
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "Disable.png", 164, 433));
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "Enable.png", 218, 433));

    input.panel.gameModeCollapsed = true;
    plan = BuildMainPaint(input, image);
    // A collapsed game mode header draws its closed image, with the Win Lock text at (149, 400) in
    // English only. The Chinese text is drawn at x 19 instead.
    EXPECT_TRUE(HasOp(plan, DRAW_IMAGE, "gamemode_Close.png", 19, 400));
    EXPECT_TRUE(HasOp(plan, DRAW_TEXT, "Win Lock", 149, 400));
    input.languageId = kLanguageChinese;
    plan = BuildMainPaint(input, image);
    EXPECT_FALSE(HasOp(plan, DRAW_TEXT, "Win Lock", 149, 400));
    EXPECT_TRUE(HasOp(plan, DRAW_TEXT, "游戏模式", 19, 400));
}

TEST(MainPaint, ReportRateStripLightsTheCurrentRateAndNoticeShowsWithoutKeyboard) {
    ConfigImage image = ImageWith(1);
    image.reportIntervalMs() = 2;
    MainPaintInput input;
    MainPaintPlan plan = BuildMainPaint(input, image);
    const auto cell = std::find_if(plan.ops.begin(), plan.ops.end(), [](const DrawOp& op) {
        // Interval 2 lights the cell at x 145, the start of the 2 ms band of the strip, in dark
        // red.
        return op.kind == DRAW_FILL && op.x == 145 && op.y == 532;
    });
    ASSERT_NE(cell, plan.ops.end());
    EXPECT_EQ(cell->colour, (Rgb{80, 0, 0}));
    EXPECT_FALSE(HasOp(plan, DRAW_TEXT, kNoKeyboardText, 302, 421));

    input.noKeyboard = true;
    plan = BuildMainPaint(input, image);
    // The no-keyboard notice appears only when noKeyboard is set.
    EXPECT_TRUE(HasOp(plan, DRAW_TEXT, kNoKeyboardText, 302, 421));
}

TEST(MainPaint, HelpRows) {
    // The values fit 25-pixel rows from y 22: user guide 22-46, firmware from 47, and version
    // 72-96. x 829 is left of the pop-up.
    EXPECT_EQ(HelpRowAt(830, 22), HELP_ROW_USER_GUIDE);
    EXPECT_EQ(HelpRowAt(996, 46), HELP_ROW_USER_GUIDE);
    EXPECT_EQ(HelpRowAt(900, 47), HELP_ROW_UPDATE_FIRMWARE);
    EXPECT_EQ(HelpRowAt(900, 72), HELP_ROW_VERSION);
    EXPECT_EQ(HelpRowAt(900, 96), HELP_ROW_VERSION);
    // The pop-up's last three rows of pixels make a fourth row that does nothing.
    EXPECT_EQ(HelpRowAt(900, 99), 3);
    EXPECT_EQ(HelpRowAt(900, 100), -1);
    EXPECT_EQ(HelpRowAt(829, 30), -1);
}

}  // namespace
}  // namespace qv519
