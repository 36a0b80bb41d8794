/*
 * Reads the start-up values from config.ini and writes back the settings dialog's values through
 * the platform INI helpers. ReadStartupConfig asks for each key on its own, with a default.
 * WriteSavedSettings validates all six entries first, then reads the existing text once and
 * applies every change to it in memory. Last, it replaces writeTo in a single atomic write.
 */
#include "update_app/update_config.h"

#include <string_view>

#include "platform/ini/ini_file.h"

namespace qv519::update {

StartupConfig ReadStartupConfig(const std::filesystem::path& configFile) {
    StartupConfig config;
    config.firmwarePath = GetProfileString(configFile, kFirmwareSection, kPathKey, "");
    config.modelText = GetProfileString(configFile, kDeviceSection, kModelKey, "");
    config.serialBase =
        static_cast<std::uint32_t>(GetProfileInt(configFile, kDeviceSection, kSerialNumberKey, 1));
    const int sensor = GetProfileInt(configFile, kDeviceSection, kSensorDirectKey, 0);
    // The device takes 1-4; an out-of-range value would stamp a meaningless orientation.
    config.sensorDirection = sensor >= 0 && sensor <= 3 ? sensor : 0;
    return config;
}

FileWriteResult WriteSavedSettings(const std::filesystem::path& readFrom,
                                   const std::filesystem::path& writeTo,
                                   const SavedSettings& settings) {
    struct Entry {
        const char* section;
        const char* key;
        std::string value;
    };
    const Entry entries[] = {
        {kFirmwareSection, kPathKey, settings.firmwarePath},
        {kDeviceSection, kVidKey, std::to_string(settings.normalVid)},
        {kDeviceSection, kPidKey, std::to_string(settings.normalPid)},
        {kDeviceSection, kSerialNumberKey, settings.serialNumberText},
        {kDeviceSection, kSerialIncreaseKey, settings.serialIncrease ? "1" : "0"},
        {kDeviceSection, kSensorDirectKey, std::to_string(settings.sensorDirection)},
    };
    // Validation runs before anything is read or written. A rejected entry returns its own error
    // text and leaves writeTo untouched.
    for (const Entry& e : entries) {
        if (std::string invalid = ValidateProfileEntry(e.section, e.key, e.value);
            !invalid.empty()) {
            return FileWriteResult{false, std::move(invalid)};
        }
    }
    // All changes in one replace, so a failure cannot leave half of them behind.
    std::string text;
    {
        std::error_code ec;
        // A missing readFrom, or an error while checking it, starts from empty text. The file then
        // holds just these six entries.
        if (std::filesystem::exists(readFrom, ec)) {
            const std::uintmax_t size = std::filesystem::file_size(readFrom, ec);
            if (ec) {
                return FileWriteResult{false, "cannot read " + readFrom.string()};
            }
            // The buffer is sized from the file size; the trim below keeps only the bytes actually
            // read.
            text.resize(static_cast<std::size_t>(size));
            const FileReadResult read = ReadFilePrefix(
                readFrom,
                std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
            if (read.status != FILE_READ_OK) {
                return FileWriteResult{
                    false, read.error.empty() ? "cannot read " + readFrom.string() : read.error};
            }
            text.resize(read.bytesRead);
        }
    }
    for (const Entry& e : entries) {
        // Each call returns a new text; entries are applied in the order listed.
        text = SetProfileValue(text, e.section, e.key, e.value);
    }
    // The atomic write's result is returned as it is, so a failed write also leaves the old file
    // in place.
    return WriteFileAtomic(
        writeTo, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
}

}  // namespace qv519::update
