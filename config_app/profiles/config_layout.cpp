/*
 * Lists every image the profile dialog draws, at its artwork size, with the close, New and Delete
 * pictures placed one pixel up and left of their click areas.
 */
#include "config_app/profiles/config_layout.h"

namespace qv519 {
namespace {

constexpr std::array<SkinImagePlacement, 4> kConfigImages = {{
    kConfigBackground,
    {"button-close-normal.png", 247, 10, 16, 15},
    {"New.png", 13, 575, 67, 50},
    {"Delete.png", 183, 575, 67, 50},
}};

}  // namespace

std::span<const SkinImagePlacement> ConfigDialogImages() {
    return kConfigImages;
}

}  // namespace qv519
