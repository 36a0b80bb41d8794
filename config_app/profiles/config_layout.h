// Layout of the profile dialog: background, its three click areas and the profile list. The
// dialog and the skin generator share these numbers.
#pragma once

#include <array>
#include <span>

#include "config_app/skin/skin_button.h"

namespace qv519 {

inline constexpr SkinImagePlacement kConfigBackground{"Config.png", 0, 0, 265, 640};

enum ConfigButton : int {
    CONFIG_BUTTON_CLOSE = 0,
    CONFIG_BUTTON_NEW = 1,
    CONFIG_BUTTON_DELETE = 2,
};

// Click areas in test order; the pictures sit one pixel up and left of them.
inline constexpr std::array<SkinButton, 3> kConfigButtons = {{
    {248, 11, 262, 24, {"button-close-normal.png", "", ""}},
    {14, 576, 79, 624, {"New.png", "", ""}},
    {184, 576, 249, 624, {"Delete.png", "", ""}},
}};
inline constexpr std::array<std::array<int, 2>, 3> kConfigButtonImagePos = {{
    {247, 10},
    {13, 575},
    {183, 575},
}};

// The profile list control.
inline constexpr SkinRect kProfileListRect{1, 34, 260, 573};

// Every image the dialog draws, at the size of its artwork.
std::span<const SkinImagePlacement> ConfigDialogImages();

}  // namespace qv519
