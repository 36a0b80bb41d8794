#include "config_app/image/factory_reset.h"

#include <chrono>
#include <thread>

#include "config_app/image/config_files.h"

namespace qv519 {

FactoryResetPrompt FactoryResetPromptFor(std::uint16_t languageId) {
    if (languageId == kLanguageChinese) {
        return {"确认恢复至出厂设置吗？", "出厂设置"};
    }
    return {"Confirm to return Factory Setting?", "Factory Setting"};
}

FactoryResetResult RunFactoryReset(DeviceLink& link, ConfigState& state,
                                   const std::filesystem::path& keymapPath,
                                   std::uint16_t languageId, const FactoryResetHooks& hooks,
                                   const std::function<void(int ms)>& sleeper) {
    if (!hooks.confirm || !hooks.confirm(FactoryResetPromptFor(languageId))) {
        return FactoryResetResult{FACTORY_RESET_CANCELLED, {}};
    }
    if (hooks.beginWait) {
        hooks.beginWait();
    }

    // Transfer results are not checked: a failed GET leaves its area as it was.
    link.ResetToFactory();
    if (sleeper) {
        sleeper(kFactoryResetPauseMs);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kFactoryResetPauseMs));
    }
    link.ReadStatus(state);
    link.SendModeFlags(state.image);  // the flags just read go back to the keyboard
    UpdateFirmwareVersion(state);
    link.ReadKeyTable(state.image);
    link.ReadMacroPages(state.image);
    link.ReadDiyPage(state.image);
    state.image.gameMode() = 1;
    ApplyStaticColourRule(state.image);

    if (hooks.settingsRead) {
        hooks.settingsRead();
    }

    for (std::size_t i = 0; i < kHoverMarkEntry; ++i) {
        state.keyMarks[i] = 0;
    }
    ResetKeyRecords(state.keyRecords);

    FactoryResetResult result{FACTORY_RESET_DONE, {}};
    // The saved state follows the file: when the file cannot be written, neither is taken.
    const FileWriteResult written = WriteKeymapFile(keymapPath, state.image, state.keyRecords);
    if (written) {
        Snapshot(state);
    } else {
        result = FactoryResetResult{FACTORY_RESET_FILE_FAILED, written.error};
    }

    if (hooks.endWait) {
        hooks.endWait();
    }
    return result;
}

}  // namespace qv519
