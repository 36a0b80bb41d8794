// config.ini of the update program: what start-up reads from it and what the settings dialog
// writes into it. Plain C++ over platform/ini (Windows profile semantics).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/paths/atomic_file.h"

namespace qv519::update {

inline constexpr const char* kConfigFileName = "config.ini";

// Key names as the file has them (matched without regard to case).
inline constexpr const char* kFirmwareSection = "Firmware";
inline constexpr const char* kPathKey = "Path";
inline constexpr const char* kDeviceSection = "Device";
inline constexpr const char* kModelKey = "Model";
inline constexpr const char* kSerialNumberKey = "Serial number";
inline constexpr const char* kSerialIncreaseKey = "serial number Increase";
inline constexpr const char* kSensorDirectKey = "sensor direct";
inline constexpr const char* kVidKey = "VID";
inline constexpr const char* kPidKey = "PID";

// What start-up takes from config.ini; a missing file or key gives the default.
struct StartupConfig {
    std::string firmwarePath;  // [Firmware] Path
    std::string modelText;     // [Device] Model
    // [Device] Serial number, read as a decimal integer ("0010" is 10).
    std::uint32_t serialBase = 1;
    // [Device] sensor direct: 0-3 (0, 90, 180, 270 degrees); anything else reads as 0.
    int sensorDirection = 0;
};

StartupConfig ReadStartupConfig(const std::filesystem::path& configFile);

// The values the settings dialog stores when it closes with OK.
struct SavedSettings {
    std::string firmwarePath;
    std::uint16_t normalVid = 0;
    std::uint16_t normalPid = 0;
    std::string serialNumberText;  // stored exactly as typed
    bool serialIncrease = true;
    int sensorDirection = 0;
};

// Writes [Firmware] Path and [Device] VID, PID ("%d"), Serial number, serial number Increase
// ("1"/"0") and sensor direct ("%d"), keeping the rest of the file. Reads the existing file
// from `readFrom` (the shipped copy when the data directory has none) and writes `writeTo`.
// Stops at the first failure; `writeTo` is then left as it was.
FileWriteResult WriteSavedSettings(const std::filesystem::path& readFrom,
                                   const std::filesystem::path& writeTo,
                                   const SavedSettings& settings);

}  // namespace qv519::update
