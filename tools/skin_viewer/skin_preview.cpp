/*
 * Paints preview images of the skinned windows by loading skin images from a folder and drawing
 * them, with texts and plain fills, through QPainter at fixed coordinates. ComposeMainWindow draws
 * the main window's background, title buttons, logo, keyboard, bottom buttons and captions, then
 * the side panel from DrawPanel and the optional help pop-up, all driven by a MainPreviewState.
 * ComposeDialog makes a canvas sized from a dialog's background and draws one fixed page for it,
 * handing MAIN to ComposeMainWindow with a default state. Each text comes in English or Chinese
 * through T. Later draws cover earlier ones, so the call order is the stacking order.
 */
#include "tools/skin_viewer/skin_preview.h"

#include <QPainter>

#include "config_app/keys/custom_layout.h"
#include "config_app/keys/diy_layout.h"
#include "config_app/macros/macro_manager_layout.h"
#include "config_app/main_window/keyboard_layout.h"
#include "config_app/profiles/config_layout.h"
#include "config_app/skin/skin_images.h"

namespace qv519 {
namespace {

// Chinese text only when languageId is exactly kLanguageChinese; any other id gets the English
// text.
QString T(int languageId, const char* english, const char* chinese) {
    return languageId == kLanguageChinese ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

// Passes the explicit length because a string_view need not end in a null character.
QString Name(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

struct EffectRow {
    std::uint8_t code;
    const char* english;
    const char* chinese;
};
// Also the order of the open effect list: row j shows kEffects[j], while `code` is the
// panel.effect value, so row 2 shows Breathing, whose code is 1.
constexpr EffectRow kEffects[12] = {
    {0, "Static", "全亮"},      {2, "Neon", "霓虹"},         {1, "Breathing", "呼吸"},
    {10, "Racing", "渐亮跑马"}, {6, "Reactive", "即按即灭"}, {3, "Wave", "波浪模式"},
    {5, "Ripple", "涟漪模式"},  {11, "DIY1", "DIY1"},        {12, "DIY2", "DIY2"},
    {13, "DIY3", "DIY3"},       {14, "DIY4", "DIY4"},        {15, "DIY5", "DIY5"},
};

// Linear search by code; a code missing from the table, such as 4, gives an empty string.
QString EffectName(std::uint8_t code, int languageId) {
    for (const EffectRow& row : kEffects) {
        if (row.code == code)
            return T(languageId, row.english, row.chinese);
    }
    return {};
}

void Draw(QPainter& p, const QString& dir, std::string_view name, int x, int y) {
    DrawSkinImage(p, dir, Name(name), x, y);
}

// Draws the image that the button's CurrentImage picks for its `state`, at a position the caller
// chooses, which need not be the button's own left and top.
void DrawButton(QPainter& p, const QString& dir, const SkinButton& button, int x, int y) {
    Draw(p, dir, button.CurrentImage(), x, y);
}

// Stand-in for a bitmap slider: its channel lit up to the thumb, and the skin's thumb.
void DrawSlider(QPainter& p, const QString& dir, int x, int y, int position, int maximum) {
    constexpr int kChannelWidth = 218;
    constexpr int kThumbWidth = 15;
    // Scales the position over the channel less the thumb, so at `maximum` the thumb's right edge
    // meets the channel's end; qMax avoids a division by zero. Example: brightness 4 of 5 gives
    // (218 - 15) * 4 / 5 = 162, so the thumb sits at x + 162.
    const int thumbX = x + (kChannelWidth - kThumbWidth) * position / qMax(1, maximum);
    p.fillRect(x, y + 6, kChannelWidth, 2, QColor(52, 58, 72));
    // The red part covers the channel from its left end up to the thumb's left edge.
    p.fillRect(x, y + 6, thumbX - x, 2, QColor(226, 38, 52));
    Draw(p, dir, "Thumb.png", thumbX, y);
}

void DrawKeyboard(QPainter& p, const QString& dir, const MainPreviewState& state) {
    Draw(p, dir, kKeyboardPicture.name, kKeyboardPictureX, kKeyboardPictureY);
    // The lit picture is loaded once. For each key, only that key's rectangle is copied from it
    // onto the same spot of the plain keyboard picture, so just that key looks lit. Key rectangles
    // are relative to the keyboard picture.
    const QImage lit = LoadSkinImage(dir, Name(kKeyboardHighlight.name));
    const auto highlight = [&](std::size_t key) {
        const SkinRect r = kKeyGeometry[key].rect;
        p.drawImage(QPoint(kKeyboardPictureX + r.left, kKeyboardPictureY + r.top), lit,
                    QRect(r.left, r.top, r.Width(), r.Height()));
    };
    // Normal view: the hovered key and every key marked 1 are lit, but a mark on the Fn key is
    // ignored. A hoveredKey at or beyond kKeyCount, like the default 255, lights nothing.
    if (!state.diyView) {
        if (state.hoveredKey < kKeyCount)
            highlight(state.hoveredKey);
        for (std::size_t i = 0; i < kKeyCount; ++i) {
            if (i != kFnKeyIndex && state.keyMarks[i] == 1)
                highlight(i);
        }
        return;
    }
    // The DIY view shows colours only for effect codes 11 to 15, the DIY1 to DIY5 rows of
    // kEffects.
    if (state.panel.effect < 11 || state.panel.effect > 15)
        return;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const std::uint8_t c = state.diyColours[i];
        if (c == 0)
            continue;
        // Bit 0 is red, bit 1 green, bit 2 blue, and the label takes the inverse colour: c = 3
        // gives a yellow key (255, 255, 0) with a blue label (0, 0, 255).
        const QColor fill((c & 1) ? 255 : 0, (c & 2) ? 255 : 0, (c & 4) ? 255 : 0);
        const SkinRect r = KeyWindowRect(i);
        p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), fill);
        const KeyGeometry& key = kKeyGeometry[i];
        DrawSkinText(p, Name(key.label), key.labelX + 270, key.labelY + 80, 10,
                     QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
    }
    if (state.hoveredKey < kKeyCount) {
        const SkinRect r = kKeyGeometry[state.hoveredKey].rect;
        p.setPen(Qt::white);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.left + 273, r.top + 83, r.right - r.left + 2, r.bottom - r.top + 2);
    }
}

void DrawPanel(QPainter& p, const QString& dir, const MainPreviewState& state) {
    const int lang = state.languageId;
    // ComputePanelLayout gives where the macro section and the Game Mode section go, from the
    // panel state.
    const PanelLayout layout = ComputePanelLayout(state.panel);
    const std::uint8_t effect = state.panel.effect;

    Draw(p, dir, "itemBK.png", 19, 110);
    DrawSkinText(p, T(lang, "Light", "灯光"), 19, 110, 15);
    if (!state.panel.lightCollapsed) {
        Draw(p, dir, "LEDEffect_open.png", 19, 130);
        DrawSkinText(p, T(lang, "Effect", "效果"), 28, 137, 15);
        Draw(p, dir, "Light_Item.png", 28, 158);
        // The speed slider (positions 0 to 6) appears only for effects 1 to 10; it and the
        // brightness slider (0 to 5) are both left out while the effect list is open.
        if (effect >= 1 && effect <= 10) {
            Draw(p, dir, "freq.png", 19, 245);
            if (!state.effectListOpen) {
                DrawSlider(p, dir, kSpeedSliderRect.left, kSpeedSliderRect.top, state.speed, 6);
                DrawSkinText(p, T(lang, "Speed", "速度"), 28, 290, 13);
                DrawSkinText(p, T(lang, "Slow", "慢"), 28, 317, 13);
                DrawSkinText(p, T(lang, "Fast", "快"), 230, 317, 13);
            }
        }
        DrawSkinText(p, T(lang, "Brightness", "亮度"), 28, 247, 13);
        DrawSkinText(p, T(lang, "Dark", "黑"), 28, 274, 13);
        DrawSkinText(p, T(lang, "Bright", "亮"), 230, 274, 13);
        if (!state.effectListOpen)
            DrawSlider(p, dir, kBrightnessSliderRect.left, kBrightnessSliderRect.top,
                       state.brightness, 5);

        // The seven swatches are shown for effects 0, 1, 5, 6 and 10. 8.png is drawn for all of
        // these but Static. The white frame marks the chosen colour: colour 0 frames x 201, near
        // 8.png; colour k frames 26 + 25 * (k - 1), so 1 gives 26 and 7 gives 176.
        if (effect == 0 || effect == 1 || effect == 5 || effect == 6 || effect == 10) {
            const QColor swatches[7] = {Qt::red,     Qt::green, Qt::yellow, Qt::blue,
                                        Qt::magenta, Qt::cyan,  Qt::white};
            for (int k = 0; k < 7; ++k)
                p.fillRect(kSwatchX + kSwatchStep * k, kSwatchY, kSwatchSize, kSwatchSize,
                           swatches[k]);
            if (effect != 0)
                Draw(p, dir, "8.png", 203, 223);
            const int frameX = state.colour == 0 ? 201 : 26 + 25 * (state.colour - 1);
            p.setPen(Qt::white);
            p.setBrush(Qt::NoBrush);
            p.drawRect(frameX, 221, 22, 22);
        }
        if (effect == 3) {
            DrawSkinText(p, T(lang, "Direction", "方向"), 29, 177, 15);
            const char* names[4][2] = {{"Direction-L-Disable.png", "Direction-L-Enable.png"},
                                       {"Direction-R-Disable.png", "Direction-R-Enable.png"},
                                       {"Direction-B-Disable.png", "Direction-B-Enable.png"},
                                       {"Direction-T-Disable.png", "Direction-T-Enable.png"}};
            // All four buttons are drawn disabled, then the chosen one is drawn enabled over its
            // own. `& 3` keeps the index in 0 to 3; direction 2, for example, enables the B button
            // at x 79.
            const int xs[4] = {179, 129, 79, 29};  // by direction 0-3
            for (int d = 0; d < 4; ++d)
                Draw(p, dir, names[d][0], xs[d], 197);
            Draw(p, dir, names[state.direction & 3][1], xs[state.direction & 3], 197);
        } else if (effect == 11 || effect == 12 || effect == 14) {
            Draw(p, dir, state.diyView ? "Disable.png" : "Enable.png", 28, 199);
            Draw(p, dir, state.diyView ? "Enable.png" : "Disable.png", 130, 199);
            DrawSkinText(p, QStringLiteral("Keymap"), 45, 197, 15);
            DrawSkinText(p, QStringLiteral("DIY"), 147, 197, 15);
        } else if (effect == 13 || effect == 15) {
            Draw(p, dir,
                 state.direction == 2 ? "Direction-R-Enable.png" : "Direction-R-Disable.png", 29,
                 197);
            Draw(p, dir,
                 state.direction == 1 ? "Direction-L-Enable.png" : "Direction-L-Disable.png", 79,
                 197);
        }
        // Drawn after the effect-specific parts, over the Light_Item image at the top of the
        // section.
        DrawSkinText(p, EffectName(effect, lang), 28, 158, 14);
    }

    Draw(p, dir, "MacroManagementBK.png", 19, layout.m);
    Draw(p, dir, "MacroButton3.png", 19, layout.m + 10);
    DrawSkinText(p, T(lang, "Macro Management", "宏管理器"), 21, layout.m + 12, 15);

    const int x0 = layout.gameModeX;
    const int y0 = layout.gameModeY;
    // When collapsed, the English skin still shows the Win Lock heading and the Chinese one does
    // not.
    if (state.panel.gameModeCollapsed) {
        Draw(p, dir, "gamemode_Close.png", x0, y0);
        DrawSkinText(p, T(lang, "Game Mode", "游戏模式"), x0, y0, 15);
        if (lang != kLanguageChinese)
            DrawSkinText(p, QStringLiteral("Win Lock"), x0 + 130, y0, 15);
    } else {
        Draw(p, dir, "gamemode_open.png", x0, y0);
        DrawSkinText(p, T(lang, "Game Mode", "游戏模式"), x0, y0, 15);
        DrawSkinText(p, T(lang, "Win Lock", "Win Lock模式"), x0 + 130, y0, 15);
        // In each ON/OFF pair the Enable image goes under ON when the setting is on and under OFF
        // when it is off.
        Draw(p, dir, state.gameMode ? "Enable.png" : "Disable.png", x0 + 15, y0 + 33);
        Draw(p, dir, state.gameMode ? "Disable.png" : "Enable.png", 88, y0 + 33);
        Draw(p, dir, state.winLock ? "Enable.png" : "Disable.png", x0 + 145, y0 + 33);
        Draw(p, dir, state.winLock ? "Disable.png" : "Enable.png", 218, y0 + 33);
        DrawSkinText(p, T(lang, "ON", "开启"), x0 + 32, y0 + 31, 15);
        DrawSkinText(p, T(lang, "ON", "开启"), x0 + 162, y0 + 31, 15);
        DrawSkinText(p, T(lang, "OFF", "关闭"), 105, y0 + 31, 15);
        DrawSkinText(p, T(lang, "OFF", "关闭"), 235, y0 + 31, 15);
    }

    // Drawn last so the list covers the panel beneath it. Row j starts at y 173 + 20 * j and is 21
    // high, so neighbouring rows overlap by one pixel. A highlightedRow of 255 highlights none.
    // Row j reads kEffects[j], so kEffectListRows must be at most 12.
    if (state.effectListOpen) {
        for (int j = 0; j < kEffectListRows; ++j) {
            const QRect row(28, 173 + 20 * j, 221, 21);
            p.fillRect(row, j == state.highlightedRow ? QColor(80, 0, 0) : QColor(59, 59, 59));
            DrawSkinText(p, T(lang, kEffects[j].english, kEffects[j].chinese), 28, 173 + 20 * j,
                         18);
        }
    }
}

}  // namespace

