/*
 * Exercises an in-process HID backend of virtual keyboards. AddKeyboard numbers keyboards from 1,
 * and enumerate lists every collection of each plugged keyboard under "emu:<id>#MI_xx&COLyy"
 * paths. open parses such a path into a handle whose feature transfers reach that keyboard and
 * land in its transfer log. Press sends one input report to each collection-7 reader open at that
 * moment, and each reader keeps its own queue. Unplug, Replug, an EnterBoot request or destroying
 * the backend kills handles already open, and a reader blocked on one wakes with -1.
 */
#include "platform/hid/emulator_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Long enough never to expire in a passing test: a reader that returns 0 instead of -1 or a
// report has waited it out, which is the failure being checked.
constexpr int kLongWaitMs = 20000;

// Only the path is filled in, so open must find the keyboard and collection from the path text
// alone.
HidInterfaceInfo At(const std::string& path) {
    HidInterfaceInfo info;
    info.path = path;
    return info;
}

// Feature report id 3 in 8 bytes, the command collection's feature length, with the opcode in byte
// 1 and two argument bytes after it.
Bytes Command(std::uint8_t op, std::uint8_t b2 = 0, std::uint8_t b3 = 0) {
    return Bytes{3, op, b2, b3, 0, 0, 0, 0};
}

// Expected input report: 29 bytes (kInputReportSize) with report id 7 in byte 0 and zeros except
// at the given (offset, value) pairs.
Bytes InputReport(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes report(vkbd::kInputReportSize, 0);
    report[0] = 7;
    for (const auto& [at, value] : bytes) {
        report[at] = value;
    }
    return report;
}

// Keyboard 1 uses the default ids and keyboard 2 the alternate ones. Each lists one collection on
// interface 0 and seven on interface 1. Keyboards come in id order and collections in number
// order, so each keyboard adds 8 entries.
TEST(EmulatorBackendTest, EnumeratesEveryCollectionOfEveryPluggedKeyboardInOrder) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    backend.AddKeyboard(vkbd::kAltVendorId, vkbd::kAltProductId);
    const std::vector<HidInterfaceInfo> infos = backend.enumerate();

    std::vector<std::string> paths;
    for (const auto& info : infos) {
        paths.push_back(info.path);
    }
    const std::vector<std::string> want = {
        "emu:1#MI_00&COL01", "emu:1#MI_01&COL01", "emu:1#MI_01&COL02", "emu:1#MI_01&COL03",
        "emu:1#MI_01&COL04", "emu:1#MI_01&COL05", "emu:1#MI_01&COL06", "emu:1#MI_01&COL07",
        "emu:2#MI_00&COL01", "emu:2#MI_01&COL01", "emu:2#MI_01&COL02", "emu:2#MI_01&COL03",
        "emu:2#MI_01&COL04", "emu:2#MI_01&COL05", "emu:2#MI_01&COL06", "emu:2#MI_01&COL07",
    };
    EXPECT_EQ(paths, want);

    // Index 3 is keyboard 1's COL03, the command collection, with an 8-byte feature report and no
    // input.
    const HidInterfaceInfo& command = infos[3];
    EXPECT_EQ(command.vendorId, 0x1C4F);
    EXPECT_EQ(command.productId, 0x5CC4);
    EXPECT_EQ(command.interfaceNumber, 1);
    EXPECT_EQ(command.collection, 3);
    EXPECT_EQ(command.usagePage, 0xFF00);
    EXPECT_EQ(command.usage, 0x01);
    EXPECT_EQ(command.inputReportLength, 0);
    EXPECT_EQ(command.featureReportLength, 8);

    // Index 15 is keyboard 2's COL07, carrying the alternate ids and the 29-byte input report.
    const HidInterfaceInfo& input = infos[15];
    EXPECT_EQ(input.vendorId, 0x1B80);
    EXPECT_EQ(input.productId, 0xB51D);
    EXPECT_EQ(input.collection, 7);
    EXPECT_EQ(input.inputReportLength, 29);
    EXPECT_EQ(input.featureReportLength, 0);
    // Indexes 12 and 14 are keyboard 2's COL04 and COL06, whose feature lengths are 513 and 1025.
    EXPECT_EQ(infos[12].featureReportLength, 513);
    EXPECT_EQ(infos[14].featureReportLength, 1025);
}

