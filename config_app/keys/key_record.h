// The program's own description of a key's assignment: KeyRecord, 772 bytes, record i of
// KeyRecords for key index i, stored as is in keymap.bin and the profile files. Field offsets
// and the accessors the key-event handling needs, and RunKeyAction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config_app/image/config_image.h"
#include "config_app/keys/key_names.h"
#include "platform/shell/shell.h"

namespace qv519 {

// Offsets within one KeyRecord.
inline constexpr std::size_t kKeyVkOffset = 0;                // keyVk: the key's VK code
inline constexpr std::size_t kAssignTypeOffset = 1;           // assignType, below
inline constexpr std::size_t kAssignDataOffset = 2;           // assignData: meaning by assignType
inline constexpr std::size_t kAssignDataSize = 255;           // bytes a type does not use are 0
inline constexpr std::size_t kKeyCountOffset = 257;           // keyCount: captured keys (1-3)
inline constexpr std::size_t kKeyRecordReservedOffset = 258;  // 2 bytes, never written
inline constexpr std::size_t kTargetPathOffset = 260;         // targetPath: UTF-16LE, 0-terminated
inline constexpr std::size_t kTargetPathUnits = 256;          // 255 characters and the terminator
inline constexpr std::size_t kTargetPathSize = kTargetPathUnits * 2;
static_assert(kAssignDataOffset + kAssignDataSize == kKeyCountOffset);
static_assert(kKeyRecordReservedOffset + 2 == kTargetPathOffset);
static_assert(kTargetPathOffset + kTargetPathSize == kKeyRecordSize);

enum AssignType : std::uint8_t {
    ASSIGN_SINGLE = 0,      // assignData byte 0: the captured VK
    ASSIGN_COMBINE = 1,     // bytes 0-2: up to three VKs in the order pressed
    ASSIGN_MACRO = 2,       // 04 01 m 00: macro number m
    ASSIGN_BASIC = 3,       // bytes 0-3: the Basic function id
    ASSIGN_PLAY_SOUND = 4,  // 4-7 are the Advance kinds: 03 00 23 02 and targetPath;
    ASSIGN_STARTUP = 5,     // they differ in the chooser that picked the path and in that
    ASSIGN_OPEN_FILE = 6,   // Startup runs an executable file instead of opening it
    ASSIGN_OPEN_FOLDER = 7,
    ASSIGN_NONE = 0xFF,  // the dialog switched to its Advance page and nothing was stored
};

std::uint8_t RecordKeyVk(const KeyRecords& records, std::size_t index);
std::uint8_t RecordAssignType(const KeyRecords& records, std::size_t index);
std::uint8_t RecordKeyCount(const KeyRecords& records, std::size_t index);
// Advance kinds, the ones that carry a targetPath (4-7).
bool IsLaunchAssignment(std::uint8_t assignType);
// targetPath up to its terminator; nullopt when the 256 units hold no terminator.
std::optional<std::u16string> RecordTargetPath(const KeyRecords& records, std::size_t index);

// UTF-16 to UTF-8; nullopt for an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// The lowest record index (0-254) with a launch assignment whose keyVk sends `code` (the
// device key code in the key-name table), or kNoKey.
std::uint8_t FindKeyAction(const KeyRecords& records, const KeyNameTable& names, std::uint8_t code);

enum KeyActionStatus {
    KEY_ACTION_NO_KEY,        // no launch key sends this code
    KEY_ACTION_NO_TARGET,     // its path names nothing; nothing was opened
    KEY_ACTION_OPENED,        // handed to the desktop's default application
    KEY_ACTION_STARTED,       // a Startup key's program was started
    KEY_ACTION_SHELL_FAILED,  // the shell refused; not reported to the user
};

struct KeyActionResult {
    KeyActionStatus status = KEY_ACTION_NO_KEY;
    std::uint8_t keyIndex = kNoKey;  // the record that matched
    std::string path;                // what went to the shell (UTF-8)
};

// WM_KEY_EVENT: the first launch key sending `code` (FindKeyAction) opens its stored path
// through the shell and returns at once; only that key runs, even when its path names
// nothing. A path names nothing when it is empty, unterminated, not valid UTF-16, relative,
// or not an existing file or folder; then nothing is opened. A Startup key whose path is an
// executable file starts it detached; everything else opens in its default application.
KeyActionResult RunKeyAction(const KeyRecords& records, const KeyNameTable& names,
                             std::uint8_t code, Shell& shell);

}  // namespace qv519
