/*
 * Unit tests for the widget-free logic behind the skin's controls: splash timing, delay text
 * parsing and formatting, file-name extension, event-row marks, slider position rounding, the
 * bitmap button's frame and notification state machine, and COLORREF conversion. Most cases are
 * parameterized tables, each row pairing an input with the value the logic must return, so a new
 * case is one more row.
 */
#include "config_app/skin/controls/control_logic.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <string>
#include <vector>

namespace qv519 {
namespace {

// SplashTick takes the counter by reference and returns true when the splash should close; the cap
// of 1000 keeps a tick that never closes from hanging the test.
TEST(SplashTick, ClosesOnTheFiftySecondTick) {
    int counter = 0;
    int tick = 0;
    bool closed = false;
    while (!closed && tick < 1000) {
        ++tick;
        closed = SplashTick(counter);
    }
    EXPECT_TRUE(closed);
    // Tick and counter both reach 52, so each call advances the counter by one and the close comes
    // on the 52nd call.
    EXPECT_EQ(tick, 52);
    EXPECT_EQ(counter, 52);
}

// One typed text and the delay in milliseconds it must become.
struct DelayCase {
    std::u16string typed;
    int stored;
};

class DelayFromTextTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayFromTextTest, ReadsAndLimitsTheDelay) {
    EXPECT_EQ(DelayFromText(GetParam().typed), GetParam().stored);
}

// The rows pin the range to 2 through 60000. Text below 2, empty, non-numeric or negative gives 2,
// and anything above 60000 gives 60000. Leading spaces are skipped and reading stops at the first
// non-digit, so "  30abc" gives 30 and "007" gives 7.
INSTANTIATE_TEST_SUITE_P(Cases, DelayFromTextTest,
                         ::testing::Values(DelayCase{u"0", 2}, DelayCase{u"1", 2},
                                           DelayCase{u"2", 2}, DelayCase{u"50", 50},
                                           DelayCase{u"60000", 60000}, DelayCase{u"60001", 60000},
                                           DelayCase{u"70000", 60000}, DelayCase{u"", 2},
                                           DelayCase{u"abc", 2}, DelayCase{u"-5", 2},
                                           DelayCase{u"  30abc", 30}, DelayCase{u"007", 7},
                                           // Far beyond an int: saturates instead of overflowing.
                                           DelayCase{u"99999999999999999999999", 60000}));

// DelayRowText appends " ms" and StripDelaySuffix removes it; text without the suffix is returned
// as it is.
TEST(DelayRowText, ShowsTheValueWithMs) {
    EXPECT_EQ(DelayRowText(2), u"2 ms");
    EXPECT_EQ(DelayRowText(60000), u"60000 ms");
    EXPECT_EQ(StripDelaySuffix(u"50 ms"), u"50");
    EXPECT_EQ(StripDelaySuffix(u"50"), u"50");
}

// a.bin.old shows that a name already holding .bin, even not at its end, is left unchanged; an
// empty name becomes just .bin.
TEST(WithBinExtension, AppendsBinOnlyWhenMissing) {
    EXPECT_EQ(WithBinExtension(u"Game"), u"Game.bin");
    EXPECT_EQ(WithBinExtension(u"Game.bin"), u"Game.bin");
    EXPECT_EQ(WithBinExtension(u"a.bin.old"), u"a.bin.old");
    EXPECT_EQ(WithBinExtension(u""), u".bin");
}

// A list row, the kind of mark it gets, and the text drawn beside that mark.
struct RowCase {
    std::u16string row;
    EventRowKind kind;
    std::u16string drawn;
};

class ClassifyEventRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(ClassifyEventRowTest, FindsTheMarkAndTheDrawnText) {
    const EventRowLook look = ClassifyEventRow(GetParam().row);
    EXPECT_EQ(look.kind, GetParam().kind);
    EXPECT_EQ(look.text, GetParam().drawn);
}

// A row ending in dn or up is a press or a release and is drawn without that word. A row like "50
// ms" is a delay and keeps its whole text; anything else is plain. In "Up  up" only the last word
// is the mark, so the key name Up stays.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyEventRowTest,
                         ::testing::Values(RowCase{u"A  dn", EVENT_ROW_DOWN, u"A  "},
                                           RowCase{u"A  up", EVENT_ROW_UP, u"A  "},
                                           RowCase{u"50 ms", EVENT_ROW_DELAY, u"50 ms"},
                                           RowCase{u"MsLB dn", EVENT_ROW_DOWN, u"MsLB "},
                                           RowCase{u"MsRB up", EVENT_ROW_UP, u"MsRB "},
                                           RowCase{u"Up  up", EVENT_ROW_UP, u"Up  "},
                                           RowCase{u"PgDn  dn", EVENT_ROW_DOWN, u"PgDn  "},
                                           // "dn" is looked for before "up".
                                           RowCase{u"up dn", EVENT_ROW_DOWN, u"up "},
                                           RowCase{u"Mute", EVENT_ROW_PLAIN, u"Mute"}));

