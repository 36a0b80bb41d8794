/*
 * Reads fields out of the flat KeyRecords byte image and turns a device key code from the keyboard
 * into a shell action. Record finds record i at i times kKeyRecordSize bytes, and the accessors
 * read single bytes or the UTF-16LE path at fixed offsets. RunKeyAction ties these together:
 * FindKeyAction picks the matching launch record, the stored path is converted to UTF-8 and
 * checked on disk, and the Shell starts or opens it. Nothing here writes to the records.
 */
#include "config_app/keys/key_record.h"

#include <filesystem>
#include <system_error>

namespace qv519 {

namespace {

// Callers keep index below kKeyRecordCount; record 3, for example, starts at byte 3 * 772 = 2316.
const std::uint8_t* Record(const KeyRecords& records, std::size_t index) {
    return records.bytes.data() + index * kKeyRecordSize;
}

// Encodes one code point in 1 to 4 bytes chosen by its range; é (0xE9) is below 0x800 and becomes
// C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// status() follows symlinks; a failed stat or anything but a regular file counts as not
// executable, and one execute bit for owner, group or others is enough.
bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
           perms::none;
}

}  // namespace

std::uint8_t RecordKeyVk(const KeyRecords& records, std::size_t index) {
    return Record(records, index)[kKeyVkOffset];
}

std::uint8_t RecordAssignType(const KeyRecords& records, std::size_t index) {
    return Record(records, index)[kAssignTypeOffset];
}

std::uint8_t RecordKeyCount(const KeyRecords& records, std::size_t index) {
    return Record(records, index)[kKeyCountOffset];
}

bool IsLaunchAssignment(std::uint8_t assignType) {
    return assignType >= ASSIGN_PLAY_SOUND && assignType <= ASSIGN_OPEN_FOLDER;
}

std::optional<std::u16string> RecordTargetPath(const KeyRecords& records, std::size_t index) {
    const std::uint8_t* field = Record(records, index) + kTargetPathOffset;
    std::u16string path;
    for (std::size_t i = 0; i < kTargetPathUnits; ++i) {
        // Each unit is two bytes, low byte first, so bytes 41 00 give 'A'.
        const char16_t unit = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
        if (unit == 0)
            return path;
        path += unit;
    }
    // 256 units with no zero in them leave no usable path.
    return std::nullopt;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate needs a low one right after it: D83D DE00 combines to 0x1F600 and is
        // written as F0 9F 98 80.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            const char32_t c =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            AppendUtf8(out, c);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low surrogate on its own fails the whole conversion.
            return std::nullopt;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::uint8_t FindKeyAction(const KeyRecords& records, const KeyNameTable& names,
                           std::uint8_t code) {
    // Scans in index order and returns at the first match, so the lower index wins when two launch
    // keys send the same device code.
    for (std::size_t i = 0; i < kKeyRecordCount; ++i) {
        if (IsLaunchAssignment(RecordAssignType(records, i)) &&
            KeyCode(names, RecordKeyVk(records, i)) == code)
            return static_cast<std::uint8_t>(i);
    }
    return kNoKey;
}

KeyActionResult RunKeyAction(const KeyRecords& records, const KeyNameTable& names,
                             std::uint8_t code, Shell& shell) {
    KeyActionResult result;
    result.keyIndex = FindKeyAction(records, names, code);
    if (result.keyIndex == kNoKey)
        return result;

    // Set before the checks, so every early return below reports NO_TARGET with keyIndex already
    // filled in.
    result.status = KEY_ACTION_NO_TARGET;
    const std::optional<std::u16string> stored = RecordTargetPath(records, result.keyIndex);
    const std::optional<std::string> path = stored ? Utf16ToUtf8(*stored) : std::nullopt;
    if (!path || path->empty())
        return result;
    const std::filesystem::path target(*path);
    std::error_code error;
    // exists() reports problems through error instead of throwing; an error counts as a missing
    // target.
    if (!target.is_absolute() || !std::filesystem::exists(target, error) || error)
        return result;

    result.path = *path;
    // A Startup key whose target is a folder or a non-executable file falls through to OpenPath,
    // like the other launch kinds.
    if (RecordAssignType(records, result.keyIndex) == ASSIGN_STARTUP && IsExecutableFile(target)) {
        result.status =
            shell.StartDetached(*path, {}) ? KEY_ACTION_STARTED : KEY_ACTION_SHELL_FAILED;
    } else {
        result.status = shell.OpenPath(*path) ? KEY_ACTION_OPENED : KEY_ACTION_SHELL_FAILED;
    }
    return result;
}

}  // namespace qv519
