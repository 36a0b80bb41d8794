// The firmware check of the main window's settings-read handling: whether to offer the
// firmware shipped with the program (VER.bin) to the keyboard, and with which question.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qv519 {

// lParam of WM_SETTINGS_READ.
enum SettingsReadSource : int {
    SETTINGS_FROM_DEVICE = 0,   // the keyboard was read (start-up, arrival, factory reset)
    SETTINGS_FROM_PROFILE = 1,  // the profile dialog closed: never a firmware question
};

// An OK/Cancel question; OK starts the update program.
struct FirmwarePrompt {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
};

// Versions are major, minor, 0, 0. A newer major asks "Update new firmware？" (full-width
// question mark), a newer minor under the same major "Update new firmware?"; the Chinese text
// is the same for both. A keyboard version of 0.0 was never read (the status read failed):
// no question then, and none when VER.bin is missing, since that reads as 0.0.
std::optional<FirmwarePrompt> FirmwareCheck(const std::array<std::uint8_t, 4>& fileVersion,
                                            const std::array<std::uint8_t, 4>& firmwareVersion,
                                            std::uint16_t languageId, int settingsReadSource);

// The update program in the program directory, started detached without arguments.
inline constexpr const char* kUpdateProgramName = "QV519_Update";
std::filesystem::path UpdateProgramPath(const std::filesystem::path& programDir);

}  // namespace qv519
