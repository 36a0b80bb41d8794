#include "update_app/hex_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/paths/test_files.h"

namespace qv519::update {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kHexDir = std::string(QV519_TEST_DATA) + "/hex/";

struct HexCase {
    const char* name;
    int result;
    std::size_t length;  // on HEX_OK
    int line;            // refused line, 0 when none
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.name;
}

class HexGoldenTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexGoldenTest, LoadsAsExpected) {
    const HexCase& c = GetParam();
    // A canary fill shows what the loader wrote and that a failure writes nothing.
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE, 0xA5);
    const HexLoad load =
        LoadHexImage(kHexDir + c.name + ".hex", std::span<std::uint8_t, MAX_IMAGE_SIZE>(image));
    EXPECT_EQ(load.result, c.result);
    EXPECT_EQ(load.line, c.line);
    if (c.result == HEX_OK) {
        EXPECT_EQ(load.length, c.length);
        EXPECT_TRUE(load.message.empty());
        const Bytes expected = test::ReadAll(kHexDir + c.name + ".bin");
        ASSERT_EQ(expected.size(), c.length) << "golden file and table disagree";
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
        EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(load.length),
                                image.end(), [](std::uint8_t b) { return b == 0xA5; }));
    } else {
        EXPECT_FALSE(load.message.empty());
        EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) {
            return b == 0xA5;
        })) << "a failed load left a partial image";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexGoldenTest,
    ::testing::Values(
        // Only the end record: success, length 0.
        HexCase{"end_only", HEX_OK, 0, 0},
        // 16 bytes at 0x0100: length 0x0110, bytes below 0x0100 are 0x00.
        HexCase{"sixteen_at_0100", HEX_OK, 0x0110, 0},
        // The last byte lands at 0xEFFF: the whole image.
        HexCase{"ends_at_efff", HEX_OK, 0xF000, 0},
        // 16 bytes from 0xEFF8: the ninth byte is past the image.
        HexCase{"crosses_f000", HEX_TOO_BIG, 0, 2},
        // Even without data, an address of 0xF000 is outside.
        HexCase{"count0_at_f000", HEX_TOO_BIG, 0, 2}, HexCase{"wrong_checksum", HEX_OK, 32, 0},
        // A record at 0xF000 after the end record is never read.
        HexCase{"lines_after_end", HEX_OK, 16, 0},
        // Type 04's data bytes 00 00 overwrite addresses 0 and 1.
        HexCase{"type04", HEX_OK, 16, 0},
        // CR LF: the end record is still recognised, so the record after it is not read.
        HexCase{"crlf", HEX_OK, 32, 0},
        // The count asks for 16 bytes; the line holds fewer.
        HexCase{"cut_line", HEX_BAD_RECORD, 0, 2},
        // ":00000001ff" is a record of count 0 at 0; the record after it is stored.
        HexCase{"end_lowercase", HEX_OK, 16, 0},
        // 255 data bytes on one line of 521 characters.
        HexCase{"long_record", HEX_OK, 255, 0}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST(HexImageTest, CrossingRecordFailsWithTheOutOfRangeMessage) {
    test::TempDir dir;
    const auto path = (dir / "cross.hex").string();
    const std::string text =
        ":10EFF800000102030405060708090A0B0C0D0E0F00\n"
        ":00000001FF\n";
    test::WriteRaw(path, Bytes(text.begin(), text.end()));
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE, 0xA5);
    const HexLoad load = LoadHexImage(path, std::span<std::uint8_t, MAX_IMAGE_SIZE>(image));
    EXPECT_EQ(load.result, HEX_TOO_BIG);
    EXPECT_EQ(load.message, path + "對應目標文件超過60K！");
}

TEST(HexImageTest, MissingFileGivesResultOneWithItsMessage) {
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE, 0xA5);
    const std::string path = kHexDir + "no_such_file.hex";
    const HexLoad load = LoadHexImage(path, std::span<std::uint8_t, MAX_IMAGE_SIZE>(image));
    EXPECT_EQ(load.result, HEX_FILE_MISSING);
    EXPECT_EQ(load.message, path + "不存在！");
    EXPECT_EQ(image[0], 0xA5);
}

TEST(HexImageTest, CutLineMessageNamesTheFileAndTheLine) {
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE);
    const std::string path = kHexDir + "cut_line.hex";
    const HexLoad load = LoadHexImage(path, std::span<std::uint8_t, MAX_IMAGE_SIZE>(image));
    ASSERT_EQ(load.result, HEX_BAD_RECORD);
    EXPECT_NE(load.message.find(path), std::string::npos);
    EXPECT_NE(load.message.find("line 2"), std::string::npos);
}

TEST(HexImageTest, RecordTooShortForItsAddressIsRefused) {
    test::TempDir dir;
    const auto path = (dir / "short.hex").string();
    const std::string text = ":10000\n:00000001FF\n";
    test::WriteRaw(path, Bytes(text.begin(), text.end()));
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE);
    EXPECT_EQ(LoadHexImage(path, std::span<std::uint8_t, MAX_IMAGE_SIZE>(image)).result,
              HEX_BAD_RECORD);
}

