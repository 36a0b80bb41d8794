// The skins' fonts. The windows ask for "Arial"; fontconfig maps it to a metric twin (Liberation
// Sans on Debian), and Chinese text falls back to the CJK font.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qv519 {

inline constexpr char kSkinFontFace[] = "Arial";
inline constexpr char kSkinCjkFontFace[] = "WenQuanYi Micro Hei";

// Families to set on a font of this face: the face, the family fontconfig gives for it, then
// the CJK font. Qt takes the first installed family of a list and applies fontconfig's
// substitutes only to a lone family, so a list of just "Arial" and the CJK font would draw
// Latin text in the CJK font on a system without Arial.
QStringList SkinFontFamilies(const QString& face = QString::fromLatin1(kSkinFontFace));

// The face at the given line height in pixels (ascent plus descent, as the windows' coordinates
// assume) and weight (300 light, 700 bold).
QFont SkinFontFace(const QString& face, int height, int weight);

}  // namespace qv519
