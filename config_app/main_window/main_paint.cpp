/*
 * Builds what the main window paints as an ordered list of DrawOp values rather than drawing it,
 * so the window only has to play the list back. A Painter bound to the plan's vector appends each
 * step and picks the English or Chinese text from the language id. BuildMainPaint lays down the
 * background, title buttons, logo, keyboard picture, bottom bar, lighting panel, no-keyboard
 * notice and help pop-up in that order; each later step paints over the earlier ones. Alongside
 * the steps, the plan records whether the brightness and speed sliders, which are child windows,
 * should show.
 */
#include "config_app/main_window/main_paint.h"

#include <array>
#include <string_view>

#include "config_app/main_window/keyboard_layout.h"

namespace qv519 {

namespace {

constexpr Rgb kWhite{255, 255, 255};
// Normal row fill for the effect list and the report-rate cells; kRowRed marks the highlighted or
// current one and backs the no-keyboard notice.
constexpr Rgb kRowGrey{59, 59, 59};
constexpr Rgb kRowRed{80, 0, 0};

// Swatch colours 1-7: red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<Rgb, 7> kSwatchColours = {{
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// Report-rate strip: four cells of 55 pixels from x 35, over the strip's hit rows.
constexpr int kReportCellLeft = 35;
// Each cell is filled 2 pixels narrower than the step, which leaves a gap: cell 2 starts at x 35 +
// 2 * 55 = 145 and fills 53 pixels.
constexpr int kReportCellStep = 55;
constexpr int kReportCellY = 532;
constexpr int kReportCellHeight = 14;
// Index n matches the interval 8 >> n in DrawReportRateSection, so 125Hz goes with 8 ms and 1000Hz
// with 1 ms.
constexpr std::array<std::string_view, 4> kReportRateLabels = {"125Hz", "250Hz", "500Hz", "1000Hz"};

// The no-keyboard notice, in the free band under the keyboard picture.
constexpr int kNoticeX = 290;
constexpr int kNoticeY = 415;
constexpr int kNoticeWidth = 660;
constexpr int kNoticeHeight = 30;

// Holds a reference to the plan's step vector, so it must not outlive the plan; BuildMainPaint
// creates it over the plan it returns.
class Painter {
  public:
    Painter(std::vector<DrawOp>& ops, int languageId) : ops_(ops), languageId_(languageId) {}

    void Image(std::string_view name, int x, int y) {
        // Width and height stay 0 because images are drawn at their natural size.
        ops_.push_back({DRAW_IMAGE, std::string(name), x, y, 0, 0, kWhite});
    }
    void Text(std::string_view text, int x, int y, int height, Rgb colour = kWhite) {
        ops_.push_back({DRAW_TEXT, std::string(text), x, y, 0, height, colour});
    }
    // English or Chinese by the interface language.
    void Text(std::string_view english, std::string_view chinese, int x, int y, int height) {
        Text(Chinese() ? chinese : english, x, y, height);
    }
    void Fill(int x, int y, int width, int height, Rgb colour) {
        ops_.push_back({DRAW_FILL, {}, x, y, width, height, colour});
    }
    void Frame(int x, int y, int width, int height, Rgb colour = kWhite) {
        ops_.push_back({DRAW_FRAME, {}, x, y, width, height, colour});
    }
    void KeyboardPicture() {
        ops_.push_back(
            {DRAW_KEYBOARD_PICTURE, {}, kKeyboardPictureX, kKeyboardPictureY, 0, 0, kWhite});
    }
    bool Chinese() const { return languageId_ == kLanguageChinese; }

