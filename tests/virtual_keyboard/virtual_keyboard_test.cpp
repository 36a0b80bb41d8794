/*
 * Drives a simulated keyboard purely through its public calls, checking both the replies and the
 * transfer log it keeps. The small builders at the top lay out feature reports, and each test then
 * drives SetFeature or GetFeature with an interface and collection number. Faults are armed ahead
 * of time with FailTransfer, AnswerShort, UnplugAfterTransfers or CorruptBlockReads, and they
 * count from the next transfer. The second group enters the boot loader with an 'u' command on
 * report 5 followed by CompleteBoot, then works on the flash image through windows opened by 'W'
 * or 'R'. Each test builds its own VirtualKeyboard, so no state carries over between tests, but
 * the order of calls inside a test matters.
 */
#include "tools/virtual_keyboard/virtual_keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv519::vkbd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns a zero-filled buffer of `size` bytes with `head` copied over its front, so callers only
// spell out the bytes they care about. `head` must not be longer than `size`, because std::copy
// does not check the destination's length.
Bytes Report(std::size_t size, std::initializer_list<std::uint8_t> head) {
    Bytes bytes(size, 0);
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
}

// Builds a command report: id 3, the opcode, then two argument bytes, zero-padded to
// kCommandReportSize. For example, Command('M', 2) gives {3, 'M', 2, 0, 0, 0, 0, 0}, which is the
// layout shown in hex as "034dab..." in the JSON test.
Bytes Command(std::uint8_t op, std::uint8_t b2 = 0, std::uint8_t b3 = 0) {
    return Report(kCommandReportSize, {3, op, b2, b3});
}

// Reads the status report from interface 1, collection 3, with the id already placed in byte 0.
// The length check is an EXPECT, so a short reply is flagged but the buffer is still returned and
// the caller's comparison runs too.
Bytes GetStatus(VirtualKeyboard& kb) {
    Bytes status = Report(kCommandReportSize, {3});
    EXPECT_EQ(kb.GetFeature(1, 3, status), 8);
    return status;
}

// Page selection is the 'M' command with the page number in byte 2. The result is SetFeature's
// own, which is false for pages at or beyond kPageCount.
bool SelectPage(VirtualKeyboard& kb, std::uint8_t page) {
    return kb.SetFeature(1, 3, Command('M', page));
}

TEST(VirtualKeyboardTest, EnumeratesBootKeyboardAndSevenCollectionsOnInterfaceOne) {
    VirtualKeyboard kb(1);
    const std::vector<CollectionInfo> c = kb.Collections();
    // Eight entries: the boot keyboard on interface 0 plus collections 1 to 7 on interface 1. The
    // report-id checks below index the vector directly, so they rely on this order, with the boot
    // keyboard first and the rest by collection number.
    ASSERT_EQ(c.size(), 8u);
    struct Want {
        int iface, col;
        std::uint16_t page, usage;
        int input, feature;
    };
    // Report lengths include the id byte. The page collection's 513 is 1 + 512 data bytes, the key
    // table's 1025 is 1 + 1024, and the key-event input report's 29 is 1 + 28.
    const Want want[] = {
        {0, 1, 0x01, 0x06, 8, 0},    {1, 1, 0x0C, 0x01, 3, 0},     {1, 2, 0x01, 0x80, 2, 0},
        {1, 3, 0xFF00, 0x01, 0, 8},  {1, 4, 0xFF00, 0x02, 0, 513}, {1, 6, 0xFF00, 0x03, 0, 1025},
        {1, 7, 0xFF00, 0x04, 29, 0},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(::testing::Message() << "MI_" << w.iface << " COL" << w.col);
        // Entries are matched by their (interface, collection) pair, so this loop does not depend
        // on where in the vector each one sits.
        auto it = std::find_if(c.begin(), c.end(), [&](const CollectionInfo& i) {
            return i.interfaceNumber == w.iface && i.collection == w.col;
        });
        ASSERT_NE(it, c.end());
        EXPECT_EQ(it->usagePage, w.page);
        EXPECT_EQ(it->usage, w.usage);
        EXPECT_EQ(it->inputReportLength, w.input);
        EXPECT_EQ(it->featureReportLength, w.feature);
    }
    // Collection 5 is there too, and not on the vendor page.
    auto five = std::find_if(c.begin(), c.end(), [](const CollectionInfo& i) {
        return i.interfaceNumber == 1 && i.collection == 5;
    });
    ASSERT_NE(five, c.end());
    EXPECT_NE(five->usagePage, 0xFF00);
    // The feature and input report ids match the reports each collection carries.
    EXPECT_EQ(c[3].featureReportId, 3);
    EXPECT_EQ(c[4].featureReportId, 4);
    EXPECT_EQ(c[6].featureReportId, 6);
    EXPECT_EQ(c[7].inputReportId, 7);
}

TEST(VirtualKeyboardTest, IdsAreTheDefaultPairOrTheOneAskedFor) {
    VirtualKeyboard standard(1);
    EXPECT_EQ(standard.vendorId(), 0x1C4F);
    EXPECT_EQ(standard.productId(), 0x5CC4);
    // The first constructor argument is the keyboard's id. The second and third replace the
    // default vendor and product pair.
    VirtualKeyboard alt(2, kAltVendorId, kAltProductId);
    EXPECT_EQ(alt.vendorId(), 0x1B80);
    EXPECT_EQ(alt.productId(), 0xB51D);
    EXPECT_EQ(alt.id(), 2);
}

TEST(VirtualKeyboardTest, StatusReplyCarriesVersionConstantsAndModeFlags) {
    VirtualKeyboard kb(1);
    // Byte 0 is the report id, bytes 4 and 5 are the firmware version (factory 1.0), and byte 7 is
    // the mode flags. The other bytes stay the same across every reply in this test.
    EXPECT_EQ(GetStatus(kb), (Bytes{0x03, 0x00, 0xA2, 0xA3, 0x01, 0x00, 0xA6, 0x00}));

    kb.SetFirmwareVersion(2, 7);
    // Flags go in byte 3 of a 'P' command. Including 0x80 and 0x00 shows that the whole byte is
    // stored as sent, with no masking, and can be cleared again.
    for (std::uint8_t flags : {0x01, 0x02, 0x03, 0x00, 0x80}) {
        SCOPED_TRACE(static_cast<int>(flags));
        ASSERT_TRUE(kb.SetFeature(1, 3, Command('P', 0, flags)));
        EXPECT_EQ(kb.modeFlags(), flags);
        EXPECT_EQ(GetStatus(kb), (Bytes{0x03, 0x00, 0xA2, 0xA3, 0x02, 0x07, 0xA6, flags}));
    }
}