// Unplug hides keyboard 1's 8 entries without renumbering keyboard 2, and Plug brings the 8
// entries back.
TEST(EmulatorBackendTest, UnpluggedKeyboardIsNotEnumerated) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    backend.AddKeyboard();
    backend.Unplug(1);
    const auto infos = backend.enumerate();
    ASSERT_EQ(infos.size(), 8u);
    EXPECT_TRUE(std::all_of(infos.begin(), infos.end(),
                            [](const auto& i) { return i.path.starts_with("emu:2#"); }));
    backend.Plug(1);
    EXPECT_EQ(backend.enumerate().size(), 16u);
}

// Byte 5 of the status is 0x05 here and 0x00 for an untouched keyboard in the uhid test. Byte 7 is
// 0x01 here, which matches the mode flags the 'P' command just set.
TEST(EmulatorBackendTest, OpenedCollectionsCarryTransfersToTheKeyboard) {
    EmulatorBackend backend;
    backend.AddKeyboard().SetFirmwareVersion(1, 5);
    auto command = backend.open(backend.enumerate()[3]);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->setFeature(Command('P', 0, 0x01)));
    Bytes status = {3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(command->getFeature(status), 8);
    EXPECT_EQ(status, (Bytes{0x03, 0x00, 0xA2, 0xA3, 0x01, 0x05, 0xA6, 0x01}));

    // The key table only on its own collection.
    Bytes table(vkbd::kKeyTableReportSize, 0);
    table[0] = 6;
    // Report 6 sent through the command handle is refused with -1 but still logged as a failed
    // transfer (log[2]). The key-table handle returns all 1025 bytes.
    EXPECT_EQ(command->getFeature(table), -1);
    auto keyTable = backend.open(At("emu:1#MI_01&COL06"));
    ASSERT_NE(keyTable, nullptr);
    EXPECT_EQ(keyTable->getFeature(table), 1025);
    EXPECT_EQ(table[1], 0x29);

    // Four entries: the set, the status get, the refused get and the key-table get, so failures
    // are logged as well.
    const auto log = backend.Transfers(1);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].dir, vkbd::TransferRecord::SET);
    EXPECT_EQ(log[0].bytes, Command('P', 0, 0x01));
    EXPECT_EQ(log[1].dir, vkbd::TransferRecord::GET);
    EXPECT_FALSE(log[2].ok);
    EXPECT_TRUE(log[3].ok);
    // WithKeyboard runs the callable on the keyboard and returns what it returns.
    EXPECT_EQ(backend.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { return kb.modeFlags(); }),
              0x01);
}

// Path matching ignores case. The 'M' command with 6 leaves selectedPage at 6.
TEST(EmulatorBackendTest, OpenAcceptsAnUpperCasedPath) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto command = backend.open(At("EMU:1#MI_01&COL03"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->setFeature(Command('M', 6)));
    EXPECT_EQ(backend.WithKeyboard(1, [](auto& kb) { return kb.selectedPage(); }), 6);
}

class OpenRefusalTest : public ::testing::TestWithParam<const char*> {};

