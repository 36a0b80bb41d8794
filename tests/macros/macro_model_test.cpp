/*
 * Checks the byte layout of a macro record and the functions built on it. These cover event
 * counting, the rows shown for a macro's events, copying macros into the fixed device slots of a
 * configuration image, the list of macro names, and saving and loading the whole macro table.
 * SetEvents writes the same events into a record's VK list and, with codes mapped through the key
 * name table, into its device list. Images are first filled with a test pattern, so every byte a
 * function should not touch can be checked to survive. File tests run in a temporary directory.
 */
#include "config_app/macros/macro_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadAll;
using test::TempDir;

// Keeps only the low byte of each unit; used here only on ASCII names.
std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// A record with the same events in both lists; VK codes map to device codes through the table.
void SetEvents(MacroRecord& record, const KeyNameTable& keys, const std::vector<MacroEvent>& vk) {
    // Event i lands at index i in both lists, and only the code differs, through KeyCode. For
    // example, VK 0x41 becomes device code 0x04, as the slot test below relies on.
    for (std::size_t i = 0; i < vk.size(); ++i) {
        WriteMacroEvent(record.vkEvents(), i, vk[i]);
        MacroEvent device = vk[i];
        device.code = KeyCode(keys, vk[i].code);
        WriteMacroEvent(record.deviceEvents(), i, device);
    }
}

// Builds and initialises a separate name table on the heap for each caller.
std::unique_ptr<KeyNameTable> Keys() {
    auto keys = std::make_unique<KeyNameTable>();
    InitKeyNameTable(*keys);
    return keys;
}

// Byte map of a record as the asserts show it: the UTF-16LE name from 0, a little-endian loop
// count at 510-511, the options byte at 512, device events from 513 and VK events from 703. Each
// event is four bytes: flags, code and a big-endian delay. Loop count 0x0102 is stored as 02 01
// and delay 0x1234 as 12 34, so a change in either byte order shows up here.
TEST(MacroRecord, FieldsSitAtTheirOffsets) {
    MacroRecord record;
    record.setName(u"Ab");
    record.setLoopCount(0x0102);
    record.options() = kMacroOptionRecordDelay;
    WriteMacroEvent(record.deviceEvents(), 1, MacroEvent{0x80, 0x04, 0x1234});
    WriteMacroEvent(record.vkEvents(), 0, MacroEvent{0x01, 0x41, 50});

    Bytes expected(kMacroRecordSize, 0);
    expected[0] = 'A';
    expected[2] = 'b';
    expected[510] = 0x02;  // little-endian loop count
    expected[511] = 0x01;
    expected[512] = 0x01;
    expected[513 + 4] = 0x80;  // second device event: flags, code, delay big-endian
    expected[513 + 5] = 0x04;
    expected[513 + 6] = 0x12;
    expected[513 + 7] = 0x34;
    expected[703] = 0x01;
    expected[704] = 0x41;
    expected[706] = 50;
    EXPECT_EQ(Bytes(record.bytes.begin(), record.bytes.end()), expected);

    EXPECT_EQ(Narrow(record.name()), "Ab");
    EXPECT_EQ(record.loopCount(), 0x0102);
    EXPECT_EQ(ReadMacroEvent(record.deviceEvents(), 1), (MacroEvent{0x80, 0x04, 0x1234}));
    EXPECT_TRUE(ReadMacroEvent(record.deviceEvents(), 1).IsRelease());
}

// A 300-unit name is cut to kMacroNameMaxLength, so bytes 508-509 stay zero as its terminator. A
// field full of 'y' with no terminator reads as kMacroNameSize / 2 units and no further. Setting
// an empty name clears the whole name field, which is what marks the record unused.
TEST(MacroRecord, NamesAreBoundedBothWays) {
    MacroRecord record;
    record.setName(std::u16string(300, u'x'));
    EXPECT_EQ(record.name().size(), kMacroNameMaxLength);
    EXPECT_EQ(record.bytes[508], 0);  // the terminator stays
    EXPECT_EQ(record.bytes[509], 0);
    // A file may hold a name without terminator: reading stops at the end of the field.
    std::fill_n(record.bytes.begin(), kMacroNameSize, std::uint8_t{'y'});
    EXPECT_EQ(record.name().size(), kMacroNameSize / 2);
    record.setName(u"");
    EXPECT_FALSE(record.isUsed());
    EXPECT_TRUE(std::all_of(record.bytes.begin(), record.bytes.begin() + kMacroNameSize,
                            [](std::uint8_t b) { return b == 0; }));
}

