/*
 * Picks the blue mark's area by language and hands out the DIY dialog's fixed image list.
 */
#include "config_app/keys/diy_layout.h"

#include <array>

namespace qv519 {
namespace {

// The two "disable.png" entries at x 205 and 215 match the English and Chinese blue marks.
constexpr std::array<SkinImagePlacement, 8> kDiyImages = {{
    kDiyBackground,
    {"enable.png", 55, 55, 11, 11},
    {"disable.png", 135, 55, 11, 11},
    {"disable.png", 205, 55, 11, 11},
    {"disable.png", 215, 55, 11, 11},
    {"Confirm.png", 105, 85, 51, 21},
    {"confirm.png", 105, 85, 51, 21},
    {"cancel.png", 165, 85, 51, 21},
}};

}  // namespace

SkinRect DiyBlueMark(int languageId) {
    // Any languageId other than kLanguageChinese gets the English place.
    return languageId == kLanguageChinese ? kDiyBlueMarkChinese : kDiyBlueMarkEnglish;
}

std::span<const SkinImagePlacement> DiyDialogImages() {
    return kDiyImages;
}

}  // namespace qv519
