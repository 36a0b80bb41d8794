/*
 * Holds the main window's panel geometry and the hit test over it. ComputePanelLayout works out
 * the positions of the moving sections from the collapse flags. HitTestMainRegion recomputes that
 * layout on each call and tests regions in a fixed order where the first match wins: title
 * buttons, the Light header, the Light section, Game Mode, report rate, the fourth header, the
 * bottom buttons and the logo. kMainImages lists every image as it is drawn with all panel
 * sections open, and MainWindowImages hands it out.
 */
#include "config_app/main_window/main_layout.h"

#include "config_app/main_window/keyboard_layout.h"

namespace qv519 {
namespace {

// These Light-section positions are fixed. They are tested only while Light is open.
constexpr SkinRect kEffectField{28, 158, 248, 173};
// The order matches regions 4-7, so index i maps to MAIN_REGION_DIRECTION_T + i.
constexpr std::array<SkinRect, 4> kDirectionAreas = {{
    {29, 197, 64, 212},    // 4: T
    {79, 197, 114, 212},   // 5: B
    {129, 197, 164, 212},  // 6: R
    {179, 197, 214, 212},  // 7: L
}};
constexpr SkinRect kBrightnessBar{28, 258, 245, 280};
constexpr SkinRect kKeymapViewRadio{28, 200, 42, 214};
constexpr SkinRect kDiyViewRadio{130, 200, 144, 214};
// The report strip's position is fixed and does not follow the layout.
constexpr SkinRect kReportRateStrip{35, 534, 247, 543};

constexpr std::array<SkinImagePlacement, 43> kMainImages = {{
    kMainBackground,
    {"button-help-normal.png", 936, 5, 17, 16},
    {"button-help-over.png", 936, 5, 17, 16},
    {"button-min-normal.png", 957, 5, 17, 16},
    {"button-min-over.png", 957, 5, 17, 16},
    {"button-close-normal.png", 978, 5, 17, 16},
    {"button-close-over.png", 978, 5, 17, 16},
    kMainLogo,
    kKeyboardPicture,
    kKeyboardHighlight,
    {"button-cancel-normal.png", 800, 605, 58, 31},
    {"button-cancel-over.png", 800, 605, 58, 31},
    {"button-cancel-normal.png", 862, 605, 58, 31},
    {"button-save-normal.png", 924, 605, 57, 31},
    {"button-save-over.png", 924, 605, 57, 31},
    {"Config.png", 17, 603, 73, 31},
    {"Config-over.png", 17, 603, 73, 31},
    kMainHelpWindow,
    // Lighting panel, every section open (s = 235, m = 345).
    {"itemBK.png", 19, 110, 243, 21},
    {"LEDEffect_open.png", 19, 130, 243, 215},
    {"Light_Item.png", 28, 158, 221, 16},
    {"freq.png", 19, 245, 243, 100},
    {"8.png", 203, 223, 20, 20},
    {"Direction-T-Disable.png", 29, 197, 36, 16},
    {"Direction-B-Disable.png", 79, 197, 36, 16},
    {"Direction-R-Disable.png", 129, 197, 36, 16},
    {"Direction-L-Disable.png", 179, 197, 36, 16},
    {"Direction-T-Enable.png", 29, 197, 36, 16},
    {"Direction-B-Enable.png", 79, 197, 36, 16},
    {"Direction-R-Enable.png", 129, 197, 36, 16},
    {"Direction-L-Enable.png", 179, 197, 36, 16},
    {"Enable.png", 28, 199, 15, 16},
    {"Disable.png", 130, 199, 15, 16},
    {"MacroManagementBK.png", 19, 345, 243, 48},
    {"MacroButton3.png", 19, 355, 241, 19},
    {"gamemode_Close.png", 19, 400, 243, 21},
    {"gamemode_open.png", 19, 400, 243, 52},
    {"Enable.png", 34, 433, 15, 16},
    {"Disable.png", 88, 433, 15, 16},
    {"Enable.png", 164, 433, 15, 16},
    {"Disable.png", 218, 433, 15, 16},
    {"Thumb.png", 28, 260, 15, 14},
    {"Thumb.png", 28, 303, 15, 14},
}};

}  // namespace

PanelLayout ComputePanelLayout(const PanelState& state) {
    PanelLayout layout;
    // With Light open: s 235, m 345, r 455, and q 530 with report rate open or 495 with it
    // collapsed. With Light collapsed: s 30, m 140, r 250, and q 325 or 290.
    layout.s = state.lightCollapsed ? 30 : 235;
    layout.m = layout.s + 110;
    layout.r = layout.m + 110;
    layout.q = layout.r + (state.reportRateCollapsed ? 40 : 75);
    layout.lightHeader = {19, 110, 261, 130};
    layout.macroButton = {19, layout.m + 10, 259, layout.m + 28};
    layout.gameModeX = 19;
    // Game Mode sits at y 400 with Light open, matching where its artwork is drawn, and at y 195
    // with Light collapsed.
    layout.gameModeY = layout.s + 165;
    layout.gameModeHeader = {19, layout.gameModeY, 261, layout.gameModeY + 20};
    layout.reportRateHeader = {19, layout.r, 261, layout.r + 20};
    layout.fourthHeader = {19, layout.q, 261, layout.q + 20};
    return layout;
}

int HitTestMainRegion(const PanelState& state, int x, int y) {
    for (std::size_t i = 0; i < kMainTitleButtons.size(); ++i) {
        if (kMainTitleButtons[i].Contains(x, y))
            return MAIN_REGION_HELP + static_cast<int>(i);
    }
    const PanelLayout layout = ComputePanelLayout(state);
    if (layout.lightHeader.Contains(x, y))
        return MAIN_REGION_LIGHT_HEADER;

    if (!state.lightCollapsed) {
        // The view radios overlap the direction areas (for example x 29-42, y 200-212), so with a
        // DIY effect the radios take clicks there because they are tested first.
        if (state.effect > 10) {
            if (kKeymapViewRadio.Contains(x, y))
                return MAIN_REGION_KEYMAP_VIEW;
            if (kDiyViewRadio.Contains(x, y))
                return MAIN_REGION_DIY_VIEW;
        }
        if (kEffectField.Contains(x, y))
            return MAIN_REGION_EFFECT;
        for (std::size_t i = 0; i < kDirectionAreas.size(); ++i) {
            if (kDirectionAreas[i].Contains(x, y))
                return MAIN_REGION_DIRECTION_T + static_cast<int>(i);
        }
        if (kBrightnessBar.Contains(x, y))
            return MAIN_REGION_BRIGHTNESS_BAR;
        if (layout.macroButton.Contains(x, y))
            return MAIN_REGION_MACRO;
        // The swatches' vertical bounds are exclusive.
        if (y > 222 && y < 244) {
            for (int k = 0; k < 8; ++k) {
                if (x >= kSwatchX + kSwatchStep * k && x <= 48 + kSwatchStep * k)
                    return MAIN_REGION_SWATCH_FIRST + k;
            }
        }
    } else if (layout.macroButton.Contains(x, y)) {
        return MAIN_REGION_MACRO;
    }

    const int x0 = layout.gameModeX;
    const int y0 = layout.gameModeY;
    if (!state.gameModeCollapsed) {
        // With x0 19 and y0 400 this is x 34-44, y 433-442, where the first Enable image is drawn.
        // The off areas use fixed x values instead of values from x0.
        if (SkinRect{x0 + 15, y0 + 33, x0 + 25, y0 + 42}.Contains(x, y))
            return MAIN_REGION_GAME_ON;
        if (SkinRect{88, y0 + 33, 115, y0 + 42}.Contains(x, y))
            return MAIN_REGION_GAME_OFF;
        if (layout.gameModeHeader.Contains(x, y))
            return MAIN_REGION_GAME_HEADER;
        if (SkinRect{x0 + 145, y0 + 33, x0 + 155, y0 + 42}.Contains(x, y))
            return MAIN_REGION_WINLOCK_ON;
        if (SkinRect{218, y0 + 33, 245, y0 + 42}.Contains(x, y))
            return MAIN_REGION_WINLOCK_OFF;
    } else if (layout.gameModeHeader.Contains(x, y)) {
        return MAIN_REGION_GAME_HEADER;
    }

    if (!state.reportRateCollapsed) {
        // The report field follows the layout at r + 28.
        if (SkinRect{28, layout.r + 28, 248, layout.r + 44}.Contains(x, y))
            return MAIN_REGION_REPORT_FIELD;
        // The strip stays where the hidden report-rate slider is, whatever the layout.
        if (kReportRateStrip.Contains(x, y))
            return MAIN_REGION_REPORT_STRIP;
    }
    // Both headers are tested whether their sections are open or collapsed.
    if (layout.reportRateHeader.Contains(x, y))
        return MAIN_REGION_REPORT_HEADER;
    if (layout.fourthHeader.Contains(x, y))
        return MAIN_REGION_FOURTH_HEADER;

    for (std::size_t i = 0; i < kMainBottomButtons.size(); ++i) {
        // Index i maps to regions 14-17 in array order.
        if (kMainBottomButtons[i].Contains(x, y))
            return MAIN_REGION_PROFILE + static_cast<int>(i);
    }
    if (kMainLogoArea.Contains(x, y))
        return MAIN_REGION_LOGO;
    return MAIN_REGION_NONE;
}

std::span<const SkinImagePlacement> MainWindowImages() {
    // The span views a namespace-scope constexpr array, so it stays valid for the whole run.
    return kMainImages;
}

}  // namespace qv519
