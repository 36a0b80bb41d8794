/*
 * Holds a fixed UTF-8 text table with one row per TextId and one column per language, and turns
 * the system's language settings into an index into that table. Text and FormatText read the table
 * and guard both indices. LanguageIndexFromLangId works from a Windows language id.
 * LanguageIndexFromLocale works from a POSIX locale name. At start-up the string from
 * MessagesLocaleFromEnvironment goes through LanguageIndexFromLocale, so an unset environment ends
 * in English.
 */
#include "update_app/languages.h"

#include <array>
#include <cstdlib>

namespace qv519::update {

namespace {

using Row = std::array<std::string_view, kLanguageCount>;

// Columns: English, Simplified Chinese, Traditional Chinese.
constexpr std::array<Row, TEXT_COUNT> kTexts = {{
    {"QV519 Update", "QV519 Update", "QV519 Update"},  // TEXT_TITLE
    {"Product Model", "产品型号", "產品型號"},         // TEXT_PRODUCT_MODEL
    {"Language Setting", "语言设置", "語言設置"},      // TEXT_LANGUAGE_SETTING
    {"English", "英语", "英語"},                       // TEXT_ENGLISH
    {"Simplify Chinese", "简体中文", "簡體中文"},      // TEXT_SIMPLIFIED_CHINESE
    {"Traditional Chinese", "繁体中文", "繁體中文"},   // TEXT_TRADITIONAL_CHINESE
    {"Update", "更新", "更新"},                        // TEXT_UPDATE
    {"Burn Number", "烧写统计", "燒寫統計"},           // TEXT_BURN_NUMBER
    {"Success:", "成功台数：", "成功臺數："},          // TEXT_SUCCESS_LABEL
    {"Fail:", "失败台数：", "失敗臺數："},             // TEXT_FAIL_LABEL
    {"Exit", "退出", "退出"},                          // TEXT_EXIT
    {"Version", "版本信息", "版本信息"},               // TEXT_VERSION
    {"Settings", "设置", "設置"},                      // TEXT_SETTINGS
    {"Refresh", "刷新", "刷新"},                       // TEXT_REFRESH
    {"No device", "无设备", "無設備"},                 // TEXT_NO_DEVICE
    {"Device%d Arrival", "设备%d到达", "設備%d到達"},  // TEXT_ARRIVAL
    {"TimesLeft:%d", "剩余次数：%d", "剩餘次數:%d"},   // TEXT_TIMES_LEFT
    {"VT31K508_2015_10_12_0001", "VT31K508_2015_10_12_0001",
     "VT31K508_2015_10_12_0001"},                                   // TEXT_MODEL_PREFIX
    {"Firmware", "固件", "固件"},                                   // TEXT_FIRMWARE_TAB
    {"select", "固件选择", "固件選擇"},                             // TEXT_SELECT
    {"Ok", "确定", "確定"},                                         // TEXT_OK
    {"Cancel", "取消", "取消"},                                     // TEXT_CANCEL
    {"Successful", "烧写成功", "燒寫成功"},                         // TEXT_SUCCESSFUL
    {"Stop", "停止烧写", "停止燒寫"},                               // TEXT_STOP
    {"Open device...", "打开设备...", "打開設備..."},               // TEXT_OPEN_DEVICE
    {"Open is Ok", "打开设备成功", "打開設備成功"},                 // TEXT_OPEN_IS_OK
    {"Erase fail", "擦除失败", "擦除失敗"},                         // TEXT_ERASE_FAIL
    {"Erasing...", "擦除中...", "擦除中..."},                       // TEXT_ERASING
    {"File is too big", "文件过长", "文件過長"},                    // TEXT_FILE_TOO_BIG
    {"Send data fail", "发送数据失败", "發送數據失敗"},             // TEXT_SEND_DATA_FAIL
    {"Read back fail", "回读数据失败", "回讀數據失敗"},             // TEXT_READ_BACK_FAIL
    {"Burn fail", "烧写失败", "燒寫失敗"},                          // TEXT_BURN_FAIL
    {"Open file fail", "打开文件失败", "打開文件失敗"},             // TEXT_OPEN_FILE_FAIL
    {"Open device fail", "打开设备失败", "打開設備失敗"},           // TEXT_OPEN_DEVICE_FAIL
    {"Read data--%.2f%%", "读数据--%.2f%%", "讀數據--%.2f%%"},      // TEXT_READ_PROGRESS
    {"Send data--%.2f%%", "发送数据--%.2f%%", "發送數據--%.2f%%"},  // TEXT_SEND_PROGRESS
    {" not exist!", "不存在！", "不存在！"},                        // TEXT_NOT_EXIST
    {"Please select firmware!", "请选择待烧写的固件！",
     "請選擇待燒寫的固件！"},                      // TEXT_SELECT_FIRMWARE
    {"Left Num 0", "剩余次数为0", "剩餘次數為0"},  // TEXT_LEFT_NUM_0
}};

}  // namespace

// The returned view points into the constant table, which holds string literals, so it stays valid
// for the whole run.
std::string_view Text(int languageIndex, TextId id) {
    // A bad row gives an empty view rather than a guess. A bad language only falls back to
    // English, so the row is still shown.
    if (id < 0 || id >= TEXT_COUNT) {
        return {};
    }
    if (languageIndex < 0 || languageIndex >= kLanguageCount) {
        languageIndex = LANGUAGE_ENGLISH;
    }
    return kTexts[static_cast<std::size_t>(id)][static_cast<std::size_t>(languageIndex)];
}

// Only the first "%d" is replaced. For example, TEXT_TIMES_LEFT in English with 3 becomes
// "TimesLeft:3". Rows without "%d" come back unchanged, including the progress rows, whose
// "%.2f%%" is not touched.
std::string FormatText(int languageIndex, TextId id, int number) {
    std::string text(Text(languageIndex, id));
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(number));
    }
    return text;
}

