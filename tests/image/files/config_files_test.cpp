/*
 * Checks the keymap file and the small text files read at start-up against real files in a
 * temporary directory. The keymap file is the config image bytes followed by the key-record bytes.
 * A full load fills both parts from the start of the file. Key-records mode fills only the records
 * and keeps the image in memory. Both load modes then rewrite byte 0 of the default-key records
 * with the default virtual-key codes. Other tests cover creating a missing file, leaving an
 * unreadable one alone, restoring the last saved state on exit and keeping the old file when a
 * write fails, as well as how the version digits and the language setting are parsed.
 */
#include "config_app/image/config_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config_app/keys/key_names.h"
#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadAll;
using test::TempDir;

// Expected file layout: every image byte, then every record byte, with nothing between them.
Bytes Concat(const ConfigImage& image, const KeyRecords& records) {
    Bytes bytes(image.bytes.begin(), image.bytes.end());
    bytes.insert(bytes.end(), records.bytes.begin(), records.bytes.end());
    return bytes;
}

Bytes ImageBytes(const ConfigImage& image) {
    return Bytes(image.bytes.begin(), image.bytes.end());
}

Bytes RecordBytes(const KeyRecords& records) {
    return Bytes(records.bytes.begin(), records.bytes.end());
}

// The key records part of a keymap image as a load leaves it: byte 0 of records 0-103 holds
// the default virtual-key codes.
Bytes WithDefaultVks(Bytes records) {
    // Record i starts at i * kKeyRecordSize, so only the first byte of each of the first
    // kDefaultKeyCount records changes.
    for (std::size_t i = 0; i < kDefaultKeyCount; ++i) {
        records[i * kKeyRecordSize] = DefaultKeyVk[i];
    }
    return records;
}

class KeymapFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state_ = std::make_unique<ConfigState>();
        // Memory before a load, distinct from every file the tests write.
        const Bytes before = test::Pattern(kKeymapFileSize, 101);
        // Memory starts from pattern 101 and the file from pattern 7. This lets each byte after a
        // load show whether it came from the file or was kept.
        std::copy_n(before.begin(), kConfigImageSize, state_->image.bytes.begin());
        std::copy_n(before.begin() + kConfigImageSize, kKeyRecordsSize,
                    state_->keyRecords.bytes.begin());
        file_ = test::Pattern(kKeymapFileSize, 7);
    }

    fs::path Path() const { return dir_ / kKeymapFileName; }

    TempDir dir_;
    std::unique_ptr<ConfigState> state_;
    Bytes file_;
};

TEST_F(KeymapFileTest, WriteIsTheImageThenTheRecords) {
    ASSERT_TRUE(WriteKeymapFile(Path(), state_->image, state_->keyRecords));
    const Bytes written = ReadAll(Path());
    // 208464 is kKeymapFileSize: the image size plus the records size.
    ASSERT_EQ(written.size(), 208464u);
    EXPECT_EQ(written, Concat(state_->image, state_->keyRecords));
}

TEST_F(KeymapFileTest, FullLoadTakesBothPartsAndRewritesTheVirtualKeys) {
    test::WriteRaw(Path(), file_);
    const KeymapLoadResult result = LoadKeymapFull(Path(), state_->image, state_->keyRecords);
    EXPECT_EQ(result.status, KEYMAP_READ);
    EXPECT_EQ(ImageBytes(state_->image), Bytes(file_.begin(), file_.begin() + kConfigImageSize));
    EXPECT_EQ(RecordBytes(state_->keyRecords),
              WithDefaultVks(Bytes(file_.begin() + kConfigImageSize, file_.end())));
    // A full load leaves an existing file byte for byte as it was.
    EXPECT_EQ(ReadAll(Path()), file_) << "a load does not rewrite an existing file";
}

TEST_F(KeymapFileTest, ShortFileFillsFromItsStartAndLeavesTheRest) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{5000}, std::size_t{20000}}) {
        // Re-runs SetUp so each size starts from the same memory and file pattern, since the
        // previous load changed state_. The temporary directory is not recreated.
        SetUp();
        test::WriteRaw(Path(), Bytes(file_.begin(), file_.begin() + size));
        Bytes expected = Concat(state_->image, state_->keyRecords);
        // A short file replaces only its own number of leading bytes of the combined image and
        // records. Every later byte keeps the earlier memory.
        std::copy_n(file_.begin(), size, expected.begin());
        // A short or empty file still counts as a read and not as a failure.
        ASSERT_EQ(LoadKeymapFull(Path(), state_->image, state_->keyRecords).status, KEYMAP_READ);
        EXPECT_EQ(ImageBytes(state_->image),
                  Bytes(expected.begin(), expected.begin() + kConfigImageSize))
            << size;
        EXPECT_EQ(RecordBytes(state_->keyRecords),
                  WithDefaultVks(Bytes(expected.begin() + kConfigImageSize, expected.end())))
            << size;
    }
}

