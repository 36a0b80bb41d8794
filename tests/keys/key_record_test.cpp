/*
 * Checks the fixed-offset key records and RunKeyAction, which maps a device key code to the
 * lowest-indexed key holding a launch assignment and hands that key's stored path to a Shell.
 * WritePath and SetLaunch fill a record the way a configuration file would. FakeShell logs every
 * OpenPath and StartDetached call and answers with its accept flag. Before each test the fixture
 * resets the records and the key name table, and it creates a temporary directory holding one
 * plain file and one owner-executable script, which is removed afterwards. The tests cover which
 * key wins a shared code, when a path is opened or started, and which paths or types produce no
 * action.
 */
#include "config_app/keys/key_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv519 {
namespace {

namespace fs = std::filesystem;

// Zeroes the whole path field first, so a shorter path is followed by zero units that serve as its
// terminator. It then stores each code unit little-endian: u'ü' (0x00FC) becomes bytes FC 00.
// Units past kTargetPathUnits are dropped without notice.
void WritePath(KeyRecords& records, std::size_t key, std::u16string_view path) {
    std::uint8_t* field = records.record(key) + kTargetPathOffset;
    std::fill_n(field, kTargetPathSize, 0);
    for (std::size_t i = 0; i < path.size() && i < kTargetPathUnits; ++i) {
        field[2 * i] = static_cast<std::uint8_t>(path[i] & 0xFF);
        field[2 * i + 1] = static_cast<std::uint8_t>(path[i] >> 8);
    }
}

// Widens each byte to one code unit, which reproduces only ASCII text; the non-ASCII parts of test
// paths are therefore written as u"" literals.
std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Makes key a launch key. Its VK is reset to the layout's default for that index, the type and a
// fixed four-byte assignment value are stored, and the path replaces the old one. Other record
// fields keep their bytes, so a test may call this repeatedly on the same key.
void SetLaunch(KeyRecords& records, std::size_t key, std::uint8_t type, std::u16string_view path) {
    std::uint8_t* record = records.record(key);
    record[kKeyVkOffset] = DefaultVk(key);
    record[kAssignTypeOffset] = type;
    const std::uint8_t advanceId[] = {0x03, 0x00, 0x23, 0x02};
    std::copy(std::begin(advanceId), std::end(advanceId), record + kAssignDataOffset);
    WritePath(records, key, path);
}

// Stands in for the desktop shell. Every call is logged in order and answered with accept, and
// StartDetached fails the test if it is ever given arguments.
class FakeShell : public Shell {
  public:
    bool OpenPath(const std::string& path) override {
        opened.push_back(path);
        return accept;
    }
    bool StartDetached(const std::string& program,
                       const std::vector<std::string>& arguments) override {
        started.push_back(program);
        EXPECT_TRUE(arguments.empty());
        return accept;
    }
    bool accept = true;
    std::vector<std::string> opened;
    std::vector<std::string> started;
};

// Raw bytes at offsets 0, 1, 257 and 260 must come back through the VK, assignment type, key count
// and path accessors. Writing record 5 must leave records 4 and 6 zero.
TEST(KeyRecordLayout, FieldsAtTheirOffsets) {
    auto records = std::make_unique<KeyRecords>();
    std::uint8_t* record = records->record(5);
    record[0] = 0x74;
    record[1] = ASSIGN_COMBINE;
    record[2] = 0xA2;
    record[257] = 2;
    // "C:\ü" in UTF-16LE, then the terminator.
    const std::uint8_t path[] = {'C', 0, ':', 0, '\\', 0, 0xFC, 0x00, 0, 0};
    std::copy(std::begin(path), std::end(path), record + 260);

    EXPECT_EQ(RecordKeyVk(*records, 5), 0x74);
    EXPECT_EQ(RecordAssignType(*records, 5), ASSIGN_COMBINE);
    EXPECT_EQ(RecordKeyCount(*records, 5), 2);
    EXPECT_EQ(RecordTargetPath(*records, 5), std::u16string(u"C:\\\u00FC"));
    // A zeroed record yields an empty path rather than nullopt, because its first unit is already
    // the terminator.
    EXPECT_EQ(RecordTargetPath(*records, 6), std::u16string());
    EXPECT_EQ(RecordKeyVk(*records, 4), 0);  // the neighbours are untouched
    EXPECT_EQ(records->record(6)[0], 0);
}

TEST(KeyRecordLayout, PathWithoutTerminatorIsRejected) {
    auto records = std::make_unique<KeyRecords>();
    std::fill_n(records->record(7) + kTargetPathOffset, kTargetPathSize, 'a');
    // A path field filled with 'a' bytes has no zero unit anywhere, so reading refuses it instead
    // of running on into the next record.
    EXPECT_EQ(RecordTargetPath(*records, 7), std::nullopt);
    // 255 characters and the terminator fill the field exactly.
    WritePath(*records, 7, std::u16string(255, u'a'));
    EXPECT_EQ(RecordTargetPath(*records, 7), std::u16string(255, u'a'));
    // Record 8 is still zero, so the full-length write stayed inside record 7.
    EXPECT_EQ(RecordKeyVk(*records, 8), 0);
}

// Checks all 256 type values, so any other value that counted as a launch type would be caught.
TEST(KeyRecordLayout, LaunchAssignmentsAreFourToSeven) {
    for (int type = 0; type < 256; ++type) {
        EXPECT_EQ(IsLaunchAssignment(static_cast<std::uint8_t>(type)), type >= 4 && type <= 7)
            << type;
    }
}

// Well-formed input converts as standard UTF-8: U+00FC becomes C3 BC, and the surrogate pair D83D
// DE00 becomes four bytes. A lone high or low surrogate, or a high one followed by a
// non-surrogate, yields nullopt rather than a partial string.
TEST(Utf16ToUtf8, ConvertsAndRefusesUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {u"", std::string()},
        {u"/home/a b.txt", std::string("/home/a b.txt")},
        {u"\u00FC", std::string("\xC3\xBC")},
        {u"\u4E2D", std::string("\xE4\xB8\xAD")},
        {u"\U0001F600", std::string("\xF0\x9F\x98\x80")},
        {std::u16string(1, char16_t(0xD83D)), std::nullopt},
        {std::u16string(1, char16_t(0xDE00)), std::nullopt},
        {std::u16string{char16_t(0xD83D), u'a'}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.in), c.out);
}

class RunKeyActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitKeyNameTable(names_);
        ResetKeyRecords(*records_);
        // The process id in the name keeps test binaries that run at the same time from sharing or
        // deleting each other's directory.
        dir_ = fs::temp_directory_path() / ("qv519-keyrecord-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        file_ = dir_ / "song.wav";
        std::ofstream(file_) << "RIFF";
        program_ = dir_ / "tool";
        std::ofstream(program_) << "#!/bin/sh\n";
        // Only the script gets execute permission, so the tests can tell a startable program from
        // a file that must be opened.
        fs::permissions(program_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    KeyNameTable names_{};
    std::unique_ptr<KeyRecords> records_ = std::make_unique<KeyRecords>();
    FakeShell shell_;
    fs::path dir_, file_, program_;
};

// Keys 96 (Fn) and 97 (App) share VK 0x5D, device code 0x65.
TEST_F(RunKeyActionTest, LowerKeyIndexRunsOnceForASharedCode) {
    // The higher-indexed key is written first and holds the program. A result naming key 96 and
    // opening the file shows that index order decides, not write order, and that key 97 never
    // runs.
    SetLaunch(*records_, 97, ASSIGN_OPEN_FILE, Utf16(program_.string()));
    SetLaunch(*records_, 96, ASSIGN_OPEN_FILE, Utf16(file_.string()));
    const KeyActionResult result = RunKeyAction(*records_, names_, 0x65, shell_);
    EXPECT_EQ(result.status, KEY_ACTION_OPENED);
    EXPECT_EQ(result.keyIndex, 96);
    EXPECT_EQ(shell_.opened, (std::vector<std::string>{file_.string()}));
    EXPECT_TRUE(shell_.started.empty());
}

// Key 96's empty path makes it fail with NO_TARGET. Key 97 holds a valid file, yet nothing is
// opened, so a failed first match does not fall through to a later key.
TEST_F(RunKeyActionTest, OnlyTheFirstMatchRunsEvenWhenItsPathNamesNothing) {
    SetLaunch(*records_, 96, ASSIGN_OPEN_FILE, u"");
    SetLaunch(*records_, 97, ASSIGN_OPEN_FILE, Utf16(file_.string()));
    const KeyActionResult result = RunKeyAction(*records_, names_, 0x65, shell_);
    EXPECT_EQ(result.status, KEY_ACTION_NO_TARGET);
    EXPECT_EQ(result.keyIndex, 96);
    EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(RunKeyActionTest, EachKindOpensOrStarts) {
    struct Case {
        std::uint8_t type;
        bool program;  // the path is an executable file
        KeyActionStatus status;
    };
    // Only a Startup key whose path is executable is started. Every other combination goes to
    // OpenPath, including an Open File key naming the script and an Open Folder key naming a plain
    // file.
    const Case cases[] = {
        {ASSIGN_PLAY_SOUND, false, KEY_ACTION_OPENED},  {ASSIGN_STARTUP, true, KEY_ACTION_STARTED},
        {ASSIGN_STARTUP, false, KEY_ACTION_OPENED},   // not executable: opened instead
        {ASSIGN_OPEN_FILE, true, KEY_ACTION_OPENED},  // never run from an Open File key
        {ASSIGN_OPEN_FOLDER, false, KEY_ACTION_OPENED},
    };
    for (const Case& c : cases) {
        // A fresh shell for each case keeps call counts from adding up across cases, while
        // SetLaunch simply overwrites the key 0 record.
        FakeShell shell;
        const fs::path target = c.program ? program_ : file_;
        SetLaunch(*records_, 0, c.type, Utf16(target.string()));  // Esc
        const KeyActionResult result = RunKeyAction(*records_, names_, 0x29, shell);
        EXPECT_EQ(result.status, c.status) << int(c.type);
        EXPECT_EQ(result.path, target.string());
        const auto& used = c.status == KEY_ACTION_STARTED ? shell.started : shell.opened;
        EXPECT_EQ(used, (std::vector<std::string>{target.string()})) << int(c.type);
        // There is exactly one shell call in total, so an action never both starts and opens.
        EXPECT_EQ(shell.opened.size() + shell.started.size(), 1u);
    }
}

TEST_F(RunKeyActionTest, FoldersAndNonAsciiPathsOpen) {
    // The directory is created from UTF-8 bytes while the record holds the same name as UTF-16.
    // The opened string matching folder.string() therefore shows that the stored path is converted
    // to UTF-8 before it reaches the shell.
    const fs::path folder = dir_ / "Mes documents \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD";
    fs::create_directories(folder);
    SetLaunch(*records_, 59, ASSIGN_OPEN_FOLDER,
              u"" + Utf16(dir_.string()) + u"/Mes documents \u00E9t\u00E9 \u4E2D");
    const KeyActionResult result = RunKeyAction(*records_, names_, 0x04, shell_);  // A
    EXPECT_EQ(result.status, KEY_ACTION_OPENED);
    EXPECT_EQ(shell_.opened, (std::vector<std::string>{folder.string()}));
}

TEST_F(RunKeyActionTest, APathThatNamesNothingOpensNothing) {
    const std::u16string unpaired(1, char16_t(0xD800));
    // Each path is rejected before the shell is called: empty, relative, missing on disk, a
    // drive-letter path, and one ending in an unpaired surrogate that fails UTF-8 conversion.
    // keyIndex stays 0 because the key was matched and only its target failed.
    const std::u16string paths[] = {
        u"",
        u"song.wav",  // relative
        Utf16((dir_ / "missing.wav").string()),
        u"C:\\Music\\song.wav",  // a Windows path from another machine
        Utf16(dir_.string()) + u"/" + unpaired,
    };
    for (const std::u16string& path : paths) {
        SetLaunch(*records_, 0, ASSIGN_OPEN_FILE, path);
        const KeyActionResult result = RunKeyAction(*records_, names_, 0x29, shell_);
        EXPECT_EQ(result.status, KEY_ACTION_NO_TARGET);
        EXPECT_EQ(result.keyIndex, 0);
    }
    // A path field with no terminator is treated the same as a path that names nothing.
    std::fill_n(records_->record(0) + kTargetPathOffset, kTargetPathSize, 'a');  // unterminated
    EXPECT_EQ(RunKeyAction(*records_, names_, 0x29, shell_).status, KEY_ACTION_NO_TARGET);
    EXPECT_TRUE(shell_.opened.empty());
    EXPECT_TRUE(shell_.started.empty());
}

TEST_F(RunKeyActionTest, CodesWithoutALaunchKeyDoNothing) {
    // Esc holds a path but no launch assignment; Basic, Macro and the empty type do not count.
    for (std::uint8_t type : {ASSIGN_SINGLE, ASSIGN_MACRO, ASSIGN_BASIC, ASSIGN_NONE}) {
        // A matching key whose type is not a launch type is skipped. The result is therefore
        // NO_KEY with kNoKey, not NO_TARGET for key 0.
        SetLaunch(*records_, 0, type, Utf16(file_.string()));
        const KeyActionResult result = RunKeyAction(*records_, names_, 0x29, shell_);
        EXPECT_EQ(result.status, KEY_ACTION_NO_KEY) << int(type);
        EXPECT_EQ(result.keyIndex, kNoKey);
    }
    SetLaunch(*records_, 0, ASSIGN_OPEN_FILE, Utf16(file_.string()));
    // Esc is a launch key here, but a code that maps to no launch key finds nothing.
    EXPECT_EQ(RunKeyAction(*records_, names_, 0x2B, shell_).status, KEY_ACTION_NO_KEY);  // Tab
    // A row-6 report (usage 0) matches no key of the default layout.
    EXPECT_EQ(RunKeyAction(*records_, names_, 0x00, shell_).status, KEY_ACTION_NO_KEY);
    EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(RunKeyActionTest, ARefusingShellIsReportedToTheCallerOnly) {
    shell_.accept = false;
    SetLaunch(*records_, 0, ASSIGN_OPEN_FILE, Utf16(file_.string()));
    // The shell is asked exactly once, and its refusal becomes SHELL_FAILED rather than a retry.
    const KeyActionResult result = RunKeyAction(*records_, names_, 0x29, shell_);
    EXPECT_EQ(result.status, KEY_ACTION_SHELL_FAILED);
    EXPECT_EQ(shell_.opened.size(), 1u);
}

TEST_F(RunKeyActionTest, TheRootFolderOpens) {
    // The root path "/" is accepted as a folder and passed on unchanged.
    SetLaunch(*records_, 0, ASSIGN_OPEN_FOLDER, u"/");
    EXPECT_EQ(RunKeyAction(*records_, names_, 0x29, shell_).status, KEY_ACTION_OPENED);
    EXPECT_EQ(shell_.opened, (std::vector<std::string>{"/"}));
}

}  // namespace
}  // namespace qv519
