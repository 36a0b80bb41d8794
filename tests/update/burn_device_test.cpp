// The burn protocol against the emulated keyboard: every transfer checked in the emulator's
// log, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/hid/emulator_backend.h"
#include "update_app/burn_protocol.h"

namespace qv519::update {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vkbd::TransferRecord;

// The paths the scan reports for keyboard 1's data and command collections.
const std::string kDataPath1 = "emu:1#MI_00&COL01";
const std::string kCmdPath1 = "emu:1#MI_00&COL02";

// Only the path is filled; the emulator's open is given nothing else in these tests.
HidInterfaceInfo At(const std::string& path) {
    HidInterfaceInfo info;
    info.path = path;
    return info;
}

// Bytes follow i * 31 + 7 cut to 8 bits (index 1 gives 38, index 9 gives 286, stored as 30); byte
// 0 is then replaced by first, so tests can tell when the true first byte is written.
Bytes Pattern(std::size_t size, std::uint8_t first) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    bytes[0] = first;
    return bytes;
}

// Builds a 2050-byte report: report id 6, the op byte, then the 2048 image bytes of the block
// starting at block * 2048, zero past the image end. For a 0x1801-byte image, block 3 starts at
// 0x1800 and carries one byte followed by 2047 zeros.
Bytes DataBlock(std::uint8_t op, std::span<const std::uint8_t> image, std::size_t block) {
    Bytes report(2050, 0);
    report[0] = 6;
    report[1] = op;
    const std::size_t start = block * 2048;
    if (start < image.size()) {
        const std::size_t count = std::min<std::size_t>(2048, image.size() - start);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), count, report.begin() + 2);
    }
    return report;
}

// One expected log entry; ok defaults to true, meaning a transfer the emulator completed.
struct Expected {
    TransferRecord::Direction dir;
    Bytes bytes;
    bool ok = true;
};

void ExpectLog(const std::vector<TransferRecord>& log, const std::vector<Expected>& want) {
    // The sizes are asserted first so the index stays in range; the byte vectors are compared with
    // EXPECT_TRUE so that a failure prints only their sizes instead of a 2050-byte dump.
    ASSERT_EQ(log.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "transfer " << i);
        EXPECT_EQ(log[i].dir, want[i].dir);
        EXPECT_EQ(log[i].ok, want[i].ok);
        EXPECT_TRUE(log[i].bytes == want[i].bytes)
            << "size " << log[i].bytes.size() << " vs " << want[i].bytes.size();
    }
}

class BurnDeviceTest : public ::testing::Test {
  protected:
    // The hooks record each requested pause and each progress report instead of sleeping, so tests
    // can check both as lists.
    BurnDeviceTest() {
        hooks.sleep = [this](int ms) { pauses.push_back(ms); };
        hooks.progress = [this](ProgressKind kind, float percent) {
            progress.push_back({kind, percent});
        };
    }

    // A keyboard switched to its boot loader the way the program does it: a scan sends
    // EnterBoot, the next scan finds the boot loader.
    int AddBootKeyboard() {
        const int id = backend.AddKeyboard().id();
        ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
        ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
        // Clears the two scans' transfers so each test's log starts with its own.
        backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
        return id;
    }

    void OpenBootLoader(int id) {
        // Collection 1 of interface 0 is the data collection and collection 2 the command one, as
        // kDataPath1 and kCmdPath1 spell them.
        data = backend.open(At(EmulatorBackend::PathOf(id, 0, 1)));
        cmd = backend.open(At(EmulatorBackend::PathOf(id, 0, 2)));
        ASSERT_NE(data, nullptr);
        ASSERT_NE(cmd, nullptr);
    }

    vkbd::VirtualKeyboard& Keyboard(int id) {
        // Returns a reference that outlives the WithKeyboard call; tests read through it after the
        // lambda has returned.
        return backend.WithKeyboard(
            id, [](vkbd::VirtualKeyboard & kb) -> auto& { return kb; });
    }

    EmulatorBackend backend;
    BurnHooks hooks;
    std::vector<int> pauses;
    std::vector<std::pair<ProgressKind, float>> progress;
    // data and cmd are opened by each test and live as long as the fixture.
    std::unique_ptr<HidDevice> data;
    std::unique_ptr<HidDevice> cmd;
};