TEST(VirtualKeyboardTest, FactoryKeyTableHoldsKeyCodesAndWaveLighting) {
    VirtualKeyboard kb(1);
    Bytes table = Report(kKeyTableReportSize, {6});
    // A full reply is 1025 bytes: the id, then the 1024-byte table.
    ASSERT_EQ(kb.GetFeature(1, 6, table), 1025);
    Bytes expected(kKeyTableReportSize, 0);
    expected[0] = 6;
    // The factory key codes fill the table from byte 1. The lighting settings then sit at bytes
    // 449 to 453, and everything after them is zero.
    std::copy(kFactoryKeyCodes.begin(), kFactoryKeyCodes.end(), expected.begin() + 1);
    expected[449] = 3;  // Wave
    expected[450] = 0;
    expected[451] = 5;
    expected[452] = 3;
    expected[453] = 0;
    EXPECT_EQ(table, expected);
    // A few entries of the factory table itself: Escape, the key below it, the last key.
    EXPECT_EQ(table[1 + 0], 0x29);
    // Positions are laid out as 1 + row * 32 + column. The key below Escape is row 1, column 0, at
    // byte 33, and the last key is row 5, column 19, at byte 180.
    EXPECT_EQ(table[1 + 32], 0x35);
    EXPECT_EQ(table[1 + 5 * 32 + 19], 0x63);
    // Row 0, column 17 holds code zero, so not every position carries a key.
    EXPECT_EQ(table[1 + 17], 0x00);
}

TEST(VirtualKeyboardTest, KeyTableSetIsReadBackWhole) {
    VirtualKeyboard kb(1);
    Bytes table(kKeyTableReportSize);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // i * 7 + 1 wraps modulo 256, which gives neighbouring bytes different values across the
        // whole table, lighting bytes included. A shifted or partial copy therefore cannot pass
        // the comparison.
        table[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    table[0] = 6;
    ASSERT_TRUE(kb.SetFeature(1, 6, table));
    Bytes back = Report(kKeyTableReportSize, {6});
    ASSERT_EQ(kb.GetFeature(1, 6, back), 1025);
    EXPECT_EQ(back, table);
}

TEST(VirtualKeyboardTest, PageTransfersFollowTheSelectedPage) {
    VirtualKeyboard kb(1);
    for (std::uint8_t page = 0; page < kPageCount; ++page) {
        ASSERT_TRUE(SelectPage(kb, page));
        EXPECT_EQ(kb.selectedPage(), page);
        // Each page is tagged with its own number in byte 1, page + 1 in byte 3, and 0xF0 | page
        // in its last byte (512). A page stored under the wrong number, or cut short, would show
        // up in the comparison.
        Bytes data = Report(kPageReportSize, {4, page, 0x11, static_cast<std::uint8_t>(page + 1)});
        data[512] = static_cast<std::uint8_t>(0xF0 | page);
        ASSERT_TRUE(kb.SetFeature(1, 4, data));
    }
    // Read back in another order: each page keeps its own data.
    for (std::uint8_t page : {6, 2, 0, 5, 1, 4, 3}) {
        SCOPED_TRACE(static_cast<int>(page));
        ASSERT_TRUE(SelectPage(kb, page));
        Bytes back = Report(kPageReportSize, {4});
        // The page write happens first, so the read-back order below can differ from the write
        // order.
        ASSERT_EQ(kb.GetFeature(1, 4, back), 513);
        Bytes want = Report(kPageReportSize, {4, page, 0x11, static_cast<std::uint8_t>(page + 1)});
        want[512] = static_cast<std::uint8_t>(0xF0 | page);
        EXPECT_EQ(back, want);
        // page() returns the stored 513 bytes, id included, so it must match the GET reply byte
        // for byte.
        EXPECT_EQ(Bytes(kb.page(page).begin(), kb.page(page).end()), want);
    }
}

TEST(VirtualKeyboardTest, FactoryPagesHoldOnlyTheReportId) {
    VirtualKeyboard kb(1);
    ASSERT_TRUE(SelectPage(kb, 6));
    // The buffer is prefilled with 0xEE, so an all-zero reply after the id proves the GET
    // overwrote all 512 data bytes.
    Bytes page(kPageReportSize, 0xEE);
    page[0] = 4;
    ASSERT_EQ(kb.GetFeature(1, 4, page), 513);
    EXPECT_EQ(page, Report(kPageReportSize, {4}));
}

TEST(VirtualKeyboardTest, PageOutsideRangeFailsAndKeepsTheSelection) {
    VirtualKeyboard kb(1);
    ASSERT_TRUE(SelectPage(kb, 2));
    // With seven pages (0 to 6), 7 is the first page number out of range. 0x80 and 0xFF check that
    // the byte is not read as signed.
    for (std::uint8_t page : {7, 0x80, 0xFF}) {
        EXPECT_FALSE(SelectPage(kb, page));
        EXPECT_EQ(kb.selectedPage(), 2);
        ASSERT_FALSE(kb.transfers().empty());
        EXPECT_FALSE(kb.transfers().back().ok);
        // A refused command is still logged, with its exact bytes and ok set to false.
        EXPECT_EQ(kb.transfers().back().bytes, Command('M', page));
    }
}

TEST(VirtualKeyboardTest, UnknownCommandsAreAcceptedAndChangeNothing) {
    VirtualKeyboard kb(1);
    ASSERT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 0x02)));
    const auto table = kb.keyTable();
    // Unknown opcodes are answered with success, so a caller cannot tell them apart from real
    // commands by the return value.
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('Q', 1, 1)));
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('R', 'Y')));  // reset without its confirmation byte
    EXPECT_EQ(kb.modeFlags(), 0x02);
    EXPECT_EQ(kb.keyTable(), table);
}

