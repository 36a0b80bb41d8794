// Key codes and names: the one table that ties a Windows virtual-key code (VK) to the device key
// code the keyboard understands and to the short English name shown in the dialogs, and the
// virtual-key code of each of the 104 physical keys. Lookups always go from a VK code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv519 {

inline constexpr std::size_t kKeyNameLength = 100;  // UTF-16 code units, terminator included
inline constexpr std::size_t kKeyNameTableSize = 256;
inline constexpr std::size_t kDefaultKeyCount = 104;

// Device key code of a key that runs a program-side action; never in the table.
inline constexpr std::uint8_t kProgramActionCode = 0xFA;

struct KeyNameEntry {
    std::uint8_t vk = 0;    // the entry's own index
    std::uint8_t code = 0;  // device key code sent for this VK; 0 = none
    // Zero-terminated UTF-16 display name; empty = none. Most names end in one space, which
    // separates the parts of a key combination.
    std::array<char16_t, kKeyNameLength> name{};

    bool operator==(const KeyNameEntry&) const = default;
};

// Indexed by VK code. Built once by InitKeyNameTable, only read afterwards.
using KeyNameTable = std::array<KeyNameEntry, kKeyNameTableSize>;

// Fills every entry: vk = index, then the known rows; all others keep code 0 and no name.
// Running it again on the same table gives the same table.
void InitKeyNameTable(KeyNameTable& table);

// Device key code of a VK (0 = none).
std::uint8_t KeyCode(const KeyNameTable& table, std::uint8_t vk);
// Display name of a VK, without its terminator (empty = none).
std::u16string_view KeyName(const KeyNameTable& table, std::uint8_t vk);

// VK code of each physical key, by key index (0-103).
extern const std::array<std::uint8_t, kDefaultKeyCount> DefaultKeyVk;
// VK code of key index 0-103; 0 for any other index.
std::uint8_t DefaultVk(std::size_t keyIndex);

}  // namespace qv519
