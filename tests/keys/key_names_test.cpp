/*
 * Checks the table that gives each virtual-key code a device code and a display name, and the
 * default virtual-key code of each physical key. InitKeyNameTable fills a KeyNameTable that is
 * indexed by virtual-key code. KeyCode and KeyName read one entry from it. The tests sample rows
 * from each group, count every named and coded entry, check that initialising again clears
 * leftovers, and check DefaultKeyVk against the table.
 */
#include "config_app/keys/key_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace qv519 {
namespace {

// Keeps ASCII as it is and turns any other code unit into '?', which is enough because every name
// compared here is ASCII.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

struct KeyCase {
    std::uint8_t vk;
    std::uint8_t code;
    std::u16string_view name;
};

class KeyNameTableTest : public ::testing::TestWithParam<KeyCase> {
  protected:
    // Builds the table once for the whole parameterised suite, since no case changes it.
    static void SetUpTestSuite() {
        table_ = std::make_unique<KeyNameTable>();
        InitKeyNameTable(*table_);
    }
    static std::unique_ptr<KeyNameTable> table_;
};
std::unique_ptr<KeyNameTable> KeyNameTableTest::table_;

TEST_P(KeyNameTableTest, CodeAndNameOfVirtualKey) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(KeyCode(*table_, c.vk), c.code);
    EXPECT_EQ(Utf8(KeyName(*table_, c.vk)), Utf8(c.name));
    // The entry at index vk records that same vk, so the table is indexed directly by virtual-key
    // code.
    EXPECT_EQ((*table_)[c.vk].vk, c.vk);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyNameTableTest,
    ::testing::Values(
        // Rule rows: letters, digits (0 without a space), F keys, keypad digits.
        KeyCase{0x41, 0x04, u"A "}, KeyCase{0x5A, 0x1D, u"Z "}, KeyCase{0x31, 0x1E, u"1 "},
        KeyCase{0x39, 0x26, u"9 "}, KeyCase{0x30, 0x27, u"0"}, KeyCase{0x70, 0x3A, u"F1 "},
        KeyCase{0x79, 0x43, u"F10 "}, KeyCase{0x7B, 0x45, u"F12 "}, KeyCase{0x60, 0x62, u"0-num "},
        KeyCase{0x61, 0x59, u"1-num "}, KeyCase{0x69, 0x61, u"9-num "},
        // Shared names with distinct codes.
        KeyCase{0x0D, 0x28, u"Enter "}, KeyCase{0x6C, 0x58, u"Enter "}, KeyCase{0xBD, 0x2D, u"- "},
        KeyCase{0x6D, 0x56, u"- "}, KeyCase{0xBE, 0x37, u". "}, KeyCase{0x6E, 0x63, u". "},
        KeyCase{0xBF, 0x38, u"/ "}, KeyCase{0x6F, 0x54, u"/ "},
        // Names without the trailing space, and media codes shared with mouse functions.
        KeyCase{0xAD, 0xEC, u"Mute"}, KeyCase{0xB3, 0xEB, u"Play/Pause"},
        KeyCase{0xB4, 0xF0, u"EMail "}, KeyCase{0xF0, 0xF0, u"MsLB"}, KeyCase{0xD0, 0xD0, u"MsLB "},
        KeyCase{0xD2, 0xD2, u"MsMB "}, KeyCase{0xF2, 0xF2, u"MsMB"},
        KeyCase{0xF7, 0xF7, u"Mouse pointer Down"}, KeyCase{0xF9, 0xF9, u"Mouse Wheel Down"},
        KeyCase{0x3A, 0xF1, u"Caculator "}, KeyCase{0x5E, 0xF2, u"Computer "},
        KeyCase{0xDC, 0x32, u"\\ "}, KeyCase{0xA5, 0xE6, u"RAlt "}, KeyCase{0x5D, 0x65, u"Apps "},
        // Codes without names.
        KeyCase{0xF3, 0xF3, u""}, KeyCase{0xF4, 0xF4, u""},
        // Unlisted VKs: generic modifiers, gaps, the ends of the range, the action code.
        KeyCase{0x10, 0x00, u""}, KeyCase{0x11, 0x00, u""}, KeyCase{0x12, 0x00, u""},
        KeyCase{0xA8, 0x00, u""}, KeyCase{0xAB, 0x00, u""}, KeyCase{0x00, 0x00, u""},
        KeyCase{0x7C, 0x00, u""}, KeyCase{0xFA, 0x00, u""}, KeyCase{0xFF, 0x00, u""}));

