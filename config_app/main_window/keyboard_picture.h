// The keyboard picture in the middle of the main window: drawing in key-map and DIY view, the
// key hit test, hover and key clicks. The main window owns the state (ConfigState, the DIY view
// flag, the skin folder) and passes it in; the picture keeps none of its own.
#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>

#include "config_app/image/config_image.h"

class QPainter;

namespace qv519 {

// What a key click opens. The main window implements it with the editors; both run modally.
struct KeyClickHandler {
    virtual ~KeyClickHandler() = default;
    // Key-map view. keyMarks[255] already holds keyIndex, the edited key. The handler does the
    // whole assignment edit (key records from keymap.bin, the dialog, applying it, the marks).
    virtual void OpenKeyAssignment(int keyIndex) = 0;
    // DIY view: runs the colour editor on rgbBits (red 1, green 2, blue 4) and returns whether
    // the user pressed OK. Reading the bits before and writing them back after is the
    // picture's job.
    virtual bool OpenDiyEditor(int keyIndex, std::uint8_t& rgbBits) = 0;
};

class CKeyboardPicture {
  public:
    // Draws the picture at its window position. Key-map view: reassigned keys (keyMarks[i] == 1)
    // and the key under the pointer lit from "kb_hl.png", the Fn key never. DIY view with a DIY
    // effect: each coloured key of the effect's set filled with its colour and labelled in the
    // complementary colour, and a white frame around the key under the pointer. skinDir is the
    // main window's skin folder with its trailing '/'.
    void Paint(QPainter& painter, const ConfigState& state, bool diyView,
               const QString& skinDir) const;

    // Key index under a window point, or 255. The Fn key is hit only in DIY view.
    int HitTest(QPoint windowPos, bool diyView) const;

    // Stores the key under the pointer in keyMarks[255]; returns whether it changed, that is,
    // whether the window must repaint.
    bool OnMouseMove(QPoint windowPos, bool diyView, ConfigState& state) const;

    // A click on the picture: keyMarks[255] becomes the hit key (255 on a miss, and nothing
    // else happens). DIY view: the key's colour in the current DIY set goes to the editor and,
    // on OK, back into the DIY page under the key's mask; with a non-DIY effect the editor
    // starts from off and nothing is written. Key-map view: the key-assignment edit.
    void OnClick(QPoint windowPos, bool diyView, ConfigState& state,
                 KeyClickHandler& handler) const;
};

}  // namespace qv519
