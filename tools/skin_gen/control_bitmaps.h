// Draws the bitmaps of the owner-drawn controls and the application icon. Nothing here is
// painted by hand: every picture comes from the shapes in control_bitmaps.cpp.
#pragma once

#include <QImage>
#include <QString>

#include "config_app/skin/controls/resource_ids.h"

namespace qv519 {

// One control bitmap at the size its entry gives (ARGB, transparent where nothing is drawn).
QImage RenderControlBitmap(const ControlBitmapInfo& info);

// The application icon as a square of the given side.
QImage RenderApplicationIcon(int size);

// The same icon as SVG text (a 256-unit square), for the desktop.
QString ApplicationIconSvg();

// Writes every control bitmap into outDir, and the icon as outDir/icons/qv519_<size>.png and
// outDir/icons/qv519.svg. Returns false, after writing what it could, when a file failed.
bool RenderControlBitmaps(const QString& outDir);

}  // namespace qv519
