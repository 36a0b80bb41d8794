/*
 * Maps the 104 key indexes to matrix positions and DIY bit numbers, and edits the image and key
 * records through them. The columns each row fills are expanded at compile time into per-key row
 * and column tables and a reverse table from position to key index. KeyPosition addresses a key's
 * byte in the key-table planes, and KeyDiyBit addresses its bit in the DIY bitmaps. The remaining
 * functions reset key records, take the saved snapshot, derive key marks from planes 0 and 1,
 * apply the Static colour rule, and read or write a key's DIY colour.
 */
#include "config_app/image/config_image.h"

#include <algorithm>
#include <cstring>

#include "config_app/keys/key_names.h"

namespace qv519 {

namespace {

constexpr std::size_t kColumns = 32;

// Columns of each row's keys, in key-index order.
struct RowKeys {
    std::size_t row;
    std::array<std::int8_t, 21> columns;  // -1 ends the list
};

// Indexes are handed out in this order, row by row: row 0 gets 0-15, row 1 16-36, row 2 37-57, row
// 3 58-73, row 4 74-90 and row 5 91-103, as the static_asserts below check. Rows 1 and 2 fill all
// 21 entries and need no -1.
constexpr std::array<RowKeys, 6> kRowKeys{{
    {0, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1}},
    {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 17, 18, 19, -1}},
    {4, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 18, 19, 20, -1}},
    {5, {0, 1, 2, 6, 10, 11, 12, 13, 14, 15, 16, 17, 19, -1}},
}};

struct KeyTables {
    std::array<std::uint8_t, kKeyCount> row{};
    std::array<std::uint8_t, kKeyCount> column{};
    // Position row * 32 + column to key index; the 256 entries cover every byte of a plane.
    std::array<std::uint8_t, 256> indexAt{};
};

constexpr KeyTables BuildKeyTables() {
    KeyTables t{};
    // Positions the loop never reaches must read as kNoKey, not as key 0.
    for (auto& v : t.indexAt)
        v = kNoKey;
    std::size_t index = 0;
    for (const auto& r : kRowKeys) {
        for (std::int8_t c : r.columns) {
            if (c < 0)
                break;
            t.row[index] = static_cast<std::uint8_t>(r.row);
            t.column[index] = static_cast<std::uint8_t>(c);
            t.indexAt[r.row * kColumns + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(index);
            ++index;
        }
    }
    return t;
}

constexpr KeyTables kKeyTables = BuildKeyTables();
static_assert(kKeyTables.column[15] == 16 && kKeyTables.row[16] == 1);
static_assert(kKeyTables.row[103] == 5 && kKeyTables.column[103] == 19);
static_assert(kKeyTables.row[58] == 3 && kKeyTables.row[74] == 4 && kKeyTables.row[91] == 5);

// Image offset of one DIY bitmap (channel 0 red, 1 green, 2 blue) of set 1-5.
std::size_t DiyBitmapOffset(int set, int channel) {
    // Skips the page's report id, then 64 bytes per set and 18 per channel. Set 2, green: 11091 +
    // 1 + 64 + 18 = 11174.
    return kDiyPageReportOffset + 1 + kDiySetSize * static_cast<std::size_t>(set - 1) +
           kDiyBitmapSize * static_cast<std::size_t>(channel);
}

}  // namespace

