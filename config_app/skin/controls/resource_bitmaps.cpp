/*
 * Turns control bitmap entries into resource paths, decodes each bitmap once into a cache keyed by
 * path, and builds the application icon from every size in kIconSizes.
 */
#include "config_app/skin/controls/resource_bitmaps.h"

#include <QHash>

namespace qv519 {

QString ControlBitmapPath(const ControlBitmapInfo& info) {
    return QStringLiteral(":/qv519/controls/") + QString::fromLatin1(info.file);
}

const QImage& ControlBitmap(const ControlBitmapInfo& info) {
    static QHash<QString, QImage> cache;
    const QString path = ControlBitmapPath(info);
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return *it;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/qv519/icons/qv519_%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace qv519
