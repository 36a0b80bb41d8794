// Layout of the main window: its background, title and bottom buttons, the lighting panel with
// its collapsible sections, and the hit regions in the order the window tests them. The window
// and the skin generator share these numbers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "config_app/skin/skin_button.h"

namespace qv519 {

inline constexpr SkinImagePlacement kMainBackground{"main.png", 0, 0, 1000, 645};

// Hit regions of the main window; the numbers are the window's region ids.
enum MainRegion : int {
    MAIN_REGION_NONE = -1,
    MAIN_REGION_HELP = 0,
    MAIN_REGION_MINIMIZE = 1,
    MAIN_REGION_CLOSE = 2,
    MAIN_REGION_EFFECT = 3,
    MAIN_REGION_DIRECTION_T = 4,  // direction 3
    MAIN_REGION_DIRECTION_B = 5,  // direction 2
    MAIN_REGION_DIRECTION_R = 6,  // direction 1
    MAIN_REGION_DIRECTION_L = 7,  // direction 0
    MAIN_REGION_BRIGHTNESS_BAR = 8,
    MAIN_REGION_MACRO = 9,
    MAIN_REGION_GAME_ON = 10,
    MAIN_REGION_GAME_OFF = 11,
    MAIN_REGION_REPORT_FIELD = 12,
    MAIN_REGION_REPORT_STRIP = 13,
    MAIN_REGION_PROFILE = 14,
    MAIN_REGION_DEFAULT = 15,
    MAIN_REGION_CANCEL = 16,
    MAIN_REGION_SAVE = 17,
    MAIN_REGION_LIGHT_HEADER = 18,
    MAIN_REGION_GAME_HEADER = 19,
    MAIN_REGION_REPORT_HEADER = 20,
    MAIN_REGION_FOURTH_HEADER = 21,
    MAIN_REGION_SWATCH_FIRST = 22,  // 22-28 colours 1-7, 29 multicolour
    MAIN_REGION_SWATCH_MULTI = 29,
    MAIN_REGION_LOGO = 30,
    MAIN_REGION_WINLOCK_ON = 31,
    MAIN_REGION_WINLOCK_OFF = 32,
    MAIN_REGION_KEYMAP_VIEW = 33,
    MAIN_REGION_DIY_VIEW = 34,
};

// Title buttons, regions 0-2, each drawn at its area's top-left corner.
inline constexpr std::array<SkinButton, 3> kMainTitleButtons = {{
    {936, 5, 952, 20, {"button-help-normal.png", "button-help-over.png", ""}},
    {957, 5, 973, 20, {"button-min-normal.png", "button-min-over.png", ""}},
    {978, 5, 994, 20, {"button-close-normal.png", "button-close-over.png", ""}},
}};

// Bottom buttons, regions 14-17 in this order: Profile, Default, Cancel, Save.
inline constexpr std::array<SkinButton, 4> kMainBottomButtons = {{
    {19, 605, 89, 633, {"Config.png", "Config-over.png", ""}},
    {800, 605, 857, 635, {"button-cancel-normal.png", "button-cancel-over.png", ""}},
    {861, 605, 918, 635, {"button-cancel-normal.png", "button-cancel-over.png", ""}},
    {923, 605, 980, 635, {"button-save-normal.png", "button-save-over.png", ""}},
}};
// Where the bottom buttons' images are drawn (not always their areas' corners).
inline constexpr std::array<std::array<int, 2>, 4> kMainBottomButtonImagePos = {{
    {17, 603},
    {800, 605},
    {862, 605},
    {924, 605},
}};

inline constexpr SkinRect kMainLogoArea{19, 32, 261, 102};
inline constexpr SkinImagePlacement kMainLogo{"logo.png", 19, 35, 243, 68};

// Help pop-up: three rows of 25 pixels (home page, firmware update, version).
inline constexpr SkinImagePlacement kMainHelpWindow{"HelpWindow.png", 830, 22, 167, 78};
inline constexpr SkinRect kMainHelpArea{830, 22, 996, 99};
inline constexpr int kMainHelpRowHeight = 25;

// Effect drop-down, while open: twelve rows of 20 pixels.
inline constexpr SkinRect kEffectListArea{28, 173, 248, 412};
inline constexpr int kEffectListRowHeight = 20;
inline constexpr int kEffectListRows = 12;

// Colour swatches: squares of 20 at x 28 + 25k, y 223; k = 7 is the multicolour image.
inline constexpr int kSwatchX = 28;
inline constexpr int kSwatchY = 223;
inline constexpr int kSwatchStep = 25;
inline constexpr int kSwatchSize = 20;

// The three sliders (brightness, speed, report rate), as placed before they size themselves.
inline constexpr SkinRect kBrightnessSliderRect{28, 260, 57, 269};
inline constexpr SkinRect kSpeedSliderRect{28, 303, 57, 312};
inline constexpr SkinRect kReportRateSliderRect{28, 530, 57, 539};

// State that moves or enables panel regions.
struct PanelState {
    bool lightCollapsed = false;
    bool gameModeCollapsed = false;
    bool reportRateCollapsed = false;
    bool fourthCollapsed = false;
    std::uint8_t effect = 0;  // effect code; above 10 a DIY effect
};

// The column of sections, recomputed before every hit test and drawing.
struct PanelLayout {
    int s = 0;  // 30 with Light collapsed, 235 open
    int m = 0;  // Macro Management block: s + 110
    int r = 0;  // report-rate header: m + 110
    int q = 0;  // fourth header: r + 40 collapsed, r + 75 open
    SkinRect lightHeader;
    SkinRect macroButton;
    int gameModeX = 19;  // Game Mode section origin
    int gameModeY = 0;
    SkinRect gameModeHeader;
    SkinRect reportRateHeader;
    SkinRect fourthHeader;
};

PanelLayout ComputePanelLayout(const PanelState& state);

// Region id under the point (title buttons, panel, bottom buttons, logo), or MAIN_REGION_NONE.
// The first match in the window's order wins.
int HitTestMainRegion(const PanelState& state, int x, int y);

// Every image the main window draws, each at one place where it is drawn (the panel at its
// layout with every section open), at the size of its artwork. The keyboard pictures are in
// keyboard_layout.h and listed here too.
std::span<const SkinImagePlacement> MainWindowImages();

}  // namespace qv519
