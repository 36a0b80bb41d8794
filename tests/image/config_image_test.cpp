/*
 * Checks the fixed key tables and the helpers that read and edit a config image, using only
 * in-memory images and no files or device. A key index maps to a matrix position, which is row
 * times 32 plus column, and to a bit number in the DIY colour bitmaps. The tests check these maps
 * both ways, the factory code at each position, and how ComputeMarks flags keys that differ from a
 * factory image. They also check the static-colour rule, the per-set red, green and blue bitmaps
 * behind Set/GetDiyColour, the key-record reset and Snapshot.
 */
#include "config_app/image/config_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "config_app/keys/key_names.h"

namespace qv519 {
namespace {

// Expected place of one key: its matrix position (row * 32 + column) and its bit in each DIY
// bitmap. For example, {16, 32, 24} means key 16, the first key of row 1, sits at column 0 and
// uses DIY bit 24.
struct KeyPlace {
    std::size_t keyIndex;
    std::size_t position;
    std::size_t diyBit;
};

// First and last key of every row, and a few inside the rows with gaps.
constexpr KeyPlace kKeyPlaces[] = {
    {0, 0, 0},       {1, 2, 2},       {15, 16, 16},    {16, 32, 24},   {36, 52, 44},
    {37, 64, 48},    {57, 84, 68},    {58, 96, 72},    {69, 107, 83},  {70, 109, 85},
    {71, 113, 89},   {73, 115, 91},   {74, 128, 96},   {75, 130, 98},  {85, 141, 109},
    {86, 143, 111},  {90, 148, 116},  {91, 160, 120},  {94, 166, 126}, {95, 170, 130},
    {100, 175, 135}, {102, 177, 137}, {103, 179, 139},
};

// Checks the map in both directions, so KeyIndexAtPosition must undo KeyPosition at every sampled
// key.
TEST(KeyTables, KeyIndexMapsToDocumentedPositionAndDiyBit) {
    for (const KeyPlace& k : kKeyPlaces) {
        SCOPED_TRACE(k.keyIndex);
        EXPECT_EQ(KeyPosition(k.keyIndex), k.position);
        EXPECT_EQ(KeyDiyBit(k.keyIndex), k.diyBit);
        EXPECT_EQ(KeyIndexAtPosition(k.position), k.keyIndex);
    }
}

TEST(KeyTables, EveryKeyHasItsOwnPositionAndAFactoryCode) {
    // One counter per possible position. The ASSERT_LT below stops the loop before any index past
    // kKeyPositionCount.
    std::array<int, 256> seen{};
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const std::size_t p = KeyPosition(i);
        ASSERT_LT(p, kKeyPositionCount);
        // The post-increment returns the earlier count, so the check fails on the second key that
        // lands on the same position.
        EXPECT_EQ(seen[p]++, 0) << "position " << p << " used twice";
        EXPECT_NE(FactoryKeyCode(p), 0) << "key " << i << " at position " << p;
        // Each colour bitmap spans 18 bytes, which is 144 bits, so a DIY bit must stay below 144.
        EXPECT_LT(KeyDiyBit(i), 144u);
    }
    EXPECT_EQ(KeyIndexAtPosition(1), kNoKey);    // row 0, column 1: no key
    // Position 108 is 3 * 32 + 12. It has a non-zero factory code yet maps to no key, so a factory
    // code alone does not mean a key exists there.
    EXPECT_EQ(KeyIndexAtPosition(108), kNoKey);  // row 3, column 12 sends 0x89 but is no key
    EXPECT_EQ(KeyIndexAtPosition(191), kNoKey);
}

TEST(KeyTables, FactoryCodesMatchTheKeyboardMatrix) {
    struct Case {
        int row, column;
        std::uint8_t usage;
    };
    // A usage of 0 marks a matrix cell with no key, including cells past column 20 such as row 5,
    // column 31.
    constexpr Case cases[] = {{0, 0, 0x29},  {0, 1, 0x00},  {0, 16, 0x48}, {1, 0, 0x35},
                              {1, 20, 0x56}, {2, 20, 0x57}, {3, 12, 0x89}, {3, 13, 0x28},
                              {4, 0, 0xE1},  {4, 13, 0xE5}, {5, 12, 0x65}, {5, 19, 0x63},
                              {5, 20, 0x00}, {0, 21, 0x00}, {5, 31, 0x00}};
    for (const Case& c : cases) {
        // Row 3, column 12 gives position 3 * 32 + 12 = 108.
        EXPECT_EQ(FactoryKeyCode(static_cast<std::size_t>(c.row * 32 + c.column)), c.usage)
            << "row " << c.row << " column " << c.column;
    }
    // Position 200 is row 6, column 8, below the last row listed above.
    EXPECT_EQ(FactoryKeyCode(200), 0);
}

// Fills plane 0 with the factory codes, so that before any edit ComputeMarks sees every key as
// unchanged.
ConfigImage FactoryImage() {
    ConfigImage image;
    for (std::size_t p = 0; p < kKeyPositionCount; ++p)
        image.plane(0, p) = FactoryKeyCode(p);
    return image;
}

// A key is marked when its plane 1 byte is non-zero or its plane 0 code differs from the factory
// code. Edits to planes 2 and 3 alone mark nothing.
TEST(ComputeMarks, MarksKeysWithPlaneOneSetOrAChangedCode) {
    ConfigImage image = FactoryImage();
    image.plane(1, KeyPosition(3)) = 0x01;   // an assignment type
    image.plane(0, KeyPosition(20)) = 0x04;  // sends A instead
    image.plane(2, KeyPosition(30)) = 0x55;  // planes 2 and 3 alone do not count
    image.plane(3, KeyPosition(31)) = 0x55;
    std::array<std::uint8_t, kKeyMarksSize> marks{};
    // ComputeMarks only sets marks here, so a mark set before the call survives even when its key
    // is unchanged.
    marks[50] = 1;  // an earlier mark stays
    ComputeMarks(image, marks);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const bool expected = i == 3 || i == 20 || i == 50;
        EXPECT_EQ(marks[i], expected ? 1 : 0) << "key " << i;
    }
}

