/*
 * Holds the out-of-line parts of the skin button model: picking a button's current image, hit
 * testing a button table, and building a window's skin folder from its window kind and language.
 */
#include "config_app/skin/skin_button.h"

namespace qv519 {

std::string_view SkinButton::CurrentImage() const {
    // A state outside 0..2, or one whose name is empty, falls back to the normal image; for
    // example state 2 with images[2] empty gives images[0].
    if (state >= 0 && state < static_cast<std::int32_t>(images.size()) && !images[state].empty())
        return images[state];
    return images[0];
}

std::uint8_t HitTestSkinButtons(std::span<const SkinButton> buttons, int x, int y) {
    // Indexes above 254 would read as "none", so larger tables are cut there.
    const std::size_t count = buttons.size() < kNoSkinButton ? buttons.size() : kNoSkinButton;
    for (std::size_t i = 0; i < count; ++i) {
        // The first hit in table order wins, so where areas overlap the earlier button takes the
        // point.
        if (buttons[i].Contains(x, y))
            return static_cast<std::uint8_t>(i);
    }
    return kNoSkinButton;
}

std::string_view SkinLanguageBranch(int languageId) {
    return languageId == kLanguageChinese ? "chinese" : "english";
}

std::string SkinSubdirectory(SkinWindow window, int languageId) {
    std::string dir = "png/";
    dir += SkinLanguageBranch(languageId);
    dir += '/';
    switch (window) {
        // The main window and the splash screen share the language folder itself, with no
        // subfolder.
        case SkinWindow::MAIN:
        case SkinWindow::SPLASH:
            break;
        case SkinWindow::CUSTOM:
            dir += "Custom/";
            break;
        case SkinWindow::DIY:
            dir += "DIY/";
            break;
        case SkinWindow::CONFIG:
            dir += "Config/";
            break;
        case SkinWindow::MACRO_MANAGER:
            dir += "MacroManagement/";
            break;
    }
    return dir;
}

std::filesystem::path SkinDirectory(const std::filesystem::path& programDir, SkinWindow window,
                                    int languageId) {
    return programDir / SkinSubdirectory(window, languageId);
}

}  // namespace qv519
