/*
 * Holds the macro manager's image list and hands it out as a read-only span over a constant array.
 */
#include "config_app/macros/macro_manager_layout.h"

namespace qv519 {
namespace {

// Each entry is an image name, its x and y, then width and height; the 90 by 25 Record images fill
// the button area 290-379 by 100-124.
constexpr std::array<SkinImagePlacement, 10> kMacroManagerImages = {{
    kMacroManagerBackground,
    {"Record-normal.png", 290, 100, 90, 25},
    {"Record-over.png", 290, 100, 90, 25},
    {"Record-leave.png", 290, 100, 90, 25},
    {"Pane.png", 368, 168, 15, 15},
    {"PaneMakingTick.png", 296, 315, 15, 15},
    {"button-new-normal.png", 20, 368, 58, 25},
    {"button-new-over.png", 80, 368, 58, 25},
    {"button-new-leave.png", 280, 400, 58, 25},
    {"button-new-normal.png", 340, 400, 58, 25},
}};

}  // namespace

std::span<const SkinImagePlacement> MacroManagerImages() {
    return kMacroManagerImages;
}

}  // namespace qv519
