/*
 * Decides from two version arrays whether to ask about a firmware update, and builds the path of
 * the update program.
 */
#include "config_app/main_window/firmware_check.h"

#include "config_app/image/config_files.h"

namespace qv519 {

std::optional<FirmwarePrompt> FirmwareCheck(const std::array<std::uint8_t, 4>& fileVersion,
                                            const std::array<std::uint8_t, 4>& firmwareVersion,
                                            std::uint16_t languageId, int settingsReadSource) {
    if (settingsReadSource != SETTINGS_FROM_DEVICE)
        return std::nullopt;
    if (firmwareVersion[0] == 0 && firmwareVersion[1] == 0)
        return std::nullopt;
    // Only bytes 0 and 1 are compared: file 3.0 against keyboard 2.5 is a newer major, 2.1 against
    // 2.0 a newer minor, and 1.9 against 2.0 asks nothing.
    const bool newerMajor = fileVersion[0] > firmwareVersion[0];
    const bool newerMinor =
        fileVersion[0] == firmwareVersion[0] && fileVersion[1] > firmwareVersion[1];
    if (!newerMajor && !newerMinor)
        return std::nullopt;
    if (languageId == kLanguageChinese)
        return FirmwarePrompt{"更新到新的固件吗？", "固件更新"};
    return FirmwarePrompt{newerMajor ? "Update new firmware？" : "Update new firmware?",
                          "Firmware Update"};
}

std::filesystem::path UpdateProgramPath(const std::filesystem::path& programDir) {
    return programDir / kUpdateProgramName;
}

}  // namespace qv519
