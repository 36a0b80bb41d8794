// Factory reset: the keyboard back to its factory settings, the image read back from it, the key
// records reset and the result kept as the saved state and in keymap.bin. The macro table and
// its file are not touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "config_app/device/device_link.h"
#include "config_app/image/config_image.h"
#include "platform/paths/atomic_file.h"

namespace qv519 {

// The OK/Cancel question, in the interface language.
struct FactoryResetPrompt {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
};
FactoryResetPrompt FactoryResetPromptFor(std::uint16_t languageId);

// What the main window does around the reset. Unset callbacks are skipped, except `confirm`:
// without it nothing is reset.
struct FactoryResetHooks {
    // Shows the question; true only for OK.
    std::function<bool(const FactoryResetPrompt&)> confirm;
    // Wait cursor, and the keyboard picture switched to the key-map view.
    std::function<void()> beginWait;
    // WM_SETTINGS_READ (0, 0): sliders, key marks, keymap.bin write, firmware check.
    std::function<void()> settingsRead;
    // Arrow cursor and a repaint.
    std::function<void()> endWait;
};

enum FactoryResetStatus {
    FACTORY_RESET_CANCELLED,    // nothing was sent or changed
    FACTORY_RESET_DONE,         // device read back, records reset, snapshot taken, file written
    FACTORY_RESET_FILE_FAILED,  // as DONE, but keymap.bin could not be written: no snapshot
};

struct FactoryResetResult {
    FactoryResetStatus status = FACTORY_RESET_CANCELLED;
    std::string error;  // why the file write failed
};

// Runs the reset after the user confirms: ResetToFactory, a 1000-ms pause through `sleeper`,
// status read, mode flags sent back, firmware version, key table, macro pages, DIY page,
// gameMode 1 and the Static colour rule; then settingsRead, key marks 0-254 cleared, key
// records reset, and the snapshot and keymap.bin. Device failures stay silent, as elsewhere.
FactoryResetResult RunFactoryReset(DeviceLink& link, ConfigState& state,
                                   const std::filesystem::path& keymapPath,
                                   std::uint16_t languageId, const FactoryResetHooks& hooks,
                                   const std::function<void(int ms)>& sleeper);

}  // namespace qv519
