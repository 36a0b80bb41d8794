// What the keyboard picture shows and what a key click changes, in plain C++: which keys are
// lit in key-map view, the DIY fill and label colours, and the DIY colour edit of one key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config_app/image/config_image.h"

namespace qv519 {

// DIY set of an effect: 1-5 for DIY1-DIY5 (effects 11-15), 0 for every other effect.
int DiySetOfEffect(std::uint8_t effect);

struct PictureRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    constexpr bool operator==(const PictureRgb&) const = default;
};

// A key's fill from its DIY bits (red 1, green 2, blue 4): each channel full or off.
PictureRgb DiyFillColour(std::uint8_t rgbBits);
// The label colour over a fill: 255 minus each channel.
PictureRgb ComplementColour(PictureRgb colour);

// Keys drawn lit in key-map view: the key under the pointer (keyMarks[255]) and every key
// marked 1. The Fn key is never lit, whatever its entries say; an entry 255 past the last key
// lights nothing.
std::array<bool, kKeyCount> LitKeys(const std::array<std::uint8_t, kKeyMarksSize>& keyMarks);

// The colour edit of one key in DIY view: the set is taken from the effect when the edit begins
// and the bits are written back to that same set.
struct DiyKeyEdit {
    int set = 0;  // 1-5, or 0 when the effect is not a DIY effect
    std::uint8_t rgbBits = 0;
};
// The key's bits in the current set, or off when the effect is not a DIY effect.
DiyKeyEdit BeginDiyKeyEdit(const ConfigImage& image, std::size_t keyIndex);
// Sets or clears the key's bit in each of the set's three bitmaps; every other bit of those
// bytes, and the whole image when the set is 0, stays as it was.
void CommitDiyKeyEdit(ConfigImage& image, std::size_t keyIndex, const DiyKeyEdit& edit);

}  // namespace qv519
