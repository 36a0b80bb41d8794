/*
 * Checks when FirmwareCheck asks to update the keyboard firmware, using a table of cases. Each
 * case gives the version shipped in VER.bin, the version reported by the keyboard, the UI language
 * id and the source of the settings, along with the expected prompt text and caption or none. A
 * last test checks where the update program is looked for.
 */
#include "config_app/main_window/firmware_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config_app/image/config_files.h"

namespace qv519 {
namespace {

using Version = std::array<std::uint8_t, 4>;

// One scenario per case; text and caption are both empty when no prompt is expected. The name
// becomes the test name, so it must be unique and made only of letters, digits and underscores.
struct FirmwareCase {
    const char* name;
    Version file;      // VER.bin; 0.0 when missing
    Version keyboard;  // firmwareVersion
    std::uint16_t languageId;
    int source;  // lParam of WM_SETTINGS_READ
    std::optional<std::string> text;
    std::optional<std::string> caption;
};

class FirmwareCheckTest : public ::testing::TestWithParam<FirmwareCase> {};

// ASSERT ends the test when presence differs, so *c.text and *c.caption are read only when a
// prompt was both expected and returned.
TEST_P(FirmwareCheckTest, PromptsOnlyForNewerShippedFirmware) {
    const FirmwareCase& c = GetParam();
    const auto prompt = FirmwareCheck(c.file, c.keyboard, c.languageId, c.source);
    ASSERT_EQ(prompt.has_value(), c.text.has_value());
    if (prompt) {
        EXPECT_EQ(prompt->text, *c.text);
        EXPECT_EQ(prompt->caption, *c.caption);
    }
}

// The minor and major prompts differ only in their final question mark, which is how a case tells
// which comparison produced the prompt.
const std::string kMinorText = "Update new firmware?";
const std::string kMajorText = "Update new firmware\xEF\xBC\x9F";  // full-width question mark
const std::string kCaption = "Firmware Update";
// Chinese uses one text for both minor and major updates.
const std::string kChineseText = "更新到新的固件吗？";
const std::string kChineseCaption = "固件更新";

// The cases show the rules. A prompt appears only for settings read from the device, never after
// the profile dialog, and never when the file is not newer, VER.bin is missing (0.0) or the
// keyboard version is all zero. Major bytes compare first, so file 1.9 against keyboard 2.0 counts
// as older. A keyboard at 0.3 counts as known, so file 1.0 is a major update. Language ids other
// than Chinese get English.
INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareCheckTest,
    ::testing::Values(FirmwareCase{"NewerMinor",
                                   {1, 6, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   kMinorText,
                                   kCaption},
                      FirmwareCase{"NewerMajor",
                                   {2, 0, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   kMajorText,
                                   kCaption},
                      FirmwareCase{"Same",
                                   {1, 5, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"MissingVerBin",
                                   {0, 0, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"OlderMinor",
                                   {1, 4, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"OlderMajorNewerMinor",
                                   {1, 9, 0, 0},
                                   {2, 0, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"AfterProfileDialogMinor",
                                   {1, 6, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_PROFILE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"AfterProfileDialogMajor",
                                   {2, 0, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_PROFILE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"ChineseMinor",
                                   {1, 6, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageChinese,
                                   SETTINGS_FROM_DEVICE,
                                   kChineseText,
                                   kChineseCaption},
                      FirmwareCase{"ChineseMajor",
                                   {2, 0, 0, 0},
                                   {1, 5, 0, 0},
                                   kLanguageChinese,
                                   SETTINGS_FROM_DEVICE,
                                   kChineseText,
                                   kChineseCaption},
                      FirmwareCase{"AnyOtherLanguageIsEnglish",
                                   {1, 6, 0, 0},
                                   {1, 5, 0, 0},
                                   0,
                                   SETTINGS_FROM_DEVICE,
                                   kMinorText,
                                   kCaption},
                      // The keyboard's version was never read: no question on a guess.
                      FirmwareCase{"KeyboardVersionUnknown",
                                   {1, 5, 0, 0},
                                   {0, 0, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   std::nullopt,
                                   std::nullopt},
                      FirmwareCase{"KeyboardZeroPointSomething",
                                   {1, 0, 0, 0},
                                   {0, 3, 0, 0},
                                   kLanguageEnglish,
                                   SETTINGS_FROM_DEVICE,
                                   kMajorText,
                                   kCaption}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateProgramPath, SitsInTheProgramDirectory) {
    // The update program is the fixed name QV519_Update joined to the given program directory.
    EXPECT_EQ(UpdateProgramPath("/opt/qv519"), std::filesystem::path("/opt/qv519/QV519_Update"));
}

}  // namespace
}  // namespace qv519
