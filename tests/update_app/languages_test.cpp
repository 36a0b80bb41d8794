/*
 * Tests language selection and the translated text table. Windows language ids and locale names
 * are each reduced to one of three language indices, with English as the fallback. The table is
 * checked for a non-empty entry in every language, for exact texts, and for the number
 * substitution done by FormatText.
 */
#include "update_app/languages.h"

#include <gtest/gtest.h>

namespace qv519::update {
namespace {

// Only the listed Chinese ids select a Chinese index; any other id, including 0, gives English. On
// failure the id is printed in hex.
TEST(LanguageIndex, FromWindowsLanguageIds) {
    struct Case {
        unsigned langId;
        int expected;
    };
    const Case cases[] = {
        {0x0804, LANGUAGE_SIMPLIFIED_CHINESE},
        {0x0404, LANGUAGE_TRADITIONAL_CHINESE},
        {0x0C04, LANGUAGE_TRADITIONAL_CHINESE},
        {0x1004, LANGUAGE_TRADITIONAL_CHINESE},
        {0x0409, LANGUAGE_ENGLISH},
        {0x0407, LANGUAGE_ENGLISH},
        {0x0411, LANGUAGE_ENGLISH},
        {0x0000, LANGUAGE_ENGLISH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIndexFromLangId(c.langId), c.expected) << std::hex << c.langId;
    }
}

// The part before '_' or '-' must be exactly 'zh'. zh_CN in any form selects simplified Chinese,
// with or without an encoding or '@' suffix. Every other zh locale, including bare 'zh' and zh_SG,
// selects traditional Chinese, while 'zhx_CN' gives English.
TEST(LanguageIndex, FromLocaleNames) {
    struct Case {
        const char* locale;
        int expected;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", LANGUAGE_SIMPLIFIED_CHINESE},
        {"zh_CN", LANGUAGE_SIMPLIFIED_CHINESE},
        {"zh-CN", LANGUAGE_SIMPLIFIED_CHINESE},
        {"zh_CN.GB18030@stroke", LANGUAGE_SIMPLIFIED_CHINESE},
        {"zh_TW.UTF-8", LANGUAGE_TRADITIONAL_CHINESE},
        {"zh_HK", LANGUAGE_TRADITIONAL_CHINESE},
        {"zh_SG.UTF-8", LANGUAGE_TRADITIONAL_CHINESE},
        {"zh", LANGUAGE_TRADITIONAL_CHINESE},
        {"en_US.UTF-8", LANGUAGE_ENGLISH},
        {"de_DE", LANGUAGE_ENGLISH},
        {"C", LANGUAGE_ENGLISH},
        {"POSIX", LANGUAGE_ENGLISH},
        {"", LANGUAGE_ENGLISH},
        {"zhx_CN", LANGUAGE_ENGLISH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIndexFromLocale(c.locale), c.expected) << c.locale;
    }
}

TEST(TextTable, EveryRowHasATextInEveryLanguage) {
    // Treats every integer below TEXT_COUNT as a row id, so an empty cell in any language fails
    // here.
    for (int language = 0; language < kLanguageCount; ++language) {
        for (int id = 0; id < TEXT_COUNT; ++id) {
            EXPECT_FALSE(Text(language, static_cast<TextId>(id)).empty())
                << "language " << language << " row " << id;
        }
    }
}

TEST(TextTable, RowsAndFormattedRows) {
    // FormatText puts the number into the row's text; for example, 16 gives 'Device16 Arrival'.
    EXPECT_EQ(FormatText(LANGUAGE_SIMPLIFIED_CHINESE, TEXT_ARRIVAL, 3), "设备3到达");
    EXPECT_EQ(FormatText(LANGUAGE_ENGLISH, TEXT_ARRIVAL, 16), "Device16 Arrival");
    EXPECT_EQ(FormatText(LANGUAGE_TRADITIONAL_CHINESE, TEXT_ARRIVAL, 1), "設備1到達");
    EXPECT_EQ(FormatText(LANGUAGE_ENGLISH, TEXT_TIMES_LEFT, 8), "TimesLeft:8");
    EXPECT_EQ(FormatText(LANGUAGE_TRADITIONAL_CHINESE, TEXT_TIMES_LEFT, 0), "剩餘次數:0");
    // Text returns the row unformatted, so printf directives such as '%.2f%%' stay in the string
    // for the caller to fill.
    EXPECT_EQ(Text(LANGUAGE_ENGLISH, TEXT_SEND_PROGRESS), "Send data--%.2f%%");
    EXPECT_EQ(Text(LANGUAGE_TRADITIONAL_CHINESE, TEXT_SUCCESS_LABEL), "成功臺數：");
    EXPECT_EQ(Text(LANGUAGE_SIMPLIFIED_CHINESE, TEXT_SELECT_FIRMWARE), "请选择待烧写的固件！");
    EXPECT_EQ(Text(LANGUAGE_ENGLISH, TEXT_NOT_EXIST), " not exist!");
    EXPECT_EQ(Text(LANGUAGE_SIMPLIFIED_CHINESE, TEXT_LEFT_NUM_0), "剩余次数为0");
    // An unknown language falls back to English.
    EXPECT_EQ(Text(7, TEXT_NO_DEVICE), "No device");
    EXPECT_EQ(Text(-1, TEXT_NO_DEVICE), "No device");
}

}  // namespace
}  // namespace qv519::update