TEST(HexImageTest, LastLineWithoutLineFeedIsStillRead) {
    test::TempDir dir;
    const auto path = (dir / "nolf.hex").string();
    const std::string text = ":0100000000FF\n:01000500AB4F";  // no LF, no end record
    test::WriteRaw(path, Bytes(text.begin(), text.end()));
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE, 0x11);
    const HexLoad load = LoadHexImage(path, std::span<std::uint8_t, MAX_IMAGE_SIZE>(image));
    ASSERT_EQ(load.result, HEX_OK);
    EXPECT_EQ(load.length, 6u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 7), (Bytes{0, 0, 0, 0, 0, 0xAB, 0x11}));
}

TEST(HexImageTest, BinPathReplacesTheTextAfterTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/fw/kb.hex", "/fw/kb.bin"},
        {"/fw.v2/kb.v3.HEX", "/fw.v2/kb.v3.bin"},
        {"/fw.v2/kb", "/fw.bin"},  // the last '.' may sit in a folder name
        {"kb.", "kb.bin"},
        {"kb", "bin"},
    };
    for (const auto& [hex, bin] : cases) {
        EXPECT_EQ(BinPathFor(hex), bin) << hex;
    }
}

TEST(ConvertHexToBinTest, WritesTheImageBesideTheHexFile) {
    test::TempDir dir;
    const auto hex = dir / "kb.hex";
    const Bytes text = test::ReadAll(kHexDir + "sixteen_at_0100.hex");
    test::WriteRaw(hex, text);
    const HexLoad load = ConvertHexToBin(hex.string());
    EXPECT_EQ(load.result, HEX_OK);
    EXPECT_EQ(test::ReadAll(dir / "kb.bin"), test::ReadAll(kHexDir + "sixteen_at_0100.bin"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"kb.bin", "kb.hex"}));
}

TEST(ConvertHexToBinTest, EndRecordOnlyWritesAnEmptyImageFile) {
    test::TempDir dir;
    test::WriteRaw(dir / "kb.hex", test::ReadAll(kHexDir + "end_only.hex"));
    EXPECT_EQ(ConvertHexToBin((dir / "kb.hex").string()).result, HEX_OK);
    ASSERT_TRUE(std::filesystem::exists(dir / "kb.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir / "kb.bin"), 0u);
}

TEST(ConvertHexToBinTest, FailedConversionRemovesTheOldImageFile) {
    // An image of an earlier firmware must not be burned in place of the file just chosen.
    const char* failing[] = {"crosses_f000", "cut_line"};
    for (const char* name : failing) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        test::WriteRaw(dir / "kb.hex", test::ReadAll(kHexDir + name + ".hex"));
        test::WriteRaw(dir / "kb.bin", Bytes{1, 2, 3});
        const HexLoad load = ConvertHexToBin((dir / "kb.hex").string());
        EXPECT_NE(load.result, HEX_OK);
        EXPECT_FALSE(load.message.empty());
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"kb.hex"});
    }
}

TEST(ConvertHexToBinTest, MissingHexFileLeavesNoImageFile) {
    test::TempDir dir;
    const HexLoad load = ConvertHexToBin((dir / "kb.hex").string());
    EXPECT_EQ(load.result, HEX_FILE_MISSING);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(ConvertHexToBinTest, FirmwareNamedLikeItsImageIsNeverOverwritten) {
    test::TempDir dir;
    const Bytes text = test::ReadAll(kHexDir + "sixteen_at_0100.hex");
    test::WriteRaw(dir / "kb.bin", text);
    // Two names of one file: the HEX file's image path leads back to the HEX file.
    std::filesystem::create_symlink(dir / "kb.bin", dir / "link.hex");
    std::filesystem::create_symlink(dir / "kb.bin", dir / "link.bin");
    for (const char* name : {"kb.bin", "link.hex"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ConvertHexToBin((dir / name).string()).result, HEX_BIN_NOT_WRITTEN);
        EXPECT_EQ(test::ReadAll(dir / "kb.bin"), text);
    }
}

TEST(ConvertHexToBinTest, UnwritableFolderIsReportedWithoutMessage) {
    test::TempDir dir;
    const auto hex = dir / "kb.hex";
    test::WriteRaw(hex, test::ReadAll(kHexDir + "sixteen_at_0100.hex"));
    // The image file's place is taken by a folder, so it cannot be written even as root.
    std::filesystem::create_directory(dir / "kb.bin");
    const HexLoad load = ConvertHexToBin(hex.string());
    EXPECT_EQ(load.result, HEX_BIN_NOT_WRITTEN);
    EXPECT_TRUE(load.message.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "kb.bin"));
}

}  // namespace
}  // namespace qv519::update