// Each path in the list must open nothing, and a refused open must leave no handle counted against
// keyboard 1.
TEST_P(OpenRefusalTest, PathNamingNothingPluggedOpensNothing) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    backend.AddKeyboard();
    backend.Unplug(2);
    EXPECT_EQ(backend.open(At(GetParam())), nullptr);
    EXPECT_EQ(backend.OpenDeviceCount(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenRefusalTest,
                         ::testing::Values("emu:3#MI_01&COL03",   // no such keyboard
                                           "emu:0#MI_01&COL03",   // ids start at 1
                                           "emu:2#MI_01&COL03",   // unplugged
                                           "emu:1#MI_01&COL08",   // no such collection
                                           "emu:1#MI_00&COL03",   // wrong interface
                                           "emu:1#MI_01&COL03x",  // trailing text
                                           "emu:1#MI_1&COL3",     // tag not two digits
                                           "emu:1", "emu:#MI_01&COL03", "emu:x#MI_01&COL03",
                                           "/dev/hidraw0#MI_01&COL03", ""));

// Press returns the report it sent. Each pair (a, b) sets bit a of byte b+1: {0,0} and {1,0} give
// 0x03 in byte 1, and {5,20} gives 0x20 in byte 21.
TEST(EmulatorBackendTest, PressReachesReadersOpenAtThatMomentOnly) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto before = backend.open(At("emu:1#MI_01&COL07"));
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(command, nullptr);

    const auto sent = backend.Press(1, {{0, 0}, {1, 0}});
    EXPECT_EQ(Bytes(sent.begin(), sent.end()), InputReport({{1, 0x03}}));
    auto after = backend.open(At("emu:1#MI_01&COL07"));
    ASSERT_NE(after, nullptr);

    Bytes report(vkbd::kInputReportSize, 0xEE);
    // The report is copied into the queue of each reader open at the moment of the press. "before"
    // gets it, "after" (opened later) does not, and the command handle never gets input.
    EXPECT_EQ(before->readInput(report, kLongWaitMs), 29);
    EXPECT_EQ(report, InputReport({{1, 0x03}}));
    // A timeout of 0 returns 0 at once when the queue is empty, and a report is consumed by its
    // first read.
    EXPECT_EQ(before->readInput(report, 0), 0);  // delivered once
    EXPECT_EQ(after->readInput(report, 0), 0);
    EXPECT_EQ(command->readInput(report, 0), 0);  // not this collection's report

    backend.Press(1, {{5, 20}});
    EXPECT_EQ(after->readInput(report, kLongWaitMs), 29);
    EXPECT_EQ(report, InputReport({{21, 0x20}}));
}

TEST(EmulatorBackendTest, PressReachesOnlyThatKeyboardsReaders) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    backend.AddKeyboard();
    auto first = backend.open(At("emu:1#MI_01&COL07"));
    auto second = backend.open(At("emu:2#MI_01&COL07"));
    // The pair {0,2} sets bit 0 of byte 3, and only keyboard 2's reader receives it.
    backend.Press(2, {{0, 2}});
    Bytes report(vkbd::kInputReportSize);
    EXPECT_EQ(first->readInput(report, 0), 0);
    EXPECT_EQ(second->readInput(report, 0), 29);
    EXPECT_EQ(report, InputReport({{3, 0x01}}));
}

TEST(EmulatorBackendTest, ReadersKeepReportsInOrder) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    // All 21 reports are queued before any read, so the queue must hold them all in order. Report
    // n has bit n%6 set in byte n+1.
    for (int column = 0; column < 21; ++column) {
        backend.Press(1, {{column % 6, column}});
    }
    Bytes report(vkbd::kInputReportSize);
    for (int column = 0; column < 21; ++column) {
        ASSERT_EQ(reader->readInput(report, 0), 29);
        EXPECT_EQ(report, InputReport({{static_cast<std::size_t>(column) + 1,
                                        static_cast<std::uint8_t>(1u << (column % 6))}}));
    }
}

// A 4-byte buffer gets the first 4 bytes and the call returns 4. An empty buffer is refused with
// -1.
TEST(EmulatorBackendTest, ShortReadBufferGetsTheReportsFirstBytes) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    backend.Press(1, {{0, 0}});
    Bytes report(4, 0xEE);
    EXPECT_EQ(reader->readInput(report, 0), 4);
    EXPECT_EQ(report, (Bytes{0x07, 0x01, 0x00, 0x00}));
    EXPECT_EQ(reader->readInput({}, 0), -1);
}

