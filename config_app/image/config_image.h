// The configuration image: an 11604-byte mirror of what the keyboard exchanges, the key records
// beside it, their saved copies and the key marks. Byte arrays with named offsets, so that a
// file is a raw dump of exactly these bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv519 {

inline constexpr std::size_t kConfigImageSize = 11604;

// Offsets into ConfigImage.
inline constexpr std::size_t kReportIntervalOffset = 11;  // reportIntervalMs: 8, 4, 2 or 1
inline constexpr std::size_t kKeyExtrasOffset = 792;      // 128 x 4 bytes, kept as loaded
inline constexpr std::size_t kKeyExtrasSize = 512;
inline constexpr std::size_t kMacroSlotsOffset = 1304;  // twelve 256-byte device macro slots
inline constexpr std::size_t kMacroSlotSize = 256;
inline constexpr std::size_t kMacroSlotCount = 12;
inline constexpr std::size_t kGameModeOffset = 4399;  // 1 on, 0 off
inline constexpr std::size_t kWinLockOffset = 4421;   // 1 on, 0 off
// Status reply bytes 3, 6, 2, 4, 5, in this memory order.
inline constexpr std::size_t kStatusByte3Offset = 6983;
inline constexpr std::size_t kStatusByte6Offset = 6984;
inline constexpr std::size_t kStatusByte2Offset = 6985;
inline constexpr std::size_t kStatusByte4Offset = 6986;  // firmware major
inline constexpr std::size_t kStatusByte5Offset = 6987;  // firmware minor
inline constexpr std::size_t kKeyTableReportOffset = 6988;
inline constexpr std::size_t kKeyTableReportSize = 1025;  // feature report 6, id included
inline constexpr std::size_t kMacroPageReportsOffset = 8013;
inline constexpr std::size_t kPageReportSize = 513;  // feature report 4, id included
inline constexpr std::size_t kMacroPageCount = 6;
inline constexpr std::size_t kDiyPageReportOffset = 11091;

static_assert(kMacroSlotsOffset + kMacroSlotCount * kMacroSlotSize == 4376);
static_assert(kMacroPageReportsOffset == kKeyTableReportOffset + kKeyTableReportSize);
static_assert(kDiyPageReportOffset == kMacroPageReportsOffset + kMacroPageCount * kPageReportSize);
static_assert(kDiyPageReportOffset + kPageReportSize == kConfigImageSize);

// Key table report: plane n occupies report bytes 1 + 256n .. 256 + 256n, one byte per position.
inline constexpr std::size_t kPlaneSize = 256;
inline constexpr std::size_t kPlaneCount = 4;
static_assert(1 + kPlaneCount * kPlaneSize == kKeyTableReportSize);

// Lighting settings: plane 1, positions 192-196 (report bytes 449-453).
inline constexpr std::size_t kEffectReportByte = 449;
inline constexpr std::size_t kDirectionReportByte = 450;
inline constexpr std::size_t kBrightnessReportByte = 451;
inline constexpr std::size_t kSpeedReportByte = 452;
inline constexpr std::size_t kColourReportByte = 453;
static_assert(kKeyTableReportOffset + kEffectReportByte == 7437);

inline constexpr std::uint8_t kEffectStatic = 0;
inline constexpr std::uint8_t kColourMulticolour = 0;
inline constexpr std::uint8_t kColourWhite = 7;

// Keys: index 0-103, matrix position row * 32 + column, DIY bit row * 24 + column.
inline constexpr std::size_t kKeyCount = 104;
inline constexpr std::size_t kKeyPositionCount = 192;

// DIY page data (counted from 1, after the report id): set n (1-5) owns 64 bytes at 64 (n - 1),
// with red, green and blue bitmaps of 18 bytes at +0, +18, +36.
inline constexpr int kDiySetCount = 5;
inline constexpr std::size_t kDiySetSize = 64;
inline constexpr std::size_t kDiyBitmapSize = 18;

struct ConfigImage {
    std::array<std::uint8_t, kConfigImageSize> bytes{};

    std::uint8_t& at(std::size_t offset) { return bytes.at(offset); }
    std::uint8_t at(std::size_t offset) const { return bytes.at(offset); }

    std::uint8_t* keyTableReport() { return bytes.data() + kKeyTableReportOffset; }
    const std::uint8_t* keyTableReport() const { return bytes.data() + kKeyTableReportOffset; }
    std::uint8_t* macroPageReport(std::size_t page) {
        return bytes.data() + kMacroPageReportsOffset + page * kPageReportSize;
    }
    const std::uint8_t* macroPageReport(std::size_t page) const {
        return bytes.data() + kMacroPageReportsOffset + page * kPageReportSize;
    }
    std::uint8_t* diyPageReport() { return bytes.data() + kDiyPageReportOffset; }
    const std::uint8_t* diyPageReport() const { return bytes.data() + kDiyPageReportOffset; }
    std::uint8_t* macroSlot(std::size_t slot) {
        return bytes.data() + kMacroSlotsOffset + slot * kMacroSlotSize;
    }
    const std::uint8_t* macroSlot(std::size_t slot) const {
        return bytes.data() + kMacroSlotsOffset + slot * kMacroSlotSize;
    }

