// languageId: 4 selects the Chinese texts and skin folder, any other value the English ones.
// One definition, shared by the files and the skins, so a window can include both.
#pragma once

namespace qv519 {

inline constexpr int kLanguageChinese = 4;
inline constexpr int kLanguageEnglish = 9;

}  // namespace qv519