// After Unplug the set fails and the get returns -1 with the buffer untouched. The read returns -1
// even though a report was already queued. The one logged entry is the press, which the listener
// test also counts as a transfer.
TEST(EmulatorBackendTest, UnplugFailsEveryCallOfOpenDevices) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    backend.Press(1, {{0, 0}});  // queued, but the device goes before it is read
    backend.Unplug(1);

    EXPECT_FALSE(command->setFeature(Command('P', 0, 1)));
    Bytes status = {3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(command->getFeature(status), -1);
    EXPECT_EQ(status, (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
    Bytes report(vkbd::kInputReportSize);
    EXPECT_EQ(reader->readInput(report, kLongWaitMs), -1);
    // Nothing reached the keyboard after the press.
    EXPECT_EQ(backend.Transfers(1).size(), 1u);
}

// The reader may block before or after Unplug runs, and either way it must return -1 rather than
// wait out kLongWaitMs.
TEST(EmulatorBackendTest, UnplugWakesAWaitingReader) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    auto result = std::async(std::launch::async, [&] {
        Bytes report(vkbd::kInputReportSize);
        return reader->readInput(report, kLongWaitMs);
    });
    backend.Unplug(1);
    EXPECT_EQ(result.get(), -1);
}

// UnplugAfterTransfers(1) lets one transfer complete and then unplugs the keyboard. That set
// succeeds, the blocked reader wakes with -1, later sets fail and enumeration is empty.
TEST(EmulatorBackendTest, SelfUnplugAfterATransferWakesAWaitingReader) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    backend.WithKeyboard(1, [](auto& kb) { kb.UnplugAfterTransfers(1); });
    auto result = std::async(std::launch::async, [&] {
        Bytes report(vkbd::kInputReportSize);
        return reader->readInput(report, kLongWaitMs);
    });
    EXPECT_TRUE(command->setFeature(Command('P', 0, 1)));  // completes, then the keyboard goes
    EXPECT_EQ(result.get(), -1);
    EXPECT_FALSE(command->setFeature(Command('P', 0, 2)));
    EXPECT_TRUE(backend.enumerate().empty());
}

// Replug kills both old handles, and fresh opens of the same paths work. The old reader returns -1
// at once, while the new one receives the press.
TEST(EmulatorBackendTest, ReplugNeedsANewOpen) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto oldCommand = backend.open(At("emu:1#MI_01&COL03"));
    auto oldReader = backend.open(At("emu:1#MI_01&COL07"));
    backend.Replug(1);

    EXPECT_FALSE(oldCommand->setFeature(Command('P', 0, 1)));
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    ASSERT_NE(command, nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(command->setFeature(Command('P', 0, 1)));

    backend.Press(1, {{0, 0}});
    Bytes report(vkbd::kInputReportSize);
    EXPECT_EQ(oldReader->readInput(report, 0), -1);
    EXPECT_EQ(reader->readInput(report, kLongWaitMs), 29);
    EXPECT_EQ(report, InputReport({{1, 0x01}}));
}

// The count covers live handles per keyboard. Resetting a handle lowers it, but Unplug does not,
// because a dead handle stays counted until it is destroyed.
TEST(EmulatorBackendTest, OpenDeviceCountFollowsOpenAndClose) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    backend.AddKeyboard();
    auto a = backend.open(At("emu:1#MI_01&COL03"));
    auto b = backend.open(At("emu:1#MI_01&COL07"));
    auto c = backend.open(At("emu:2#MI_01&COL03"));
    EXPECT_EQ(backend.OpenDeviceCount(1), 2);
    EXPECT_EQ(backend.OpenDeviceCount(2), 1);
    b.reset();
    EXPECT_EQ(backend.OpenDeviceCount(1), 1);
    backend.Unplug(1);  // a dead handle is still open until closed
    EXPECT_EQ(backend.OpenDeviceCount(1), 1);
}

// Ids run from 1 to the number added, so 0 and any id above it throw std::out_of_range.
TEST(EmulatorBackendTest, UnknownKeyboardIdThrows) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    EXPECT_THROW(backend.Unplug(2), std::out_of_range);
    EXPECT_THROW(backend.Press(0, {{0, 0}}), std::out_of_range);
    EXPECT_THROW(backend.WithKeyboard(5, [](auto& kb) { return kb.id(); }), std::out_of_range);
    EXPECT_EQ(backend.WithKeyboard(1, [](auto& kb) { return kb.id(); }), 1);
}

