// What the main window paints, in order: a list of drawing steps built from the window state,
// so the order, places, texts and fonts are plain data that tests read without a display. The
// window carries the list out with Qt; the keyboard picture is one step of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config_app/image/config_image.h"
#include "config_app/main_window/lighting_panel.h"
#include "config_app/main_window/main_layout.h"
#include "config_app/skin/controls/control_logic.h"

namespace qv519 {

enum DrawOpKind {
    DRAW_IMAGE,             // skin image `text` at (x, y), natural size
    DRAW_TEXT,              // UTF-8 `text`, top-left at (x, y), font height `height`, `colour`
    DRAW_FILL,              // width x height filled with `colour`
    DRAW_FRAME,             // 1-pixel frame whose outer size is width x height
    DRAW_KEYBOARD_PICTURE,  // the keyboard picture at its place
};

struct DrawOp {
    DrawOpKind kind = DRAW_IMAGE;
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;  // DRAW_TEXT: the font height
    Rgb colour{255, 255, 255};

    bool operator==(const DrawOp&) const = default;
};

struct MainPaintInput {
    int languageId = kLanguageEnglish;
    LightingPanelState panel;
    bool helpOpen = false;
    int hoveredRegion = MAIN_REGION_NONE;  // its button, if any, shows its pointer-over image
    bool noKeyboard = false;               // no keyboard answers: say so in the window
};

struct MainPaintPlan {
    std::vector<DrawOp> ops;
    // The bitmap sliders are child windows over the canvas: which of them show.
    bool brightnessSliderVisible = false;
    bool speedSliderVisible = false;
};

// Help pop-up rows, top to bottom.
enum HelpRow { HELP_ROW_USER_GUIDE = 0, HELP_ROW_UPDATE_FIRMWARE = 1, HELP_ROW_VERSION = 2 };
// The row of a point inside the pop-up, or -1 outside it.
int HelpRowAt(int x, int y);

inline constexpr const char* kNoKeyboardText = "No Gaming Keyboard Detected!";

// Background, title buttons and logo, keyboard picture, bottom bar and its texts, lighting panel,
// the no-keyboard notice, and the help pop-up when open.
MainPaintPlan BuildMainPaint(const MainPaintInput& input, const ConfigImage& image);

}  // namespace qv519
