// Geometry of the keyboard picture in the middle of the main window: where it is drawn, each
// key's rectangle and label, and the key hit test. The picture's images are drawn from this
// very table, so every key sits exactly under its hit rectangle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config_app/image/config_image.h"
#include "config_app/skin/skin_button.h"

namespace qv519 {

// Top-left corner of the picture in window coordinates.
inline constexpr int kKeyboardPictureX = 275;
inline constexpr int kKeyboardPictureY = 85;
// Size of "kb_BK.png" and "kb_hl.png": the keys span x 28-664 and y 118-294 of the picture.
inline constexpr int kKeyboardPictureWidth = 693;
inline constexpr int kKeyboardPictureHeight = 322;

// kKeyCount and kNoKey come from the configuration image, which numbers the keys the same way.
inline constexpr std::uint8_t kFnKeyIndex = 96;

struct KeyGeometry {
    SkinRect rect;           // picture coordinates, edges inclusive
    std::string_view label;  // drawn on the key in DIY view
    int labelX = 0;          // label anchor, picture coordinates
    int labelY = 0;
};

// By key index (the order of DefaultKeyVk).
extern const std::array<KeyGeometry, kKeyCount> kKeyGeometry;

inline constexpr SkinImagePlacement kKeyboardPicture{"kb_BK.png", kKeyboardPictureX,
                                                     kKeyboardPictureY, kKeyboardPictureWidth,
                                                     kKeyboardPictureHeight};
// The same picture with every key lit; a key is highlighted by copying its rectangle from it.
inline constexpr SkinImagePlacement kKeyboardHighlight{"kb_hl.png", kKeyboardPictureX,
                                                       kKeyboardPictureY, kKeyboardPictureWidth,
                                                       kKeyboardPictureHeight};

// Key rectangle in window coordinates.
SkinRect KeyWindowRect(std::size_t keyIndex);

// First key whose window rectangle holds the point, or kNoKey. In key-map view the Fn key has
// no function of its own to assign and is never hit.
std::uint8_t KeyAt(int windowX, int windowY, bool diyView);

}  // namespace qv519