// 47 events of four bytes fill device-list bytes 0-187, leaving 188-189 as two spare bytes where a
// 48th event's flags and code would begin. Counting caps at 47 even when byte 189 is non-zero.
// Otherwise it stops at the first event whose code byte is zero: clearing byte 13, the code of
// event 3, gives a count of 3.
TEST(MacroEvents, FortySevenEventsEndAtByte189) {
    MacroRecord record;
    for (std::size_t i = 0; i < kMacroMaxEvents; ++i) {
        WriteMacroEvent(record.deviceEvents(), i, MacroEvent{0, 0x04, 8});
    }
    EXPECT_EQ(CountMacroEvents(record.deviceEvents()), 47u);
    EXPECT_EQ(record.deviceEvents()[188], 0);
    EXPECT_EQ(record.deviceEvents()[189], 0);  // the code byte of a 48th event
    // Even a file whose bytes 188-189 are not 0 yields no 48th event.
    record.deviceEvents()[189] = 0x05;
    EXPECT_EQ(CountMacroEvents(record.deviceEvents()), 47u);
    record.deviceEvents()[4 * 3 + 1] = 0;
    EXPECT_EQ(CountMacroEvents(record.deviceEvents()), 3u);
}

// One row-building case. Events are written as VK codes and converted by SetEvents, and the
// expected vectors give each row's text, its kind and the index of the event it belongs to.
struct RowCase {
    const char* what;
    std::vector<MacroEvent> events;  // VK codes
    std::vector<std::string> rows;
    std::vector<MacroRowKind> kinds;
    std::vector<std::size_t> eventIndexes;
};

class MacroRowsTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(MacroRowsTest, RowsAndTexts) {
    const RowCase& c = GetParam();
    auto keys = Keys();
    MacroRecord record;
    SetEvents(record, *keys, c.events);
    // In the expected indexes, a delay row carries the same event index as the event row that
    // follows it.
    const std::vector<MacroRow> rows = BuildMacroRows(record, *keys);
    std::vector<std::string> texts;
    std::vector<MacroRowKind> kinds;
    std::vector<std::size_t> indexes;
    for (const MacroRow& row : rows) {
        texts.push_back(Narrow(row.text));
        kinds.push_back(row.kind);
        indexes.push_back(row.eventIndex);
    }
    EXPECT_EQ(texts, c.rows) << c.what;
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(indexes, c.eventIndexes) << c.what;
}

// Short names keep the row tables below readable.
constexpr MacroRowKind D = MACRO_ROW_DELAY;
constexpr MacroRowKind E = MACRO_ROW_EVENT;

// In these cases a delay row appears only before a release with a non-zero delay: the first press
// hides even a 100 ms delay, and zero delays get no row. Only bit 7 of the flags chooses dn or up,
// so flag 0x81 is a release. A VK with no name leaves just the separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroRowsTest,
    ::testing::Values(RowCase{"empty list", {}, {}, {}, {}},
                      RowCase{"first press, no delay", {{0x00, 0x41, 0}}, {"A  dn"}, {E}, {0}},
                      RowCase{
                          "first press hides its delay", {{0x00, 0x41, 100}}, {"A  dn"}, {E}, {0}},
                      RowCase{"first release with delay 0", {{0x80, 0x41, 0}}, {"A  up"}, {E}, {0}},
                      RowCase{"first release shows its delay",
                              {{0x80, 0x41, 30}},
                              {"30 ms", "A  up"},
                              {D, E},
                              {0, 0}},
                      RowCase{"press, release, press",
                              {{0x00, 0xA2, 0}, {0x80, 0xA2, 60000}, {0x00, 0x30, 0}},
                              {"LCtrl  dn", "60000 ms", "LCtrl  up", "0 dn"},
                              {E, D, E, E},
                              {0, 1, 1, 2}},
                      RowCase{"edit flags: only bit 7 counts",
                              {{0x01, 0xD0, 0}, {0x81, 0xD0, 2}},
                              {"MsLB  dn", "2 ms", "MsLB  up"},
                              {E, D, E},
                              {0, 1, 1}},
                      RowCase{"nameless VK", {{0x00, 0xF3, 0}}, {" dn"}, {E}, {0}}));