TEST_F(BurnDeviceTest, ScanSwitchesKeyboardsToTheirBootLoaderAndFindsThemNextTime) {
    // Keyboards get ids 1, 2 and 3 in the order they are added.
    backend.AddKeyboard();
    backend.AddKeyboard(vkbd::kAltVendorId, vkbd::kAltProductId);  // not the ids asked for
    backend.AddKeyboard();

    const ScanResult first = ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
    EXPECT_EQ(first.deviceCount, 0);
    EXPECT_TRUE(first.bootDataPaths.empty());
    // The first vendor collection's EnterBoot makes a keyboard leave; its other collections
    // are gone by the time they would be opened.
    EXPECT_EQ(first.enterBootSent, 2);
    // Keyboard 1 logs exactly one 8-byte SET on report 5.
    ExpectLog(backend.Transfers(1), {{TransferRecord::SET, {5, 0x75, 0, 0, 0, 0, 0, 0}}});
    EXPECT_TRUE(backend.Transfers(2).empty());
    EXPECT_TRUE(Keyboard(1).bootPending());

    const ScanResult second = ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
    // Boot loaders are listed in keyboard order, with data and command paths at the same index.
    EXPECT_EQ(second.deviceCount, 2);
    EXPECT_EQ(second.bootDataPaths,
              (std::vector<std::string>{kDataPath1, EmulatorBackend::PathOf(3, 0, 1)}));
    EXPECT_EQ(second.bootCmdPaths,
              (std::vector<std::string>{kCmdPath1, EmulatorBackend::PathOf(3, 0, 2)}));
    EXPECT_EQ(second.enterBootSent, 0);
    // Keyboard 2, whose ids were not asked for, was never switched.
    EXPECT_EQ(Keyboard(2).mode(), vkbd::Mode::NORMAL);
}

TEST_F(BurnDeviceTest, ScanSendsEnterBootToTheIdsTheSettingsChose) {
    backend.AddKeyboard(vkbd::kAltVendorId, vkbd::kAltProductId);
    const ScanResult scan = ScanDevices(backend, vkbd::kAltVendorId, vkbd::kAltProductId);
    // The switch follows the vendor and product ids passed to the scan, whatever they are.
    EXPECT_EQ(scan.enterBootSent, 1);
    EXPECT_TRUE(Keyboard(1).bootPending());
}

// A backend of listed collections, for what the emulator cannot show: devices without a
// command collection, more than 16 devices, collections that cannot be opened.
class ListedBackend : public HidBackend {
  public:
    // Accepts every SET and fails every GET and read, so the scan sees opening succeed while reads
    // give nothing.
    class NullDevice : public HidDevice {
      public:
        bool setFeature(std::span<const std::uint8_t>) override { return true; }
        int getFeature(std::span<std::uint8_t>) override { return -1; }
        int readInput(std::span<std::uint8_t>, int) override { return -1; }
    };

    // Every entry carries the boot loader ids and vendor usage page, so only the path and the
    // feature report length set its role: 2050 for a data collection, 6 for a command one in these
    // tests. opens false makes open() fail for that path.
    void Add(const std::string& path, int featureLength, bool opens = true) {
        HidInterfaceInfo info;
        info.path = path;
        info.vendorId = kBootVendorId;
        info.productId = kBootProductId;
        info.usagePage = kVendorUsagePage;
        info.featureReportLength = featureLength;
        infos.push_back(info);
        if (!opens) {
            closed.push_back(path);
        }
    }
    std::vector<HidInterfaceInfo> enumerate() override { return infos; }
    // Returns null for any path added with opens false, and a fresh NullDevice otherwise.
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override {
        if (std::find(closed.begin(), closed.end(), info.path) != closed.end()) {
            return nullptr;
        }
        return std::make_unique<NullDevice>();
    }

    std::vector<HidInterfaceInfo> infos;
    std::vector<std::string> closed;
};