TEST(VirtualKeyboardTest, FactoryResetRestoresTablesPagesAndFlagsButNotTheVersion) {
    VirtualKeyboard kb(1);
    const auto factoryTable = kb.keyTable();
    const auto factoryPage = kb.page(0);
    kb.SetFirmwareVersion(3, 4);
    ASSERT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 0x03)));
    Bytes table(kKeyTableReportSize, 0x55);
    table[0] = 6;
    ASSERT_TRUE(kb.SetFeature(1, 6, table));
    ASSERT_TRUE(SelectPage(kb, 5));
    // This writes to page 5, the page selected just above.
    ASSERT_TRUE(kb.SetFeature(1, 4, Report(kPageReportSize, {4, 9, 9, 9})));

    // Reset is 'R' with 'Z' as its confirmation byte. Compare the 'R', 'Y' case in the previous
    // test, which changes nothing.
    ASSERT_TRUE(kb.SetFeature(1, 3, Command('R', 'Z')));
    EXPECT_EQ(kb.keyTable(), factoryTable);
    // After reset, every page matches the factory page 0, including page 5, which was written
    // above.
    for (int page = 0; page < kPageCount; ++page) {
        EXPECT_EQ(kb.page(page), factoryPage);
    }
    EXPECT_EQ(kb.modeFlags(), 0x00);
    EXPECT_EQ(kb.firmwareVersion(), (std::pair<std::uint8_t, std::uint8_t>{3, 4}));
    EXPECT_EQ(GetStatus(kb), (Bytes{0x03, 0x00, 0xA2, 0xA3, 0x03, 0x04, 0xA6, 0x00}));
}

// One refused transfer case. `name` becomes the test-name suffix through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P, so it must be a valid identifier.
struct Refusal {
    const char* name;
    int iface;
    int col;
    std::size_t size;
    std::uint8_t id;
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, TransferFailsIsLoggedAndChangesNothing) {
    const Refusal& r = GetParam();
    VirtualKeyboard kb(1);
    const auto table = kb.keyTable();
    const auto page = kb.page(0);

    // Filling with 0x4D also puts a plausible opcode in byte 1, so a refusal cannot come from the
    // opcode alone. It has to come from the length, id or collection.
    Bytes set(r.size, 0x4D);  // 'M' in byte 1 where a command would have it
    // The empty report has no byte 0, so it is sent without an id.
    if (!set.empty()) {
        set[0] = r.id;
    }
    EXPECT_FALSE(kb.SetFeature(r.iface, r.col, set));
    // Exactly one record is expected: the refused SET is logged even though it had no effect.
    ASSERT_EQ(kb.transfers().size(), 1u);
    EXPECT_EQ(kb.transfers()[0].dir, TransferRecord::SET);
    EXPECT_FALSE(kb.transfers()[0].ok);
    EXPECT_EQ(kb.transfers()[0].bytes, set);

    Bytes get(r.size, 0xEE);
    if (!get.empty()) {
        get[0] = r.id;
    }
    const Bytes request = get;
    // A refused GET returns -1 and leaves the caller's buffer exactly as it was sent, 0xEE filler
    // included.
    EXPECT_EQ(kb.GetFeature(r.iface, r.col, get), -1);
    EXPECT_EQ(get, request);
    ASSERT_EQ(kb.transfers().size(), 2u);
    EXPECT_EQ(kb.transfers()[1].dir, TransferRecord::GET);
    EXPECT_FALSE(kb.transfers()[1].ok);
    EXPECT_EQ(kb.transfers()[1].bytes, request);

    // Nothing in the device state changed across either refusal, including the selected page.
    EXPECT_EQ(kb.keyTable(), table);
    EXPECT_EQ(kb.page(0), page);
    EXPECT_EQ(kb.selectedPage(), 0);
}

