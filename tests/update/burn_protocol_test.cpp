/*
 * Checks the byte layout of the burn protocol: the command reports on report id 5, the enter-boot
 * report, and the data reports on id 6 that carry one 2048-byte block. It also checks the decoders
 * for the burn mask and read replies, and the progress arithmetic and its text. BurnImage is
 * checked for padding a file to whole blocks and for refusing empty, oversized or unreadable
 * images. Each expectation is a literal byte list or count, so any change to an encoder's layout
 * fails here.
 */
#include "update_app/burn_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/paths/test_files.h"

namespace qv519::update {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a fixed-size report into a vector, so that encoders with different report types can share
// one table and compare with EXPECT_EQ.
template <class Report>
Bytes ToBytes(const Report& report) {
    return Bytes(report.begin(), report.end());
}

struct EncoderCase {
    const char* name;
    Bytes actual;
    Bytes expected;
};

TEST(BurnProtocolTest, CommandEncodersGiveTheExactReports) {
    const std::array<std::uint8_t, 4> data = {0xDE, 0xAD, 0xBE, 0xEF};
    // Multi-byte fields go low byte first. For example, WriteRequest(0xFF80, 8) gives 80 FF then
    // 08 00. DeviceInfoTail instead puts the low 16 bits of the serial high byte first, so
    // 0x12345678 gives 56 78.
    const EncoderCase cases[] = {
        {"EraseChip", ToBytes(EncodeEraseChip()), {0x05, 0x45, 0x45, 0x45, 0x45, 0x45}},
        {"WriteRequest image",
         ToBytes(EncodeWriteRequest(0, 0x2000)),
         {0x05, 0x57, 0x00, 0x00, 0x00, 0x20}},
        {"WriteRequest info",
         ToBytes(EncodeWriteRequest(0xFF80, 8)),
         {0x05, 0x57, 0x80, 0xFF, 0x08, 0x00}},
        {"ReadRequest counter",
         ToBytes(EncodeReadRequest(0xFCF0, 4)),
         {0x05, 0x52, 0xF0, 0xFC, 0x04, 0x00}},
        {"ReadRequest full image",
         ToBytes(EncodeReadRequest(0, 0xF000)),
         {0x05, 0x52, 0x00, 0x00, 0x00, 0xF0}},
        {"ReadReply", ToBytes(EncodeReadReplyRequest()), {0x05, 0x72, 0x00, 0x00, 0x00, 0x00}},
        {"WriteBytes", ToBytes(EncodeWriteBytes(data)), {0x05, 0x77, 0xDE, 0xAD, 0xBE, 0xEF}},
        {"ErasePage", ToBytes(EncodeErasePage()), {0x05, 0x65, 0xFF, 0x00, 0x00, 0x00}},
        {"Finish", ToBytes(EncodeFinish()), {0x05, 0x55, 0x55, 0x55, 0x55, 0x55}},
        {"EnterBoot in 8", EncodeEnterBoot(8), {0x05, 0x75, 0, 0, 0, 0, 0, 0}},
        {"DeviceInfoTail 90 degrees 0x1235",
         ToBytes(DeviceInfoTail(2, 0x1235)),
         {0x02, 0x00, 0x12, 0x35}},
        {"DeviceInfoTail keeps the low 16 bits",
         ToBytes(DeviceInfoTail(4, 0x12345678)),
         {0x04, 0x00, 0x56, 0x78}},
    };
    for (const EncoderCase& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(BurnProtocolTest, EnterBootFillsTheCollectionsWholeFeatureLength) {
    // 1025 bytes, minus the id and the opcode, leaves 1023 bytes that must all be zero.
    const Bytes report = EncodeEnterBoot(1025);
    ASSERT_EQ(report.size(), 1025u);
    EXPECT_EQ(report[0], 0x05);
    EXPECT_EQ(report[1], 0x75);
    EXPECT_EQ(std::count(report.begin(), report.end(), 0), 1023);
}

TEST(BurnProtocolTest, DataReportsCarryIdOpcodeAndTheBlock) {
    std::array<std::uint8_t, BURN_BLOCK_SIZE> block;
    for (std::size_t i = 0; i < block.size(); ++i) {
        // The values change from byte to byte, so a block that is shifted or cut would fail the
        // comparison at offset 2.
        block[i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    const DataReport write = EncodeDataBlockWrite(block);
    EXPECT_EQ(write[0], 0x06);
    EXPECT_EQ(write[1], 0x77);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), write.begin() + 2));

    const DataReport read = EncodeDataBlockReadRequest();
    EXPECT_EQ(read[0], 0x06);
    EXPECT_EQ(read[1], 0x72);
    EXPECT_EQ(std::count(read.begin() + 2, read.end(), 0), 2048);
}

TEST(BurnProtocolTest, BurnMaskDecodesAsAThermometer) {
    // Only masks whose set bits are a run from bit 0 count down: each set bit removes one of the 8
    // burns. Any other mask, like 0x05 or 0x80, and also 0xFF, gives 0.
    const std::pair<std::uint8_t, int> cases[] = {
        {0x00, 8}, {0x01, 7}, {0x03, 6}, {0x07, 5}, {0x0F, 4}, {0x1F, 3}, {0x3F, 2},
        {0x7F, 1}, {0xFF, 0}, {0x05, 0}, {0x02, 0}, {0x80, 0}, {0xFE, 0},
    };
    for (const auto& [mask, left] : cases) {
        EXPECT_EQ(DecodeTimesLeft(mask), left) << "mask " << int(mask);
    }
}

TEST(BurnProtocolTest, ReadReplyDataAreBytesTwoToFive) {
    const CommandReport reply = {0x05, 0x72, 0x61, 0x00, 0x00, 0x07};
    EXPECT_EQ(ToBytes(DecodeReadReply(reply)), (Bytes{0x61, 0x00, 0x00, 0x07}));
}

TEST(BurnProtocolTest, ProgressIsThePartOfThePaddedImageSentSoFar) {
    // 0x2000 is four 2048-byte blocks, so after block 0 the progress is 1 × 2048 / 8192 = 25%, and
    // after block 3 it is 100%.
    EXPECT_EQ(ProgressPercent(0, 0x2000), 25.0f);
    EXPECT_EQ(ProgressPercent(3, 0x2000), 100.0f);
    EXPECT_EQ(ProgressPercent(0, MAX_IMAGE_SIZE), static_cast<float>(2048.0 / 61440 * 100));
    EXPECT_EQ(FormatProgressText("Send data--%.2f%%", 25.0f), "Send data--25.00%");
    // 2048 / 61440 × 100 = 3.333…, which prints as 3.33.
    EXPECT_EQ(FormatProgressText("Read data--%.2f%%", ProgressPercent(0, MAX_IMAGE_SIZE)),
              "Read data--3.33%");
    // A language text is never a printf format: other conversions stay as they are.
    EXPECT_EQ(FormatProgressText("%s %d %.2f", 100.0f), "%s %d 100.00");
}

TEST(BurnImageTest, PadsToWholeBlocksWithZeros) {
    // 0x1801 = 6145 bytes fills three blocks (6144 bytes) plus one byte. That makes four blocks, a
    // padded length of 0x2000, and a last block holding one 0x5A followed by 2047 zeros.
    Bytes bytes(0x1801, 0x5A);
    const auto image = BurnImage::FromBytes(bytes);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->paddedLength(), 0x2000u);
    EXPECT_EQ(image->blockCount(), 4u);
    const auto last = image->Block(3);
    EXPECT_EQ(last[0], 0x5A);
    EXPECT_EQ(std::count(last.begin() + 1, last.end(), 0), 2047);
    // An exact block gets no extra block, and a single byte still rounds up to one whole block.
    EXPECT_EQ(BurnImage::FromBytes(Bytes(2048, 1))->paddedLength(), 2048u);
    EXPECT_EQ(BurnImage::FromBytes(Bytes(1, 1))->paddedLength(), 2048u);
}

TEST(BurnImageTest, EmptyAndOversizedImagesCannotBeMade) {
    EXPECT_FALSE(BurnImage::FromBytes({}).has_value());
    EXPECT_FALSE(BurnImage::FromBytes(Bytes(MAX_IMAGE_SIZE + 1)).has_value());
    // 61440 bytes is the largest image accepted, exactly 30 blocks; one byte more is refused.
    const auto full = BurnImage::FromBytes(Bytes(MAX_IMAGE_SIZE, 7));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->blockCount(), 30u);
}