TEST(ScanDevicesTest, PairsCommandCollectionsWithTheirOwnDevice) {
    ListedBackend backend;
    // hidraw1's command collection cannot be opened, hidraw2 lists its command collection before
    // its data, and hidraw3's data collection cannot be opened, so hidraw3 does not count as a
    // device.
    backend.Add("/dev/hidraw1#MI_00&COL01", 2050);
    backend.Add("/dev/hidraw1#MI_00&COL02", 6, /*opens=*/false);  // skipped
    backend.Add("/dev/hidraw2#MI_00&COL02", 6);                   // listed before its data
    backend.Add("/dev/hidraw2#MI_00&COL01", 2050);
    backend.Add("/dev/hidraw3#MI_00&COL01", 2050, /*opens=*/false);  // skipped
    backend.Add("/dev/hidraw3#MI_00&COL02", 6);
    backend.Add("/dev/hidraw4#MI_00&COL01", 2050);
    backend.Add("/dev/hidraw4#MI_00&COL02", 6);
    const ScanResult scan = ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
    // Devices 1, 2 and 4 are found, and each command path sits at the index of the data path from
    // the same device.
    EXPECT_EQ(scan.deviceCount, 3);
    EXPECT_EQ(scan.bootDataPaths,
              (std::vector<std::string>{"/dev/hidraw1#MI_00&COL01", "/dev/hidraw2#MI_00&COL01",
                                        "/dev/hidraw4#MI_00&COL01"}));
    // Device 1 has no command collection: never device 2's or 3's.
    EXPECT_EQ(scan.bootCmdPaths, (std::vector<std::string>{"", "/dev/hidraw2#MI_00&COL02",
                                                           "/dev/hidraw4#MI_00&COL02"}));
}

TEST(ScanDevicesTest, RecordsAtMostSixteenDevices) {
    ListedBackend backend;
    // Eighteen data and command pairs, two more than the limit.
    for (int i = 0; i < 18; ++i) {
        backend.Add("/dev/hidraw" + std::to_string(i) + "#MI_00&COL01", 2050);
        backend.Add("/dev/hidraw" + std::to_string(i) + "#MI_00&COL02", 6);
    }
    backend.Add("/dev/hidraw99#MI_00&COL03", 513);  // boot ids, another length: nothing
    const ScanResult scan = ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
    EXPECT_EQ(scan.deviceCount, 16);
    ASSERT_EQ(scan.bootCmdPaths.size(), 16u);
    // The first sixteen devices in listing order are kept, hidraw0 to hidraw15.
    EXPECT_EQ(scan.bootCmdPaths[15], "/dev/hidraw15#MI_00&COL02");
}

// One flash state for the counter: the four bytes at 0xFCF0 and what ReadBurnCounter should report
// for them.
struct CounterCase {
    const char* name;
    Bytes block;  // written at 0xFCF0
    bool infoValid;
    int timesLeft;
};

TEST_F(BurnDeviceTest, BurnCounterFollowsTheMarkerAndTheMask) {
    // Read off the table: marker 0x61 with mask 0x00 gives 8 burns left and 0x07 gives 5, while
    // 0x05, with a gap in its bits, and 0xFF give 0; the middle bytes do not change the count, and
    // a first byte of 0x62 or an erased block makes the information invalid.
    const CounterCase cases[] = {
        {"factory", {0x61, 0x00, 0x00, 0x00}, true, 8},
        {"three burns", {0x61, 0x12, 0x34, 0x07}, true, 5},
        {"mask 0x05", {0x61, 0x00, 0x00, 0x05}, true, 0},
        {"worn out", {0x61, 0x00, 0x00, 0xFF}, true, 0},
        {"no marker", {0x62, 0x00, 0x00, 0x00}, false, 0},
        {"erased block", {0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
    };
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.name);
        backend.WithKeyboard(id, [&](vkbd::VirtualKeyboard& kb) {
            // Each case rewrites the block and clears the log, so the expected log holds only this
            // read.
            kb.WriteFlash(0xFCF0, c.block);
            kb.ClearTransfers();
        });
        const BurnCounter counter = ReadBurnCounter(*data, 2050);
        EXPECT_EQ(counter.infoValid, c.infoValid);
        if (c.infoValid) {
            EXPECT_EQ(counter.timesLeft, c.timesLeft);
        }
        Bytes reply = {5, 0x72};
        reply.insert(reply.end(), c.block.begin(), c.block.end());
        // The request carries address 0xFCF0 low byte first (F0 FC) and length 4; the reply begins
        // with 5 and 0x72, followed by the four stored bytes.
        ExpectLog(backend.Transfers(id), {{TransferRecord::SET, {5, 0x52, 0xF0, 0xFC, 0x04, 0x00}},
                                          {TransferRecord::GET, reply}});
    }
}

