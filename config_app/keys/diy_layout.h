// Layout of the DIY colour dialog: background, the three channel marks, Confirm and Cancel, and
// the close corner. The dialog and the skin generator share these numbers.
#pragma once

#include <span>

#include "config_app/skin/skin_button.h"

namespace qv519 {

inline constexpr SkinImagePlacement kDiyBackground{"main_bk.png", 0, 0, 235, 115};

// Click areas with inclusive edges (the dialog's own bounds, some exclusive, converted).
inline constexpr SkinRect kDiyCloseCorner{221, 1, 229, 10};
inline constexpr SkinRect kDiyRedMark{55, 55, 65, 65};
inline constexpr SkinRect kDiyGreenMark{135, 55, 145, 65};
inline constexpr SkinRect kDiyConfirm{105, 85, 155, 105};
inline constexpr SkinRect kDiyCancel{165, 85, 215, 105};
// The blue mark sits further right in the Chinese layout.
inline constexpr SkinRect kDiyBlueMarkEnglish{205, 55, 215, 65};
inline constexpr SkinRect kDiyBlueMarkChinese{215, 55, 225, 65};
SkinRect DiyBlueMark(int languageId);

// Every image the dialog draws, at one of its places. "Confirm.png" (English) and
// "confirm.png" (Chinese) are one file, as are "enable.png"/"disable.png" in any case.
std::span<const SkinImagePlacement> DiyDialogImages();

}  // namespace qv519