// BuildMacroSlots stops at the first unused record. With record 0 unnamed, even the named record 1
// is ignored, and every image byte keeps the pattern.
TEST(BuildMacroSlots, EmptyTableLeavesEverySlotUnchanged) {
    auto table = std::make_unique<MacroTable>();
    table->records[1].setName(u"unreachable");  // after the empty first record
    auto image = std::make_unique<ConfigImage>();
    const Bytes pattern = test::Pattern(kConfigImageSize, 11);
    std::copy(pattern.begin(), pattern.end(), image->bytes.begin());
    BuildMacroSlots(*table, *image);
    EXPECT_EQ(Bytes(image->bytes.begin(), image->bytes.end()), pattern);
}

// Fourteen named macros exceed the slot count, so only the first twelve are copied and nothing is
// written past the last slot.
TEST(BuildMacroSlots, FourteenMacrosFillExactlyTheTwelveSlots) {
    auto keys = Keys();
    auto table = std::make_unique<MacroTable>();
    for (std::size_t k = 0; k < 14; ++k) {
        MacroRecord& record = table->records[k];
        record.setName(u"m" + std::u16string(1, static_cast<char16_t>(u'a' + k)));
        record.setLoopCount(static_cast<std::uint16_t>(0x0100 + k));
        SetEvents(record, *keys, {{0x00, static_cast<std::uint8_t>(0x41 + k), 0}, {0x80, 0x41, 9}});
    }
    auto image = std::make_unique<ConfigImage>();
    const Bytes pattern = test::Pattern(kConfigImageSize, 21);
    std::copy(pattern.begin(), pattern.end(), image->bytes.begin());

    BuildMacroSlots(*table, *image);

    Bytes expected = pattern;
    // Each slot starts with the loop count big-endian, unlike the little-endian copy in the
    // record, so 0x0100 + k becomes 01 k. It is followed by the 190 device-event bytes, which are
    // zero after the two events. Event 0 sits at +2 with its code at +3, and event 1 at +6 with
    // its delay 9 in bytes +8 and +9.
    for (std::size_t k = 0; k < kMacroSlotCount; ++k) {
        const std::size_t slot = kMacroSlotsOffset + k * kMacroSlotSize;
        expected[slot] = 0x01;  // loop count big-endian
        expected[slot + 1] = static_cast<std::uint8_t>(k);
        std::fill_n(expected.begin() + slot + 2, 190, 0);
        expected[slot + 3] = static_cast<std::uint8_t>(0x04 + k);  // device code of VK 0x41 + k
        expected[slot + 6] = 0x80;
        expected[slot + 7] = 0x04;
        expected[slot + 9] = 9;
        // Slot bytes 192-255 keep the pattern.
    }
    EXPECT_EQ(Bytes(image->bytes.begin(), image->bytes.end()), expected);
}

// Record 0 is named but has no events, and it is still copied as a slot holding only its loop
// count. Record 1 is unused, so record 2 is ignored and slots 1 onwards stay untouched.
TEST(BuildMacroSlots, SlotsAfterTheLastNamedMacroKeepTheirBytes) {
    auto table = std::make_unique<MacroTable>();
    table->records[0].setName(u"first");
    table->records[0].setLoopCount(1);  // deviceEvents begins with code 0: an empty macro
    table->records[2].setName(u"after a gap");
    auto image = std::make_unique<ConfigImage>();
    const Bytes pattern = test::Pattern(kConfigImageSize, 31);
    std::copy(pattern.begin(), pattern.end(), image->bytes.begin());

    BuildMacroSlots(*table, *image);

    Bytes expected = pattern;
    std::fill_n(expected.begin() + kMacroSlotsOffset, 192, 0);
    expected[kMacroSlotsOffset + 1] = 1;
    EXPECT_EQ(Bytes(image->bytes.begin(), image->bytes.end()), expected);
}

TEST(MacroNames, StopAtTheFirstUnusedRecord) {
    auto table = std::make_unique<MacroTable>();
    table->records[0].setName(u"one");
    table->records[1].setName(u"two");
    table->records[3].setName(u"four");
    // The unused record 2 ends the list, so "four" is not returned.
    const auto names = MacroNames(*table);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Narrow(names[0]), "one");
    EXPECT_EQ(Narrow(names[1]), "two");
}

