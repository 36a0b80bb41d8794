// Named macros: the 190-record macro table stored as MacroDefine.bin, the 4-byte event format,
// the rows in which the macro manager shows an event list, and the conversion of named macros
// into the device macro slots of the configuration image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config_app/image/config_image.h"
#include "config_app/keys/key_names.h"
#include "platform/paths/atomic_file.h"

namespace qv519 {

inline constexpr std::size_t kMacroRecordSize = 894;
inline constexpr std::size_t kMacroRecordCount = 190;
inline constexpr std::size_t kMacroTableSize = 169860;
static_assert(kMacroRecordSize * kMacroRecordCount == kMacroTableSize);

// Offsets into a MacroRecord; multi-byte fields are little-endian unless said otherwise.
inline constexpr std::size_t kMacroNameOffset = 0;  // UTF-16LE, NUL-terminated; empty = unused
inline constexpr std::size_t kMacroNameSize = 510;
inline constexpr std::size_t kMacroNameMaxLength = 254;       // characters before the terminator
inline constexpr std::size_t kMacroLoopCountOffset = 510;     // u16: times the keyboard plays it
inline constexpr std::size_t kMacroOptionsOffset = 512;       // bit 0: recordDelay was on
inline constexpr std::size_t kMacroDeviceEventsOffset = 513;  // codes as the keyboard knows them
inline constexpr std::size_t kMacroVkEventsOffset = 703;      // the same events with VK codes
inline constexpr std::size_t kMacroReservedOffset = 893;
inline constexpr std::size_t kMacroEventListSize = 190;
static_assert(kMacroVkEventsOffset == kMacroDeviceEventsOffset + kMacroEventListSize);
static_assert(kMacroReservedOffset + 1 == kMacroRecordSize);

// Event: flags, code (0 ends the list), delay in ms big-endian. At most 47 events (bytes
// 0-187); bytes 188 and 189 stay 0.
inline constexpr std::size_t kMacroEventSize = 4;
inline constexpr std::size_t kMacroMaxEvents = 47;
inline constexpr std::uint8_t kMacroFlagRelease = 0x80;
inline constexpr std::uint8_t kMacroOptionRecordDelay = 0x01;

// Mouse buttons carry these codes in both event lists.
inline constexpr std::uint8_t kMouseLeftCode = 0xD0;
inline constexpr std::uint8_t kMouseRightCode = 0xD1;
inline constexpr std::uint8_t kMouseMiddleCode = 0xD2;

// Device macro slot: loop count big-endian, then the device event list as stored; bytes
// 192-255 are never written here.
inline constexpr std::size_t kSlotLoopCountOffset = 0;
inline constexpr std::size_t kSlotEventsOffset = 2;
static_assert(kSlotEventsOffset + kMacroEventListSize == 192);

struct MacroEvent {
    std::uint8_t flags = 0;
    std::uint8_t code = 0;
    std::uint16_t delayMs = 0;

    bool IsRelease() const { return (flags & kMacroFlagRelease) != 0; }
    bool operator==(const MacroEvent&) const = default;
};

// Event i (0-46) of a 190-byte event list.
MacroEvent ReadMacroEvent(std::span<const std::uint8_t, kMacroEventListSize> list, std::size_t i);
void WriteMacroEvent(std::span<std::uint8_t, kMacroEventListSize> list, std::size_t i,
                     const MacroEvent& event);
// Events before the first code 0, at most 47.
std::size_t CountMacroEvents(std::span<const std::uint8_t, kMacroEventListSize> list);

struct MacroRecord {
    std::array<std::uint8_t, kMacroRecordSize> bytes{};

    // The name up to its terminator; an unterminated name stops at the end of the field.
    std::u16string name() const;
    // Longer names are cut to 254 characters; the rest of the field is zeroed.
    void setName(std::u16string_view name);
    bool isUsed() const { return bytes[kMacroNameOffset] != 0 || bytes[kMacroNameOffset + 1] != 0; }

