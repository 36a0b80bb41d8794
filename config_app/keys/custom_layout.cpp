/*
 * Holds the key-assignment dialog's image list and finds the Advance page item under a point,
 * testing the four row-0 areas shifted down 30 pixels per row.
 */
#include "config_app/keys/custom_layout.h"

namespace qv519 {
namespace {

// "disable.png" at (15, 72) and "enable.png" at (15, 102) sit on the radio marks of Advance rows 0
// and 1, and "view.png" and "view02.png" sit on the browse buttons of those rows.
constexpr std::array<SkinImagePlacement, 20> kCustomImages = {{
    kCustomBackground,
    {"button-close-normal.png", 303, 2, 16, 16},
    {"button-close-over.png", 303, 2, 16, 16},
    {"large_button.png", 0, 31, 82, 27},
    {"large_button.png", 243, 31, 82, 27},
    {"single_combine_option.png", 0, 30, 326, 7},
    {"cursor.png", 35, 30, 12, 7},
    {"Disable.png", 19, 251, 11, 10},
    {"Enable.png", 19, 251, 11, 10},
    {"button-cancel-normal.png", 156, 246, 42, 23},
    {"button-cancel-over.png", 156, 246, 42, 23},
    {"button-cancel-normal.png", 210, 246, 42, 23},
    {"button-save-normal.png", 264, 246, 42, 23},
    {"button-save-over.png", 264, 246, 42, 23},
    {"Macro_BK.png", 15, 66, 295, 112},
    {"disable.png", 15, 72, 11, 10},
    {"enable.png", 15, 102, 11, 10},
    {"Advanced.png", 85, 68, 159, 16},
    {"view.png", 256, 68, 47, 16},
    {"view02.png", 256, 98, 47, 16},
}};

}  // namespace

std::uint8_t HitTestAdvanceGrid(int x, int y) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Rows are scanned top down and columns left to right, and the first hit wins; a point
            // on row 2's label returns 4 * 2 + 1 = 9.
            if (kAdvanceRow0Items[column].Offset(0, kAdvanceRowStep * row).Contains(x, y))
                return static_cast<std::uint8_t>(4 * row + column);
        }
    }
    return kNoAdvanceItem;
}

std::span<const SkinImagePlacement> CustomDialogImages() {
    return kCustomImages;
}

}  // namespace qv519
