/*
 * Turns lighting-panel clicks into changes of LightingPanelState and the ConfigImage, maps image
 * fields to slider positions, and runs Save. The window hit-tests with the state from
 * LayoutStateOf, then passes the region to ApplyPanelRegion, or passes the point to
 * EffectListClick while the list is open. RunSave first writes the slider positions into the
 * image. It then uploads, takes the snapshot and writes the keymap file, in that order, so all
 * three see the same values.
 */
#include "config_app/main_window/lighting_panel.h"

#include <algorithm>

#include "config_app/image/config_files.h"

namespace qv519 {

namespace {

// The report strip starts at x 35, and each of its segments is 55 pixels wide.
constexpr int kReportStripLeft = 35;
constexpr int kReportStripStep = 55;

}  // namespace

std::string_view EffectName(std::uint8_t code, int languageId) {
    for (const EffectListRow& row : kEffectList) {
        if (row.code == code)
            return languageId == kLanguageChinese ? row.chinese : row.english;
    }
    return {};
}

PanelState LayoutStateOf(const LightingPanelState& panel, const ConfigImage& image) {
    PanelState state;
    state.lightCollapsed = panel.lightCollapsed;
    state.gameModeCollapsed = panel.gameModeCollapsed;
    state.reportRateCollapsed = panel.reportRateCollapsed;
    state.fourthCollapsed = panel.fourthCollapsed;
    state.effect = image.effect();
    return state;
}

std::uint8_t ReportIntervalAt(int x) {
    // x 150 gives (150 - 35) / 55 = 2 and 8 >> 2 = 2 ms. x 20 gives -15 / 55, which truncates to
    // 0, so 8 ms. From x 255 on, the quotient 4 is clamped to 3, so 1 ms.
    const int n = std::clamp((x - kReportStripLeft) / kReportStripStep, 0, 3);
    return static_cast<std::uint8_t>(8 >> n);
}

PanelRequest ApplyPanelRegion(int region, int x, LightingPanelState& panel, ConfigImage& image) {
    switch (region) {
        case MAIN_REGION_EFFECT:
            panel.effectListOpen = true;
            break;
        case MAIN_REGION_DIRECTION_T:
        case MAIN_REGION_DIRECTION_B:
        case MAIN_REGION_DIRECTION_R:
        case MAIN_REGION_DIRECTION_L:
            // Region T (4) gives direction 3, B gives 2, R gives 1 and L (7) gives 0.
            image.direction() = static_cast<std::uint8_t>(MAIN_REGION_DIRECTION_L - region);
            break;
        case MAIN_REGION_MACRO:
            return PANEL_RUN_MACRO_MANAGER;
        case MAIN_REGION_GAME_ON:
            // Turning game mode on also turns win lock on. A click while game mode is already on
            // leaves win lock alone.
            if (image.gameMode() == 0) {
                image.gameMode() = 1;
                image.winLock() = 1;
            }
            break;
        case MAIN_REGION_GAME_OFF:
            image.gameMode() = 0;
            image.winLock() = 0;
            break;
        case MAIN_REGION_WINLOCK_ON:
            // Win lock can only be turned on while game mode is on.
            if (image.gameMode() == 1)
                image.winLock() = 1;
            break;
        case MAIN_REGION_WINLOCK_OFF:
            image.winLock() = 0;
            break;
        case MAIN_REGION_REPORT_STRIP:
            image.reportIntervalMs() = ReportIntervalAt(x);
            break;
        case MAIN_REGION_LIGHT_HEADER:
            panel.lightCollapsed = !panel.lightCollapsed;
            break;
        case MAIN_REGION_GAME_HEADER:
            panel.gameModeCollapsed = !panel.gameModeCollapsed;
            break;
        case MAIN_REGION_REPORT_HEADER:
            panel.reportRateCollapsed = !panel.reportRateCollapsed;
            break;
        case MAIN_REGION_FOURTH_HEADER:
            panel.fourthCollapsed = !panel.fourthCollapsed;
            break;
        case MAIN_REGION_SWATCH_MULTI:
            // Static has no multicolour.
            if (image.effect() != kEffectStatic)
                image.colour() = kColourMulticolour;
            break;
        case MAIN_REGION_KEYMAP_VIEW:
            panel.diyView = false;
            break;
        case MAIN_REGION_DIY_VIEW:
            panel.diyView = true;
            break;
        default:
            // Swatch regions 22-28 become colours 1-7 (region - 21); region 24, for example, gives
            // colour 3.
            if (region >= MAIN_REGION_SWATCH_FIRST && region < MAIN_REGION_SWATCH_MULTI)
                image.colour() = static_cast<std::uint8_t>(region - (MAIN_REGION_SWATCH_FIRST - 1));
            break;
    }
    return PANEL_DONE;
}

std::uint8_t EffectListRowAt(int x, int y) {
    if (!kEffectListArea.Contains(x, y))
        return kNoEffectRow;
    // y 215 gives (215 - 173) / 20 = 2, which is row 2.
    return static_cast<std::uint8_t>((y - kEffectListArea.top) / kEffectListRowHeight);
}

bool EffectListClick(int x, int y, LightingPanelState& panel, ConfigImage& image) {
    // The list closes first, so a click outside its rows closes it too.
    panel.effectListOpen = false;
    const std::uint8_t row = EffectListRowAt(x, y);
    if (row >= kEffectList.size())
        return false;
    const std::uint8_t code = kEffectList[row].code;
    panel.highlightedRow = row;
    image.effect() = code;
    // Only the DIY effects (codes 11 and up) switch the picture to DIY view; any other effect
    // switches it back.
    panel.diyView = code >= kFirstDiyEffect;
    ApplyStaticColourRule(image);
    return true;
}

int BrightnessSliderPosition(const ConfigImage& image) {
    // A stored value above the slider's range is shown at its end; for example, brightness 9 shows
    // as 5.
    return std::min<int>(image.brightness(), kBrightnessMax);
}

int SpeedSliderPosition(const ConfigImage& image) {
    return std::min<int>(image.speed(), kSpeedMax);
}

int ReportRateSliderPosition(const ConfigImage& image) {
    switch (image.reportIntervalMs()) {
        case 8:
            return 0;
        case 4:
            return 1;
        case 2:
            return 2;
        case 1:
            return 3;
        default:
            // Any interval other than 8, 4, 2 or 1 shows at position 1, the 4 ms position.
            return 1;
    }
}

SaveResult RunSave(DeviceLink& link, ConfigState& state, const std::filesystem::path& keymapPath,
                   int brightnessPosition, int speedPosition, const SaveHooks& hooks) {
    // Positions are clamped before they go into the byte fields, so an out-of-range slider cannot
    // store a value outside 0 to the maximum.
    state.image.brightness() =
        static_cast<std::uint8_t>(std::clamp(brightnessPosition, 0, kBrightnessMax));
    state.image.speed() = static_cast<std::uint8_t>(std::clamp(speedPosition, 0, kSpeedMax));
    // Either hook may be empty, in which case it is skipped.
    if (hooks.beginWait)
        hooks.beginWait();
    SaveResult result;
    // A failed upload is only recorded. The snapshot and the keymap file are still written.
    result.uploaded = link.WriteAll(state.image);
    Snapshot(state);
    result.file = WriteKeymapFile(keymapPath, state.image, state.keyRecords);
    if (hooks.endWait)
        hooks.endWait();
    return result;
}

}  // namespace qv519
