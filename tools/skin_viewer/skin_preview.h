// Composes the skinned windows from their images the way the windows paint them, for
// screenshots and for the canvas benchmark. The sliders, lists, fields and trees of the real
// windows are widgets: the preview shows a slider's track and thumb in their place and leaves
// the others out.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

#include "config_app/main_window/main_layout.h"
#include "config_app/skin/skin_button.h"

namespace qv519 {

struct MainPreviewState {
    int languageId = kLanguageEnglish;
    PanelState panel;
    std::uint8_t colour = 1;     // 0 multicolour, 1-7
    std::uint8_t direction = 0;  // 0-3
    std::uint8_t brightness = 4;
    std::uint8_t speed = 3;
    bool gameMode = true;
    bool winLock = true;
    bool diyView = false;
    bool helpOpen = false;
    bool effectListOpen = false;
    std::uint8_t highlightedRow = 255;
    int hoveredRegion = MAIN_REGION_NONE;
    std::uint8_t hoveredKey = 255;
    std::array<std::uint8_t, 256> keyMarks{};
    // DIY view: per key index, its colour as red | green << 1 | blue << 2 (0 = none).
    std::array<std::uint8_t, 104> diyColours{};
};

// Paints the main window onto `canvas` (its size should be the background's) from the images in
// `skinDir`, following the window's drawing list.
void ComposeMainWindow(QImage& canvas, const QString& skinDir, const MainPreviewState& state);

// The dialogs with their background, buttons, drawn texts and a typical page.
QImage ComposeDialog(SkinWindow window, const QString& skinDir, int languageId);

}  // namespace qv519