TEST_F(BurnDeviceTest, BurnCounterIsInvalidWithoutFeatureReportOrAnswer) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    // With a feature report length of 0 no transfer is even tried.
    EXPECT_FALSE(ReadBurnCounter(*data, 0).infoValid);
    EXPECT_TRUE(backend.Transfers(id).empty());

    // A failed answer to the counter read, and then a short one, each leave the information
    // invalid.
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.FailTransfer(2); });
    EXPECT_FALSE(ReadBurnCounter(*data, 2050).infoValid);
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.AnswerShort(2, 5); });
    EXPECT_FALSE(ReadBurnCounter(*data, 2050).infoValid);
}

TEST_F(BurnDeviceTest, EraseChipEmptiesTheFirmwareAreaAndCountsTheBurn) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    // The erase goes through the command collection as one SET of report 5.
    ASSERT_TRUE(EraseChip(*cmd));
    ExpectLog(backend.Transfers(id), {{TransferRecord::SET, {5, 0x45, 0x45, 0x45, 0x45, 0x45}}});
    const auto& flash = Keyboard(id).flash();
    // The first 0xF000 bytes read 0xFF after the erase; the burn mask gains bit 0, so the count
    // drops from 8 to 7.
    EXPECT_TRUE(
        std::all_of(flash.begin(), flash.begin() + 0xF000, [](auto b) { return b == 0xFF; }));
    EXPECT_EQ(Keyboard(id).burnMask(), 0x01);
    const BurnCounter counter = ReadBurnCounter(*data, 2050);
    EXPECT_TRUE(counter.infoValid);
    EXPECT_EQ(counter.timesLeft, 7);
}

TEST_F(BurnDeviceTest, SendImagePadsToWholeBlocksAndWritesByteZeroLast) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    ASSERT_TRUE(EraseChip(*cmd));
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });

    // 0x1801 bytes fill three blocks and one byte of a fourth, so four 2048-byte blocks, 0x2000
    // bytes, are written.
    const Bytes bytes = Pattern(0x1801, 0xAB);
    const auto image = BurnImage::FromBytes(bytes);
    ASSERT_TRUE(image);
    ASSERT_TRUE(SendImage(*data, *cmd, *image, hooks));

    // Address 0 and length 0x2000, both low byte first.
    const Bytes request = {5, 0x57, 0x00, 0x00, 0x00, 0x20};
    Bytes first = DataBlock(0x77, bytes, 0);
    // In the first pass block 0 goes out with byte 0 as zero; the true byte follows in a second
    // request that rewrites block 0 alone, as the last two log entries show.
    first[2] = 0x00;
    const Bytes last = DataBlock(0x77, bytes, 3);
    EXPECT_EQ(last[2], bytes[0x1800]);
    EXPECT_EQ(std::count(last.begin() + 3, last.end(), 0), 2047);
    ExpectLog(backend.Transfers(id), {{TransferRecord::SET, request},
                                      {TransferRecord::SET, first},
                                      {TransferRecord::SET, DataBlock(0x77, bytes, 1)},
                                      {TransferRecord::SET, DataBlock(0x77, bytes, 2)},
                                      {TransferRecord::SET, last},
                                      {TransferRecord::SET, request},
                                      {TransferRecord::SET, DataBlock(0x77, bytes, 0)}});
    // Each of the four blocks adds 25 percent.
    const std::vector<std::pair<ProgressKind, float>> sent = {{PROGRESS_SEND, 25.0f},
                                                              {PROGRESS_SEND, 50.0f},
                                                              {PROGRESS_SEND, 75.0f},
                                                              {PROGRESS_SEND, 100.0f}};
    EXPECT_EQ(progress, sent);
    EXPECT_TRUE(pauses.empty());

    const auto& flash = Keyboard(id).flash();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
    // The padding up to 0x2000 reads zero, and flash past it stays erased.
    EXPECT_TRUE(std::all_of(flash.begin() + 0x1801, flash.begin() + 0x2000,
                            [](auto b) { return b == 0x00; }));
    EXPECT_TRUE(std::all_of(flash.begin() + 0x2000, flash.begin() + 0xF000,
                            [](auto b) { return b == 0xFF; }));
}

