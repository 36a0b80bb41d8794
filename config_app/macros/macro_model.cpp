/*
 * Reads and writes the fixed-layout macro records in place through byte offsets, and moves whole
 * tables between memory, MacroDefine.bin and the configuration image. Each MacroRecord keeps two
 * parallel event lists with the same flags and delays: deviceEvents goes to the keyboard through
 * BuildMacroSlots, while vkEvents supplies the key names that BuildMacroRows shows. Record fields
 * are little-endian except event delays. The device slot holds the loop count big-endian, so
 * BuildMacroSlots swaps it as it copies. LoadMacroFile and SaveMacroFile wrap the serialize and
 * deserialize pair.
 */
#include "config_app/macros/macro_model.h"

#include <algorithm>
#include <cstring>

namespace qv519 {

MacroEvent ReadMacroEvent(std::span<const std::uint8_t, kMacroEventListSize> list, std::size_t i) {
    // Event i starts at byte 4 * i; bytes 00 41 01 F4 give flags 0, code 0x41 and a delay of 500
    // ms.
    const std::size_t at = i * kMacroEventSize;
    return MacroEvent{list[at], list[at + 1],
                      static_cast<std::uint16_t>((list[at + 2] << 8) | list[at + 3])};
}

void WriteMacroEvent(std::span<std::uint8_t, kMacroEventListSize> list, std::size_t i,
                     const MacroEvent& event) {
    const std::size_t at = i * kMacroEventSize;
    list[at] = event.flags;
    list[at + 1] = event.code;
    list[at + 2] = static_cast<std::uint8_t>(event.delayMs >> 8);
    list[at + 3] = static_cast<std::uint8_t>(event.delayMs & 0xFF);
}

std::size_t CountMacroEvents(std::span<const std::uint8_t, kMacroEventListSize> list) {
    std::size_t n = 0;
    // Byte 1 of each event is its code, so a zero there ends the list even if later events hold
    // data.
    while (n < kMacroMaxEvents && list[n * kMacroEventSize + 1] != 0) {
        ++n;
    }
    return n;
}

std::u16string MacroRecord::name() const {
    std::u16string result;
    // Reads at most 255 units (510 bytes), low byte first.
    for (std::size_t i = 0; i + 1 < kMacroNameSize; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[kMacroNameOffset + i] |
                                                (bytes[kMacroNameOffset + i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        result.push_back(unit);
    }
    return result;
}

void MacroRecord::setName(std::u16string_view name) {
    // Zeroing first clears what a longer old name left behind and supplies the terminator; at 254
    // characters, bytes 508-509 stay 0.
    std::fill_n(bytes.begin() + kMacroNameOffset, kMacroNameSize, std::uint8_t{0});
    const std::size_t n = std::min(name.size(), kMacroNameMaxLength);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[kMacroNameOffset + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
        bytes[kMacroNameOffset + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
    }
}

std::uint16_t MacroRecord::loopCount() const {
    return static_cast<std::uint16_t>(bytes[kMacroLoopCountOffset] |
                                      (bytes[kMacroLoopCountOffset + 1] << 8));
}

void MacroRecord::setLoopCount(std::uint16_t count) {
    bytes[kMacroLoopCountOffset] = static_cast<std::uint8_t>(count & 0xFF);
    bytes[kMacroLoopCountOffset + 1] = static_cast<std::uint8_t>(count >> 8);
}

std::vector<std::uint8_t> SerializeMacroTable(const MacroTable& table) {
    std::vector<std::uint8_t> data;
    data.reserve(kMacroTableSize);
    for (const MacroRecord& record : table.records) {
        data.insert(data.end(), record.bytes.begin(), record.bytes.end());
    }
    return data;
}

void DeserializeMacroTable(std::span<const std::uint8_t> data, MacroTable& table) {
    const std::size_t size = std::min(data.size(), kMacroTableSize);
    for (std::size_t offset = 0; offset < size; offset += kMacroRecordSize) {
        // A short last chunk copies only the bytes it has: 1000 bytes fill record 0 and the first
        // 106 bytes of record 1.
        const std::size_t n = std::min(kMacroRecordSize, size - offset);
        std::memcpy(table.records[offset / kMacroRecordSize].bytes.data(), data.data() + offset, n);
    }
}

std::vector<std::u16string> MacroNames(const MacroTable& table) {
    std::vector<std::u16string> names;
    for (const MacroRecord& record : table.records) {
        // Stops at the first unused record, so a named record after a gap is not listed.
        if (!record.isUsed()) {
            break;
        }
        names.push_back(record.name());
    }
    return names;
}

namespace {

std::u16string Ascii(const std::string& text) {
    // Widens byte by byte; it is used only for digits and " ms", which are ASCII.
    return std::u16string(text.begin(), text.end());
}

}  // namespace

std::vector<MacroRow> BuildMacroRows(const MacroRecord& record, const KeyNameTable& keyNames) {
    std::vector<MacroRow> rows;
    const std::size_t count = CountMacroEvents(record.deviceEvents());
    for (std::size_t i = 0; i < count; ++i) {
        const MacroEvent event = ReadMacroEvent(record.deviceEvents(), i);
        const std::uint8_t vk = ReadMacroEvent(record.vkEvents(), i).code;
        // A press in first position gets no delay row whatever its delay: a press with 50 ms then
        // a release with 120 ms give the rows dn, 120 ms, up.
        const bool firstPress = i == 0 && !event.IsRelease();
        if (event.delayMs != 0 && !firstPress) {
            rows.push_back(
                MacroRow{MACRO_ROW_DELAY, i, Ascii(std::to_string(event.delayMs) + " ms")});
        }
        std::u16string text(KeyName(keyNames, vk));
        text += event.IsRelease() ? u" up" : u" dn";
        rows.push_back(MacroRow{MACRO_ROW_EVENT, i, std::move(text)});
    }
    return rows;
}

void BuildMacroSlots(const MacroTable& table, ConfigImage& image) {
    // Stops at the first unused record as well as at the slot count.
    for (std::size_t k = 0; k < kMacroSlotCount && table.records[k].isUsed(); ++k) {
        const MacroRecord& record = table.records[k];
        std::uint8_t* slot = image.macroSlot(k);
        const std::uint16_t loops = record.loopCount();
        // 300 (0x012C) is stored as 2C 01 in the record and written as 01 2C in the slot.
        slot[kSlotLoopCountOffset] = static_cast<std::uint8_t>(loops >> 8);
        slot[kSlotLoopCountOffset + 1] = static_cast<std::uint8_t>(loops & 0xFF);
        std::memcpy(slot + kSlotEventsOffset, record.bytes.data() + kMacroDeviceEventsOffset,
                    kMacroEventListSize);
    }
}

MacroFileLoadResult LoadMacroFile(const std::filesystem::path& path, MacroTable& table) {
    // The buffer starts at the full table size, holding the current bytes, so any bytes the read
    // leaves untouched go back into the table unchanged.
    std::vector<std::uint8_t> data = SerializeMacroTable(table);
    const FileReadResult read = ReadFilePrefix(path, data);
    if (read.status == FILE_READ_OK) {
        DeserializeMacroTable(data, table);
        return MacroFileLoadResult{MACRO_FILE_READ, {}};
    }
    if (read.status == FILE_READ_FAILED) {
        return MacroFileLoadResult{MACRO_FILE_FAILED, read.error};
    }
    // Any status other than OK or FAILED ends up here, and the current table is written out as the
    // new file.
    const FileWriteResult written = SaveMacroFile(path, table);
    if (!written) {
        return MacroFileLoadResult{MACRO_FILE_FAILED, written.error};
    }
    return MacroFileLoadResult{MACRO_FILE_CREATED, {}};
}

FileWriteResult SaveMacroFile(const std::filesystem::path& path, const MacroTable& table) {
    const std::vector<std::uint8_t> data = SerializeMacroTable(table);
    return WriteFileAtomic(path, std::span<const std::uint8_t>(data));
}

}  // namespace qv519