// Handles that outlive the backend must fail at once: set returns false and the read returns -1
// without waiting out the timeout.
TEST(EmulatorBackendTest, DevicesOutlivingTheBackendFail) {
    auto backend = std::make_unique<EmulatorBackend>();
    backend->AddKeyboard();
    auto command = backend->open(At("emu:1#MI_01&COL03"));
    auto reader = backend->open(At("emu:1#MI_01&COL07"));
    backend.reset();
    EXPECT_FALSE(command->setFeature(Command('P', 0, 1)));
    Bytes report(vkbd::kInputReportSize);
    EXPECT_EQ(reader->readInput(report, kLongWaitMs), -1);
}

// The listener stops after 100 reports or the first read that returns 0 or -1. Meanwhile this
// thread alternates a feature set and a press, so the reports must arrive in press order and the
// log must hold 200 entries.
TEST(EmulatorBackendTest, ListenerThreadReadsWhileAnotherThreadSendsFeatures) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    auto reader = backend.open(At("emu:1#MI_01&COL07"));
    constexpr int kPresses = 100;

    auto listener = std::async(std::launch::async, [&] {
        std::vector<Bytes> got;
        Bytes report(vkbd::kInputReportSize);
        while (got.size() < kPresses) {
            const int n = reader->readInput(report, kLongWaitMs);
            if (n <= 0) {
                break;
            }
            got.push_back(report);
        }
        return got;
    });
    for (int i = 0; i < kPresses; ++i) {
        EXPECT_TRUE(command->setFeature(Command('P', 0, static_cast<std::uint8_t>(i))));
        backend.Press(1, {{i % 8, i % 21}});
    }
    const std::vector<Bytes> got = listener.get();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kPresses));
    for (int i = 0; i < kPresses; ++i) {
        EXPECT_EQ(got[i], InputReport({{static_cast<std::size_t>(i % 21) + 1,
                                        static_cast<std::uint8_t>(1u << (i % 8))}}));
    }
    EXPECT_EQ(backend.Transfers(1).size(), 2u * kPresses);
}

// Report 5 with 0x75 is EnterBoot. The set succeeds, but the normal-mode handle dies and other
// collections refuse to open. The next enumeration shows the boot loader on interface 0 with its
// own ids and two collections of 2050 and 6 feature bytes.
TEST(EmulatorBackendTest, EnterBootBringsTheBootLoaderBackOnTheNextEnumeration) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->setFeature(Bytes{5, 0x75, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(command->setFeature(Command('P'))) << "the normal-mode handle died with it";
    EXPECT_EQ(backend.open(At("emu:1#MI_01&COL04")), nullptr);

    const auto infos = backend.enumerate();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].path, "emu:1#MI_00&COL01");
    EXPECT_EQ(infos[0].vendorId, 0x0603);
    EXPECT_EQ(infos[0].productId, 0x1020);
    EXPECT_EQ(infos[0].featureReportLength, 2050);
    EXPECT_EQ(infos[1].path, "emu:1#MI_00&COL02");
    EXPECT_EQ(infos[1].featureReportLength, 6);
    EXPECT_NE(backend.open(infos[1]), nullptr);
}

// With a boot delay, keyboard 1 is missing from enumeration while keyboard 2 still lists its 8
// entries. CompletePendingBoots brings it back at once as the boot loader (2 + 8 = 10 entries),
// and Replug restores normal mode (16).
TEST(EmulatorBackendTest, BootDelayKeepsTheKeyboardAwayUntilItHasPassed) {
    EmulatorBackend backend;
    backend.AddKeyboard();
    backend.AddKeyboard();
    backend.SetBootDelayMs(kLongWaitMs);
    auto command = backend.open(At("emu:1#MI_01&COL03"));
    ASSERT_TRUE(command->setFeature(Bytes{5, 0x75, 0, 0, 0, 0, 0, 0}));
    // Keyboard 1 is away; keyboard 2 still enumerates.
    const auto away = backend.enumerate();
    ASSERT_EQ(away.size(), 8u);
    EXPECT_TRUE(away[0].path.starts_with("emu:2#"));

    backend.CompletePendingBoots();
    const auto back = backend.enumerate();
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EQ(back[0].path, "emu:1#MI_00&COL01");
    backend.Replug(1);
    EXPECT_EQ(backend.enumerate().size(), 16u);
}

}  // namespace
}  // namespace qv519