  private:
    std::vector<DrawOp>& ops_;
    int languageId_;
};

// Works on a copy so the shared button table keeps its state; state 1 for hover, 0 otherwise,
// decides which image CurrentImage returns.
void DrawButton(Painter& p, const SkinButton& button, bool hovered, int x, int y) {
    SkinButton shown = button;
    shown.state = hovered ? 1 : 0;
    p.Image(shown.CurrentImage(), x, y);
}

// Effects 0, 1, 5, 6 and 10 offer the colour swatches; every other effect paints none.
bool HasSwatches(std::uint8_t effect) {
    return effect == 0 || effect == 1 || effect == 5 || effect == 6 || effect == 10;
}

// Each selector is drawn by first laying every choice down disabled, then drawing the enabled
// image over the selected one. For effect 3, direction 3, 2, 1 and 0 light top, bottom, right and
// left; any other value leaves all four dark.
void DrawDirections(Painter& p, const ConfigImage& image, const LightingPanelState& panel) {
    const std::uint8_t effect = image.effect();
    const std::uint8_t direction = image.direction();
    if (effect == 3) {
        p.Text("Direction", "方向", 29, 177, 15);
        p.Image("Direction-T-Disable.png", 29, 197);
        p.Image("Direction-B-Disable.png", 79, 197);
        p.Image("Direction-R-Disable.png", 129, 197);
        p.Image("Direction-L-Disable.png", 179, 197);
        switch (direction) {
            case 3:
                p.Image("Direction-T-Enable.png", 29, 197);
                break;
            case 2:
                p.Image("Direction-B-Enable.png", 79, 197);
                break;
            case 1:
                p.Image("Direction-R-Enable.png", 129, 197);
                break;
            case 0:
                p.Image("Direction-L-Enable.png", 179, 197);
                break;
            default:
                break;
        }
    } else if (effect == 11 || effect == 12 || effect == 14) {
        // The first radio stands for the key-map view, the second for the DIY view.
        p.Image(panel.diyView ? "Disable.png" : "Enable.png", 28, 199);
        // Exactly one of the two radios is enabled, chosen by panel.diyView.
        p.Image(panel.diyView ? "Enable.png" : "Disable.png", 130, 199);
        p.Text("Keymap", 45, 197, 15);
        p.Text("DIY", 147, 197, 15);
    } else if (effect == 13 || effect == 15) {
        // Here right sits at x 29 and left at x 79; direction 2 lights right and 1 lights left,
        // while any other value lights neither.
        p.Image("Direction-R-Disable.png", 29, 197);
        p.Image("Direction-L-Disable.png", 79, 197);
        if (direction == 1)
            p.Image("Direction-L-Enable.png", 79, 197);
        else if (direction == 2)
            p.Image("Direction-R-Enable.png", 29, 197);
    } else if (effect == 16) {
        // Effect 16 shows both buttons, but neither is ever drawn enabled.
        p.Image("Direction-T-Disable.png", 29, 197);
        p.Image("Direction-B-Disable.png", 79, 197);
    }
}

// Draws the open Light section: the effect picker, brightness, speed for effects 1 to 10, swatches
// for effects that have them, then the direction row. It also records in the plan which sliders
// should show.
void DrawLightSection(Painter& p, const ConfigImage& image, const LightingPanelState& panel,
                      MainPaintPlan& plan, int languageId) {
    const std::uint8_t effect = image.effect();
    p.Image("LEDEffect_open.png", 19, 130);
    p.Text("Effect", "效果", 28, 137, 15);
    p.Image("Light_Item.png", 28, 158);
    if (effect >= 1 && effect <= 10) {
        p.Image("freq.png", 19, 245);
        if (!panel.effectListOpen) {
            // The speed slider and its labels show only while the effect drop-down is closed,
            // because the slider is a child window that would otherwise sit over the list.
            plan.speedSliderVisible = true;
            p.Text("Speed", "速度", 28, 290, 13);
            p.Text("Slow", "慢", 28, 317, 13);
            p.Text("Fast", "快", 230, 317, 13);
        }
    }
    p.Text("Brightness", "亮度", 28, 247, 13);
    p.Text("Dark", "黑", 28, 274, 13);
    p.Text("Bright", "亮", 230, 274, 13);
    // Same rule for brightness: the labels are painted regardless, but the slider window hides
    // under an open list.
    plan.brightnessSliderVisible = !panel.effectListOpen;

    if (HasSwatches(effect)) {
        for (int k = 0; k < 7; ++k)
            p.Fill(kSwatchX + kSwatchStep * k, kSwatchY, kSwatchSize, kSwatchSize,
                   kSwatchColours[static_cast<std::size_t>(k)]);
        if (effect != kEffectStatic)
            p.Image("8.png", 203, 223);
        const std::uint8_t colour = image.colour();
        if (colour == kColourMulticolour)
            p.Frame(201, 221, 23, 23);
        else if (colour <= 7)
            p.Frame(26 + 25 * (colour - 1), 221, 23, 23);
    }
    DrawDirections(p, image, panel);
    // Drawn last in the section so the effect name lands on top of the Light_Item box painted at
    // the same place.
    p.Text(EffectName(effect, languageId), 28, 158, 14);
}

void DrawGameModeSection(Painter& p, const ConfigImage& image, const LightingPanelState& panel,
                         const PanelLayout& layout) {
    const int x0 = layout.gameModeX;
    const int y0 = layout.gameModeY;
    // When collapsed, only the header shows, and the Win Lock label appears only in English.
    if (panel.gameModeCollapsed) {
        p.Image("gamemode_Close.png", x0, y0);
        p.Text("Game Mode", "游戏模式", x0, y0, 15);
        if (!p.Chinese())
            p.Text("Win Lock", x0 + 130, y0, 15);
        return;
    }
    p.Image("gamemode_open.png", x0, y0);
    p.Text("Game Mode", "游戏模式", x0, y0, 15);
    p.Text("Win Lock", "Win Lock模式", x0 + 130, y0, 15);
    const bool gameMode = image.gameMode() != 0;
    const bool winLock = image.winLock() != 0;
    // Each setting has an ON radio and an OFF radio, and exactly one of each pair is enabled; the
    // OFF radios and labels sit at fixed x values rather than offsets from x0.
    p.Image(gameMode ? "Enable.png" : "Disable.png", x0 + 15, y0 + 33);
    p.Image(gameMode ? "Disable.png" : "Enable.png", 88, y0 + 33);
    p.Image(winLock ? "Enable.png" : "Disable.png", x0 + 145, y0 + 33);
    p.Image(winLock ? "Disable.png" : "Enable.png", 218, y0 + 33);
    p.Text("ON", "开启", x0 + 32, y0 + 31, 15);
    p.Text("ON", "开启", x0 + 162, y0 + 31, 15);
    p.Text("OFF", "关闭", 105, y0 + 31, 15);
    p.Text("OFF", "关闭", 235, y0 + 31, 15);
}

// The report interval has no artwork of its own: a header like the others, and while the
// section is open the four rates over the strip that selects them, the current one lit.
void DrawReportRateSection(Painter& p, const ConfigImage& image, const LightingPanelState& panel,
                           const PanelLayout& layout) {
    // The section's y comes from layout.r, so it moves when the sections above change height.
    p.Image("itemBK.png", 19, layout.r);
    p.Text("Report Rate", "回报率", 19, layout.r, 15);
    if (panel.reportRateCollapsed)
        return;
    for (int n = 0; n < 4; ++n) {
        const int x = kReportCellLeft + kReportCellStep * n;
        // The cells hold 8, 4, 2 and 1 ms; an interval of 4 lights the 500Hz cell, and a value
        // outside those four lights none.
        const bool current = image.reportIntervalMs() == (8 >> n);
        p.Fill(x, kReportCellY, kReportCellStep - 2, kReportCellHeight,
               current ? kRowRed : kRowGrey);
        p.Text(kReportRateLabels[static_cast<std::size_t>(n)], x + 4, kReportCellY, 12,
               current ? kWhite : Rgb{200, 200, 200});
    }
}

void DrawPanel(Painter& p, const MainPaintInput& input, const ConfigImage& image,
               MainPaintPlan& plan) {
    const LightingPanelState& panel = input.panel;
    // Places the macro, game-mode and report-rate sections from the panel state and the image, not
    // from fixed coordinates.
    const PanelLayout layout = ComputePanelLayout(LayoutStateOf(panel, image));

    p.Image("itemBK.png", 19, 110);
    p.Text("Light", "灯光", 19, 110, 15);
    if (!panel.lightCollapsed)
        DrawLightSection(p, image, panel, plan, input.languageId);

    p.Image("MacroManagementBK.png", 19, layout.m);
    p.Image("MacroButton3.png", 19, layout.m + 10);
    p.Text("Macro Management", "宏管理器", 21, layout.m + 12, 15);

    DrawGameModeSection(p, image, panel, layout);
    DrawReportRateSection(p, image, panel, layout);

    // The open effect list is painted after every section so it covers them.
    if (panel.effectListOpen) {
        for (int j = 0; j < kEffectListRows; ++j) {
            const int y = kEffectListArea.top + kEffectListRowHeight * j;
            // Each row is filled one pixel taller than its step, so neighbouring rows overlap and
            // leave no gap; the row equal to panel.highlightedRow is red.
            p.Fill(kEffectListArea.left, y, kEffectListArea.Width(), kEffectListRowHeight + 1,
                   j == panel.highlightedRow ? kRowRed : kRowGrey);
            const EffectListRow& row = kEffectList[static_cast<std::size_t>(j)];
            p.Text(row.english, row.chinese, kEffectListArea.left, y, 18);
        }
    }
}

}  // namespace

// Rows are counted down from the pop-up's top: a point at top + 2 * kMainHelpRowHeight + 1 gives
// row 2 (version), and a point outside the area gives -1.
int HelpRowAt(int x, int y) {
    if (!kMainHelpArea.Contains(x, y))
        return -1;
    return (y - kMainHelpArea.top) / kMainHelpRowHeight;
}

MainPaintPlan BuildMainPaint(const MainPaintInput& input, const ConfigImage& image) {
    MainPaintPlan plan;
    Painter p(plan.ops, input.languageId);

    p.Image(kMainBackground.name, 0, 0);
    for (std::size_t i = 0; i < kMainTitleButtons.size(); ++i) {
        const SkinButton& button = kMainTitleButtons[i];
        // The title buttons' hover regions follow MAIN_REGION_HELP in table order, so region HELP
        // + i lights button i.
        DrawButton(p, button, input.hoveredRegion == MAIN_REGION_HELP + static_cast<int>(i),
                   button.left, button.top);
    }
    p.Image(kMainLogo.name, kMainLogo.x, kMainLogo.y);

    p.KeyboardPicture();

    for (std::size_t i = 0; i < kMainBottomButtons.size(); ++i) {
        // The bottom buttons count from MAIN_REGION_PROFILE in the same way, but are drawn at
        // their own image positions instead of their hit rectangles.
        DrawButton(p, kMainBottomButtons[i],
                   input.hoveredRegion == MAIN_REGION_PROFILE + static_cast<int>(i),
                   kMainBottomButtonImagePos[i][0], kMainBottomButtonImagePos[i][1]);
    }
    p.Text("Profile", "配置", 45, 610, 16);
    p.Text("Default", "恢复", 810, 612, 16);
    p.Text("Cancel", "取消", 872, 612, 16);
    // Only the Save label moves with the language: x 934 for Chinese, 938 for English.
    p.Text("Save", "保存", p.Chinese() ? 934 : 938, 612, 16);

    DrawPanel(p, input, image, plan);

    // The notice comes after the panel so it shows over the keyboard area's free band.
    if (input.noKeyboard) {
        p.Fill(kNoticeX, kNoticeY, kNoticeWidth, kNoticeHeight, kRowRed);
        p.Text(kNoKeyboardText, kNoticeX + 12, kNoticeY + 6, 16);
    }

    // The help pop-up is the last step, so it covers everything else while open.
    if (input.helpOpen) {
        p.Image(kMainHelpWindow.name, kMainHelpWindow.x, kMainHelpWindow.y);
        p.Text("User Guide", "用户指南", 850, 25, 15);
        p.Text("Update Firmware", "驱动更新", 850, 50, 15);
        p.Text("Ver: 1.0", 850, 75, 15);
    }
    return plan;
}

}  // namespace qv519