int LanguageIndexFromLangId(unsigned langId) {
    // The low byte is the primary language. So 0x0409 gives English, 0x0804 gives Simplified, and
    // 0x0404 or 0x0C04 give Traditional.
    if ((langId & 0xFF) != 0x04) {
        return LANGUAGE_ENGLISH;
    }
    return langId == 0x0804 ? LANGUAGE_SIMPLIFIED_CHINESE : LANGUAGE_TRADITIONAL_CHINESE;
}

// Example: "zh_CN.UTF-8" is cut to "zh_CN", its language is "zh" and its territory "CN", which
// gives Simplified. The match is case-sensitive, so "zh-cn" gives Traditional. "C" or an empty
// string gives English.
int LanguageIndexFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::size_t cut = locale.find_first_of(".@");
    if (cut != std::string_view::npos) {
        locale = locale.substr(0, cut);
    }
    // With no '_' or '-', find_first_of returns npos and the whole remaining name is the language.
    const std::string_view language = locale.substr(0, locale.find_first_of("_-"));
    if (language != "zh") {
        return LANGUAGE_ENGLISH;
    }
    // The territory is everything after the first separator. So "zh_Hans_CN" has territory
    // "Hans_CN" and reads as Traditional, and a bare "zh" has an empty territory, also
    // Traditional.
    const std::string_view territory =
        language.size() < locale.size() ? locale.substr(language.size() + 1) : std::string_view();
    return territory == "CN" ? LANGUAGE_SIMPLIFIED_CHINESE : LANGUAGE_TRADITIONAL_CHINESE;
}

std::string MessagesLocaleFromEnvironment() {
    // LC_ALL, LC_MESSAGES and LANG are tried in that order. A variable that is set but empty is
    // skipped like an unset one.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    // No usable variable gives an empty name, which LanguageIndexFromLocale maps to English.
    return {};
}

}  // namespace qv519::update