TEST(KeyNameTable, EveryNameEndsInASpaceExceptTheListedOnes) {
    auto table = std::make_unique<KeyNameTable>();
    InitKeyNameTable(*table);
    const std::set<std::string> noSpace = {"0",
                                           "Mute",
                                           "Play/Pause",
                                           "MsLB",
                                           "MsRB",
                                           "MsMB",
                                           "Mouse Pointer Right",
                                           "Mouse Pointer Up",
                                           "Mouse pointer Down",
                                           "Mouse Wheel Up",
                                           "Mouse Wheel Down"};
    int named = 0;
    int coded = 0;
    for (const KeyNameEntry& entry : *table) {
        const std::string name = Utf8(KeyName(*table, entry.vk));
        // Counts every entry with a non-zero code, including the two that have no name.
        coded += entry.code != 0;
        if (name.empty()) {
            continue;
        }
        ++named;
        // Any named entry must also have a device code.
        EXPECT_NE(entry.code, 0) << name;
        // A name lacks its trailing space exactly when it appears in noSpace.
        EXPECT_EQ(name.back() != ' ', noSpace.count(name) == 1) << "VK " << int(entry.vk);
    }
    // 26 letters, 10 digits, 12 F keys, 10 keypad digits and 75 other rows; two have no name.
    EXPECT_EQ(coded, 26 + 10 + 12 + 10 + 75);
    EXPECT_EQ(named, coded - 2);
}

TEST(KeyNameTable, InitialisingTwiceGivesTheSameTable) {
    auto once = std::make_unique<KeyNameTable>();
    InitKeyNameTable(*once);
    auto twice = std::make_unique<KeyNameTable>();
    // Fills every field with junk, so that the init must overwrite every entry rather than only
    // the listed ones.
    for (KeyNameEntry& entry : *twice) {  // leftovers that the init must clear
        entry.vk = 0x55;
        entry.code = 0x66;
        entry.name.fill(u'x');
    }
    InitKeyNameTable(*twice);
    // Calling init a second time must leave the result unchanged.
    InitKeyNameTable(*twice);
    EXPECT_TRUE(*once == *twice);
    for (const KeyNameEntry& entry : *once) {
        // The last name character is always 0, so every name buffer stays terminated.
        EXPECT_EQ(entry.name.back(), u'\0') << "VK " << int(entry.vk);
    }
}

TEST(DefaultKeyVk, RowBoundariesAndSharedAppsKey) {
    struct Case {
        std::size_t keyIndex;
        std::uint8_t vk;
    };
    // Keys 96 and 97 both default to 0x5D, so two physical keys share one virtual-key code.
    constexpr Case cases[] = {{0, 0x1B},  {15, 0x13}, {16, 0xC0},  {36, 0x6D},
                              {37, 0x09}, {50, 0xDC}, {57, 0x6B},  {58, 0x14},
                              {73, 0x66}, {74, 0xA0}, {90, 0x6C},  {91, 0xA2},
                              {96, 0x5D}, {97, 0x5D}, {100, 0x28}, {103, 0x6E}};
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultKeyVk[c.keyIndex], c.vk) << c.keyIndex;
        EXPECT_EQ(DefaultVk(c.keyIndex), c.vk) << c.keyIndex;
    }
    // DefaultVk returns 0 for any index past the last default key, up to 255.
    EXPECT_EQ(DefaultVk(104), 0);
    EXPECT_EQ(DefaultVk(255), 0);
}

TEST(DefaultKeyVk, EveryPhysicalKeyHasADeviceCodeAndName) {
    auto table = std::make_unique<KeyNameTable>();
    InitKeyNameTable(*table);
    for (std::size_t i = 0; i < kDefaultKeyCount; ++i) {
        // Each physical key's default code must resolve to both a device code and a display name
        // in the table.
        EXPECT_NE(KeyCode(*table, DefaultKeyVk[i]), 0) << "key " << i;
        EXPECT_FALSE(KeyName(*table, DefaultKeyVk[i]).empty()) << "key " << i;
    }
}

}  // namespace
}  // namespace qv519