void ComposeMainWindow(QImage& canvas, const QString& skinDir, const MainPreviewState& state) {
    QPainter p(&canvas);
    const int lang = state.languageId;
    // The background goes first; everything after is drawn over it.
    Draw(p, skinDir, kMainBackground.name, 0, 0);

    for (std::size_t i = 0; i < kMainTitleButtons.size(); ++i) {
        SkinButton button = kMainTitleButtons[i];
        // Title button i looks hovered when hoveredRegion equals MAIN_REGION_HELP + i, so
        // hoveredRegion MAIN_REGION_HELP lights the first button and the following region values
        // light the next ones.
        button.state = state.hoveredRegion == MAIN_REGION_HELP + static_cast<int>(i) ? 1 : 0;
        DrawButton(p, skinDir, button, button.left, button.top);
    }
    Draw(p, skinDir, kMainLogo.name, kMainLogo.x, kMainLogo.y);
    DrawKeyboard(p, skinDir, state);

    for (std::size_t i = 0; i < kMainBottomButtons.size(); ++i) {
        SkinButton button = kMainBottomButtons[i];
        // Bottom buttons map from MAIN_REGION_PROFILE the same way, but are drawn at
        // kMainBottomButtonImagePos rather than at their own left and top.
        button.state = state.hoveredRegion == MAIN_REGION_PROFILE + static_cast<int>(i) ? 1 : 0;
        DrawButton(p, skinDir, button, kMainBottomButtonImagePos[i][0],
                   kMainBottomButtonImagePos[i][1]);
    }
    DrawSkinText(p, T(lang, "Profile", "配置"), 45, 610, 16);
    DrawSkinText(p, T(lang, "Default", "恢复"), 810, 612, 16);
    DrawSkinText(p, T(lang, "Cancel", "取消"), 872, 612, 16);
    // The Save caption starts at x 934 in Chinese and 938 otherwise.
    DrawSkinText(p, T(lang, "Save", "保存"), lang == kLanguageChinese ? 934 : 938, 612, 16);

    // The panel goes over the buttons, and the help pop-up after it so that it covers them both.
    DrawPanel(p, skinDir, state);

    if (state.helpOpen) {
        Draw(p, skinDir, kMainHelpWindow.name, kMainHelpWindow.x, kMainHelpWindow.y);
        DrawSkinText(p, T(lang, "User guide", "用户指南"), 850, 25, 15);
        DrawSkinText(p, T(lang, "Update Firmware", "驱动更新"), 850, 50, 15);
        DrawSkinText(p, QStringLiteral("Ver: 1.0"), 850, 75, 15);
    }
}