// clang-format off
const std::array<std::uint8_t, kKeyPositionCount> kFactoryKeyCodes = {
    // row 0
    0x29, 0x00, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
    0x48, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // row 1
    0x35, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x49, 0x4A,
    0x4B, 0x53, 0x54, 0x55, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // row 2
    0x2B, 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x31, 0x4C, 0x4D,
    0x4E, 0x5F, 0x60, 0x61, 0x57, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // row 3
    0x39, 0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x89, 0x28, 0x00, 0x00,
    0x00, 0x5C, 0x5D, 0x5E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // row 4
    0xE1, 0x00, 0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0x00, 0xE5, 0x00, 0x52,
    0x00, 0x59, 0x5A, 0x5B, 0x58, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // row 5
    0xE0, 0xE3, 0xE2, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0xE6, 0xE7, 0x65, 0xE4, 0x50, 0x51,
    0x4F, 0x62, 0x00, 0x63, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

std::uint8_t FactoryKeyCode(std::size_t position) {
    return position < kFactoryKeyCodes.size() ? kFactoryKeyCodes[position] : 0;
}

std::size_t KeyPosition(std::size_t keyIndex) {
    // at() throws std::out_of_range for index 104 or more. Key 103 is 5 * 32 + 19 = 179.
    return kKeyTables.row.at(keyIndex) * kColumns + kKeyTables.column.at(keyIndex);
}

std::size_t KeyDiyBit(std::size_t keyIndex) {
    // Rows are 24 bits apart, so the highest bit, key 103 at 5 * 24 + 19 = 139, falls in byte 17,
    // the last of an 18-byte bitmap.
    return kKeyTables.row.at(keyIndex) * 24u + kKeyTables.column.at(keyIndex);
}

std::uint8_t KeyIndexAtPosition(std::size_t position) {
    // Positions beyond the 256-entry table also give kNoKey.
    return position < kKeyTables.indexAt.size() ? kKeyTables.indexAt[position] : kNoKey;
}

void WriteDefaultVirtualKeys(KeyRecords& records) {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        records.record(i)[0] = DefaultKeyVk[i];
}

void ResetKeyRecords(KeyRecords& records) {
    // Zeroing must come first because it also wipes byte 0, where the default codes then go.
    records.bytes.fill(0);
    WriteDefaultVirtualKeys(records);
}

void Snapshot(ConfigState& state) {
    state.savedConfigImage = state.image;
    state.savedKeyRecords = state.keyRecords;
}

void ComputeMarks(const ConfigImage& image, std::array<std::uint8_t, kKeyMarksSize>& keyMarks) {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const std::size_t p = KeyPosition(i);
        // Reassigned means plane 1 holds anything, or plane 0 differs from the factory code. Key 0
        // stays unmarked while position 0 holds 0x29 in plane 0 and 0 in plane 1.
        if (image.plane(1, p) != 0 || image.plane(0, p) != FactoryKeyCode(p))
            keyMarks[i] = 1;
    }
    // The key at row 5, column 15 is never shown as reassigned.
    keyMarks[100] = 0;
}

void ApplyStaticColourRule(ConfigImage& image) {
    if (image.effect() == kEffectStatic && image.colour() == kColourMulticolour) {
        image.colour() = kColourWhite;
    }
}

std::uint8_t GetDiyColour(const ConfigImage& image, int set, std::size_t keyIndex) {
    // A set outside 1-5 reads as 0, no channel.
    if (set < 1 || set > kDiySetCount)
        return 0;
    const std::size_t bit = KeyDiyBit(keyIndex);
    // For bit 139: byte 17, mask 0x08.
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit & 7));
    std::uint8_t rgb = 0;
    for (int channel = 0; channel < 3; ++channel) {
        // Channel n sets bit 1 << n of the result, so a key lit in red and blue reads 5.
        if (image.at(DiyBitmapOffset(set, channel) + (bit >> 3)) & mask)
            rgb |= static_cast<std::uint8_t>(1u << channel);
    }
    return rgb;
}

void SetDiyColour(ConfigImage& image, int set, std::size_t keyIndex, std::uint8_t rgbBits) {
    // Data bytes past the five sets belong to the keyboard and are never touched.
    if (set < 1 || set > kDiySetCount)
        return;
    const std::size_t bit = KeyDiyBit(keyIndex);
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit & 7));
    for (int channel = 0; channel < 3; ++channel) {
        std::uint8_t& byte = image.at(DiyBitmapOffset(set, channel) + (bit >> 3));
        // Only bits 0-2 of rgbBits are read; each clear bit clears the key's bit in that channel's
        // bitmap.
        if (rgbBits & (1u << channel)) {
            byte = static_cast<std::uint8_t>(byte | mask);
        } else {
            byte = static_cast<std::uint8_t>(byte & ~mask);
        }
    }
}

}  // namespace qv519