// The cases cover these refusals: lengths one byte off, an id belonging to another collection,
// collections with no feature report, collection 9 (which does not exist), the command collection
// addressed on interface 0, and an empty report.
INSTANTIATE_TEST_SUITE_P(WrongLengthIdOrCollection, RefusalTest,
                         ::testing::Values(Refusal{"CommandTooShort", 1, 3, 7, 3},
                                           Refusal{"CommandTooLong", 1, 3, 9, 3},
                                           Refusal{"KeyTableOneByteShort", 1, 6, 1024, 6},
                                           Refusal{"PageTooLong", 1, 4, 514, 4},
                                           Refusal{"PageIdOnCommandCollection", 1, 3, 8, 4},
                                           Refusal{"KeyTableIdOnPageCollection", 1, 4, 513, 6},
                                           Refusal{"CommandIdWithKeyTableLength", 1, 6, 1025, 3},
                                           Refusal{"InputCollectionHasNoFeature", 1, 7, 29, 7},
                                           Refusal{"BootKeyboardHasNoFeature", 0, 1, 8, 3},
                                           Refusal{"NoSuchCollection", 1, 9, 8, 3},
                                           Refusal{"CommandOnWrongInterface", 0, 3, 8, 3},
                                           Refusal{"EmptyReport", 1, 3, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualKeyboardTest, TransfersFailWhileUnplugged) {
    VirtualKeyboard kb(1);
    kb.Unplug();
    EXPECT_FALSE(kb.plugged());
    // An unplugged keyboard enumerates no collections at all.
    EXPECT_TRUE(kb.Collections().empty());
    EXPECT_FALSE(kb.SetFeature(1, 3, Command('P', 0, 1)));
    Bytes status = Report(kCommandReportSize, {3});
    EXPECT_EQ(kb.GetFeature(1, 3, status), -1);
    // The failed GET left the request untouched, and the mode flags keep their factory zero
    // because the SET never applied.
    EXPECT_EQ(status, Report(kCommandReportSize, {3}));
    EXPECT_EQ(kb.modeFlags(), 0);
    // Both failed transfers are still logged.
    ASSERT_EQ(kb.transfers().size(), 2u);
    EXPECT_FALSE(kb.transfers()[0].ok);
    EXPECT_FALSE(kb.transfers()[1].ok);
}

TEST(VirtualKeyboardTest, EveryPlugStartsANewGeneration) {
    VirtualKeyboard kb(1);
    const auto first = kb.generation();
    // The generation only counts transitions from unplugged to plugged. Plug on a plugged keyboard
    // and Unplug alone both leave it unchanged.
    kb.Plug();  // already plugged: not a new plug
    EXPECT_EQ(kb.generation(), first);
    kb.Unplug();
    EXPECT_EQ(kb.generation(), first);
    kb.Plug();
    EXPECT_TRUE(kb.plugged());
    EXPECT_EQ(kb.generation(), first + 1);
    // Replug counts as one new plug, which gives first + 2 here, and it comes back in NORMAL mode.
    kb.Replug();
    EXPECT_TRUE(kb.plugged());
    EXPECT_EQ(kb.mode(), Mode::NORMAL);
    EXPECT_EQ(kb.generation(), first + 2);
}

TEST(VirtualKeyboardTest, PressSetsOneBitPerPositionInItsColumnByte) {
    VirtualKeyboard kb(1);
    // Pairs are (row, column). Column c's state is byte 1 + c, with bit r set for row r, so rows 0
    // and 1 of column 0 give byte 1 = 0x03.
    const std::pair<int, int> escapeAndBelow[] = {{0, 0}, {1, 0}};
    Bytes want(kInputReportSize, 0);
    want[0] = 0x07;
    want[1] = 0x03;
    auto report = kb.Press(escapeAndBelow);
    EXPECT_EQ(Bytes(report.begin(), report.end()), want);

    // Traced: (5, 20) sets bit 5 of byte 21, giving 0x20; (7, 3) and (2, 3) share byte 4, giving
    // 0x80 | 0x04 = 0x84; (6, 0) sets byte 1 to 0x40. Byte 1 no longer has 0x03, so each Press
    // builds a fresh report rather than adding to the last one.
    const std::pair<int, int> spread[] = {{5, 20}, {7, 3}, {2, 3}, {6, 0}};
    report = kb.Press(spread);
    want.assign(kInputReportSize, 0);
    want[0] = 0x07;
    want[1] = 0x40;
    want[4] = 0x84;
    want[21] = 0x20;
    EXPECT_EQ(Bytes(report.begin(), report.end()), want);

    // Each Press logs one INPUT record under report id 7, holding the report as sent.
    ASSERT_EQ(kb.transfers().size(), 2u);
    EXPECT_EQ(kb.transfers()[1].dir, TransferRecord::INPUT);
    EXPECT_EQ(kb.transfers()[1].report, 7);
    EXPECT_EQ(kb.transfers()[1].bytes, want);
    EXPECT_TRUE(kb.transfers()[1].ok);
}

TEST(VirtualKeyboardTest, PressIgnoresPositionsOutsideTheMatrix) {
    VirtualKeyboard kb(1);
    // Rows run from 0 to 7 and columns from 0 to 20. Anything outside, negative values included,
    // is dropped without error, leaving only the id.
    const std::pair<int, int> outside[] = {{8, 0}, {-1, 0}, {0, 21}, {0, -1}, {0, 31}};
    const auto report = kb.Press(outside);
    EXPECT_EQ(Bytes(report.begin(), report.end()), Report(kInputReportSize, {7}));
}

TEST(VirtualKeyboardTest, PressWhileUnpluggedIsLoggedAsNotSent) {
    VirtualKeyboard kb(1);
    kb.Unplug();
    const std::pair<int, int> escape[] = {{0, 0}};
    // Pressing while unplugged still produces a log record, marked as not sent.
    kb.Press(escape);
    ASSERT_EQ(kb.transfers().size(), 1u);
    EXPECT_FALSE(kb.transfers()[0].ok);
}

TEST(VirtualKeyboardTest, FailTransferFailsOnlyTheNthTransfer) {
    VirtualKeyboard kb(1);
    // FailTransfer(2) arms a failure for the second transfer from now. The first and third
    // transfers go through.
    kb.FailTransfer(2);
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 1)));
    EXPECT_FALSE(kb.SetFeature(1, 3, Command('P', 0, 2)));
    EXPECT_EQ(kb.modeFlags(), 1);  // the failed command had no effect
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 3)));
    EXPECT_EQ(kb.modeFlags(), 3);

    // Counting starts with the next transfer, whatever happened before; a GET can fail too.
    kb.FailTransfer(1);
    Bytes status = Report(kCommandReportSize, {3});
    EXPECT_EQ(kb.GetFeature(1, 3, status), -1);
    EXPECT_EQ(status, Report(kCommandReportSize, {3}));
    // A failed GET is logged with the request's bytes, since no reply was produced.
    EXPECT_FALSE(kb.transfers().back().ok);
    EXPECT_EQ(kb.transfers().back().bytes, Report(kCommandReportSize, {3}));
}

TEST(VirtualKeyboardTest, AnswerShortCutsTheReplyAndLeavesTheRestOfTheBuffer) {
    VirtualKeyboard kb(1);
    // AnswerShort(2, 4) cuts the second transfer's reply to 4 bytes. The first transfer is a SET,
    // so the short answer lands on the GET.
    kb.AnswerShort(2, 4);
    ASSERT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 1)));  // 1st: a SET, not affected
    Bytes status(kCommandReportSize, 0xEE);
    status[0] = 3;
    EXPECT_EQ(kb.GetFeature(1, 3, status), 4);
    // Only the first four bytes are written. The caller's 0xEE filler survives in the rest, and
    // the GET returns 4 rather than 8.
    EXPECT_EQ(status, (Bytes{0x03, 0x00, 0xA2, 0xA3, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_TRUE(kb.transfers().back().ok);
    // The log records only the bytes actually returned, and marks the short reply as ok.
    EXPECT_EQ(kb.transfers().back().bytes, (Bytes{0x03, 0x00, 0xA2, 0xA3}));
    // Only that one transfer.
    EXPECT_EQ(kb.GetFeature(1, 3, status), 8);
}

TEST(VirtualKeyboardTest, AnswerShortClampsToTheReportAndLogsTheRequestedId) {
    VirtualKeyboard kb(1);
    // Two short answers can be armed at once, for transfers 1 and 2. A length of 5000 is clamped
    // to the 1025-byte report.
    kb.AnswerShort(1, 0);
    kb.AnswerShort(2, 5000);
    Bytes table(kKeyTableReportSize, 0xEE);
    table[0] = 6;
    // A zero-length reply writes nothing, yet it is logged under the requested id 6 with empty
    // bytes.
    EXPECT_EQ(kb.GetFeature(1, 6, table), 0);
    EXPECT_EQ(table[1], 0xEE);
    EXPECT_EQ(kb.transfers().back().report, 6);
    EXPECT_TRUE(kb.transfers().back().bytes.empty());
    EXPECT_EQ(kb.GetFeature(1, 6, table), 1025);
    EXPECT_EQ(table[1], 0x29);
}

TEST(VirtualKeyboardTest, UnplugAfterTransfersUnplugsOnceTheNthHasCompleted) {
    VirtualKeyboard kb(1);
    // The unplug happens after the second transfer has completed, so that transfer still succeeds
    // and applies its flags. The third transfer finds the keyboard unplugged.
    kb.UnplugAfterTransfers(2);
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 1)));
    EXPECT_TRUE(kb.plugged());
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 2)));
    EXPECT_FALSE(kb.plugged());
    EXPECT_EQ(kb.modeFlags(), 2);
    EXPECT_FALSE(kb.SetFeature(1, 3, Command('P', 0, 3)));
    EXPECT_EQ(kb.modeFlags(), 2);
}