TEST_F(BurnDeviceTest, VerifyImageReadsEveryBlockBackAndPausesAtTheEnd) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    const Bytes bytes = Pattern(0x1801, 0xAB);
    const auto image = BurnImage::FromBytes(bytes);
    ASSERT_TRUE(EraseChip(*cmd));
    ASSERT_TRUE(SendImage(*data, *cmd, *image, hooks));
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
    progress.clear();

    ASSERT_TRUE(VerifyImage(*data, *cmd, *image, hooks));
    // A read request for address 0 and length 0x2000, then one 2050-byte GET per block with op
    // 0x72.
    ExpectLog(backend.Transfers(id), {{TransferRecord::SET, {5, 0x52, 0x00, 0x00, 0x00, 0x20}},
                                      {TransferRecord::GET, DataBlock(0x72, bytes, 0)},
                                      {TransferRecord::GET, DataBlock(0x72, bytes, 1)},
                                      {TransferRecord::GET, DataBlock(0x72, bytes, 2)},
                                      {TransferRecord::GET, DataBlock(0x72, bytes, 3)}});
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[0], std::make_pair(PROGRESS_READ, 25.0f));
    // A single pause of 100 is asked for, after the last block; progress again moves 25 percent
    // per block.
    EXPECT_EQ(pauses, std::vector<int>{100});
}

TEST_F(BurnDeviceTest, WriteDeviceInfoKeepsTheIdAndStampsSensorAndSerial) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    // 90 degrees is sensor direction 1, sent as sensor code 2.
    ASSERT_TRUE(WriteDeviceInfo(*cmd, 2, 0x1235, hooks));
    // The log reads the 8 bytes at 0xFF80 as two 4-byte replies, erases, then writes them back:
    // the first four unchanged, the last four holding the sensor code and serial 0x1235, high byte
    // first.
    ExpectLog(backend.Transfers(id), {{TransferRecord::SET, {5, 0x52, 0x80, 0xFF, 0x08, 0x00}},
                                      {TransferRecord::GET, {5, 0x72, 0x51, 0x56, 0x05, 0x19}},
                                      {TransferRecord::GET, {5, 0x72, 0x00, 0x00, 0x00, 0x00}},
                                      {TransferRecord::SET, {5, 0x65, 0xFF, 0x00, 0x00, 0x00}},
                                      {TransferRecord::SET, {5, 0x57, 0x80, 0xFF, 0x08, 0x00}},
                                      {TransferRecord::SET, {5, 0x77, 0x51, 0x56, 0x05, 0x19}},
                                      {TransferRecord::SET, {5, 0x77, 0x02, 0x00, 0x12, 0x35}}});
    // Pauses of 200 and 100 are asked for, in that order.
    EXPECT_EQ(pauses, (std::vector<int>{200, 100}));
    const auto& flash = Keyboard(id).flash();
    EXPECT_EQ(Bytes(flash.begin() + 0xFF80, flash.begin() + 0xFF88),
              (Bytes{0x51, 0x56, 0x05, 0x19, 0x02, 0x00, 0x12, 0x35}));
}

TEST_F(BurnDeviceTest, WriteDeviceInfoNeverErasesWhatItCouldNotRead) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    const auto before = Keyboard(id).flash();
    // Failing transfer 2, the first read reply, must stop the call before the erase: two transfers
    // and an unchanged flash.
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.FailTransfer(2); });
    EXPECT_FALSE(WriteDeviceInfo(*cmd, 2, 0x1235, hooks));
    EXPECT_EQ(backend.Transfers(id).size(), 2u);
    EXPECT_TRUE(Keyboard(id).flash() == before);
}