// The file holds the whole table, 169860 bytes, which is 190 records of 894 bytes each. A byte set
// at the end of record 189 therefore lands on the file's last byte, and loading the file back
// gives an equal table.
TEST(MacroFile, SaveWritesTheWholeTableAndLoadReadsItBack) {
    TempDir dir;
    auto table = std::make_unique<MacroTable>();
    table->records[0].setName(u"x");
    table->records[189].bytes[893] = 0x5A;  // last byte of the file
    ASSERT_TRUE(SaveMacroFile(dir / kMacroFileName, *table));
    const Bytes file = ReadAll(dir / kMacroFileName);
    ASSERT_EQ(file.size(), 169860u);
    EXPECT_EQ(file[0], 'x');
    EXPECT_EQ(file[169859], 0x5A);

    auto loaded = std::make_unique<MacroTable>();
    EXPECT_EQ(LoadMacroFile(dir / kMacroFileName, *loaded).status, MACRO_FILE_READ);
    EXPECT_TRUE(*loaded == *table);
}

// A load copies the file over the start of the table and leaves the later bytes as they were. An
// empty file changes nothing yet still reports READ, a 1000-byte file replaces only the first 1000
// bytes, and bytes past kMacroTableSize are ignored. The file on disk keeps its size in every
// case.
TEST(MacroFile, ShortFileFillsFromTheStartAndLongFileIsCut) {
    TempDir dir;
    const Bytes previous = test::Pattern(kMacroTableSize, 41);
    const Bytes content = test::Pattern(kMacroTableSize + 100, 43);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, kMacroTableSize + 100}) {
        test::WriteRaw(dir / kMacroFileName, Bytes(content.begin(), content.begin() + size));
        auto table = std::make_unique<MacroTable>();
        // The table is primed with a distinct pattern, so bytes the file does not reach can be
        // told apart from loaded ones.
        DeserializeMacroTable(previous, *table);
        EXPECT_EQ(LoadMacroFile(dir / kMacroFileName, *table).status, MACRO_FILE_READ);
        Bytes expected = previous;
        std::copy_n(content.begin(), std::min(size, kMacroTableSize), expected.begin());
        EXPECT_EQ(SerializeMacroTable(*table), expected) << size;
        EXPECT_EQ(ReadAll(dir / kMacroFileName).size(), size) << "a load never rewrites";
    }
}

TEST(MacroFile, MissingFileIsCreatedFromTheCurrentTable) {
    TempDir dir;
    auto table = std::make_unique<MacroTable>();
    // A missing file is written from the table passed in, here all zero, and the table itself is
    // not changed.
    EXPECT_EQ(LoadMacroFile(dir / kMacroFileName, *table).status, MACRO_FILE_CREATED);
    EXPECT_EQ(ReadAll(dir / kMacroFileName), Bytes(kMacroTableSize, 0));
    EXPECT_TRUE(*table == MacroTable{});
}

TEST(MacroFile, FailuresLeaveTableAndFileAlone) {
    TempDir dir;
    std::filesystem::create_directory(dir / "adir");
    auto table = std::make_unique<MacroTable>();
    table->records[0].setName(u"keep");
    const MacroTable before = *table;

    // Unreadable: not replaced by an empty table.
    const MacroFileLoadResult unreadable = LoadMacroFile(dir / "adir", *table);
    EXPECT_EQ(unreadable.status, MACRO_FILE_FAILED);
    EXPECT_FALSE(unreadable.error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "adir"));
    // Missing and cannot be created.
    EXPECT_EQ(LoadMacroFile(dir / "none" / kMacroFileName, *table).status, MACRO_FILE_FAILED);
    EXPECT_TRUE(*table == before);

    // A save that runs out of space keeps the previous file.
    const Bytes previous = test::Pattern(kMacroTableSize, 51);
    test::WriteRaw(dir / kMacroFileName, previous);
    FileWriteResult saved;
    {
        // The limit of 100000 bytes is below the 169860 bytes a save writes, so the save fails.
        // The limit ends at the closing brace, before the file is read back.
        test::FileSizeLimit limit(100000);
        saved = SaveMacroFile(dir / kMacroFileName, *table);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(dir / kMacroFileName), previous);
    // No extra entry is left in the directory after the failed save, only the old file and the
    // subdirectory.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{kMacroFileName, "adir"}));
}

}  // namespace
}  // namespace qv519