// Key 100 is the exception: its mark is cleared even when it was set before the call and both of
// its planes differ.
TEST(ComputeMarks, KeyHundredIsNeverMarked) {
    ConfigImage image = FactoryImage();
    image.plane(1, KeyPosition(100)) = 0x02;
    image.plane(0, KeyPosition(100)) = 0x04;
    std::array<std::uint8_t, kKeyMarksSize> marks{};
    marks[100] = 1;
    ComputeMarks(image, marks);
    EXPECT_EQ(marks[100], 0);
}

TEST(StaticColourRule, OnlyStaticWithMulticolourBecomesWhite) {
    struct Case {
        std::uint8_t effect, colour, expected;
    };
    // Only effect 0 with colour 0 changes, to 7. Effect 2 or 11 with colour 0 keeps colour 0, and
    // effect 0 with colour 3 keeps 3.
    constexpr Case cases[] = {{0, 0, 7}, {2, 0, 0}, {0, 3, 3}, {11, 0, 0}};
    for (const Case& c : cases) {
        ConfigImage image;
        image.effect() = c.effect;
        image.colour() = c.colour;
        ApplyStaticColourRule(image);
        EXPECT_EQ(image.colour(), c.expected) << int(c.effect) << "/" << int(c.colour);
        // Ties the effect() and colour() accessors to fixed byte offsets 7437 and 7441 of the
        // image.
        EXPECT_EQ(image.at(7437), c.effect);  // effect lives at image offset 7437
        EXPECT_EQ(image.at(7441), image.colour());
    }
}

// Each of the five sets takes 64 bytes after the report id byte, in the order red, green, blue,
// with each bitmap 18 bytes long. Key 15 has DIY bit 16, which is byte 16 >> 3 = 2, mask 1 << 0 =
// 1.
TEST(DiyColours, KeyFifteenUsesByteTwoMaskOneOfEachBitmap) {
    ConfigImage image;
    SetDiyColour(image, 1, 15, 0x01);  // red
    const std::size_t data = kDiyPageReportOffset + 1;
    EXPECT_EQ(image.at(data + 2), 0x01);
    EXPECT_EQ(image.at(data + 18 + 2), 0x00);
    // Colour 0x06 sets the green and blue bits. In set 3 these bitmaps start at 128 + 18 and 128 +
    // 36.
    SetDiyColour(image, 3, 15, 0x06);  // green and blue in set 3
    EXPECT_EQ(image.at(data + 128 + 18 + 2), 0x01);
    EXPECT_EQ(image.at(data + 128 + 36 + 2), 0x01);
    EXPECT_EQ(GetDiyColour(image, 3, 15), 0x06);
    EXPECT_EQ(GetDiyColour(image, 1, 15), 0x01);
}

