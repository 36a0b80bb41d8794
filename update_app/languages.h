// The update program's texts in its three languages, and the language the system asks for.
// Plain C++; every text is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qv519::update {

// languageIndex: which column of the text table is shown.
enum LanguageIndex : int {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_SIMPLIFIED_CHINESE = 1,
    LANGUAGE_TRADITIONAL_CHINESE = 2,
};
inline constexpr int kLanguageCount = 3;

// Rows of the text table, named after their English text.
enum TextId : int {
    TEXT_TITLE,
    TEXT_PRODUCT_MODEL,
    TEXT_LANGUAGE_SETTING,
    TEXT_ENGLISH,
    TEXT_SIMPLIFIED_CHINESE,
    TEXT_TRADITIONAL_CHINESE,
    TEXT_UPDATE,
    TEXT_BURN_NUMBER,
    TEXT_SUCCESS_LABEL,
    TEXT_FAIL_LABEL,
    TEXT_EXIT,
    TEXT_VERSION,
    TEXT_SETTINGS,
    TEXT_REFRESH,
    TEXT_NO_DEVICE,
    TEXT_ARRIVAL,
    TEXT_TIMES_LEFT,
    TEXT_MODEL_PREFIX,
    TEXT_FIRMWARE_TAB,
    TEXT_SELECT,
    TEXT_OK,
    TEXT_CANCEL,
    TEXT_SUCCESSFUL,
    TEXT_STOP,
    TEXT_OPEN_DEVICE,
    TEXT_OPEN_IS_OK,
    TEXT_ERASE_FAIL,
    TEXT_ERASING,
    TEXT_FILE_TOO_BIG,
    TEXT_SEND_DATA_FAIL,
    TEXT_READ_BACK_FAIL,
    TEXT_BURN_FAIL,
    TEXT_OPEN_FILE_FAIL,
    TEXT_OPEN_DEVICE_FAIL,
    TEXT_READ_PROGRESS,
    TEXT_SEND_PROGRESS,
    TEXT_NOT_EXIST,
    TEXT_SELECT_FIRMWARE,
    TEXT_LEFT_NUM_0,
    TEXT_COUNT,
};

// The row's text in the language; an index out of range gives English.
std::string_view Text(int languageIndex, TextId id);

// A row with one "%d" (TEXT_ARRIVAL, TEXT_TIMES_LEFT) with the number in its place.
std::string FormatText(int languageIndex, TextId id, int number);

// Texts that are the same in every language.
inline constexpr std::string_view kReplugText = "退出软件,重新插拔";  // second line after a burn
inline constexpr std::string_view kAboutMenuText = "关于 VT31K508_MP_TOOL(&A)...";
inline constexpr std::string_view kAboutTitle = "关于 QV519_Update";
inline constexpr std::string_view kAboutText = "QV519_Update V1.0.0.0";
inline constexpr std::string_view kAboutOk = "确定";
inline constexpr std::string_view kToolName = "VT31K508 MP TooL";
inline constexpr std::string_view kToolVersion = "Version 2.0";
inline constexpr std::string_view kWarningCaption = "Warning";

// Windows language id (low byte 0x04 = Chinese): 0x0804 Simplified, any other Chinese id
// Traditional, everything else English.
int LanguageIndexFromLangId(unsigned langId);

// A POSIX locale name ("zh_CN.UTF-8", "zh_TW", "en_US"; '-' is taken like '_'): zh_CN is
// Simplified Chinese, any other Chinese locale Traditional, everything else English.
int LanguageIndexFromLocale(std::string_view locale);

// The locale that decides the language of messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, as the C library takes them.
std::string MessagesLocaleFromEnvironment();

}  // namespace qv519::update
