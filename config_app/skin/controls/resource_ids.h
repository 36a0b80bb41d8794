// The bitmaps that the owner-drawn controls load from the program's compiled-in resources, and
// the application icon. The build draws each of them (tools/skin_gen) at the size given here.
#pragma once

namespace qv519 {

inline constexpr int kBitmapEventDown = 131;   // mark of a key-press row ("dn")
inline constexpr int kBitmapEventDelay = 137;  // mark of a delay row ("ms")
inline constexpr int kBitmapEventUp = 138;     // mark of a key-release row ("up")
inline constexpr int kBitmapSliderThumb = 139;
inline constexpr int kBitmapSliderChannel = 140;
inline constexpr int kBitmapListBackground = 145;
inline constexpr int kIconApplication = 155;

// Where the list background starts: a list's snapshot is the bitmap's part from this point on.
inline constexpr int kListBackgroundOriginX = 7;
inline constexpr int kListBackgroundOriginY = 22;

struct ControlBitmapInfo {
    const char* file;  // name in the resource folder ":/qv519/controls/"
    int width;
    int height;
};

inline constexpr ControlBitmapInfo kEventDownBitmap{"131.png", 14, 14};
inline constexpr ControlBitmapInfo kEventDelayBitmap{"137.png", 14, 14};
inline constexpr ControlBitmapInfo kEventUpBitmap{"138.png", 14, 14};
inline constexpr ControlBitmapInfo kSliderThumbBitmap{"139.png", 15, 14};
inline constexpr ControlBitmapInfo kSliderChannelBitmap{"140.png", 218, 14};
inline constexpr ControlBitmapInfo kListBackgroundBitmap{"145.png", 320, 640};
inline constexpr ControlBitmapInfo kTreeCollapsedBitmap{"tree_collapsed.png", 12, 12};
inline constexpr ControlBitmapInfo kTreeExpandedBitmap{"tree_expanded.png", 12, 12};
// Three frames side by side: normal, pointer over, pressed.
inline constexpr ControlBitmapInfo kButtonStripBitmap{"button_strip.png", 72, 24};
inline constexpr int kButtonStripFrames = 3;

inline constexpr ControlBitmapInfo kControlBitmaps[] = {
    kEventDownBitmap,     kEventDelayBitmap,    kEventUpBitmap,
    kSliderThumbBitmap,   kSliderChannelBitmap, kListBackgroundBitmap,
    kTreeCollapsedBitmap, kTreeExpandedBitmap,  kButtonStripBitmap,
};

// The application icon, in the resource folder ":/qv519/icons/" as "qv519_<size>.png", and as
// "qv519.svg" for the desktop.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace qv519
