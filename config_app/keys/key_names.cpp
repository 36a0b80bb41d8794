/*
 * Fills a table indexed by virtual-key code with each code's HID usage and a UTF-16 display name,
 * and gives the default virtual-key code of each key index. InitKeyNameTable first resets every
 * entry. It then fills four ranges by rule (letters, digits, F1-F12 and keypad 1-9) and writes the
 * fixed rows last. KeyCode and KeyName read whatever the table holds, and KeyName's view points
 * into the table's own storage.
 */
#include "config_app/keys/key_names.h"

namespace qv519 {

namespace {

// One fixed row: virtual-key code, the HID code stored for it, and its display name.
struct FixedRow {
    std::uint8_t vk;
    std::uint8_t code;
    std::u16string_view name;
};

// Rows that follow no rule. Several names are shared by different keys (main and keypad
// Enter, "-", ".", "/"), and the media codes 0xF0-0xF7 are shared with the mouse functions.
constexpr FixedRow kFixedRows[] = {
    {0x08, 0x2A, u"Back "},
    {0x09, 0x2B, u"Tab "},
    {0x0D, 0x28, u"Enter "},
    {0x13, 0x48, u"Pause "},
    {0x14, 0x39, u"Caps "},
    {0x1B, 0x29, u"Esc "},
    {0x20, 0x2C, u"Space "},
    {0x21, 0x4B, u"PgUp "},
    {0x22, 0x4E, u"PgDn "},
    {0x23, 0x4D, u"End "},
    {0x24, 0x4A, u"Home "},
    {0x25, 0x50, u"Left "},
    {0x26, 0x52, u"Up "},
    {0x27, 0x4F, u"Right "},
    {0x28, 0x51, u"Down "},
    {0x2C, 0x46, u"Prscr "},
    {0x2D, 0x49, u"Inst "},
    {0x2E, 0x4C, u"Del "},
    {0x3A, 0xF1, u"Caculator "},
    {0x5B, 0xE3, u"LWin "},
    {0x5C, 0xE7, u"RWin "},
    {0x5D, 0x65, u"Apps "},
    {0x5E, 0xF2, u"Computer "},
    {0x60, 0x62, u"0-num "},
    {0x6A, 0x55, u"* "},
    {0x6B, 0x57, u"+ "},
    {0x6C, 0x58, u"Enter "},
    {0x6D, 0x56, u"- "},
    {0x6E, 0x63, u". "},
    {0x6F, 0x54, u"/ "},
    {0x90, 0x53, u"Num "},
    {0x91, 0x47, u"Scrol "},
    {0xA0, 0xE1, u"LShift "},
    {0xA1, 0xE5, u"RShift "},
    {0xA2, 0xE0, u"LCtrl "},
    {0xA3, 0xE4, u"RCtrl "},
    {0xA4, 0xE2, u"LAlt "},
    {0xA5, 0xE6, u"RAlt "},
    {0xA6, 0xF5, u"Backward "},
    {0xA7, 0xF6, u"Forward "},
    {0xA9, 0xF7, u"WWW Stop "},
    {0xAA, 0xF3, u"Search "},
    {0xAC, 0xF4, u"HomePage "},
    {0xAD, 0xEC, u"Mute"},
    {0xAE, 0xEE, u"Volume DOWN "},
    {0xAF, 0xED, u"Volume UP "},
    {0xB0, 0xE8, u"Next Track "},
    {0xB1, 0xE9, u"Prev Track "},
    {0xB2, 0xEA, u"Stop "},
    {0xB3, 0xEB, u"Play/Pause"},
    {0xB4, 0xF0, u"EMail "},
    {0xB5, 0xEF, u"Media "},
    {0xBA, 0x33, u"; "},
    {0xBB, 0x2E, u"= "},
    {0xBC, 0x36, u", "},
    {0xBD, 0x2D, u"- "},
    {0xBE, 0x37, u". "},
    {0xBF, 0x38, u"/ "},
    {0xC0, 0x35, u"` "},
    {0xD0, 0xD0, u"MsLB "},
    {0xD1, 0xD1, u"MsRB "},
    {0xD2, 0xD2, u"MsMB "},
    {0xDB, 0x2F, u"[ "},
    {0xDC, 0x32, u"\\ "},
    {0xDD, 0x30, u"] "},
    {0xDE, 0x34, u"' "},
    {0xF0, 0xF0, u"MsLB"},
    {0xF1, 0xF1, u"MsRB"},
    {0xF2, 0xF2, u"MsMB"},
    {0xF3, 0xF3, u""},
    {0xF4, 0xF4, u""},
    {0xF5, 0xF5, u"Mouse Pointer Right"},
    {0xF6, 0xF6, u"Mouse Pointer Up"},
    {0xF7, 0xF7, u"Mouse pointer Down"},
    {0xF8, 0xF8, u"Mouse Wheel Up"},
    {0xF9, 0xF9, u"Mouse Wheel Down"},
};

void SetEntry(KeyNameTable& table, std::uint8_t vk, std::uint8_t code, std::u16string_view name) {
    // A later call for the same vk replaces the earlier code and name.
    KeyNameEntry& entry = table[vk];
    entry.code = code;
    entry.name.fill(u'\0');
    // Every name is far below the field's length; the last unit stays the terminator.
    const std::size_t n = name.size() < kKeyNameLength - 1 ? name.size() : kKeyNameLength - 1;
    name.copy(entry.name.data(), n);
}

}  // namespace

void InitKeyNameTable(KeyNameTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Each entry is reset and given its own index as vk, so codes with no rule or fixed row
        // keep the default entry's code and name.
        table[i] = KeyNameEntry{};
        table[i].vk = static_cast<std::uint8_t>(i);
    }
    // Letters: HID 0x04-0x1D, the letter and a space.
    for (unsigned vk = 0x41; vk <= 0x5A; ++vk) {
        const char16_t name[] = {static_cast<char16_t>(vk), u' '};
        // 'A' (0x41) gets 0x04 and 'Z' (0x5A) gets 0x1D, each named by the letter and a space.
        SetEntry(table, static_cast<std::uint8_t>(vk), static_cast<std::uint8_t>(vk - 0x3D),
                 std::u16string_view(name, 2));
    }
    // Digits 1-9: HID 0x1E-0x26, the digit and a space; 0 has no space.
    for (unsigned vk = 0x31; vk <= 0x39; ++vk) {
        const char16_t name[] = {static_cast<char16_t>(vk), u' '};
        // '1' (0x31) gets 0x1E and '9' gets 0x26; '0' follows the HID order with 0x27.
        SetEntry(table, static_cast<std::uint8_t>(vk), static_cast<std::uint8_t>(vk - 0x13),
                 std::u16string_view(name, 2));
    }
    SetEntry(table, 0x30, 0x27, u"0");
    // F1-F12: HID 0x3A-0x45.
    for (unsigned vk = 0x70; vk <= 0x7B; ++vk) {
        // n is the F-key number: vk 0x7B gives n = 12, name "F12 " (all four units of the buffer)
        // and code 0x45.
        const unsigned n = vk - 0x6F;
        char16_t name[4] = {u'F', 0, 0, 0};
        std::size_t len = 1;
        if (n >= 10) {
            name[len++] = static_cast<char16_t>(u'0' + n / 10);
        }
        name[len++] = static_cast<char16_t>(u'0' + n % 10);
        name[len++] = u' ';
        SetEntry(table, static_cast<std::uint8_t>(vk), static_cast<std::uint8_t>(vk - 0x36),
                 std::u16string_view(name, len));
    }
    // Keypad 1-9: HID 0x59-0x61.
    for (unsigned vk = 0x61; vk <= 0x69; ++vk) {
        const char16_t name[] = {
            static_cast<char16_t>(u'1' + (vk - 0x61)), u'-', u'n', u'u', u'm', u' '};
        // vk 0x61 becomes "1-num " with code 0x59, and vk 0x69 becomes "9-num " with 0x61.
        SetEntry(table, static_cast<std::uint8_t>(vk), static_cast<std::uint8_t>(vk - 0x08),
                 std::u16string_view(name, 6));
    }
    // Written after the rules, so a fixed row would replace any rule-made entry with the same vk.
    for (const FixedRow& row : kFixedRows) {
        SetEntry(table, row.vk, row.code, row.name);
    }
}

