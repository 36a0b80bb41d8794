// The lighting panel on the left of the main window: the effect list, what each panel region
// does to the configuration image and the panel's own state, and Save. Plain C++; the window
// draws it (main_paint.h) and routes clicks here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "config_app/device/device_link.h"
#include "config_app/image/config_image.h"
#include "config_app/main_window/main_layout.h"
#include "platform/paths/atomic_file.h"

namespace qv519 {

struct EffectListRow {
    std::uint8_t code;
    std::string_view english;
    std::string_view chinese;  // UTF-8
};

// The drop-down, in row order.
inline constexpr std::array<EffectListRow, kEffectListRows> kEffectList = {{
    {0, "Static", "全亮"},
    {2, "Neon", "霓虹"},
    {1, "Breathing", "呼吸"},
    {10, "Racing", "渐亮跑马"},
    {6, "Reactive", "即按即灭"},
    {3, "Wave", "波浪模式"},
    {5, "Ripple", "涟漪模式"},
    {11, "DIY1", "DIY1"},
    {12, "DIY2", "DIY2"},
    {13, "DIY3", "DIY3"},
    {14, "DIY4", "DIY4"},
    {15, "DIY5", "DIY5"},
}};

inline constexpr std::uint8_t kNoEffectRow = 255;
inline constexpr std::uint8_t kFirstDiyEffect = 11;

// The effect's name in the interface language; empty for a code the list does not hold.
std::string_view EffectName(std::uint8_t code, int languageId);

// Bitmap sliders: control ids and ranges.
inline constexpr int kSpeedSliderId = 1007;
inline constexpr int kBrightnessSliderId = 1017;
inline constexpr int kReportRateSliderId = 1010;  // always hidden
inline constexpr int kSpeedMax = 6;
inline constexpr int kBrightnessMax = 5;
inline constexpr int kReportRateMax = 3;

// The panel's part of the window state.
struct LightingPanelState {
    bool lightCollapsed = false;
    bool gameModeCollapsed = false;
    bool reportRateCollapsed = false;
    bool fourthCollapsed = false;
    bool effectListOpen = false;
    std::uint8_t highlightedRow = kNoEffectRow;
    bool diyView = false;  // the keyboard picture shows DIY colours
};

// What the layout and the hit test need: the section flags and the current effect.
PanelState LayoutStateOf(const LightingPanelState& panel, const ConfigImage& image);

// What the window must do after a region's action, beyond repainting.
enum PanelRequest {
    PANEL_DONE,
    PANEL_RUN_MACRO_MANAGER,  // region 9: the macro manager, modally
};

// The action of a panel region (3-13, 18-29, 31-34) released at x. Other ids, and the inactive
// regions 8 and 12, change nothing.
PanelRequest ApplyPanelRegion(int region, int x, LightingPanelState& panel, ConfigImage& image);

// reportIntervalMs for a click on the report-rate strip: 8 >> n with n = (x - 35) / 55, kept
// within 0-3 so the strip's right end selects 1 ms rather than shifting past it.
std::uint8_t ReportIntervalAt(int x);

// The list row under a point, or kNoEffectRow outside the list's rows.
std::uint8_t EffectListRowAt(int x, int y);

// A click while the effect list is open: a row sets the highlighted row and its effect, DIY
// view follows the effect, and Static with multicolour turns white. The list closes on any
// click. Returns whether a row was chosen.
bool EffectListClick(int x, int y, LightingPanelState& panel, ConfigImage& image);

// Slider positions for the image's fields, kept within the sliders' ranges.
int BrightnessSliderPosition(const ConfigImage& image);
int SpeedSliderPosition(const ConfigImage& image);
// The hidden report-rate slider: 8, 4, 2, 1 ms as positions 0-3 (1 for any other value).
int ReportRateSliderPosition(const ConfigImage& image);

// Save: around the upload the window shows the wait cursor.
struct SaveHooks {
    std::function<void()> beginWait;
    std::function<void()> endWait;
};

struct SaveResult {
    bool uploaded = false;  // every transfer of the upload went through
    FileWriteResult file;   // keymap.bin
};

// Brightness and speed fields from the sliders, the upload (mode flags, key table, macro pages,
// DIY page), the snapshot and keymap.bin. Without a keyboard the upload fails silently and the
// rest still happens.
SaveResult RunSave(DeviceLink& link, ConfigState& state, const std::filesystem::path& keymapPath,
                   int brightnessPosition, int speedPosition, const SaveHooks& hooks);

}  // namespace qv519