// Delay lists allow editing of delay rows only; the other kinds accept any row, even one beginning
// with "up".
TEST(IsRowEditable, DelayListsEditOnlyDelayRows) {
    EXPECT_TRUE(IsRowEditable(LIST_EDIT_DELAY, u"50 ms"));
    EXPECT_FALSE(IsRowEditable(LIST_EDIT_DELAY, u"A  dn"));
    EXPECT_FALSE(IsRowEditable(LIST_EDIT_DELAY, u"A  up"));
    EXPECT_TRUE(IsRowEditable(LIST_EDIT_PLAIN, u"A  dn"));
    EXPECT_TRUE(IsRowEditable(LIST_EDIT_FILE_NAME, u"updates"));
}

// Click x, the channel's left edge and width in pixels, the range, and the position the click must
// pick.
struct SliderCase {
    int x;
    int left;
    int width;
    int minimum;
    int maximum;
    int expected;
};

class SliderPositionTest : public ::testing::TestWithParam<SliderCase> {};

TEST_P(SliderPositionTest, RoundsHalfUpWithinRange) {
    const SliderCase& c = GetParam();
    EXPECT_EQ(SliderPositionAt(c.x, c.left, c.width, c.minimum, c.maximum), c.expected);
}

// The rows fit position = minimum + round((x - left) * (maximum - minimum) / width), rounding half
// up and clamping to the range. Example: x 28, left 7, width 203, maximum 5 gives 21 * 5 / 203 =
// 0.52, which rounds to 1, while x 27 gives 0.49, which rounds to 0. A width of 0 gives the
// minimum.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderPositionTest,
    ::testing::Values(SliderCase{2, 0, 4, 0, 1, 1},  // exactly .5 goes up
                      SliderCase{1, 0, 4, 0, 1, 0},  // .25 goes down
                      SliderCase{3, 0, 4, 0, 1, 1}, SliderCase{6, 0, 8, 0, 2, 2},  // 1.5 goes up
                      SliderCase{27, 7, 203, 0, 5, 0},                             // 0.49
                      SliderCase{28, 7, 203, 0, 5, 1},                             // 0.52
                      SliderCase{210, 7, 203, 0, 5, 5},                            // channel end
                      SliderCase{400, 7, 203, 0, 5, 5},                            // past the end
                      SliderCase{0, 7, 203, 0, 5, 0},   // before the start
                      SliderCase{50, 0, 100, 2, 6, 4},  // counted from the minimum
                      SliderCase{50, 0, 100, 3, 3, 3},  // empty range
                      SliderCase{50, 0, 0, 0, 5, 0}));  // no channel

// For each maximum, the thumb centre of every position, fed back as a click, must give that same
// position; positions 0 and maximum sit on the channel ends 7 and 210 (7 + 203).
TEST(SliderThumbCentre, IsTheInverseOfTheClickRule) {
    for (int maximum : {3, 5, 6}) {
        EXPECT_EQ(SliderThumbCentre(0, 7, 203, 0, maximum), 7);
        EXPECT_EQ(SliderThumbCentre(maximum, 7, 203, 0, maximum), 210);
        for (int pos = 0; pos <= maximum; ++pos) {
            const int centre = SliderThumbCentre(pos, 7, 203, 0, maximum);
            EXPECT_EQ(SliderPositionAt(centre, 7, 203, 0, maximum), pos) << maximum << " " << pos;
        }
    }
}

// A step of a bitmap button's life, and what it should show and say after it.
enum Step { ENTER, LEAVE, PRESS, RELEASE_INSIDE, RELEASE_OUTSIDE };

