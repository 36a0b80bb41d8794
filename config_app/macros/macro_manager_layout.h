// Layout of the macro manager: background, the seven skinned buttons in hit-test order and the
// places of its three controls. The dialog and the skin generator share these numbers.
#pragma once

#include <array>
#include <span>

#include "config_app/skin/skin_button.h"

namespace qv519 {

inline constexpr SkinImagePlacement kMacroManagerBackground{"MacroManagement.png", 0, 0, 410, 435};

enum MacroButton : int {
    MACRO_BUTTON_RECORD = 0,
    MACRO_BUTTON_RECORD_DELAY = 1,
    MACRO_BUTTON_LOOP = 2,
    MACRO_BUTTON_NEW = 3,
    MACRO_BUTTON_DELETE = 4,
    MACRO_BUTTON_OK = 5,
    MACRO_BUTTON_CANCEL = 6,
};

// Hit-tested in this order, first match wins; images (normal, over, leave) drawn at the area's
// corner. The option boxes show their ticked picture as their second image.
inline constexpr std::array<SkinButton, 7> MacroButtonTable = {{
    {290, 100, 379, 124, {"Record-normal.png", "Record-over.png", "Record-leave.png"}},
    {368, 168, 382, 182, {"Pane.png", "PaneMakingTick.png", ""}},
    {296, 315, 310, 329, {"Pane.png", "PaneMakingTick.png", ""}},
    {20, 368, 77, 392, {"button-new-normal.png", "button-new-over.png", "button-new-leave.png"}},
    {80, 368, 137, 392, {"button-new-normal.png", "button-new-over.png", "button-new-leave.png"}},
    {280, 400, 337, 424, {"button-new-normal.png", "button-new-over.png", "button-new-leave.png"}},
    {340, 400, 397, 424, {"button-new-normal.png", "button-new-over.png", "button-new-leave.png"}},
}};

// Controls: macro names, the selected macro's events, the loop count.
inline constexpr SkinRect kMacroListRect{20, 80, 132, 354};
inline constexpr SkinRect kEventListRect{150, 80, 262, 354};
inline constexpr SkinRect kLoopCountFieldRect{296, 331, 379, 348};

// Every image the dialog draws, at one of its places, at the size of its artwork.
std::span<const SkinImagePlacement> MacroManagerImages();

}  // namespace qv519