QImage ComposeDialog(SkinWindow window, const QString& skinDir, int languageId) {
    const int lang = languageId;
    SkinImagePlacement background;
    // Every window, MAIN included, gets a background placement, so the canvas-size code below
    // works for all of them.
    switch (window) {
        case SkinWindow::CUSTOM:
            background = kCustomBackground;
            break;
        case SkinWindow::DIY:
            background = kDiyBackground;
            break;
        case SkinWindow::CONFIG:
            background = kConfigBackground;
            break;
        case SkinWindow::MACRO_MANAGER:
            background = kMacroManagerBackground;
            break;
        case SkinWindow::SPLASH:
            background = kSplashScreenImage;
            break;
        case SkinWindow::MAIN:
            background = kMainBackground;
            break;
    }
    const QString bgName = Name(background.name);
    // The canvas size comes from SkinBackgroundSize, given the background's name and the width and
    // height of its placement.
    QImage canvas(SkinBackgroundSize(skinDir, bgName, QSize(background.width, background.height)),
                  QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // MAIN is painted with a default state in the requested language, on the same black canvas.
    if (window == SkinWindow::MAIN) {
        MainPreviewState state;
        state.languageId = languageId;
        ComposeMainWindow(canvas, skinDir, state);
        return canvas;
    }
    QPainter p(&canvas);
    // The background is drawn first; each page below is drawn over it.
    DrawSkinImage(p, skinDir, bgName, 0, 0);

    switch (window) {
        case SkinWindow::CUSTOM: {
            // The Advance page, with a file chosen on its second row.
            DrawSkinText(p, T(lang, "Current Key:", "当前按键:") + QStringLiteral(" Esc"), 2, 2);
            for (const SkinButton& button : kCustomButtons)
                DrawButton(p, skinDir, button, button.left, button.top);
            const char* tabs[4][2] = {{"Single/Combine", "单键/组合键"},
                                      {"Macro", "宏"},
                                      {"Basic", "基本功能"},
                                      {"Advance", "高级功能"}};
            const int tabX[4] = {6, 115, 182, 259};
            for (int i = 0; i < 4; ++i)
                DrawSkinText(p, T(lang, tabs[i][0], tabs[i][1]), tabX[i], 39, 14,
                             i == 3 ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
            // The cursor goes under tab 3, Advance, which is also the only tab drawn in white.
            Draw(p, skinDir, "cursor.png", kCustomTabCursorX[3], kCustomTabCursorY);
            Draw(p, skinDir, "Macro_BK.png", 15, 66);
            const char* rows[4][2] = {{"Play Sound", "播放声音"},
                                      {"Startup", "启动程序"},
                                      {"Open File", "打开文件"},
                                      {"Open Folder", "打开目录"}};
            // Four rows kAdvanceRowStep apart; row 1 is enabled, row 2 uses view02.png, and the
            // file path text is placed on the second row at y 99.
            for (int r = 0; r < 4; ++r) {
                const int dy = kAdvanceRowStep * r;
                Draw(p, skinDir, r == 1 ? "enable.png" : "disable.png", 15, 72 + dy);
                DrawSkinText(p, T(lang, rows[r][0], rows[r][1]), 30, 69 + dy);
                Draw(p, skinDir, "Advanced.png", 85, 68 + dy);
                Draw(p, skinDir, r == 2 ? "view02.png" : "view.png", 256, 68 + dy);
            }
            DrawSkinText(p, QStringLiteral("..\\game.exe"), 85, 99);
            DrawSkinText(p, T(lang, "Disable", "禁用按钮"), 19 + 11 + 15, 249);
            DrawSkinText(p, T(lang, "Default", "初始值"), 158, 248);
            DrawSkinText(p, T(lang, "Cancel", "取消"), lang == kLanguageChinese ? 218 : 213, 248);
            DrawSkinText(p, T(lang, "Save", "保存"), 272, 248);
            break;
        }
        case SkinWindow::DIY: {
            // The DIY dialog moves texts and switches font sizes by language, and loads the
            // Confirm image under a different letter case for Chinese.
            const bool zh = lang == kLanguageChinese;
            DrawSkinText(p, QStringLiteral("DIY"), 4, 2, 16);
            DrawSkinText(p, T(lang, "Red", "红色"), 16, 50, zh ? 16 : 18);
            DrawSkinText(p, T(lang, "Green", "绿色"), zh ? 96 : 86, 50, zh ? 16 : 18);
            DrawSkinText(p, T(lang, "Blue", "蓝色"), zh ? 176 : 166, 50, zh ? 16 : 18);
            Draw(p, skinDir, "enable.png", 55, 55);
            Draw(p, skinDir, "disable.png", 135, 55);
            Draw(p, skinDir, "enable.png", zh ? 215 : 205, 55);
            Draw(p, skinDir, zh ? "confirm.png" : "Confirm.png", 105, 85);
            Draw(p, skinDir, "cancel.png", 165, 85);
            DrawSkinText(p, T(lang, "Confirm", "确认"), zh ? 118 : 110, 86, 15);
            DrawSkinText(p, T(lang, "Cancel", "取消"), zh ? 178 : 167, 86, 15);
            break;
        }
        case SkinWindow::CONFIG: {
            DrawSkinText(p, T(lang, "Profile", "配置"), 10, 10, 15);
            // The config buttons are drawn at kConfigButtonImagePos rather than at their own left
            // and top.
            for (std::size_t i = 0; i < kConfigButtons.size(); ++i)
                DrawButton(p, skinDir, kConfigButtons[i], kConfigButtonImagePos[i][0],
                           kConfigButtonImagePos[i][1]);
            DrawSkinText(p, T(lang, "New", "新建"), 30, 578, 16);
            DrawSkinText(p, T(lang, "Delete", "删除"), 200, 578, 16);
            break;
        }
        case SkinWindow::MACRO_MANAGER: {
            DrawSkinText(p, T(lang, "Macro Manager", "宏管理器"), 16, 9, 18);
            DrawSkinText(p, T(lang, "Select Macro", "选择宏"), 39, 60);
            DrawSkinText(p, T(lang, "Keystrobe Sequence", "按键系列"), 151, 60);
            DrawSkinText(p, T(lang, "Options", "录制选项"), 311, 60);
            for (const SkinButton& button : MacroButtonTable)
                DrawButton(p, skinDir, button, button.left, button.top);
            DrawSkinText(p, T(lang, "Start Recording", "开始录制"), 304, 105, 13);
            if (lang == kLanguageChinese) {
                DrawSkinText(p, QString::fromUtf8("记录按键动作"), 290, 153);
                DrawSkinText(p, QString::fromUtf8("间的延迟"), 290, 168);
            } else {
                DrawSkinText(p, QStringLiteral("Record Delay"), 290, 153);
                DrawSkinText(p, QStringLiteral("between"), 290, 168);
                DrawSkinText(p, QStringLiteral("keystrokes"), 290, 183);
            }
            DrawSkinText(p, T(lang, "Number of Loops", "循环次数"), 295, 300);
            const char* labels[4][2] = {
                {"New", "新建"}, {"Delete", "删除"}, {"OK", "确定"}, {"Cancel", "取消"}};
            // Labels are centred on the four table entries starting at MACRO_BUTTON_NEW, so New,
            // Delete, OK and Cancel must lie next to each other in MacroButtonTable in that order.
            // Button rectangles are inclusive, hence the + 1. save and restore keep this font and
            // pen from leaking into later draws.
            for (int i = 0; i < 4; ++i) {
                const SkinButton& b = MacroButtonTable[MACRO_BUTTON_NEW + i];
                const QString text = T(lang, labels[i][0], labels[i][1]);
                p.save();
                p.setFont(SkinFont(14));
                p.setPen(Qt::white);
                p.drawText(QRect(b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1),
                           Qt::AlignCenter, text);
                p.restore();
            }
            break;
        }
        // The splash page is just its background; MAIN has already returned.
        case SkinWindow::SPLASH:
        case SkinWindow::MAIN:
            break;
    }
    return canvas;
}

}  // namespace qv519