TEST(VirtualKeyboardTest, ClearFaultsCancelsPendingFaults) {
    VirtualKeyboard kb(1);
    kb.FailTransfer(1);
    kb.AnswerShort(2, 1);
    kb.UnplugAfterTransfers(1);
    // ClearFaults drops all three kinds of pending fault, so the SET below is the first transfer
    // and none of them fires.
    kb.ClearFaults();
    EXPECT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 1)));
    EXPECT_TRUE(kb.plugged());
    Bytes status = Report(kCommandReportSize, {3});
    EXPECT_EQ(kb.GetFeature(1, 3, status), 8);
}

TEST(VirtualKeyboardTest, DumpJsonListsStateAndTransfersInLowerCaseHex) {
    VirtualKeyboard kb(3, kAltVendorId, kAltProductId);
    ASSERT_TRUE(kb.SetFeature(1, 3, Command('P', 0, 0x0B)));
    // The status GET is logged, so its hex reply shows up in the transfers list.
    GetStatus(kb);
    const std::pair<int, int> escape[] = {{0, 0}};
    kb.Press(escape);
    // The failed page selection is still logged, as the final transfer with "ok":false.
    EXPECT_FALSE(SelectPage(kb, 0xAB));

    const std::string json = kb.DumpJson();
    // Ids are written in decimal (0x1B80 = 7040, 0xB51D = 46365) and bytes as lower-case hex. The
    // key table string begins with its id 06 and then the factory codes.
    const std::string head =
        R"({"id":3,"plugged":true,"mode":"normal","vendorId":7040,"productId":46365,)"
        R"("keyTable":"0629003a3b3c3d3e3f404142434445464748)";
    EXPECT_EQ(json.substr(0, head.size()), head);

    std::string pages = R"("pages":[)";
    for (int i = 0; i < kPageCount; ++i) {
        // Each page is 513 bytes, the id 04 followed by 1024 hex zeros, and they are separated by
        // commas.
        pages += (i ? ",\"04" : "\"04") + std::string(1024, '0') + "\"";
    }
    pages += "]";
    // modeFlags 0x0B appears as 11. The input report is 29 bytes, or 58 hex digits: "0701" for the
    // id and Escape's column bit, then 54 zeros.
    const std::string transfers =
        R"(,"modeFlags":11,"transfers":[)"
        R"({"dir":"set","report":3,"hex":"0350000b00000000","ok":true},)"
        R"({"dir":"get","report":3,"hex":"0300a2a30100a60b","ok":true},)"
        R"({"dir":"input","report":7,"hex":"0701)" +
        std::string(54, '0') + R"(","ok":true},)" +
        R"({"dir":"set","report":3,"hex":"034dab0000000000","ok":false}]})";
    const auto pagesAt = json.find(R"("pages":[)");
    ASSERT_NE(pagesAt, std::string::npos);
    EXPECT_TRUE(json.compare(pagesAt, pages.size(), pages) == 0)
        << "pages are not seven factory pages";
    EXPECT_EQ(json.substr(pagesAt + pages.size()), transfers);

    // The key table sits whole between head and pages: 1025 bytes of lower-case hex.
    const auto start = json.find(R"("keyTable":")") + 12;
    const auto end = json.find('"', start);
    ASSERT_EQ(end - start, 2050u);
    EXPECT_EQ(json.find_first_not_of("0123456789abcdef", start), end);
    // The 12 characters compared are `",` and `"pages":["`, which shows the key table's closing
    // quote is followed directly by the pages field.
    EXPECT_EQ(json.substr(end, 3 + 9), R"(",)" + std::string(R"("pages":[")"));
}

TEST(VirtualKeyboardTest, DumpJsonShowsAnUnpluggedKeyboard) {
    VirtualKeyboard kb(1);
    kb.Unplug();
    const std::string head =
        R"({"id":1,"plugged":false,"mode":"normal","vendorId":7247,"productId":23748,)";
    EXPECT_EQ(kb.DumpJson().substr(0, head.size()), head);
}

}  // namespace
}  // namespace qv519::vkbd

// --- Boot loader ------------------------------------------------------------------------