TEST_F(KeymapFileTest, MissingFileIsCreatedFromTheCurrentImageAndZeroedRecords) {
    const Bytes image = ImageBytes(state_->image);
    for (const bool keyRecordsMode : {false, true}) {
        // Removes the file that the previous iteration created, so both modes take the create
        // path.
        fs::remove(Path());
        const KeymapLoadResult result =
            keyRecordsMode ? LoadKeymapKeyRecords(Path(), state_->image, state_->keyRecords)
                           : LoadKeymapFull(Path(), state_->image, state_->keyRecords);
        EXPECT_EQ(result.status, KEYMAP_CREATED);
        Bytes expectedFile = image;
        // The created file holds the current image, and zeros in place of the records.
        expectedFile.resize(kKeymapFileSize, 0);
        EXPECT_EQ(ReadAll(Path()), expectedFile) << keyRecordsMode;
        EXPECT_EQ(ImageBytes(state_->image), image);
        // Records are zeroed, not kept, when the file is created, and then take the default
        // virtual-key codes.
        EXPECT_EQ(RecordBytes(state_->keyRecords), WithDefaultVks(Bytes(kKeyRecordsSize, 0)));
    }
}

TEST_F(KeymapFileTest, KeyRecordsModeKeepsTheImageAndRewritesTheVirtualKeys) {
    test::WriteRaw(Path(), file_);
    const Bytes image = ImageBytes(state_->image);
    EXPECT_EQ(LoadKeymapKeyRecords(Path(), state_->image, state_->keyRecords).status, KEYMAP_READ);
    EXPECT_EQ(ImageBytes(state_->image), image);
    EXPECT_EQ(RecordBytes(state_->keyRecords),
              WithDefaultVks(Bytes(file_.begin() + kConfigImageSize, file_.end())));
}

TEST_F(KeymapFileTest, KeyRecordsModeWithAFileShorterThanTheImageKeepsTheRecords) {
    // 11000 bytes end inside the image part, so no record bytes come from the file and only the
    // virtual-key bytes change.
    test::WriteRaw(Path(), Bytes(file_.begin(), file_.begin() + 11000));
    const Bytes records = RecordBytes(state_->keyRecords);
    EXPECT_EQ(LoadKeymapKeyRecords(Path(), state_->image, state_->keyRecords).status, KEYMAP_READ);
    EXPECT_EQ(RecordBytes(state_->keyRecords), WithDefaultVks(records));
}

TEST_F(KeymapFileTest, UnreadableFileIsNeitherUsedNorReplaced) {
    // A directory at the file path makes the read fail, which is different from the file being
    // missing.
    fs::create_directory(Path());
    const Bytes image = ImageBytes(state_->image);
    const Bytes records = RecordBytes(state_->keyRecords);
    const KeymapLoadResult result = LoadKeymapFull(Path(), state_->image, state_->keyRecords);
    EXPECT_EQ(result.status, KEYMAP_READ_FAILED);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(ImageBytes(state_->image), image);
    // Even on a failed read, the records still get the default virtual-key codes.
    EXPECT_EQ(RecordBytes(state_->keyRecords), WithDefaultVks(records));
    // A failed read does not remove or replace what stands at the path.
    EXPECT_TRUE(fs::is_directory(Path()));
}

