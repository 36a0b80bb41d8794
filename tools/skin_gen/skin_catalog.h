// Every skinned window with its folder and the images it draws: what the generator renders and
// what the skin tests check.
#pragma once

#include <array>
#include <span>

#include "config_app/keys/custom_layout.h"
#include "config_app/keys/diy_layout.h"
#include "config_app/macros/macro_manager_layout.h"
#include "config_app/main_window/main_layout.h"
#include "config_app/profiles/config_layout.h"
#include "config_app/skin/skin_button.h"

namespace qv519 {

struct SkinWindowImages {
    SkinWindow window;
    std::span<const SkinImagePlacement> images;  // the background first
};

inline std::array<SkinWindowImages, 6> SkinCatalog() {
    return {{
        {SkinWindow::MAIN, MainWindowImages()},
        {SkinWindow::CUSTOM, CustomDialogImages()},
        {SkinWindow::DIY, DiyDialogImages()},
        {SkinWindow::CONFIG, ConfigDialogImages()},
        {SkinWindow::MACRO_MANAGER, MacroManagerImages()},
        {SkinWindow::SPLASH, std::span<const SkinImagePlacement>(&kSplashScreenImage, 1)},
    }};
}

}  // namespace qv519