TEST_F(BurnDeviceTest, WriteDeviceInfoReportsAFailedErase) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    // Transfer 4 is the erase in the log above; its failure ends the call there.
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.FailTransfer(4); });
    EXPECT_FALSE(WriteDeviceInfo(*cmd, 2, 0x1235, hooks));
    EXPECT_EQ(backend.Transfers(id).size(), 4u);
}

TEST_F(BurnDeviceTest, WholeBurnLeavesTheImageInFlashAndTheInformationStamped) {
    backend.AddKeyboard();
    // Scan → EnterBoot; the keyboard comes back as its boot loader for the next scan.
    EXPECT_EQ(ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid).deviceCount, 0);
    const ScanResult scan = ScanDevices(backend, kDefaultNormalVid, kDefaultNormalPid);
    ASSERT_EQ(scan.deviceCount, 1);
    data = backend.open(At(scan.bootDataPaths[0]));
    cmd = backend.open(At(scan.bootCmdPaths[0]));
    ASSERT_TRUE(data && cmd);

    const BurnCounter counter = ReadBurnCounter(*data, 2050);
    ASSERT_TRUE(counter.infoValid);
    EXPECT_EQ(counter.timesLeft, 8);
    // An image 100 bytes short of MAX_IMAGE_SIZE, sent whole, read back, stamped and finished.
    const Bytes bytes = Pattern(MAX_IMAGE_SIZE - 100, 0x02);
    const auto image = BurnImage::FromBytes(bytes);
    ASSERT_TRUE(EraseChip(*cmd));
    ASSERT_TRUE(SendImage(*data, *cmd, *image, hooks));
    ASSERT_TRUE(VerifyImage(*data, *cmd, *image, hooks));
    ASSERT_TRUE(WriteDeviceInfo(*cmd, 1, 7, hooks));
    ASSERT_TRUE(Finish(*cmd));

    const vkbd::VirtualKeyboard& kb = Keyboard(1);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kb.flash().begin()));
    EXPECT_EQ(Bytes(kb.flash().begin() + 0xFF80, kb.flash().begin() + 0xFF88),
              (Bytes{0x51, 0x56, 0x05, 0x19, 0x01, 0x00, 0x00, 0x07}));
    EXPECT_EQ(kb.burnMask(), 0x01);
    EXPECT_TRUE(kb.finished());
    // Finish's SET is the last transfer logged.
    EXPECT_EQ(kb.transfers().back().bytes, (Bytes{5, 0x55, 0x55, 0x55, 0x55, 0x55}));
    // Sixty progress reports cover the send and the read-back together.
    EXPECT_EQ(progress.size(), 2u * 30u);
}

TEST_F(BurnDeviceTest, FailingBlockWriteFailsSendImageAtOnce) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    const auto image = BurnImage::FromBytes(Pattern(0x1801, 1));
    ASSERT_TRUE(EraseChip(*cmd));
    // Transfer 1 is the WriteRequest, 2 block 0, 3 block 1.
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) {
        kb.ClearTransfers();
        // The send stops at the failed block: three transfers, the last not ok, and progress
        // reported for block 0 alone.
        kb.FailTransfer(3);
    });
    EXPECT_FALSE(SendImage(*data, *cmd, *image, hooks));
    const auto log = backend.Transfers(id);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[2].ok);
    EXPECT_EQ(progress.size(), 1u);
}

TEST_F(BurnDeviceTest, CorruptedReadBackFailsVerifyImage) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    const auto image = BurnImage::FromBytes(Pattern(0x1801, 1));
    ASSERT_TRUE(EraseChip(*cmd));
    ASSERT_TRUE(SendImage(*data, *cmd, *image, hooks));
    // One corrupted read-back fails the check, and no final pause is asked for.
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.CorruptBlockReads(1); });
    EXPECT_FALSE(VerifyImage(*data, *cmd, *image, hooks));
    EXPECT_TRUE(pauses.empty());
    // The flash itself is right: the next read-back passes.
    EXPECT_TRUE(VerifyImage(*data, *cmd, *image, hooks));
}