TEST(DiyColours, WritingOneKeyKeepsItsNeighboursAndTheKeyboardsOwnBytes) {
    ConfigImage image;
    // Sets every bit from the report id to the end of the image, so any bit that a write clears
    // shows up in the count below.
    std::fill(image.bytes.begin() + kDiyPageReportOffset, image.bytes.end(), 0xFF);
    SetDiyColour(image, 5, 103, 0x00);
    const std::size_t bit = KeyDiyBit(103);
    for (int set = 1; set <= 5; ++set) {
        for (std::size_t key = 0; key < kKeyCount; ++key) {
            const std::uint8_t expected = (set == 5 && key == 103) ? 0 : 7;
            ASSERT_EQ(GetDiyColour(image, set, key), expected) << set << "/" << key;
        }
    }
    // Only the three bits changed; data bytes 320-511 and the report id are untouched.
    int cleared = 0;
    // Counts zero bits, which is 8 minus the set bits, across the DIY page and the rest of the
    // image.
    for (std::size_t i = kDiyPageReportOffset; i < kConfigImageSize; ++i) {
        cleared += 8 - __builtin_popcount(image.at(i));
    }
    EXPECT_EQ(cleared, 3);
    // Blue bitmap of set 5: offset 4 * 64 = 256, plus 36 for blue, plus the byte and mask of bit
    // 139 of key 103.
    EXPECT_EQ(image.at(kDiyPageReportOffset + 1 + 256 + 36 + (bit >> 3)) & (1 << (bit & 7)), 0);
    // Sets 6 and 0 are outside 1-5. Writing to them changes nothing, and reading set 6 returns 0.
    SetDiyColour(image, 6, 0, 0x00);  // no sixth set
    SetDiyColour(image, 0, 0, 0x00);
    EXPECT_EQ(GetDiyColour(image, 6, 0), 0);
    // Bytes 320 onward of the page data sit past the five 64-byte sets and must keep 0xFF.
    for (std::size_t i = kDiyPageReportOffset + 1 + 320; i < kConfigImageSize; ++i) {
        ASSERT_EQ(image.at(i), 0xFF);
    }
}

TEST(KeyRecordsReset, ZeroesEveryRecordThenWritesTheVirtualKeys) {
    auto records = std::make_unique<KeyRecords>();
    // Fills every record with 0xAB first, so any byte the reset misses shows up as 0xAB.
    records->bytes.fill(0xAB);
    ResetKeyRecords(*records);
    for (std::size_t i = 0; i < kKeyRecordCount; ++i) {
        const std::uint8_t* r = records->record(i);
        // Byte 0 gets the default virtual-key code of the key, or 0 for records past the last key,
        // and every other byte is zeroed.
        EXPECT_EQ(r[0], i < kKeyCount ? DefaultKeyVk[i] : 0) << "record " << i;
        EXPECT_TRUE(std::all_of(r + 1, r + kKeyRecordSize, [](std::uint8_t b) { return b == 0; }))
            << "record " << i;
    }
}

TEST(SnapshotTest, CopiesImageAndRecords) {
    auto state = std::make_unique<ConfigState>();
    state->image.at(11) = 4;
    state->keyRecords.record(7)[5] = 9;
    Snapshot(*state);
    // Changes the live image after the snapshot, to prove the saved copy does not follow it.
    state->image.at(11) = 8;
    EXPECT_EQ(state->savedConfigImage.at(11), 4);
    EXPECT_EQ(state->savedKeyRecords.record(7)[5], 9);
    // Snapshot also resets the hover entry of keyMarks to kNoKey.
    EXPECT_EQ(state->keyMarks[kHoverMarkEntry], kNoKey);
}

}  // namespace
}  // namespace qv519
