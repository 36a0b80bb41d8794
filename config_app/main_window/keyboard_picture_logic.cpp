/*
 * Plain helpers behind the keyboard picture: the DIY set of an effect, the expansion of 3-bit DIY
 * colours to RGB, the set of lit keys, and one key's DIY edit. BeginDiyKeyEdit records the set and
 * the key's bits. CommitDiyKeyEdit writes the bits back to that recorded set and does nothing when
 * the set is 0.
 */
#include "config_app/main_window/keyboard_picture_logic.h"

namespace qv519 {

namespace {
constexpr std::uint8_t kFirstDiyEffect = 11;
constexpr std::size_t kFnKey = 96;
}  // namespace

int DiySetOfEffect(std::uint8_t effect) {
    if (effect < kFirstDiyEffect || effect >= kFirstDiyEffect + kDiySetCount)
        return 0;
    // Effect 13 gives 13 - 10 = 3. Any code below 11, or at 11 + kDiySetCount or above, gives 0.
    return effect - (kFirstDiyEffect - 1);
}

PictureRgb DiyFillColour(std::uint8_t rgbBits) {
    // Each bit picks a full or empty channel; for example, bits 5 give (255, 0, 255).
    auto channel = [rgbBits](unsigned bit) -> std::uint8_t { return (rgbBits & bit) ? 255 : 0; };
    return {channel(1), channel(2), channel(4)};
}

PictureRgb ComplementColour(PictureRgb colour) {
    return {static_cast<std::uint8_t>(255 - colour.red),
            static_cast<std::uint8_t>(255 - colour.green),
            static_cast<std::uint8_t>(255 - colour.blue)};
}

std::array<bool, kKeyCount> LitKeys(const std::array<std::uint8_t, kKeyMarksSize>& keyMarks) {
    std::array<bool, kKeyCount> lit{};
    const std::size_t hover = keyMarks[kHoverMarkEntry];
    if (hover < kKeyCount)
        lit[hover] = true;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (keyMarks[i] == 1)
            lit[i] = true;
    }
    // Fn has nothing of its own to assign, so it never shows as reassigned or hovered.
    lit[kFnKey] = false;
    return lit;
}

DiyKeyEdit BeginDiyKeyEdit(const ConfigImage& image, std::size_t keyIndex) {
    DiyKeyEdit edit;
    edit.set = DiySetOfEffect(image.effect());
    // With set 0 the bits stay 0, so the editor starts from off.
    if (edit.set != 0)
        edit.rgbBits = GetDiyColour(image, edit.set, keyIndex);
    return edit;
}

void CommitDiyKeyEdit(ConfigImage& image, std::size_t keyIndex, const DiyKeyEdit& edit) {
    if (edit.set != 0)
        SetDiyColour(image, edit.set, keyIndex, edit.rgbBits);
}

}  // namespace qv519