TEST(BurnImageTest, LoadReadsTheFileAndRefusesWhatMustNotBeBurned) {
    test::TempDir dir;
    test::WriteRaw(dir / "ok.bin", Bytes(MAX_IMAGE_SIZE, 9));
    test::WriteRaw(dir / "big.bin", Bytes(MAX_IMAGE_SIZE + 1, 9));
    test::WriteRaw(dir / "empty.bin", Bytes{});
    // A folder that bears an image name cannot be read as an image, so it fails like a missing
    // file.
    std::filesystem::create_directory(dir / "folder.bin");
    const std::pair<const char*, ImageFileResult> cases[] = {
        {"ok.bin", IMAGE_OK},
        {"big.bin", IMAGE_TOO_BIG},
        {"empty.bin", IMAGE_EMPTY},
        {"missing.bin", IMAGE_OPEN_FAIL},
        {"folder.bin", IMAGE_OPEN_FAIL},
    };
    for (const auto& [name, want] : cases) {
        std::optional<BurnImage> image;
        EXPECT_EQ(BurnImage::Load((dir / name).string(), image), want) << name;
        // The output is set only when the result is IMAGE_OK. Every refusal leaves it empty.
        EXPECT_EQ(image.has_value(), want == IMAGE_OK) << name;
        if (image) {
            EXPECT_EQ(image->blockCount(), 30u);
            EXPECT_EQ(image->bytes().size(), MAX_IMAGE_SIZE);
        }
    }
}

}  // namespace
}  // namespace qv519::update
