// Layout of the key-assignment dialog: its background, the ten skinned buttons in hit-test
// order, the Advance page's grid and the places of its controls. The dialog and the skin
// generator share these numbers.
#pragma once

#include <array>
#include <span>

#include "config_app/skin/skin_button.h"

namespace qv519 {

inline constexpr SkinImagePlacement kCustomBackground{"Custom_BK.png", 0, 0, 326, 280};

enum CustomButton : int {
    CUSTOM_BUTTON_CLOSE = 0,
    CUSTOM_BUTTON_PAGE_SINGLE = 1,
    CUSTOM_BUTTON_PAGE_MACRO = 2,
    CUSTOM_BUTTON_PAGE_BASIC = 3,
    CUSTOM_BUTTON_PAGE_ADVANCE = 4,
    CUSTOM_BUTTON_TAB_STRIP = 5,
    CUSTOM_BUTTON_DISABLE = 6,
    CUSTOM_BUTTON_DEFAULT = 7,
    CUSTOM_BUTTON_CANCEL = 8,
    CUSTOM_BUTTON_SAVE = 9,
};

// Hit-tested in this order, first match wins; each image is drawn at its area's corner.
inline constexpr std::array<SkinButton, 10> kCustomButtons = {{
    {303, 2, 318, 17, {"button-close-normal.png", "button-close-over.png", ""}},
    {0, 31, 81, 57, {"large_button.png", "", ""}},
    {81, 31, 162, 57, {"large_button.png", "", ""}},
    {162, 31, 243, 57, {"large_button.png", "", ""}},
    {243, 31, 324, 57, {"large_button.png", "", ""}},
    {0, 30, 325, 36, {"single_combine_option.png", "", ""}},
    {19, 251, 29, 260, {"Disable.png", "Enable.png", ""}},
    {156, 246, 197, 268, {"button-cancel-normal.png", "button-cancel-over.png", ""}},
    {210, 246, 251, 268, {"button-cancel-normal.png", "button-cancel-over.png", ""}},
    {264, 246, 305, 268, {"button-save-normal.png", "button-save-over.png", ""}},
}};

// The "Disable" box is also hit this much outside its area.
inline constexpr int kCustomDisableBoxMargin = 5;

// Marker of the current tab, by page.
inline constexpr std::array<int, 4> kCustomTabCursorX = {35, 115, 200, 280};
inline constexpr int kCustomTabCursorY = 30;

// Advance page: four rows 30 pixels apart; items are numbered 4 * row + column.
inline constexpr int kAdvanceRowStep = 30;
inline constexpr std::array<SkinRect, 4> kAdvanceRow0Items = {{
    {15, 72, 25, 81},    // radio mark
    {30, 69, 72, 84},    // label
    {83, 68, 243, 83},   // path field
    {256, 68, 302, 83},  // browse button
}};
inline constexpr std::uint8_t kNoAdvanceItem = 255;
// Advance item under the point (0-15), or kNoAdvanceItem.
std::uint8_t HitTestAdvanceGrid(int x, int y);

// Controls of the dialog (left, top, width, height).
inline constexpr SkinRect kCustomTreeRect{10, 60, 304, 219};
inline constexpr SkinRect kCustomSingleFieldRect{20, 89, 299, 103};
inline constexpr SkinRect kCustomCombineFieldRect{20, 139, 299, 153};
inline constexpr SkinRect kCustomMacroListRect{20, 79, 299, 228};

// Every image the dialog draws, at one of its places, at the size of its artwork. Some names
// differ from others only in letter case ("Disable.png", "disable.png"): they are one file.
std::span<const SkinImagePlacement> CustomDialogImages();

}  // namespace qv519