namespace qv519::vkbd {
namespace {

// Builds the six-byte boot command report: id 5, the opcode, then four argument bytes. For window
// commands these are the address and the length, each low byte first, so ('W', 0x00, 0x08, 0x00,
// 0x10) means address 0x0800 and length 0x1000.
Bytes BootCommand(std::uint8_t op, std::uint8_t b2 = 0, std::uint8_t b3 = 0, std::uint8_t b4 = 0,
                  std::uint8_t b5 = 0) {
    return Bytes{5, op, b2, b3, b4, b5};
}

// Puts the enter-boot opcode on report id 5, padded to the carrier collection's feature length.
Bytes EnterBoot(std::size_t size) {
    return Report(size, {5, 'u'});
}

// A keyboard already in its boot loader, with an empty log.
VirtualKeyboard BootKeyboard() {
    VirtualKeyboard kb(1);
    // Entering boot unplugs the keyboard, and CompleteBoot brings it back as the loader. Clearing
    // the log lets each test count only its own transfers.
    EXPECT_TRUE(kb.SetFeature(1, 3, EnterBoot(kCommandReportSize)));
    EXPECT_TRUE(kb.CompleteBoot());
    kb.ClearTransfers();
    return kb;
}

// Copies `count` bytes of the flash image starting at `address`. The caller keeps address + count
// within the flash size.
Bytes Flash(const VirtualKeyboard& kb, std::size_t address, std::size_t count) {
    return Bytes(kb.flash().begin() + static_cast<std::ptrdiff_t>(address),
                 kb.flash().begin() + static_cast<std::ptrdiff_t>(address + count));
}

// Sends the 'r' reply request as a GET on interface 0, by default on the command collection, and
// expects the full six bytes back.
Bytes ReadReply(VirtualKeyboard& kb, int collection = kBootCommandCollection) {
    Bytes reply = BootCommand('r');
    EXPECT_EQ(kb.GetFeature(0, collection, reply), 6);
    return reply;
}

TEST(VirtualKeyboardBootTest, EnterBootOnAVendorCollectionMakesTheKeyboardLeave) {
    // Each vendor feature collection accepts the enter command when it is padded to that
    // collection's own feature length.
    const std::pair<int, std::size_t> carriers[] = {{3, 8}, {4, 513}, {6, 1025}};
    for (const auto& [collection, size] : carriers) {
        SCOPED_TRACE(collection);
        VirtualKeyboard kb(1);
        const auto generation = kb.generation();
        // The SET succeeds and is logged under id 5. The keyboard then leaves at once: unplugged,
        // with boot pending and nothing to enumerate.
        EXPECT_TRUE(kb.SetFeature(1, collection, EnterBoot(size)));
        EXPECT_FALSE(kb.plugged());
        EXPECT_TRUE(kb.bootPending());
        EXPECT_TRUE(kb.Collections().empty());
        EXPECT_TRUE(kb.transfers().back().ok);
        EXPECT_EQ(kb.transfers().back().report, 5);

        ASSERT_TRUE(kb.CompleteBoot());
        EXPECT_TRUE(kb.plugged());
        EXPECT_FALSE(kb.bootPending());
        EXPECT_EQ(kb.mode(), Mode::BOOT);
        EXPECT_EQ(kb.vendorId(), 0x0603);
        EXPECT_EQ(kb.productId(), 0x1020);
        EXPECT_EQ(kb.generation(), generation + 1);
        // A second CompleteBoot fails because the pending boot was used up by the first.
        EXPECT_FALSE(kb.CompleteBoot());
    }
}

TEST(VirtualKeyboardBootTest, EnterBootIsRefusedWhereNoVendorFeatureReportCarriesIt) {
    struct Case {
        const char* name;
        int iface, collection;
        Bytes report;
    };
    const Case cases[] = {
        {"key-event collection has no feature report", 1, 7, EnterBoot(29)},
        {"not the collection's feature length", 1, 3, EnterBoot(6)},
        {"not the vendor page", 1, 1, EnterBoot(3)},
        {"another opcode", 1, 3, Report(8, {5, 'U'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualKeyboard kb(1);
        EXPECT_FALSE(kb.SetFeature(c.iface, c.collection, c.report));
        EXPECT_TRUE(kb.plugged());
        EXPECT_FALSE(kb.bootPending());
    }
    VirtualKeyboard kb(1);
    Bytes get = EnterBoot(8);
    // Entering boot only works as a SET. The same bytes sent as a GET are refused.
    EXPECT_EQ(kb.GetFeature(1, 3, get), -1);
}

TEST(VirtualKeyboardBootTest, BootLoaderEnumeratesAsDataAndCommandCollections) {
    VirtualKeyboard kb = BootKeyboard();
    const std::vector<CollectionInfo> c = kb.Collections();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].interfaceNumber, 0);
    EXPECT_EQ(c[0].collection, 1);
    EXPECT_EQ(c[0].usagePage, 0xFF00);
    // The data report is 2050 bytes: the id, an opcode byte ('w' or 'r'), and 2048 data bytes at
    // offsets 2 to 2049.
    EXPECT_EQ(c[0].featureReportLength, 2050);
    EXPECT_EQ(c[0].featureReportId, 6);
    EXPECT_EQ(c[1].collection, 2);
    EXPECT_EQ(c[1].usagePage, 0xFF00);
    EXPECT_EQ(c[1].featureReportLength, 6);
    EXPECT_EQ(c[1].featureReportId, 5);
    EXPECT_EQ(CollectionTable(Mode::BOOT).size(), 2u);
    // No key events from the boot loader.
    const std::pair<int, int> escape[] = {{0, 0}};
    kb.Press(escape);
    // The loader has no key-event input, so the press is logged as not sent.
    EXPECT_FALSE(kb.transfers().back().ok);
}

TEST(VirtualKeyboardBootTest, UnplugCancelsAPendingBootAndPlugCompletesIt) {
    VirtualKeyboard cancelled(1);
    ASSERT_TRUE(cancelled.SetFeature(1, 3, EnterBoot(8)));
    // Unplugging cancels the pending boot, so the next Plug brings back normal mode.
    cancelled.Unplug();
    EXPECT_FALSE(cancelled.bootPending());
    EXPECT_FALSE(cancelled.CompleteBoot());
    cancelled.Plug();
    EXPECT_EQ(cancelled.mode(), Mode::NORMAL);

    VirtualKeyboard plugged(2);
    ASSERT_TRUE(plugged.SetFeature(1, 3, EnterBoot(8)));
    // Plug with a boot pending completes it, just as CompleteBoot does.
    plugged.Plug();
    EXPECT_EQ(plugged.mode(), Mode::BOOT);

    // Replug out of the loader returns to normal mode, with the default ids and the eight normal
    // collections.
    plugged.Replug();
    EXPECT_EQ(plugged.mode(), Mode::NORMAL);
    EXPECT_EQ(plugged.vendorId(), kDefaultVendorId);
    EXPECT_EQ(plugged.Collections().size(), 8u);
}

TEST(VirtualKeyboardBootTest, FactoryFlashHoldsCounterAndInformationBlock) {
    VirtualKeyboard kb(1);
    // The burn counter's four bytes sit at 0xFCF0 and the information block at 0xFF80. The
    // firmware area ends below 0xF000, and the byte at 0xF000 starts erased.
    EXPECT_EQ(Flash(kb, 0xFCF0, 4), (Bytes{0x61, 0, 0, 0}));
    EXPECT_EQ(Flash(kb, 0xFF80, 8), Bytes(kFactoryDeviceInfo.begin(), kFactoryDeviceInfo.end()));
    EXPECT_EQ(kb.burnMask(), 0);
    EXPECT_EQ(kb.flash()[0xF000], 0xFF);
}

TEST(VirtualKeyboardBootTest, EraseChipErasesTheFirmwareAreaAndSetsOneMoreMaskBit) {
    VirtualKeyboard kb = BootKeyboard();
    const Bytes info = Flash(kb, 0xFF80, 128);
    // Each erase sets the next low bit of the burn mask, so eight erases fill it, going from 0x01
    // to 0xFF.
    const std::uint8_t masks[] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    for (std::uint8_t mask : masks) {
        // The erase command needs all four confirmation bytes.
        ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('E', 0x45, 0x45, 0x45, 0x45)));
        EXPECT_EQ(kb.burnMask(), mask);
    }
    // Erasing sets 0x0000 to 0xEFFF to 0xFF. The counter's first three bytes and the whole
    // information block are left as they were.
    EXPECT_EQ(Flash(kb, 0, 0xF000), Bytes(0xF000, 0xFF));
    EXPECT_EQ(Flash(kb, 0xFCF0, 3), (Bytes{0x61, 0, 0}));
    EXPECT_EQ(Flash(kb, 0xFF80, 128), info);
    // No burns left: refused, the mask stays.
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('E', 0x45, 0x45, 0x45, 0x45)));
    EXPECT_EQ(kb.burnMask(), 0xFF);
}

