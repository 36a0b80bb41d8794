/*
 * Tests the INI profile helpers first as pure text functions, which take a string and return a
 * value or new text, and then through the file-level calls on real files in a temporary directory.
 * Lookups and edits are table-driven: each row gives input text, section, key and the expected
 * result, and its label is streamed on failure. Write tests compare whole file contents, so they
 * fail on any byte changed outside the edited entry, a lost byte-order mark or line-end style, or
 * a stray extra file. Refused writes must leave both the file and the directory as they were.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

using test::TempDir;

// Turns the file's bytes into a string one byte per char, with no decoding, so byte-order marks,
// CR LF pairs and UTF-8 stay intact for exact comparison.
std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes the string's bytes unchanged, so a test can lay down CR LF ends and a byte-order mark
// exactly.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    test::WriteRaw(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// One lookup row; expected is nullopt when the key must not be found, which is a different result
// from a found empty value.
struct FindCase {
    const char* what;
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

class FindProfileValueTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindProfileValueTest, ReadsLikeTheWindowsProfileCalls) {
    const FindCase& c = GetParam();
    // The label `what` only feeds the failure message; two optionals compare equal only when both
    // are empty or both hold the same text.
    EXPECT_EQ(FindProfileValue(c.text, c.section, c.key), c.expected) << c.what;
}

// The rows pin down the lookup rules. Section and key names match without regard to case and with
// blanks trimmed. A leading byte-order mark and a CR before LF are ignored. One matched pair of
// quotes around the value is removed. The first matching key in the first section of that name
// wins. Lines starting with ';', lines without '=' and keys before any header are never entries.
// Test names use the row index because the labels hold spaces and quotes, which gtest does not
// accept in parameter names.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindProfileValueTest,
    ::testing::Values(
        FindCase{"plain", "[Firmware]\nPath=a.hex\n", "Firmware", "Path", "a.hex"},
        FindCase{"section case", "[FIRMWARE]\nPath=a.hex\n", "firmware", "Path", "a.hex"},
        FindCase{"key case", "[Device]\nSERIAL NUMBER=7\n", "Device", "Serial number", "7"},
        FindCase{"key with spaces, blanks around", "[Device]\n  serial number Increase  =  0  \n",
                 "Device", "serial number Increase", "0"},
        FindCase{"blanks inside brackets", "[ Device ]\nModel=X\n", "Device", "Model", "X"},
        FindCase{"CR LF line ends", "[Device]\r\nModel=K1\r\n", "Device", "Model", "K1"},
        FindCase{"no final line end", "[Device]\nModel=K1", "Device", "Model", "K1"},
        FindCase{"UTF-8 byte-order mark", "\xEF\xBB\xBF[Device]\nModel=K1\n", "Device", "Model",
                 "K1"},
        FindCase{"empty value", "[Device]\nModel=\n", "Device", "Model", ""},
        FindCase{"double quotes removed", "[F]\nPath=\"/a b/c.hex\"\n", "F", "Path", "/a b/c.hex"},
        FindCase{"single quotes removed", "[F]\nPath='x'\n", "F", "Path", "x"},
        FindCase{"unmatched quote kept", "[F]\nPath=\"x\n", "F", "Path", "\"x"},
        FindCase{"'=' inside the value", "[F]\nPath=a=b\n", "F", "Path", "a=b"},
        FindCase{"UTF-8 value", "[Device]\nModel=产品\n", "Device", "Model", "产品"},
        FindCase{"first of two keys", "[D]\nk=1\nK=2\n", "D", "k", "1"},
        FindCase{"first of two sections only", "[D]\na=1\n[d]\nb=2\n", "D", "b", std::nullopt},
        FindCase{"later section found", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
        FindCase{"key of another section", "[A]\nk=1\n[B]\n", "B", "k", std::nullopt},
        FindCase{"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        FindCase{"comment line", "[A]\n;k=1\n", "A", ";k", std::nullopt},
        FindCase{"line without '='", "[A]\nk\n", "A", "k", std::nullopt},
        FindCase{"missing section", "[A]\nk=1\n", "B", "k", std::nullopt},
        FindCase{"empty text", "", "A", "k", std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// One edit row: `before` goes to SetProfileValue with the section, key and value, and the whole
// returned text must equal `after`.
struct SetCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class SetProfileValueTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetProfileValueTest, ChangesOnlyTheEntryAndKeepsEveryOtherByte) {
    const SetCase& c = GetParam();
    EXPECT_EQ(SetProfileValue(c.before, c.section, c.key, c.value), c.after) << c.what;
}

// Traced on the second row: the match on [Firmware]/Path ignores case, 'Path = ' is kept, and the
// old value with its trailing blanks is replaced while the CR LF end stays. A new key goes after
// the section's last entry and ahead of any blank lines. A new section goes at the end in the
// file's line-end style, after an unterminated last line has been given an end. Empty text gets LF
// ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetProfileValueTest,
    ::testing::Values(
        SetCase{"empty text", "", "Firmware", "Path", "a.hex", "[Firmware]\nPath=a.hex\n"},
        SetCase{"replace, rest untouched",
                "; shipped\r\n[Firmware]\r\nPath = old.hex   \r\n\r\n[Device]\r\nModel=K\r\n",
                "FIRMWARE", "path", "new.hex",
                "; shipped\r\n[Firmware]\r\nPath = new.hex\r\n\r\n[Device]\r\nModel=K\r\n"},
        SetCase{"replace with empty", "[D]\nk=1\n", "D", "k", "", "[D]\nk=\n"},
        SetCase{"replace the last line without a line end", "[D]\nk=1", "D", "k", "22",
                "[D]\nk=22"},
        SetCase{"new key after the section's last entry, before blank lines",
                "[Device]\nModel=K\n\n[Firmware]\nPath=x\n", "Device", "sensor direct", "2",
                "[Device]\nModel=K\nsensor direct=2\n\n[Firmware]\nPath=x\n"},
        SetCase{"new key in an empty section", "[Device]\r\n[F]\r\n", "device", "VID", "7247",
                "[Device]\r\nVID=7247\r\n[F]\r\n"},
        SetCase{"new key after an unterminated last line", "[D]\nk=1", "D", "j", "2",
                "[D]\nk=1\nj=2\n"},
        SetCase{"new section appended with the file's line ends", "[A]\r\nk=1\r\n", "B", "j", "2",
                "[A]\r\nk=1\r\n[B]\r\nj=2\r\n"},
        SetCase{"new section after an unterminated last line", "[A]\nk=1", "B", "j", "2",
                "[A]\nk=1\n[B]\nj=2\n"},
        SetCase{"only the first section of that name", "[D]\na=1\n[D]\nb=2\n", "D", "b", "3",
                "[D]\na=1\nb=3\n[D]\nb=2\n"},
        SetCase{"byte-order mark kept", "\xEF\xBB\xBF[D]\nk=1\n", "D", "k", "2",
                "\xEF\xBB\xBF[D]\nk=2\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ParseProfileInt skips leading blanks, takes an optional sign and the decimal digits that follow,
// and stops at the first other character, so '0x10' gives 0 and '1 2' gives 1. With no digit at
// all, as in 'abc', '' or a lone '-', it returns the default (-7 here). Values beyond the int
// range clamp to INT_MAX or INT_MIN.
TEST(ParseProfileInt, TakesLeadingDecimalDigits) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"0010", 10},
        {"abc", -7},
        {"", -7},
        {"  42 ", 42},
        {"+5", 5},
        {"-3", -3},
        {"-", -7},
        {"0x10", 0},
        {"1 2", 1},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseProfileInt(c.text, -7), c.expected) << c.text;
    }
}

// An empty string means the entry is accepted; any other text is the reason for refusal. Values
// may hold '[', ']', '=' and ';', but CR or LF is refused because a line end would start a new
// line in the file. A section name may not hold ']' or be only blanks. A key may not be empty,
// hold '=' or begin with ';'.
TEST(ValidateProfileEntry, RefusesWhatWouldChangeTheFileStructure) {
    EXPECT_EQ(ValidateProfileEntry("Device", "serial number Increase", "1"), "");
    EXPECT_EQ(ValidateProfileEntry("Firmware", "Path", "/a b/[x]=y;z.hex"), "");
    EXPECT_NE(ValidateProfileEntry("Firmware", "Path", "a\n[Device]"), "");
    EXPECT_NE(ValidateProfileEntry("Firmware", "Path", "a\rb"), "");
    EXPECT_NE(ValidateProfileEntry("Firm]ware", "Path", "a"), "");
    EXPECT_NE(ValidateProfileEntry(" ", "Path", "a"), "");
    EXPECT_NE(ValidateProfileEntry("Firmware", "", "a"), "");
    EXPECT_NE(ValidateProfileEntry("Firmware", "a=b", "a"), "");
    EXPECT_NE(ValidateProfileEntry("Firmware", ";Path", "a"), "");
}

// A missing file reads as the given defaults, and the first write creates it with one section and
// LF ends. Reading '0010' back under different letter case gives 10. The directory listing shows
// that no temporary or backup file is left beside it.
TEST(ProfileFile, MissingFileReadsAsDefaultsAndIsCreatedOnWrite) {
    TempDir dir;
    const auto file = dir / "config.ini";
    EXPECT_EQ(GetProfileString(file, "Firmware", "Path", "none"), "none");
    EXPECT_EQ(GetProfileInt(file, "Device", "Serial number", 1), 1);
    ASSERT_TRUE(WriteProfileString(file, "Device", "Serial number", "0010"));
    EXPECT_EQ(ReadText(file), "[Device]\nSerial number=0010\n");
    EXPECT_EQ(GetProfileInt(file, "device", "SERIAL NUMBER", 1), 10);
    EXPECT_EQ(GetProfileInt(file, "Device", "sensor direct", 0), 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

// The file mixes a byte-order mark, a comment, CR LF ends, a blank line, a tab before a key and
// non-ASCII bytes. After one replacement and one added key, every other byte must come back as
// written.
TEST(ProfileFile, WriteKeepsTheRestOfTheFileByteForByte) {
    TempDir dir;
    const auto file = dir / "config.ini";
    const std::string before =
        "\xEF\xBB\xBF; factory settings\r\n[Firmware]\r\nPath=C:\\fw\\kb.hex\r\n\r\n"
        "[Device]\r\nModel=QV519 \xE4\xBA\xA7\r\nSerial number=0001\r\n\tsensor direct = 1\r\n";
    WriteText(file, before);
    ASSERT_TRUE(WriteProfileString(file, "Firmware", "Path", "/opt/fw/kb.hex"));
    // VID is new, so it lands with CR LF after '\tsensor direct = 1', the last entry of [Device].
    ASSERT_TRUE(WriteProfileString(file, "Device", "VID", "7247"));
    EXPECT_EQ(ReadText(file),
              "\xEF\xBB\xBF; factory settings\r\n[Firmware]\r\nPath=/opt/fw/kb.hex\r\n\r\n"
              "[Device]\r\nModel=QV519 \xE4\xBA\xA7\r\nSerial number=0001\r\n\tsensor direct = "
              "1\r\nVID=7247\r\n");
    // The tab-indented 'sensor direct = 1' still reads as 1, because the lookup trims blanks
    // around both key and value.
    EXPECT_EQ(GetProfileInt(file, "Device", "sensor direct", 0), 1);
    EXPECT_EQ(GetProfileString(file, "Device", "Model", ""), "QV519 \xE4\xBA\xA7");
}

TEST(ProfileFile, RefusedWritesLeaveTheFileUntouched) {
    TempDir dir;
    const auto file = dir / "config.ini";
    WriteText(file, "[Firmware]\nPath=a.hex\n");
    // A value holding a line end is refused before the file is touched; the result converts to
    // false and carries a non-empty error text.
    const FileWriteResult injected = WriteProfileString(file, "Firmware", "Path", "x\n[Device]");
    EXPECT_FALSE(injected);
    EXPECT_FALSE(injected.error.empty());
    EXPECT_EQ(ReadText(file), "[Firmware]\nPath=a.hex\n");

    // A path that cannot be read as a file is not replaced by a new one.
    std::filesystem::create_directory(dir / "busy.ini");
    // With a directory at the path the read fails, and the write then gives up instead of creating
    // a file there.
    EXPECT_FALSE(WriteProfileString(dir / "busy.ini", "Firmware", "Path", "a"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "busy.ini"));
    EXPECT_EQ(GetProfileString(dir / "busy.ini", "Firmware", "Path", "d"), "d");
    // Only the two expected names exist, so neither failed write left anything behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"busy.ini", "config.ini"}));
}

}  // namespace
}  // namespace qv519
