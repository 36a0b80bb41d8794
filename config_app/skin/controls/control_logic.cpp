/*
 * Holds the toolkit-free rules behind the skinned controls: splash timing, parsing and formatting
 * delay rows, classifying event rows, mapping slider pixels to positions and back, and the frame
 * state machine of strip buttons. Each function works only on its arguments or on the state it is
 * handed, so widgets copy their state, apply a function and store the result. The slider
 * arithmetic uses 64 bits and floor division, so offsets left of the channel round the same way as
 * those to the right.
 */
#include "config_app/skin/controls/control_logic.h"

#include <algorithm>
#include <cstdint>

namespace qv519 {

namespace {

// Floor of a / b for b > 0, whatever the sign of a.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so a negative a with a remainder takes one off; for
    // example, -3 / 2 gives -1, corrected to -2.
    std::int64_t q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return q;
}

void RemoveAll(std::u16string& text, std::u16string_view word) {
    // The search resumes where the erase happened, because the following text shifted left; for
    // example, "5 ms ms" becomes "5 ms" and then "5".
    for (std::size_t at = text.find(word); at != std::u16string::npos; at = text.find(word, at))
        text.erase(at, word.size());
}

}  // namespace

bool SplashTick(int& tickCount) {
    // The decision uses the count from before the increment, so closing starts on the first call
    // made with a count above kSplashLastOpenCount.
    const bool close = tickCount > kSplashLastOpenCount;
    ++tickCount;
    return close;
}

int DelayFromText(std::u16string_view text) {
    std::size_t i = 0;
    // Leading spaces and tabs are skipped, then one optional sign is read.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Past kMaxDelayMs the exact value no longer matters, so stop counting there.
    std::int64_t value = 0;
    // Reading stops at the first non-digit, so "250 ms" reads as 250. Capping each step keeps long
    // digit strings from overflowing.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - u'0'), kMaxDelayMs + 1);
    if (negative)
        value = -value;
    // Text with no digits reads as 0 before the clamp.
    return static_cast<int>(std::clamp<std::int64_t>(value, kMinDelayMs, kMaxDelayMs));
}

std::u16string DelayRowText(int delayMs) {
    // For example, 250 becomes "250 ms"; each ASCII digit is widened to one UTF-16 unit.
    std::string digits = std::to_string(delayMs);
    std::u16string text(digits.begin(), digits.end());
    text += u" ms";
    return text;
}

std::u16string StripDelaySuffix(std::u16string_view rowText) {
    std::u16string text(rowText);
    RemoveAll(text, u" ms");
    return text;
}

std::u16string WithBinExtension(std::u16string_view name) {
    std::u16string text(name);
    // The extension is added only when ".bin" appears nowhere in the name.
    if (text.find(u".bin") == std::u16string::npos)
        text += u".bin";
    return text;
}

EventRowLook ClassifyEventRow(std::u16string_view rowText) {
    EventRowLook look;
    look.text = std::u16string(rowText);
    // The row model puts the word last ("%s dn"), after a key name that may itself hold the
    // letters, so the last occurrence is the one taken out.
    if (std::size_t at = rowText.rfind(u"dn"); at != std::u16string_view::npos) {
        look.kind = EVENT_ROW_DOWN;
        look.text.erase(at, 2);
    } else if (at = rowText.rfind(u"up"); at != std::u16string_view::npos) {
        look.kind = EVENT_ROW_UP;
        look.text.erase(at, 2);
    } else if (rowText.find(u"ms") != std::u16string_view::npos) {
        look.kind = EVENT_ROW_DELAY;
    }
    return look;
}

bool IsRowEditable(ListEditKind kind, std::u16string_view rowText) {
    // Only delay edits are restricted: rows naming a key up or down cannot be edited as delays.
    if (kind != LIST_EDIT_DELAY)
        return true;
    return rowText.find(u"up") == std::u16string_view::npos &&
           rowText.find(u"dn") == std::u16string_view::npos;
}

int SliderPositionAt(int pointerX, int channelLeft, int channelWidth, int minimum, int maximum) {
    // An empty range or a channel with no width maps every x to the minimum.
    if (maximum <= minimum || channelWidth <= 0)
        return minimum;
    const std::int64_t scaled = (static_cast<std::int64_t>(pointerX) - channelLeft) *
                                (static_cast<std::int64_t>(maximum) - minimum);
    // Nearest integer with .5 going up: floor(scaled / width + 1/2).
    const std::int64_t steps =
        FloorDiv(2 * scaled + channelWidth, 2 * static_cast<std::int64_t>(channelWidth));
    // A pointer left of the channel gives negative steps, which clamp to the minimum.
    return static_cast<int>(std::clamp<std::int64_t>(minimum + steps, minimum, maximum));
}

int SliderThumbCentre(int position, int channelLeft, int channelWidth, int minimum, int maximum) {
    if (maximum <= minimum)
        return channelLeft;
    const std::int64_t steps =
        std::clamp(position, minimum, maximum) - static_cast<std::int64_t>(minimum);
    const std::int64_t range = static_cast<std::int64_t>(maximum) - minimum;
    // The result is the left edge plus steps times width over range, rounded with .5 going up; for
    // example, position 5, left 5, width 90 and range 10 give floor(910 / 20) = 45, so the centre
    // is 50, the x that maps back to 5.
    return static_cast<int>(channelLeft + FloorDiv(2 * steps * channelWidth + range, 2 * range));
}

void BitWndEnter(BitWndState& state) {
    // A held toggle keeps the pressed frame; otherwise the hover frame needs a strip of at least
    // two frames.
    if (state.toggleMode && state.down)
        state.frame = 2;
    else if (state.frameCount > 1)
        state.frame = 1;
}

void BitWndLeave(BitWndState& state) {
    state.frame = state.toggleMode && state.down ? 2 : 0;
}

bool BitWndPress(BitWndState& state) {
    const bool wasDown = state.down;
    // A toggle press flips down. The pressed frame needs at least three frames and is not re-set
    // when the button was already held.
    if (state.toggleMode)
        state.down = !state.down;
    if (state.frameCount > 2 && !wasDown)
        state.frame = 2;
    return state.notifyOnPress;
}

bool BitWndRelease(BitWndState& state, bool inside) {
    if (!inside) {
        // Released away from the button: it looks as after the pointer left.
        BitWndLeave(state);
        return false;
    }
    // A release inside shows the hover frame unless the button is held down, and it notifies only
    // when notify-on-press is off.
    if (state.frameCount > 1 && !state.down)
        state.frame = 1;
    return !state.notifyOnPress;
}

int BitWndFrameToDraw(const BitWndState& state) {
    // A frame past the strip is clamped; for example, frame 2 of a two-frame strip draws frame 1.
    return std::clamp(state.frame, 0, std::max(state.frameCount - 1, 0));
}

}  // namespace qv519