TEST_F(BurnDeviceTest, ShortBlockReplyFailsVerifyImage) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    const auto image = BurnImage::FromBytes(Pattern(4096, 1));
    ASSERT_TRUE(EraseChip(*cmd));
    ASSERT_TRUE(SendImage(*data, *cmd, *image, hooks));
    // Block 1's reply is cut after block 0's bytes would have been: must not pass.
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.AnswerShort(3, 2); });
    EXPECT_FALSE(VerifyImage(*data, *cmd, *image, hooks));
}

TEST_F(BurnDeviceTest, UnplugInTheMiddleFailsEveryStepAfterIt) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    // 0x5000 bytes make ten blocks; the keyboard unplugs after three transfers, in the middle of
    // the send.
    const auto image = BurnImage::FromBytes(Pattern(0x5000, 1));
    ASSERT_TRUE(EraseChip(*cmd));
    backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.UnplugAfterTransfers(3); });
    EXPECT_FALSE(SendImage(*data, *cmd, *image, hooks));
    EXPECT_FALSE(Keyboard(id).plugged());
    EXPECT_FALSE(VerifyImage(*data, *cmd, *image, hooks));
    EXPECT_FALSE(WriteDeviceInfo(*cmd, 1, 1, hooks));
    EXPECT_FALSE(Finish(*cmd));
    EXPECT_FALSE(ReadBurnCounter(*data, 2050).infoValid);
    // Address 0 never received its true byte.
    EXPECT_EQ(Keyboard(id).flash()[0], 0x00);
}

TEST_F(BurnDeviceTest, StopEndsSendAndVerifyWithoutFurtherTransfers) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    const auto image = BurnImage::FromBytes(Pattern(0x1801, 1));
    ASSERT_TRUE(EraseChip(*cmd));
    int checks = 0;
    int stopAt = 0;
    // Counts every stop check and answers true from the stopAt-th check on.
    hooks.stopRequested = [&] { return ++checks >= stopAt; };
    // Stop checks of SendImage: after the WriteRequest (1), after block 0's SET (2), after
    // its progress (3), ...
    const std::pair<int, std::size_t> sendCases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}};
    for (const auto& [at, transfers] : sendCases) {
        SCOPED_TRACE(at);
        checks = 0;
        stopAt = at;
        backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
        // A stopped send returns true: stopping is not reported as a failure.
        EXPECT_TRUE(SendImage(*data, *cmd, *image, hooks));
        EXPECT_EQ(backend.Transfers(id).size(), transfers);
    }
    // A whole image to read back, then VerifyImage: after the ReadRequest (1), before block 0
    // (2), before block 1 (3).
    checks = 0;
    // A limit this large lets this send run to the end.
    stopAt = 1000;
    ASSERT_TRUE(SendImage(*data, *cmd, *image, hooks));
    const std::pair<int, std::size_t> verifyCases[] = {{1, 1}, {2, 1}, {3, 2}};
    for (const auto& [at, transfers] : verifyCases) {
        SCOPED_TRACE(at);
        checks = 0;
        stopAt = at;
        backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
        // The second case shows that no transfer happens between the first two checks of the
        // read-back.
        EXPECT_TRUE(VerifyImage(*data, *cmd, *image, hooks));
        EXPECT_EQ(backend.Transfers(id).size(), transfers);
    }
    // No stopped read-back asks for the final pause.
    EXPECT_TRUE(pauses.empty());
}

TEST_F(BurnDeviceTest, WornOutCounterRefusesTheErase) {
    const int id = AddBootKeyboard();
    OpenBootLoader(id);
    // A mask of 0xFF, as in the worn-out counter case.
    const Bytes worn = {0x61, 0x00, 0x00, 0xFF};
    backend.WithKeyboard(id, [&](vkbd::VirtualKeyboard& kb) { kb.WriteFlash(0xFCF0, worn); });
    const auto before = Keyboard(id).flash();
    // The refused erase leaves every flash byte as it was.
    EXPECT_FALSE(EraseChip(*cmd));
    EXPECT_TRUE(Keyboard(id).flash() == before);
}

}  // namespace
}  // namespace qv519::update
