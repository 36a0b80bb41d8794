/*
 * Finds, decodes, caches and draws skin images, and draws skin text. LoadSkinImage resolves a name
 * in a window's folder through ResolveSkinFile, decodes it opaque and keeps the result, hit or
 * miss, in one process-wide cache behind a mutex. The DrawSkinImage overloads and
 * SkinBackgroundSize all read through that cache. ClearSkinImageCache empties it, so the next load
 * goes back to disk.
 */
#include "config_app/skin/skin_images.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include "config_app/skin/fonts.h"
#include "platform/paths/paths.h"

namespace qv519 {
namespace {

struct SkinImageCache {
    QMutex mutex;
    QHash<QString, QImage> images;  // key: dir + '\n' + name; a null image records a miss
};

SkinImageCache& Cache() {
    // A function-local static, so the cache is built on first use and shared by every thread.
    static SkinImageCache cache;
    return cache;
}

QImage DecodeOpaque(const QString& path) {
    QImage image(path);
    if (image.isNull())
        return {};
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    // Keep the colour channels as stored and drop the alpha, rather than blending with anything.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// "Arial" as fontconfig resolves it, then the CJK font. Qt applies fontconfig's substitutes
// only to a lone family: listed with the CJK font, "Arial" on a system without it would give
// Latin text in the CJK font.
}  // namespace

QString SkinDirectoryPath(SkinWindow window, int languageId) {
    return QString::fromStdString(SkinDirectory(ProgramDirectory(), window, languageId).string());
}

QString ResolveSkinFile(const QString& dir, const QString& name) {
    if (name.isEmpty())
        return {};
    const QDir folder(dir);
    const QString exact = folder.filePath(name);
    // The exact name is tried first, so the folder is listed only when the name's letter case
    // differs from the file's.
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries =
        folder.entryList(QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return {};
}

QImage LoadSkinImage(const QString& dir, const QString& name) {
    // The newline keeps dir and name apart, so "a/" + "bc" and "a/b" + "c" give different keys.
    const QString key = dir + QLatin1Char('\n') + name;
    SkinImageCache& cache = Cache();
    {
        QMutexLocker lock(&cache.mutex);
        const auto it = cache.images.constFind(key);
        if (it != cache.images.constEnd())
            return *it;
    }
    // Resolving and decoding run without the lock; two threads missing the same key may both
    // decode it, and the later insert replaces the earlier one with the same result.
    const QString path = ResolveSkinFile(dir, name);
    QImage image = path.isEmpty() ? QImage() : DecodeOpaque(path);
    QMutexLocker lock(&cache.mutex);
    cache.images.insert(key, image);
    return image;
}

void ClearSkinImageCache() {
    SkinImageCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    cache.images.clear();
}

bool DrawSkinImage(QPainter& painter, const QImage& image, int x, int y) {
    if (image.isNull())
        return false;
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Source mode copies the pixels instead of blending them; the caller's mode is put back
    // afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(x, y, image);
    painter.setCompositionMode(mode);
    return true;
}

bool DrawSkinImage(QPainter& painter, const QString& dir, const QString& name, int x, int y) {
    return DrawSkinImage(painter, LoadSkinImage(dir, name), x, y);
}

QSize SkinBackgroundSize(const QString& dir, const QString& name, const QSize& templateSize) {
    const QImage image = LoadSkinImage(dir, name);
    return image.isNull() ? templateSize : image.size();
}

QFont SkinFont(int height) {
    return SkinFontFace(QStringLiteral("Arial"), height, 300);
}

void DrawSkinText(QPainter& painter, const QString& text, int x, int y, int height,
                  const QColor& color) {
    const QFont font = SkinFont(height);
    const QFontMetrics metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.setBackgroundMode(Qt::TransparentMode);
    // drawText takes a baseline, so the ascent is added to turn y into the top of the text.
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    painter.restore();
}

}  // namespace qv519
