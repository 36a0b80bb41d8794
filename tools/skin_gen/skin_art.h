// The artwork of every skin image, drawn from the windows' layout tables.
#pragma once

#include <QImage>
#include <QString>

#include "config_app/skin/skin_button.h"

namespace qv519 {

// Renders one image of a window's skin at its placement's size over `underlay`, the window as
// drawn so far (null for the background itself), so that each image already contains what it
// sits on: skins are drawn without blending.
QImage RenderSkinImage(SkinWindow window, const SkinImagePlacement& placement, int languageId,
                       const QImage& underlay);

// Renders every image of every window in one language below `programDir` ("png/english/...").
// Names that differ only in letter case are written once. Returns false, with a message, when
// a folder or file cannot be written.
bool RenderSkins(const QString& programDir, int languageId, QString* error);

}  // namespace qv519
