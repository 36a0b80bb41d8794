// The compiled-in bitmaps of the owner-drawn controls, decoded once and shared by every control.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include "config_app/skin/controls/resource_ids.h"

namespace qv519 {

// ":/qv519/controls/<file>".
QString ControlBitmapPath(const ControlBitmapInfo& info);

// The decoded bitmap; a null image when the resource is missing (the control then draws
// nothing there). Only for the UI thread.
const QImage& ControlBitmap(const ControlBitmapInfo& info);

// The application icon (resource 155) in all its sizes.
QIcon ApplicationIcon();

}  // namespace qv519