TEST_F(KeymapFileTest, MissingFileThatCannotBeCreatedIsReported) {
    // The parent directory does not exist, so creating the file fails.
    const fs::path path = dir_ / "gone" / kKeymapFileName;
    const KeymapLoadResult result = LoadKeymapFull(path, state_->image, state_->keyRecords);
    EXPECT_EQ(result.status, KEYMAP_CREATE_FAILED);
    EXPECT_FALSE(result.error.empty());
    // The records are zeroed before the create attempt, and stay zeroed after it fails.
    EXPECT_EQ(RecordBytes(state_->keyRecords), WithDefaultVks(Bytes(kKeyRecordsSize, 0)));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(KeymapFileTest, ExitWriteRestoresTheFileAsOfTheLastSave) {
    // Save: snapshot, then the file.
    Snapshot(*state_);
    ASSERT_TRUE(WriteKeymapFile(Path(), state_->image, state_->keyRecords));
    const Bytes atSave = ReadAll(Path());
    // A key assignment afterwards changes the image and records and writes the file.
    state_->image.plane(0, 5) ^= 0xFF;
    state_->keyRecords.record(3)[1] ^= 0xFF;
    ASSERT_TRUE(WriteKeymapFile(Path(), state_->image, state_->keyRecords));
    ASSERT_NE(ReadAll(Path()), atSave);

    // The exit write uses the saved snapshot and not the live image, so the later key assignment
    // is undone in the file.
    ASSERT_TRUE(WriteKeymapOnExit(Path(), *state_));
    EXPECT_EQ(ReadAll(Path()), atSave);
}

TEST_F(KeymapFileTest, WriteThatRunsOutOfSpaceLeavesThePreviousFile) {
    test::WriteRaw(Path(), file_);
    FileWriteResult result;
    {
        // A size limit of 100000 bytes, below the 208464-byte file, makes the write fail part way.
        // The limit ends at the closing brace.
        test::FileSizeLimit limit(100000);
        result = WriteKeymapFile(Path(), state_->image, state_->keyRecords);
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(ReadAll(Path()), file_);
    // After the failed write, only the keymap file is in the directory, so no partial or side file
    // is left behind.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kKeymapFileName});
}

struct VersionCase {
    const char* text;
    std::array<std::uint8_t, 4> version;
};

TEST(FileVersion, DigitsAtBytesFiveAndSeven) {
    // Byte 5 holds the major digit and byte 7 the minor digit, so "Ver: 2.3" gives {2, 3, 0, 0}. A
    // missing digit, a non-digit or an empty file gives all zeros, and text after byte 7 is
    // ignored.
    const VersionCase cases[] = {
        {"Ver: 2.3", {2, 3, 0, 0}}, {"Ver: 1.0", {1, 0, 0, 0}}, {"Ver: 9.9 and more", {9, 9, 0, 0}},
        {"Ver: 1.", {0, 0, 0, 0}},  {"", {0, 0, 0, 0}},         {"Ver: x.1", {0, 0, 0, 0}},
        {"Ver: 1.y", {0, 0, 0, 0}},
    };
    TempDir dir;
    for (const VersionCase& c : cases) {
        const std::string text = c.text;
        test::WriteRaw(dir / kVersionFileName, Bytes(text.begin(), text.end()));
        EXPECT_EQ(ReadFileVersion(dir / kVersionFileName), c.version) << '"' << text << '"';
    }
    // A path that cannot be opened also gives all zeros.
    EXPECT_EQ(ReadFileVersion(dir / "missing" / kVersionFileName),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

struct LanguageCase {
    const char* file;
    std::uint16_t languageId;
};

TEST(Language, OnlyExactlyChineseSelectsChinese) {
    // Only the value chinese under Language, in [General] or with no section header, gives id 4.
    // Spaces around the '=', CRLF line ends and surrounding quotes are accepted. Any other case,
    // key spelling, section or an over-long value gives id 9.
    const LanguageCase cases[] = {
        {"[General]\nLanguage=chinese\n", 4},
        {"[General]\r\nLanguage = chinese\r\n", 4},
        {"Language=chinese", 4},
        {"[General]\nLanguage=\"chinese\"\n", 4},
        {"[Other]\nLanguage=chinese\n[General]\nLanguage=english\n", 9},
        {"[General]\nLanguage=Chinese\n", 9},
        {"[General]\nLanguage=CHINESE\n", 9},
        {"[General]\nLanguage=english\n", 9},
        {"[General]\nLanguage=chinesechinesechinesechinesechinesechinesechinesechinese\n", 9},
        {"[General]\nlanguage=chinese\n", 9},
        {"[Other]\nLanguage=chinese\n", 9},
        {"", 9},
    };
    TempDir dir;
    for (const LanguageCase& c : cases) {
        const std::string text = c.file;
        test::WriteRaw(dir / "QV519.conf", Bytes(text.begin(), text.end()));
        EXPECT_EQ(ReadLanguageId(dir / "QV519.conf"), c.languageId) << text;
    }
    EXPECT_EQ(ReadLanguageId(dir / "none.conf"), kLanguageEnglish);
    EXPECT_EQ(LanguageIdFromSetting("chinese"), kLanguageChinese);
    // The match is case-sensitive, so "Chinese" falls back to English.
    EXPECT_EQ(LanguageIdFromSetting("Chinese"), kLanguageEnglish);
}

}  // namespace
}  // namespace qv519