    // Plane n (0-3) at matrix position p (0-255).
    std::uint8_t& plane(std::size_t n, std::size_t p) {
        return bytes.at(kKeyTableReportOffset + 1 + n * kPlaneSize + p);
    }
    std::uint8_t plane(std::size_t n, std::size_t p) const {
        return bytes.at(kKeyTableReportOffset + 1 + n * kPlaneSize + p);
    }
    std::uint8_t& keyTableByte(std::size_t reportByte) {
        return bytes.at(kKeyTableReportOffset + reportByte);
    }
    std::uint8_t keyTableByte(std::size_t reportByte) const {
        return bytes.at(kKeyTableReportOffset + reportByte);
    }

    std::uint8_t& gameMode() { return bytes[kGameModeOffset]; }
    std::uint8_t gameMode() const { return bytes[kGameModeOffset]; }
    std::uint8_t& winLock() { return bytes[kWinLockOffset]; }
    std::uint8_t winLock() const { return bytes[kWinLockOffset]; }
    std::uint8_t& reportIntervalMs() { return bytes[kReportIntervalOffset]; }
    std::uint8_t reportIntervalMs() const { return bytes[kReportIntervalOffset]; }
    std::uint8_t& effect() { return keyTableByte(kEffectReportByte); }
    std::uint8_t effect() const { return keyTableByte(kEffectReportByte); }
    std::uint8_t& direction() { return keyTableByte(kDirectionReportByte); }
    std::uint8_t direction() const { return keyTableByte(kDirectionReportByte); }
    std::uint8_t& brightness() { return keyTableByte(kBrightnessReportByte); }
    std::uint8_t brightness() const { return keyTableByte(kBrightnessReportByte); }
    std::uint8_t& speed() { return keyTableByte(kSpeedReportByte); }
    std::uint8_t speed() const { return keyTableByte(kSpeedReportByte); }
    std::uint8_t& colour() { return keyTableByte(kColourReportByte); }
    std::uint8_t colour() const { return keyTableByte(kColourReportByte); }
};
static_assert(sizeof(ConfigImage) == kConfigImageSize);

inline constexpr std::size_t kKeyRecordSize = 772;
inline constexpr std::size_t kKeyRecordCount = 255;
inline constexpr std::size_t kKeyRecordsSize = kKeyRecordSize * kKeyRecordCount;
static_assert(kKeyRecordsSize == 196860);

// Record i belongs to key index i; byte 0 is the key's virtual-key code, the rest is the
// assignment record.
struct KeyRecords {
    std::array<std::uint8_t, kKeyRecordsSize> bytes{};

    std::uint8_t* record(std::size_t i) { return bytes.data() + i * kKeyRecordSize; }
    const std::uint8_t* record(std::size_t i) const { return bytes.data() + i * kKeyRecordSize; }
};
static_assert(sizeof(KeyRecords) == kKeyRecordsSize);

inline constexpr std::size_t kKeyMarksSize = 256;
inline constexpr std::uint8_t kNoKey = 255;
inline constexpr std::size_t kHoverMarkEntry = 255;  // key under the pointer or being edited

// The configuration program's data areas, created once at start-up and passed by reference.
struct ConfigState {
    ConfigImage image;
    KeyRecords keyRecords;
    ConfigImage savedConfigImage;
    KeyRecords savedKeyRecords;
    std::array<std::uint8_t, kKeyMarksSize> keyMarks{};
    std::array<std::uint8_t, 4> firmwareVersion{};  // major, minor, 0, 0
    std::array<std::uint8_t, 8> lastStatusReply{};  // the raw report-3 reply, id included

    ConfigState() { keyMarks[kHoverMarkEntry] = kNoKey; }
};

// Factory key code (HID usage) of matrix position row * 32 + column; 0 = no key there.
extern const std::array<std::uint8_t, kKeyPositionCount> kFactoryKeyCodes;
std::uint8_t FactoryKeyCode(std::size_t position);  // 0 for positions 192-255

// Key index (0-103) to matrix position and DIY bit number.
std::size_t KeyPosition(std::size_t keyIndex);
std::size_t KeyDiyBit(std::size_t keyIndex);
// Key index at a matrix position, or kNoKey.
std::uint8_t KeyIndexAtPosition(std::size_t position);

// Zero every record, then write the default virtual-key code into byte 0 of records 0-103.
void ResetKeyRecords(KeyRecords& records);
// Byte 0 of records 0-103 from the default virtual-key codes; the rest untouched.
void WriteDefaultVirtualKeys(KeyRecords& records);
// Image and records as last saved.
void Snapshot(ConfigState& state);
// Marks reassigned keys (never clears a mark); key 100 is never marked.
void ComputeMarks(const ConfigImage& image, std::array<std::uint8_t, kKeyMarksSize>& keyMarks);
// Static with multicolour shows white: applied after every read from the keyboard.
void ApplyStaticColourRule(ConfigImage& image);

// DIY colour of a key in set n (1-5): bits red 1, green 2, blue 4.
std::uint8_t GetDiyColour(const ConfigImage& image, int set, std::size_t keyIndex);
void SetDiyColour(ConfigImage& image, int set, std::size_t keyIndex, std::uint8_t rgbBits);

}  // namespace qv519
