/*
 * Checks the picture helpers for the keyboard view: which DIY colour set an effect uses, the fill
 * and label colours of a key, which keys are drawn lit, and reading and writing one key's colour
 * bits in a DIY page of the configuration image. BeginDiyKeyEdit takes the set from the image's
 * effect and the key's three channel bits. CommitDiyKeyEdit writes the edited bits back into the
 * same set, changing only that key's bit in each channel byte.
 */
#include "config_app/main_window/keyboard_picture_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qv519 {
namespace {

TEST(KeyboardPictureLogicTest, OnlyEffectsElevenToFifteenHaveADiySet) {
    // Effects 11 to 15 map to sets 1 to 5 by subtracting 10; every other effect, including 255,
    // has set 0.
    const std::vector<std::pair<int, int>> cases = {{0, 0},  {2, 0},  {10, 0}, {11, 1},
                                                    {13, 3}, {15, 5}, {16, 0}, {255, 0}};
    for (const auto& [effect, set] : cases)
        EXPECT_EQ(DiySetOfEffect(static_cast<std::uint8_t>(effect)), set) << "effect " << effect;
}

struct ColourCase {
    std::uint8_t bits;
    PictureRgb fill;
    PictureRgb label;
};

TEST(KeyboardPictureLogicTest, FillIsFullChannelsAndLabelItsComplement) {
    // Bit 0 is red, bit 1 green and bit 2 blue, each at a full 255. The label is 255 minus each
    // channel, so black text sits on white and red text on cyan.
    const std::vector<ColourCase> cases = {
        {1, {255, 0, 0}, {0, 255, 255}},        {2, {0, 255, 0}, {255, 0, 255}},
        {4, {0, 0, 255}, {255, 255, 0}},        {5, {255, 0, 255}, {0, 255, 0}},
        {7, {255, 255, 255}, {0, 0, 0}},        {3, {255, 255, 0}, {0, 0, 255}},
        {0xF8 | 6, {0, 255, 255}, {255, 0, 0}},  // bits above blue mean nothing
    };
    for (const ColourCase& c : cases) {
        const PictureRgb fill = DiyFillColour(c.bits);
        EXPECT_EQ(fill, c.fill) << int(c.bits);
        EXPECT_EQ(ComplementColour(fill), c.label) << int(c.bits);
    }
}

TEST(KeyboardPictureLogicTest, LitKeysAreMarkedOnesAndTheHoveredKey) {
    std::array<std::uint8_t, kKeyMarksSize> marks{};
    // A key is lit when its mark is exactly 1 or when its index is stored in the hover entry. Here
    // key 5 lights only through the hover entry.
    marks[kHoverMarkEntry] = 5;
    marks[38] = 1;
    marks[103] = 1;
    marks[40] = 2;  // only 1 means reassigned
    const auto lit = LitKeys(marks);
    for (std::size_t i = 0; i < kKeyCount; ++i)
        EXPECT_EQ(lit[i], i == 5 || i == 38 || i == 103) << "key " << i;
}

TEST(KeyboardPictureLogicTest, FnKeyIsNeverLitAndAnOutOfRangeHoverLightsNothing) {
    // Key 96 stays dark even when it is both marked and hovered. Hover values 104, 200 and kNoKey
    // light nothing.
    std::array<std::uint8_t, kKeyMarksSize> marks{};
    marks[96] = 1;
    marks[kHoverMarkEntry] = 96;
    EXPECT_FALSE(LitKeys(marks)[96]);
    for (std::uint8_t hover : {std::uint8_t{104}, std::uint8_t{200}, kNoKey}) {
        marks = {};
        marks[kHoverMarkEntry] = hover;
        const auto lit = LitKeys(marks);
        EXPECT_EQ(std::count(lit.begin(), lit.end(), true), 0) << int(hover);
    }
}

// Key 15 is row 0, column 16: DIY bit 16, byte 2, mask 0x01. In set 3 its bytes are data
// bytes 128 + 2 (+18 green, +36 blue), after the page's report id.
constexpr std::size_t kKey15 = 15;
constexpr std::size_t kSet3Red = kDiyPageReportOffset + 1 + 128 + 2;
constexpr std::size_t kSet3Green = kSet3Red + 18;
constexpr std::size_t kSet3Blue = kSet3Red + 36;

TEST(KeyboardPictureLogicTest, EditBeginsWithTheKeysBitsInTheEffectsSet) {
    // Set 3 comes from effect 13. Red 0x01 and blue 0xFF have bit 0 set while green 0xFE does not,
    // so the bits are 1 | 4 = 5.
    ConfigImage image;
    image.effect() = 13;
    image.at(kSet3Red) = 0x01;
    image.at(kSet3Green) = 0xFE;  // neighbours only
    image.at(kSet3Blue) = 0xFF;
    const DiyKeyEdit edit = BeginDiyKeyEdit(image, kKey15);
    EXPECT_EQ(edit.set, 3);
    EXPECT_EQ(edit.rgbBits, 1 | 4);
}

TEST(KeyboardPictureLogicTest, EditWithANonDiyEffectStartsOffAndWritesNothing) {
    // Effect 10 has no DIY set, so the edit starts with 0 bits even though sets 1 and 3 hold the
    // key's bit, and a commit of 7 leaves every byte unchanged.
    ConfigImage image;
    image.effect() = 10;  // Racing
    image.at(kSet3Red) = 0x01;
    image.at(kDiyPageReportOffset + 1 + 2) = 0x01;  // set 1 red
    DiyKeyEdit edit = BeginDiyKeyEdit(image, kKey15);
    EXPECT_EQ(edit.set, 0);
    EXPECT_EQ(edit.rgbBits, 0);
    const ConfigImage before = image;
    edit.rgbBits = 7;
    CommitDiyKeyEdit(image, kKey15, edit);
    EXPECT_EQ(image.bytes, before.bytes);
}

struct CommitCase {
    std::uint8_t neighbours;  // the other bits of the three bytes, kept as they are
    std::uint8_t before;
    std::uint8_t after;
};

TEST(KeyboardPictureLogicTest, CommitSetsAndClearsOnlyTheKeysBit) {
    // Channel ch of before and after is bit ch of that value, placed in bit 0 of the channel byte
    // beside the neighbour bits. Expected differs from the image only in that bit, so any change
    // elsewhere on the busy page fails the test. Example: neighbours 0xFE with before 7 and after
    // 2 turns red 0xFF into 0xFE, keeps green at 0xFF and turns blue 0xFF into 0xFE.
    const std::vector<CommitCase> cases = {
        {0x00, 0, 5}, {0xFE, 7, 2}, {0xFE, 0, 7}, {0x5A, 6, 0}, {0xFE, 3, 3}};
    for (const CommitCase& c : cases) {
        ConfigImage image;
        image.effect() = 13;
        for (std::size_t i = 0; i < 512; ++i)  // a busy page; the key's bytes are set below
            image.at(kDiyPageReportOffset + 1 + i) = static_cast<std::uint8_t>(i * 7 + 1);
        const std::size_t offsets[3] = {kSet3Red, kSet3Green, kSet3Blue};
        for (int ch = 0; ch < 3; ++ch)
            image.at(offsets[ch]) =
                static_cast<std::uint8_t>(c.neighbours | ((c.before >> ch) & 1));
        DiyKeyEdit edit = BeginDiyKeyEdit(image, kKey15);
        ASSERT_EQ(edit.rgbBits, c.before);
        ConfigImage expected = image;
        for (int ch = 0; ch < 3; ++ch)
            expected.at(offsets[ch]) =
                static_cast<std::uint8_t>(c.neighbours | ((c.after >> ch) & 1));

        edit.rgbBits = c.after;
        CommitDiyKeyEdit(image, kKey15, edit);
        EXPECT_EQ(image.bytes, expected.bytes)
            << int(c.neighbours) << " " << int(c.before) << "->" << int(c.after);
        // GetDiyColour reads the committed bits back from set 3.
        EXPECT_EQ(GetDiyColour(image, 3, kKey15), c.after);
    }
}

}  // namespace
}  // namespace qv519