std::uint8_t KeyCode(const KeyNameTable& table, std::uint8_t vk) {
    return table[vk].code;
}

std::u16string_view KeyName(const KeyNameTable& table, std::uint8_t vk) {
    const auto& name = table[vk].name;
    std::size_t len = 0;
    // Stops at the first null or at the array's end, so even a name filling every unit yields a
    // bounded view; 0xF3 and 0xF4 give an empty view.
    while (len < name.size() && name[len] != u'\0') {
        ++len;
    }
    return std::u16string_view(name.data(), len);
}

// In keyboard order, row by row. Indexes 96 and 97 both carry Apps: the key between Apps and
// RCtrl has no VK code of its own.
const std::array<std::uint8_t, kDefaultKeyCount> DefaultKeyVk = {
    // 0-15: function row
    0x1B, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x2C, 0x91, 0x13,
    // 16-36: digit row
    0xC0, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB, 0x08, 0x2D, 0x24,
    0x21, 0x90, 0x6F, 0x6A, 0x6D,
    // 37-57: upper letter row
    0x09, 0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD, 0xDC, 0x2E, 0x23,
    0x22, 0x67, 0x68, 0x69, 0x6B,
    // 58-73: middle letter row
    0x14, 0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0x0D, 0x64, 0x65, 0x66,
    // 74-90: lower letter row
    0xA0, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0xA1, 0x26, 0x61, 0x62, 0x63,
    0x6C,
    // 91-103: bottom row
    0xA2, 0x5B, 0xA4, 0x20, 0xA5, 0x5D, 0x5D, 0xA3, 0x25, 0x28, 0x27, 0x60, 0x6E};

std::uint8_t DefaultVk(std::size_t keyIndex) {
    // Indexes 104 and above give 0 instead of reading past the table; DefaultVk(0) is 0x1B.
    return keyIndex < DefaultKeyVk.size() ? DefaultKeyVk[keyIndex] : 0;
}

}  // namespace qv519
