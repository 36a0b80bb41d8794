// Skin images of the configuration program's windows: where a window's images lie, how one is
// found and drawn, and the text style drawn over them.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include "config_app/skin/skin_button.h"

class QPainter;

namespace qv519 {

// The window's skin folder beside the running program, with a trailing '/'.
QString SkinDirectoryPath(SkinWindow window, int languageId);

// Full path of `name` in `dir`: the exact name when that file exists, otherwise the entry whose
// name matches it ignoring letter case (skins made on a case-insensitive system name files
// freely), otherwise empty. Among several case-insensitive matches the first in sorted order wins.
QString ResolveSkinFile(const QString& dir, const QString& name);

// The decoded image, opaque (any transparency in the file is ignored), or a null image when the
// file is missing or cannot be decoded. Decoded images, and misses, are kept for the life of
// the process, so a paint never reads the disk twice for the same image.
QImage LoadSkinImage(const QString& dir, const QString& name);
// Forgets every cached image (tests, or a skin that changed on disk).
void ClearSkinImageCache();

// Plain copy of the image at (x, y), at its natural size, with no blending and no stretching.
// A missing or undecodable image draws nothing; returns whether something was drawn.
bool DrawSkinImage(QPainter& painter, const QString& dir, const QString& name, int x, int y);
bool DrawSkinImage(QPainter& painter, const QImage& image, int x, int y);

// The size a window takes from its background image, or `templateSize` when that is missing.
QSize SkinBackgroundSize(const QString& dir, const QString& name, const QSize& templateSize);

// "Arial" of the given height in pixels (the full line height) and weight 300, falling back to
// a CJK font for Chinese text.
QFont SkinFont(int height);
// Text with a transparent background, its top-left corner at (x, y).
void DrawSkinText(QPainter& painter, const QString& text, int x, int y, int height = 14,
                  const QColor& color = Qt::white);

}  // namespace qv519