TEST(VirtualKeyboardBootTest, EraseChipNeedsItsConfirmationBytes) {
    VirtualKeyboard kb = BootKeyboard();
    const Bytes before = Flash(kb, 0, 16);
    // A wrong last confirmation byte is enough for a refusal. No flash byte changes and no mask
    // bit is used up.
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('E', 0x45, 0x45, 0x45, 0x00)));
    EXPECT_EQ(Flash(kb, 0, 16), before);
    EXPECT_EQ(kb.burnMask(), 0);
}

TEST(VirtualKeyboardBootTest, EraseWithoutCounterMarkerLeavesTheCounterAlone) {
    VirtualKeyboard kb = BootKeyboard();
    const Bytes noMarker = {0xFF, 0xFF, 0xFF, 0x00};
    // WriteFlash writes straight into the image without any transfer. Here it replaces the four
    // counter bytes.
    kb.WriteFlash(0xFCF0, noMarker);
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('E', 0x45, 0x45, 0x45, 0x45)));
    // The erase leaves the four counter bytes exactly as written.
    EXPECT_EQ(Flash(kb, 0xFCF0, 4), noMarker);
}

TEST(VirtualKeyboardBootTest, BlocksMoveThroughTheRequestedWindow) {
    VirtualKeyboard kb = BootKeyboard();
    // A window of 0x1000 bytes at 0x0800 holds two 2048-byte blocks. Each block SET writes at the
    // current position and then advances.
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('W', 0x00, 0x08, 0x00, 0x10)));  // 0x0800, 4 KiB
    Bytes block = Report(2050, {6, 'w', 0x11});
    block[2049] = 0x22;
    EXPECT_TRUE(kb.SetFeature(0, 1, block));
    EXPECT_TRUE(kb.SetFeature(0, 1, block));
    EXPECT_FALSE(kb.SetFeature(0, 1, block)) << "past the window";
    // The first block's data lands in 0x0800 to 0x0FFF and the second in 0x1000 to 0x17FF, with
    // byte 2 of the report first and byte 2049 last.
    EXPECT_EQ(kb.flash()[0x0800], 0x11);
    EXPECT_EQ(kb.flash()[0x0FFF], 0x22);
    EXPECT_EQ(kb.flash()[0x1000], 0x11);
    EXPECT_EQ(kb.flash()[0x17FF], 0x22);

    // 'R' replaces the write window with a read window of one block (0x800 bytes at 0x1000).
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('R', 0x00, 0x10, 0x00, 0x08)));  // 0x1000, 2 KiB
    Bytes read = Report(2050, {6});
    ASSERT_EQ(kb.GetFeature(0, 1, read), 2050);
    // The reply carries 'r' in byte 1 and the flash data from byte 2. A second block read runs
    // past the one-block window and is refused.
    EXPECT_EQ(read[1], 'r');
    EXPECT_EQ(read[2], 0x11);
    EXPECT_EQ(read[2049], 0x22);
    EXPECT_EQ(kb.GetFeature(0, 1, read), -1) << "past the window";
}

TEST(VirtualKeyboardBootTest, ReadReplyStepsFourBytesThroughTheWindowOnEitherCollection) {
    VirtualKeyboard kb = BootKeyboard();
    // The counter read goes through the data collection: both share one report channel.
    ASSERT_TRUE(kb.SetFeature(0, 1, BootCommand('R', 0x80, 0xFF, 0x08, 0x00)));
    // Each 'r' reply returns the next four bytes of an 8-byte window at 0xFF80 in bytes 2 to 5.
    // The first four bytes are the start of the information block, and the second four are zeros.
    EXPECT_EQ(ReadReply(kb, kBootDataCollection), (Bytes{5, 'r', 0x51, 0x56, 0x05, 0x19}));
    EXPECT_EQ(ReadReply(kb), (Bytes{5, 'r', 0, 0, 0, 0}));
    Bytes more = BootCommand('r');
    // After two replies the eight bytes are used up, so a third request is refused.
    EXPECT_EQ(kb.GetFeature(0, 2, more), -1);
}

TEST(VirtualKeyboardBootTest, WritesAreConfinedToTheFirmwareAreaAndTheInformationBlock) {
    VirtualKeyboard kb = BootKeyboard();
    const Bytes refused[] = {
        BootCommand('W', 0x00, 0xE8, 0x01, 0x08),  // 0xE800 + 0x0801 crosses 0xF000
        BootCommand('W', 0xF0, 0xFC, 0x04, 0x00),  // the burn counter
        BootCommand('W', 0x80, 0xFF, 0x09, 0x00),  // past the information block
        BootCommand('R', 0x00, 0xFF, 0x01, 0x01),  // reads past the flash
    };
    for (const Bytes& command : refused) {
        EXPECT_FALSE(kb.SetFeature(0, 2, command));
    }
    // A four-byte 'w' write needs an open window. The refused windows above leave none.
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('w', 1, 2, 3, 4))) << "no window open";
    EXPECT_EQ(Flash(kb, 0xFCF0, 4), (Bytes{0x61, 0, 0, 0}));
}

