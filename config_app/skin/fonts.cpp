#include "config_app/skin/fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>

namespace qv519 {

QStringList SkinFontFamilies(const QString& face) {
    // Resolving a face asks fontconfig; the answer does not change while the program runs.
    static QHash<QString, QStringList> resolved;
    auto it = resolved.constFind(face);
    if (it != resolved.constEnd())
        return *it;
    QStringList families{face};
    const QString substitute = QFontInfo(QFont(face)).family();
    if (!substitute.isEmpty() && !families.contains(substitute))
        families << substitute;
    const QString cjk = QString::fromLatin1(kSkinCjkFontFace);
    if (!families.contains(cjk))
        families << cjk;
    resolved.insert(face, families);
    return families;
}

QFont SkinFontFace(const QString& face, int height, int weight) {
    QFont font;
    font.setFamilies(SkinFontFamilies(face));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Scale the em so that ascent plus descent make the line height asked for.
    font.setPixelSize(qMax(1, height));
    const qreal line = QFontMetricsF(font).ascent() + QFontMetricsF(font).descent();
    if (line > 0)
        font.setPixelSize(qMax(1, qRound(height * height / line)));
    return font;
}

}  // namespace qv519
