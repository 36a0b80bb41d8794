/*
 * Loads and writes keymap.bin, whose bytes are the configuration image followed by the key
 * records, and reads the version text and the language setting. Both load modes read the file over
 * a copy of the current image and records, then take the image part only in full mode. A missing
 * file is written from the current image with zeroed records. Every load outcome ends with
 * WriteDefaultVirtualKeys on the records.
 */
#include "config_app/image/config_files.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace qv519 {

namespace {

std::span<const std::uint8_t> Bytes(const ConfigImage& image) {
    return std::span<const std::uint8_t>(image.bytes);
}

std::span<const std::uint8_t> Bytes(const KeyRecords& records) {
    return std::span<const std::uint8_t>(records.bytes);
}

// The missing-file case of both modes: zeroed key records, written after the current image.
KeymapLoadResult CreateKeymap(const std::filesystem::path& path, const ConfigImage& image,
                              KeyRecords& records) {
    records.bytes.fill(0);
    const FileWriteResult written = WriteKeymapFile(path, image, records);
    // Applied after the write, so a created file holds zeroed records while memory gets the
    // default virtual-key codes.
    WriteDefaultVirtualKeys(records);
    // A failed write leaves memory exactly as after a successful one; only the status and error
    // differ.
    if (!written) {
        return KeymapLoadResult{KEYMAP_CREATE_FAILED, written.error};
    }
    return KeymapLoadResult{KEYMAP_CREATED, {}};
}

// The file's bytes over a copy of the current image and records, so that whatever a short
// file lacks keeps its previous content.
struct KeymapBuffer {
    std::vector<std::uint8_t> bytes;
    FileReadResult read;
};

KeymapBuffer ReadKeymap(const std::filesystem::path& path, const ConfigImage& image,
                        const KeyRecords& records) {
    KeymapBuffer buffer;
    // The buffer is kKeymapFileSize bytes, image then records; the file's bytes overwrite it from
    // the start, so a short file leaves the tail as the current content.
    buffer.bytes.reserve(kKeymapFileSize);
    buffer.bytes.insert(buffer.bytes.end(), image.bytes.begin(), image.bytes.end());
    buffer.bytes.insert(buffer.bytes.end(), records.bytes.begin(), records.bytes.end());
    buffer.read = ReadFilePrefix(path, buffer.bytes);
    return buffer;
}

std::string Trim(std::string_view text) {
    const char* space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(space);
    // For " ab ", first is 1 and last is 2, so the length is 2 and "ab" is returned; an all-space
    // line gives an empty string.
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

namespace {

// Both load modes: a missing file is created from the current areas, an unreadable one is left
// alone. With `image` given (full mode) the image is taken from the file too.
KeymapLoadResult LoadKeymap(const std::filesystem::path& path, ConfigImage* image,
                            const ConfigImage& current, KeyRecords& records) {
    KeymapBuffer buffer = ReadKeymap(path, current, records);
    switch (buffer.read.status) {
        case FILE_MISSING:
            return CreateKeymap(path, current, records);
        case FILE_READ_FAILED:
            // Memory keeps its previous image and records apart from the default virtual-key
            // codes.
            WriteDefaultVirtualKeys(records);
            return KeymapLoadResult{KEYMAP_READ_FAILED, buffer.read.error};
        case FILE_READ_OK:
            break;
    }
    if (image) {
        // Bytes 0 to kConfigImageSize-1 are the image; the records follow at offset
        // kConfigImageSize.
        std::memcpy(image->bytes.data(), buffer.bytes.data(), kConfigImageSize);
    }
    std::memcpy(records.bytes.data(), buffer.bytes.data() + kConfigImageSize, kKeyRecordsSize);
    WriteDefaultVirtualKeys(records);
    return KeymapLoadResult{KEYMAP_READ, {}};
}

}  // namespace

KeymapLoadResult LoadKeymapFull(const std::filesystem::path& path, ConfigImage& image,
                                KeyRecords& records) {
    return LoadKeymap(path, &image, image, records);
}

KeymapLoadResult LoadKeymapKeyRecords(const std::filesystem::path& path, const ConfigImage& image,
                                      KeyRecords& records) {
    return LoadKeymap(path, nullptr, image, records);
}

FileWriteResult WriteKeymapFile(const std::filesystem::path& path, const ConfigImage& image,
                                const KeyRecords& records) {
    return WriteFileAtomic(path, {Bytes(image), Bytes(records)});
}

FileWriteResult WriteKeymapOnExit(const std::filesystem::path& path, const ConfigState& state) {
    return WriteKeymapFile(path, state.savedConfigImage, state.savedKeyRecords);
}

std::array<std::uint8_t, 4> ParseFileVersion(std::span<const std::uint8_t> text) {
    auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    // For "Ver: 1.0", byte 5 is '1' and byte 7 is '0', giving {1, 0, 0, 0}; only single digits
    // fit, so "Ver: 10.2" has '.' at byte 7 and gives zeros.
    if (text.size() < 8 || !digit(text[5]) || !digit(text[7])) {
        return {0, 0, 0, 0};
    }
    return {static_cast<std::uint8_t>(text[5] - '0'), static_cast<std::uint8_t>(text[7] - '0'), 0,
            0};
}

std::array<std::uint8_t, 4> ReadFileVersion(const std::filesystem::path& path) {
    std::array<std::uint8_t, 12> text{};
    const FileReadResult read = ReadFilePrefix(path, text);
    if (read.status != FILE_READ_OK) {
        return {0, 0, 0, 0};
    }
    // Only the bytes actually read are parsed, so a file shorter than 8 bytes gives zeros.
    return ParseFileVersion(std::span<const std::uint8_t>(text.data(), read.bytesRead));
}

std::uint16_t LanguageIdFromSetting(std::string_view value) {
    return value == "chinese" ? kLanguageChinese : kLanguageEnglish;
}

std::uint16_t ReadLanguageId(const std::filesystem::path& settingsFile) {
    std::ifstream in(settingsFile);
    if (!in) {
        return kLanguageEnglish;
    }
    // Keys before any section header belong to [General], as the settings writer files them.
    bool inGeneral = true;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') {
            continue;
        }
        // Any header other than exactly "[General]" after trimming turns matching off until the
        // next header.
        if (text.front() == '[') {
            inGeneral = text == "[General]";
            continue;
        }
        const auto eq = text.find('=');
        // The key name is compared case-sensitively after trimming.
        if (!inGeneral || eq == std::string::npos || Trim(text.substr(0, eq)) != "Language") {
            continue;
        }
        std::string value = Trim(std::string_view(text).substr(eq + 1));
        // Quotes are stripped only when both ends have one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // The first matching key wins; later ones are never read.
        return LanguageIdFromSetting(value);
    }
    return kLanguageEnglish;
}

}  // namespace qv519