// One scripted life of a button: its frame count, its modes, the steps and, for each step, the
// frame expected and whether that step notified. The ASSERTs below require the three vectors to be
// the same length.
struct ButtonCase {
    const char* name;
    int frames;
    bool toggle;
    bool notifyOnPress;
    std::vector<Step> steps;
    std::vector<int> frameAfter;      // frame to draw after each step
    std::vector<bool> notifiesAfter;  // whether that step told the owner
};

class BitWndTest : public ::testing::TestWithParam<ButtonCase> {};

// Only press and release can return a notification; enter and leave just change the frame, so
// notified stays false for them.
TEST_P(BitWndTest, ShowsTheFramesAndNotifies) {
    const ButtonCase& c = GetParam();
    BitWndState state;
    state.frameCount = c.frames;
    state.toggleMode = c.toggle;
    state.notifyOnPress = c.notifyOnPress;
    ASSERT_EQ(c.steps.size(), c.frameAfter.size());
    ASSERT_EQ(c.steps.size(), c.notifiesAfter.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        bool notified = false;
        switch (c.steps[i]) {
            case ENTER:
                BitWndEnter(state);
                break;
            case LEAVE:
                BitWndLeave(state);
                break;
            case PRESS:
                notified = BitWndPress(state);
                break;
            case RELEASE_INSIDE:
                notified = BitWndRelease(state, true);
                break;
            case RELEASE_OUTSIDE:
                notified = BitWndRelease(state, false);
                break;
        }
        EXPECT_EQ(BitWndFrameToDraw(state), c.frameAfter[i]) << c.name << " step " << i;
        EXPECT_EQ(notified, c.notifiesAfter[i]) << c.name << " step " << i;
    }
}

// A three-frame button shows 0 at rest, 1 on enter and 2 while held. With notifyOnPress the notice
// moves from release to press, and a release outside shows 0 and says nothing. In toggle mode,
// frame 2 stays through leave and enter until the second release inside. One frame always shows 0,
// and two frames show 1 while pressed.
INSTANTIATE_TEST_SUITE_P(Cases, BitWndTest,
                         ::testing::Values(ButtonCase{"click notifies on release",
                                                      3,
                                                      false,
                                                      false,
                                                      {ENTER, PRESS, RELEASE_INSIDE, LEAVE},
                                                      {1, 2, 1, 0},
                                                      {false, false, true, false}},
                                           ButtonCase{"notify on press",
                                                      3,
                                                      false,
                                                      true,
                                                      {ENTER, PRESS, RELEASE_INSIDE},
                                                      {1, 2, 1},
                                                      {false, true, false}},
                                           ButtonCase{"release away from the button says nothing",
                                                      3,
                                                      false,
                                                      false,
                                                      {ENTER, PRESS, RELEASE_OUTSIDE},
                                                      {1, 2, 0},
                                                      {false, false, false}},
                                           ButtonCase{"toggle holds frame 2 until pressed again",
                                                      3,
                                                      true,
                                                      false,
                                                      {ENTER, PRESS, RELEASE_INSIDE, LEAVE, ENTER,
                                                       PRESS, RELEASE_INSIDE, LEAVE},
                                                      {1, 2, 2, 2, 2, 2, 1, 0},
                                                      {false, false, true, false, false, false,
                                                       true, false}},
                                           ButtonCase{"single frame never changes",
                                                      1,
                                                      false,
                                                      false,
                                                      {ENTER, PRESS, RELEASE_INSIDE},
                                                      {0, 0, 0},
                                                      {false, false, true}},
                                           ButtonCase{"two frames: no pressed frame",
                                                      2,
                                                      false,
                                                      false,
                                                      {ENTER, PRESS, RELEASE_INSIDE, LEAVE},
                                                      {1, 1, 1, 0},
                                                      {false, false, true, false}}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so every other character of the case name becomes an
                             // underscore.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// A COLORREF keeps red in the low byte and blue in the high byte, so 0x0000FF is pure red; the
// selection constant gives the colour the tree test reads off the screen.
TEST(RgbFromColorRef, ReadsBlueGreenRed) {
    EXPECT_EQ(RgbFromColorRef(kTreeSelectionColorRef), (Rgb{0x66, 0x2E, 0x2F}));
    EXPECT_EQ(RgbFromColorRef(kTreeGradientEndColorRef), (Rgb{0xD5, 0xD5, 0xE0}));
    EXPECT_EQ(RgbFromColorRef(0x0000FF), (Rgb{0xFF, 0, 0}));
}

}  // namespace
}  // namespace qv519
