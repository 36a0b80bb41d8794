// The button model every skinned window shares, and where a window finds its skin images.
// Plain C++: the windows and the build-time image generator use the very same tables.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "config_app/image/language_id.h"

namespace qv519 {

// A rectangle in window coordinates with inclusive edges, as the skin tables give them.
struct SkinRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr bool Contains(int x, int y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    constexpr int Width() const { return right - left + 1; }
    constexpr int Height() const { return bottom - top + 1; }
    constexpr SkinRect Offset(int dx, int dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr bool operator==(const SkinRect&) const = default;
};

inline constexpr std::uint8_t kNoSkinButton = 255;
inline constexpr std::size_t kSkinImageNameMax = 254;

// One clickable image of a skinned window. `images` are [0] normal, [1] pointer over, [2] a
// third look the window may use; an empty name means the window has none. `state` picks the
// image drawn now; a check box keeps its ticked state here.
struct SkinButton {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::array<std::string_view, 3> images{};
    std::int32_t state = 0;

    constexpr SkinRect Area() const { return {left, top, right, bottom}; }
    constexpr bool Contains(int x, int y) const { return Area().Contains(x, y); }
    // The image of the current state; the normal one when that state has none.
    std::string_view CurrentImage() const;
};

// Index of the first button in table order whose area holds the point, or kNoSkinButton.
std::uint8_t HitTestSkinButtons(std::span<const SkinButton> buttons, int x, int y);

// Where a window draws one image, and the size the artwork has so that it covers what the
// window expects there (a button's hit area, a panel, a background).
struct SkinImagePlacement {
    std::string_view name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    constexpr SkinRect Rect() const { return {x, y, x + width - 1, y + height - 1}; }
};

// Windows with a skin folder of their own.
enum class SkinWindow { MAIN, CUSTOM, DIY, CONFIG, MACRO_MANAGER, SPLASH };

// "chinese" for languageId 4, "english" for any other value.
std::string_view SkinLanguageBranch(int languageId);
// The window's folder below the program directory, with a trailing '/': "png/english/",
// "png/chinese/Custom/", ...
std::string SkinSubdirectory(SkinWindow window, int languageId);
// The start-up picture, in the main window's folder.
inline constexpr SkinImagePlacement kSplashScreenImage{"SplashScreen.png", 0, 0, 480, 270};

// Program directory + SkinSubdirectory.
std::filesystem::path SkinDirectory(const std::filesystem::path& programDir, SkinWindow window,
                                    int languageId);

}  // namespace qv519