    std::uint16_t loopCount() const;
    void setLoopCount(std::uint16_t count);
    std::uint8_t& options() { return bytes[kMacroOptionsOffset]; }
    std::uint8_t options() const { return bytes[kMacroOptionsOffset]; }

    std::span<std::uint8_t, kMacroEventListSize> deviceEvents() {
        return std::span<std::uint8_t, kMacroEventListSize>(bytes.data() + kMacroDeviceEventsOffset,
                                                            kMacroEventListSize);
    }
    std::span<const std::uint8_t, kMacroEventListSize> deviceEvents() const {
        return std::span<const std::uint8_t, kMacroEventListSize>(
            bytes.data() + kMacroDeviceEventsOffset, kMacroEventListSize);
    }
    std::span<std::uint8_t, kMacroEventListSize> vkEvents() {
        return std::span<std::uint8_t, kMacroEventListSize>(bytes.data() + kMacroVkEventsOffset,
                                                            kMacroEventListSize);
    }
    std::span<const std::uint8_t, kMacroEventListSize> vkEvents() const {
        return std::span<const std::uint8_t, kMacroEventListSize>(
            bytes.data() + kMacroVkEventsOffset, kMacroEventListSize);
    }

    bool operator==(const MacroRecord&) const = default;
};
static_assert(sizeof(MacroRecord) == kMacroRecordSize);

// Records in use are contiguous from record 0; readers stop at the first unused one.
struct MacroTable {
    std::array<MacroRecord, kMacroRecordCount> records{};

    bool operator==(const MacroTable&) const = default;
};
static_assert(sizeof(MacroTable) == kMacroTableSize);

// The raw file image of the table, records in index order.
std::vector<std::uint8_t> SerializeMacroTable(const MacroTable& table);
// Fills the table from the start of `data`; records past its end keep their content.
void DeserializeMacroTable(std::span<const std::uint8_t> data, MacroTable& table);

// Names of records 0, 1, ... up to the first unused one; the position is the macro's index.
std::vector<std::u16string> MacroNames(const MacroTable& table);

// How the macro manager shows an event list: an optional delay row before each event row.
enum MacroRowKind { MACRO_ROW_DELAY, MACRO_ROW_EVENT };

struct MacroRow {
    MacroRowKind kind = MACRO_ROW_EVENT;
    std::size_t eventIndex = 0;  // the event this row shows, or whose delay it shows
    std::u16string text;         // "%d ms", "%s dn" or "%s up"
};

// Rows of a record's events. A delay row comes before an event whose delay is not 0, except a
// press in first position. Event names are those of the vkEvents codes.
std::vector<MacroRow> BuildMacroRows(const MacroRecord& record, const KeyNameTable& keyNames);

// Copies named records 0, 1, ... into the device macro slots: bytes 0-1 the loop count
// big-endian, bytes 2-191 deviceEvents. Only the twelve slots the keyboard has are written;
// later macros live only in the macro file. Slots after the last named record keep their bytes.
void BuildMacroSlots(const MacroTable& table, ConfigImage& image);

enum MacroFileLoad {
    MACRO_FILE_READ,     // read (a short file fills the table from its start)
    MACRO_FILE_CREATED,  // missing: created from the current table
    MACRO_FILE_FAILED,   // unreadable, or missing and could not be created; table unchanged
};

struct MacroFileLoadResult {
    MacroFileLoad status = MACRO_FILE_FAILED;
    std::string error;
};

// Reads up to 169860 bytes of MacroDefine.bin into the table. A missing file is created from
// the table as it is (all zero at start-up). An existing file that cannot be read is left alone.
MacroFileLoadResult LoadMacroFile(const std::filesystem::path& path, MacroTable& table);
// Replaces MacroDefine.bin with the whole table; on failure the previous file stays.
FileWriteResult SaveMacroFile(const std::filesystem::path& path, const MacroTable& table);

inline constexpr const char* kMacroFileName = "MacroDefine.bin";

}  // namespace qv519