TEST(VirtualKeyboardBootTest, InformationPageIsErasedAndRewrittenFourBytesAtATime) {
    VirtualKeyboard kb = BootKeyboard();
    // The page erase only accepts 0xFF as its page byte, and it clears the 128 bytes at 0xFF80.
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('e', 0xFE, 0, 0, 0))) << "not the info page";
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('e', 0xFF, 0, 0, 0)));
    EXPECT_EQ(Flash(kb, 0xFF80, 128), Bytes(128, 0xFF));
    EXPECT_EQ(kb.flash()[0xFCF0], 0x61) << "the counter is on another page";
    // An 8-byte window at 0xFF80 takes two four-byte writes. The third is refused, and the byte
    // after the window stays erased.
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('W', 0x80, 0xFF, 0x08, 0x00)));
    EXPECT_TRUE(kb.SetFeature(0, 2, BootCommand('w', 1, 2, 3, 4)));
    EXPECT_TRUE(kb.SetFeature(0, 2, BootCommand('w', 5, 6, 7, 8)));
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('w', 9, 9, 9, 9)));
    EXPECT_EQ(Flash(kb, 0xFF80, 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xFF}));
}

TEST(VirtualKeyboardBootTest, FinishIsRecordedAndUnknownCommandsAreRefused) {
    VirtualKeyboard kb = BootKeyboard();
    // Finishing needs all four confirmation bytes. With the last one wrong, it is refused and
    // nothing is recorded.
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('U', 0x55, 0x55, 0x55, 0x00)));
    EXPECT_FALSE(kb.finished());
    EXPECT_TRUE(kb.SetFeature(0, 2, BootCommand('U', 0x55, 0x55, 0x55, 0x55)));
    EXPECT_TRUE(kb.finished());
    // In the loader, 'u' and 'r' are refused as SETs, as is report 5 at a length other than six
    // bytes.
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('u')));
    EXPECT_FALSE(kb.SetFeature(0, 2, BootCommand('r')));
    EXPECT_FALSE(kb.SetFeature(0, 2, Report(2050, {5, 'E', 0x45, 0x45, 0x45, 0x45})))
        << "report 5 is six bytes long";
    // Report 6 with an unknown opcode is refused.
    EXPECT_FALSE(kb.SetFeature(0, 1, Report(2050, {6, 'x'})));
    // The normal mode's reports are gone.
    EXPECT_FALSE(kb.SetFeature(0, 2, Report(8, {3, 'P'})));
    // Re-plugged, the loader starts afresh.
    kb.Unplug();
    // An unplug followed by a plug clears the finished flag.
    kb.Plug();
    EXPECT_FALSE(kb.finished());
}

TEST(VirtualKeyboardBootTest, CorruptBlockReadsAltersOnlyTheRepliesAskedFor) {
    VirtualKeyboard kb = BootKeyboard();
    // CorruptBlockReads(1) inverts the first data byte (byte 2) of the next block reply only. The
    // rest of that reply is correct, and the second reply matches flash from 2048 on.
    kb.CorruptBlockReads(1);
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('R', 0x00, 0x00, 0x00, 0x10)));  // 4 KiB
    Bytes first = Report(2050, {6});
    Bytes second = Report(2050, {6});
    ASSERT_EQ(kb.GetFeature(0, 1, first), 2050);
    ASSERT_EQ(kb.GetFeature(0, 1, second), 2050);
    EXPECT_EQ(first[2], static_cast<std::uint8_t>(kb.flash()[0] ^ 0xFF));
    EXPECT_TRUE(std::equal(first.begin() + 3, first.end(), kb.flash().begin() + 1));
    EXPECT_TRUE(std::equal(second.begin() + 2, second.end(), kb.flash().begin() + 2048));

    // A corruption armed and then cleared has no effect on the next block read.
    kb.CorruptBlockReads(1);
    kb.ClearFaults();
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('R', 0x00, 0x00, 0x00, 0x08)));
    ASSERT_EQ(kb.GetFeature(0, 1, first), 2050);
    EXPECT_EQ(first[2], kb.flash()[0]);
}

TEST(VirtualKeyboardBootTest, DumpJsonShowsPendingBootAndTheBootLoadersState) {
    VirtualKeyboard kb(1);
    ASSERT_TRUE(kb.SetFeature(1, 3, EnterBoot(8)));
    // While a boot is pending, bootPending follows plugged, and no flash field is written.
    const std::string pending = R"({"id":1,"plugged":false,"bootPending":true,"mode":"normal",)";
    EXPECT_EQ(kb.DumpJson().substr(0, pending.size()), pending);
    EXPECT_EQ(kb.DumpJson().find("\"flash\""), std::string::npos);

    kb.CompleteBoot();
    ASSERT_TRUE(kb.SetFeature(0, 2, BootCommand('E', 0x45, 0x45, 0x45, 0x45)));
    const std::string json = kb.DumpJson();
    // In the loader, the ids are 0x0603 = 1539 and 0x1020 = 4128.
    const std::string head =
        R"({"id":1,"plugged":true,"mode":"boot","vendorId":1539,"productId":4128,)";
    EXPECT_EQ(json.substr(0, head.size()), head);
    // In boot mode the dump lists burnMask, finished and the whole flash, in that order.
    const auto at = json.find(R"("burnMask":1,"finished":false,"flash":")");
    ASSERT_NE(at, std::string::npos);
    const auto start = json.find(R"("flash":")") + 9;
    const auto end = json.find('"', start);
    // The flash is written as two hex digits per byte, 2 * kFlashSize characters in all.
    ASSERT_EQ(end - start, 2u * kFlashSize);
    EXPECT_EQ(json.substr(start, 4), "ffff");
    // The information block's hex begins at offset 2 * 0xFF80 within the flash string. It survived
    // the erase, unlike the firmware area, which now starts with "ffff".
    EXPECT_EQ(json.substr(start + 2 * 0xFF80, 16), "5156051900000000");
    EXPECT_EQ(json.substr(end, 15), R"(","transfers":[)");
}

}  // namespace
}  // namespace qv519::vkbd
