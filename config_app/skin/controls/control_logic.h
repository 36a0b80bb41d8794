// The decisions of the owner-drawn controls, apart from drawing: when the splash closes, how an
// in-place edit turns typed text into a stored value, which event rows carry which mark, where a
// slider click lands, and which frame a bitmap button shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv519 {

// Splash: a 20-ms timer; it closes on the tick that finds the counter above 50, the 52nd.
inline constexpr int kSplashTickMs = 20;
inline constexpr int kSplashLastOpenCount = 50;

// One timer tick. tickCount counts the ticks seen before this one and goes up by one.
// Returns true when the splash must close now.
bool SplashTick(int& tickCount);

// What an in-place edit of a list row means to the list's owner.
enum ListEditKind {
    LIST_EDIT_PLAIN = 0,
    LIST_EDIT_DELAY = 1,         // a macro delay in ms, shown as "%d ms"
    LIST_EDIT_FILE_NAME = 2,     // a profile file name, which always ends up holding ".bin"
    LIST_EDIT_INDEX_REPORT = 3,  // plain text; the owner learns the old and the new row
};

inline constexpr int kMinDelayMs = 2;
inline constexpr int kMaxDelayMs = 60000;

// The delay that an edited text stands for: the integer at its start (leading blanks and a sign
// allowed, as the C library reads it), limited to 2..60000. Any text is safe: a number too long
// for an int saturates instead of overflowing, and text without digits reads as 0, so as 2.
int DelayFromText(std::u16string_view text);

// "%d ms": how a delay row shows its value.
std::u16string DelayRowText(int delayMs);

// The editor shows a delay row without its " ms".
std::u16string StripDelaySuffix(std::u16string_view rowText);

// A file name keeps any ".bin" it holds; otherwise ".bin" is appended.
std::u16string WithBinExtension(std::u16string_view name);

// Macro event rows carry a mark by the first word found, in this order: "dn", "up", "ms".
enum EventRowKind { EVENT_ROW_PLAIN, EVENT_ROW_DOWN, EVENT_ROW_UP, EVENT_ROW_DELAY };

struct EventRowLook {
    EventRowKind kind = EVENT_ROW_PLAIN;
    std::u16string text;  // what is drawn: a "dn" or "up" row loses that word, the rest stays whole
};

EventRowLook ClassifyEventRow(std::u16string_view rowText);

// In the delay kind only delay rows open an editor: rows holding "up" or "dn" refuse it.
bool IsRowEditable(ListEditKind kind, std::u16string_view rowText);

// Slider: the position under the pointer, (x - channelLeft) * (maximum - minimum) / channelWidth
// rounded to the nearest integer with .5 going up, counted from the minimum and kept in range.
int SliderPositionAt(int pointerX, int channelLeft, int channelWidth, int minimum, int maximum);

// Slider: the x of the thumb's centre for a position, the inverse of SliderPositionAt.
int SliderThumbCentre(int position, int channelLeft, int channelWidth, int minimum, int maximum);

// A bitmap button: a strip of equal frames. Frame 0 normal, 1 pointer over, 2 pressed (or down
// in toggle mode).
struct BitWndState {
    int frameCount = 1;
    bool toggleMode = false;
    bool notifyOnPress = false;
    bool down = false;  // toggle mode: the button stays pressed
    int frame = 0;
};

void BitWndEnter(BitWndState& state);
void BitWndLeave(BitWndState& state);
// Returns true when the owner must be told now (notify-on-press).
bool BitWndPress(BitWndState& state);
// inside: the button was released over the button. Returns true when the owner must be told now.
bool BitWndRelease(BitWndState& state, bool inside);
// The frame to draw: the state's frame, kept within the strip.
int BitWndFrameToDraw(const BitWndState& state);

// A Windows COLORREF is 0x00BBGGRR.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb RgbFromColorRef(std::uint32_t colorRef) {
    return Rgb{static_cast<std::uint8_t>(colorRef & 0xFF),
               static_cast<std::uint8_t>((colorRef >> 8) & 0xFF),
               static_cast<std::uint8_t>((colorRef >> 16) & 0xFF)};
}

// VividTree colours, as COLORREF.
inline constexpr std::uint32_t kTreeSelectionColorRef = 0x2F2E66;
inline constexpr std::uint32_t kTreeSolidColorRef = 0x1E1E1E;
inline constexpr std::uint32_t kTreeGradientStartColorRef = 0xFFFFFF;
inline constexpr std::uint32_t kTreeGradientEndColorRef = 0xE0D5D5;

}  // namespace qv519
