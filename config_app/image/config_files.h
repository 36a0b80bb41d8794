// The configuration program's own files: keymap.bin (the configuration image followed by the
// key records, raw), VER.bin (the version of the firmware shipped with the program), and the
// interface language setting. Writes never leave a half-written file: on failure the previous
// file stays and the caller gets the reason, and stays silent towards the user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "config_app/image/config_image.h"
#include "config_app/image/language_id.h"
#include "platform/paths/atomic_file.h"

namespace qv519 {

inline constexpr const char* kKeymapFileName = "keymap.bin";
inline constexpr const char* kVersionFileName = "VER.bin";
inline constexpr std::size_t kKeymapFileSize = kConfigImageSize + kKeyRecordsSize;
static_assert(kKeymapFileSize == 208464);

enum KeymapLoad {
    KEYMAP_READ,           // read; a short file fills from its start and leaves the rest
    KEYMAP_CREATED,        // missing: created from the current image and zeroed key records
    KEYMAP_CREATE_FAILED,  // missing, and could not be created; memory as if it had been
    KEYMAP_READ_FAILED,    // exists but cannot be read: left alone, memory unchanged
};

struct KeymapLoadResult {
    KeymapLoad status = KEYMAP_READ_FAILED;
    std::string error;
};

// Start-up: the image and the key records from the file. Every outcome ends with the default
// virtual-key codes in byte 0 of records 0-103.
KeymapLoadResult LoadKeymapFull(const std::filesystem::path& path, ConfigImage& image,
                                KeyRecords& records);
// Before the key-assignment dialog: only the key records; the file's image part is skipped and
// `image` is used only to create a missing file. Ends with the default virtual-key codes.
KeymapLoadResult LoadKeymapKeyRecords(const std::filesystem::path& path, const ConfigImage& image,
                                      KeyRecords& records);

// The image then the key records, replacing the file whole.
FileWriteResult WriteKeymapFile(const std::filesystem::path& path, const ConfigImage& image,
                                const KeyRecords& records);
// On exit: the file as of the last Save, start-up or factory reset (the saved copies), so
// unsaved changes are dropped.
FileWriteResult WriteKeymapOnExit(const std::filesystem::path& path, const ConfigState& state);

// VER.bin holds text such as "Ver: 1.0": byte 5 is the major digit, byte 7 the minor one.
// Returns major, minor, 0, 0; (0, 0) when the file is missing, too short or not of that form.
std::array<std::uint8_t, 4> ParseFileVersion(std::span<const std::uint8_t> text);
std::array<std::uint8_t, 4> ReadFileVersion(const std::filesystem::path& path);

// languageId (kLanguageChinese, kLanguageEnglish): config_app/image/language_id.h.

// Exactly "chinese" (case-sensitive) gives Chinese; anything else English.
std::uint16_t LanguageIdFromSetting(std::string_view value);
// Key Language of section [General] (or before any section) of an INI-style file; never
// written. A missing file or key gives English.
std::uint16_t ReadLanguageId(const std::filesystem::path& settingsFile);

}  // namespace qv519
