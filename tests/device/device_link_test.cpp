/*
 * Tests the keyboard link at three levels: the pure encoders and macro delay scaling, the search
 * for the keyboard's collection over a backend that only lists interfaces, and DeviceLink's
 * transfer sequences against an emulated keyboard whose transfer log is checked byte by byte. The
 * fixture's pause callback records each requested delay instead of sleeping, so tests can check
 * both the order of transfers and the total pause. Failure cases use emulator hooks to unplug the
 * keyboard or to fail or shorten chosen transfers. They use an image filled with 0xAA to show
 * which areas a read or write left unchanged.
 */
#include "config_app/device/device_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/hid/emulator_backend.h"
#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vkbd::TransferRecord;

// Renders bytes as lowercase hex, two digits per byte with the high nibble first, so {0x03, 0x4D}
// becomes "034d" and a whole report compares as one string.
std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Encoders

TEST(CommandEncoders, ModeFlagsForEachGameModeAndWinLockCase) {
    // The expectations put the flags in byte 3. Bit 0 is set when winLock is 1, and bit 1 when
    // gameMode is anything but 1. So (0, 1) gives 0x03 and (1, 0) gives 0x00.
    struct Case {
        std::uint8_t gameMode, winLock;
        CommandReport expected;
    };
    const Case cases[] = {
        {1, 1, {0x03, 0x50, 0x00, 0x01, 0, 0, 0, 0}}, {0, 0, {0x03, 0x50, 0x00, 0x02, 0, 0, 0, 0}},
        {0, 1, {0x03, 0x50, 0x00, 0x03, 0, 0, 0, 0}}, {1, 0, {0x03, 0x50, 0x00, 0x00, 0, 0, 0, 0}},
        {2, 0, {0x03, 0x50, 0x00, 0x02, 0, 0, 0, 0}},  // anything but 1 is "off"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeModeFlags(c.gameMode, c.winLock), c.expected)
            << int(c.gameMode) << "/" << int(c.winLock);
    }
}

TEST(CommandEncoders, SelectPageAndFactoryReset) {
    // Byte 2 carries the page number unchanged, including page 0.
    EXPECT_EQ(EncodeSelectPage(6), (CommandReport{0x03, 0x4D, 0x06, 0, 0, 0, 0, 0}));
    EXPECT_EQ(EncodeSelectPage(0), (CommandReport{0x03, 0x4D, 0x00, 0, 0, 0, 0, 0}));
    EXPECT_EQ(EncodeResetToFactory(), (CommandReport{0x03, 0x52, 0x5A, 0, 0, 0, 0, 0}));
}

// Each vendor id is accepted only with its own product id; the crossed pairs are rejected.
TEST(KeyboardProducts, OnlyTheTwoPairsMatch) {
    EXPECT_TRUE(IsKeyboardProduct(0x1C4F, 0x5CC4));
    EXPECT_TRUE(IsKeyboardProduct(0x1B80, 0xB51D));
    EXPECT_FALSE(IsKeyboardProduct(0x1C4F, 0xB51D));
    EXPECT_FALSE(IsKeyboardProduct(0x1B80, 0x5CC4));
    EXPECT_FALSE(IsKeyboardProduct(0x0603, 0x1020));
}

// Builds a macro slot holding one event in bytes 2-5, with the delay big-endian in bytes 4-5.
// Every later byte is zero, so the next event's code byte is zero.
std::array<std::uint8_t, kMacroSlotSize> SlotWithDelay(std::uint16_t delay) {
    std::array<std::uint8_t, kMacroSlotSize> slot{};
    slot[0] = 0x00;
    slot[1] = 0x01;  // repeat count
    slot[2] = 0x81;  // flags
    slot[3] = 0x04;  // code
    slot[4] = static_cast<std::uint8_t>(delay >> 8);
    slot[5] = static_cast<std::uint8_t>(delay & 0xFF);
    return slot;
}

// Across the cases, a nonzero delay becomes the delay divided by 8, plus one, and zero stays zero.
// For example, 7 ms gives 0 + 1 = 1, 8 ms gives 1 + 1 = 2, and 0xFFFF gives 0x1FFF + 1 = 0x2000,
// which still fits two bytes.
TEST(ScaleMacroDelays, CountsEightMillisecondStepsRoundedUp) {
    struct Case {
        std::uint16_t ms, device;
    };
    constexpr Case cases[] = {{0x0000, 0x0000}, {1, 1},        {7, 1},
                              {0x0008, 0x0002}, {60000, 7501}, {0xFFFF, 0x2000}};
    for (const Case& c : cases) {
        auto slot = SlotWithDelay(c.ms);
        ScaleMacroDelays(slot);
        // Reads the big-endian delay back from bytes 4-5.
        EXPECT_EQ((slot[4] << 8) | slot[5], c.device) << c.ms;
        EXPECT_EQ(slot[0], 0x00);  // header and event head untouched
        EXPECT_EQ(slot[1], 0x01);
        EXPECT_EQ(slot[2], 0x81);
        EXPECT_EQ(slot[3], 0x04);
    }
}

// The code byte of the first event decides whether the slot is scanned at all. With it zero, even
// a later event that looks filled keeps its bytes.
TEST(ScaleMacroDelays, SlotWhoseFirstCodeIsZeroGoesUnchanged) {
    auto slot = SlotWithDelay(800);
    slot[3] = 0;
    slot[7] = 0x05;  // a later event is not reached
    slot[8] = 0x01;
    const auto before = slot;
    ScaleMacroDelays(slot);
    EXPECT_EQ(slot, before);
}

// Events are four bytes each from byte 2 on, so the scan must stop where a whole event no longer
// fits, not just at the end of the array.
TEST(ScaleMacroDelays, StopsAtTheFirstEmptyEventAndAtTheSlotEnd) {
    std::array<std::uint8_t, kMacroSlotSize> slot{};
    std::fill(slot.begin(), slot.end(), 0x10);  // every code set, every delay 0x1010
    ScaleMacroDelays(slot);
    // 63 whole events fit (bytes 2-253); bytes 254-255 are not an event.
    for (std::size_t i = 0; i < 63; ++i) {
        // Each delay of 0x1010 becomes 0x1010 / 8 + 1 = 0x0203, the same for all 63 events.
        ASSERT_EQ((slot[4 + 4 * i] << 8) | slot[5 + 4 * i], (0x1010 >> 3) + 1) << i;
    }
    EXPECT_EQ(slot[254], 0x10);
    EXPECT_EQ(slot[255], 0x10);

    // A first event of 16 ms becomes 16 / 8 + 1 = 3. The second event's code is zero, so its delay
    // byte 0x40 must survive.
    auto two = SlotWithDelay(16);
    two[7] = 0x00;  // second event empty: its delay stays
    two[8] = 0x00;
    two[9] = 0x40;
    ScaleMacroDelays(two);
    EXPECT_EQ(two[5], 3);
    EXPECT_EQ(two[9], 0x40);
}

// ---------------------------------------------------------------------------------------------
// Finding the keyboard, with a backend that only enumerates.

class ListBackend : public HidBackend {
  public:
    // Lists a fixed set of interfaces. open only records the requested path and returns null, so
    // no device ever opens and no transfer can happen.
    explicit ListBackend(std::vector<HidInterfaceInfo> infos) : infos_(std::move(infos)) {}
    std::vector<HidInterfaceInfo> enumerate() override { return infos_; }
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override {
        opened.push_back(info.path);
        return nullptr;
    }
    std::vector<std::string> opened;

  private:
    std::vector<HidInterfaceInfo> infos_;
};

// The defaults, interface 1 and collection 3, match the MI_01&COL03 paths used by most cases.
HidInterfaceInfo Info(std::string path, std::uint16_t vid, std::uint16_t pid, int iface = 1,
                      int collection = 3) {
    HidInterfaceInfo info;
    info.path = std::move(path);
    info.vendorId = vid;
    info.productId = pid;
    info.interfaceNumber = iface;
    info.collection = collection;
    return info;
}

// One search scenario: the listed interfaces, whether a keyboard should be found, and the path it
// should then report.
struct FindCase {
    const char* name;
    std::vector<HidInterfaceInfo> infos;
    bool found;
    std::string devicePath;
};

class FindDevicePathTest : public testing::TestWithParam<FindCase> {};

// The pause callback does nothing here because a search makes no transfer.
TEST_P(FindDevicePathTest, FindsTheFirstMatchingKeyboardCollection) {
    const FindCase& c = GetParam();
    ListBackend backend(c.infos);
    DeviceLink link(backend, [](int) {});
    // Every expected path is the upper-cased form of the matched interface path, whatever case it
    // was listed in.
    EXPECT_EQ(link.FindDevicePath(kCommandSuffix), c.found);
    if (c.found) {
        EXPECT_EQ(link.devicePath(), c.devicePath);
    }
}

// "/dev/" plus 245 characters plus the 12-character suffix makes 262 characters, more than 255,
// although vendor, product and suffix all match.
const std::string kLongPath = "/dev/" + std::string(245, 'x') + "#MI_01&COL03";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindDevicePathTest,
    testing::Values(FindCase{"FirstKeyboardInOrderWins",
                             {Info("/dev/hidraw1#MI_01&COL03", 0x1B80, 0xB51D),
                              Info("/dev/hidraw5#MI_01&COL03", 0x1C4F, 0x5CC4)},
                             true,
                             "/DEV/HIDRAW1#MI_01&COL03"},
                    FindCase{"CrossCombinationIsNotAKeyboard",
                             {Info("/dev/hidraw1#MI_01&COL03", 0x1C4F, 0xB51D)},
                             false,
                             ""},
                    FindCase{"InterfaceWithoutTheCollectionIsSkipped",
                             {Info("/dev/hidraw0#MI_00&COL01", 0x1C4F, 0x5CC4, 0, 1),
                              Info("/dev/hidraw1#MI_01&COL04", 0x1C4F, 0x5CC4, 1, 4),
                              Info("/dev/hidraw1#MI_01&COL03", 0x1C4F, 0x5CC4, 1, 3)},
                             true,
                             "/DEV/HIDRAW1#MI_01&COL03"},
                    FindCase{"LowerCaseSuffixStillMatches",
                             {Info("/dev/hidraw1#mi_01&col03", 0x1C4F, 0x5CC4)},
                             true,
                             "/DEV/HIDRAW1#MI_01&COL03"},
                    FindCase{"UnknownInterfaceNumberLetsTheCollectionDecide",
                             {Info("/dev/hidraw2#COL02", 0x1C4F, 0x5CC4, -1, 2),
                              Info("/dev/hidraw2#COL03", 0x1C4F, 0x5CC4, -1, 3)},
                             true,
                             "/DEV/HIDRAW2#COL03"},
                    FindCase{"PathLongerThan255IsPassedOver",
                             {Info(kLongPath, 0x1C4F, 0x5CC4),
                              Info("/dev/hidraw9#MI_01&COL03", 0x1B80, 0xB51D)},
                             true,
                             "/DEV/HIDRAW9#MI_01&COL03"},
                    FindCase{"NothingPresent", {}, false, ""}),
    [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// Only the command collection is listed, so after the search the opened list must hold just that
// one path. The searches for the other collections find nothing and must not open anything.
TEST(FindDevicePath, FailedSearchLeavesNothingToOpen) {
    ListBackend backend({Info("/dev/hidraw1#MI_01&COL03", 0x1C4F, 0x5CC4, 1, 3)});
    DeviceLink link(backend, [](int) {});
    ASSERT_TRUE(link.FindDevicePath(kCommandSuffix));
    // Page, key table and input collections are absent: nothing may be opened for them.
    link.OpenFeatureCollections();
    link.OpenInput();
    EXPECT_EQ(backend.opened, std::vector<std::string>{"/dev/hidraw1#MI_01&COL03"});
    EXPECT_EQ(link.devicePath(), "/DEV/HIDRAW1#MI_01&COL03");  // the old path stays, unused
}

// ---------------------------------------------------------------------------------------------
// Transfers against the emulated keyboard.

class DeviceLinkTest : public testing::Test {
  protected:
    // Runs f on emulated keyboard 1 through the backend and returns whatever f returns.
    template <class F>
    decltype(auto) Keyboard(F&& f) {
        return backend_.WithKeyboard(1, std::forward<F>(f));
    }

    // The pause callback stores each requested delay instead of sleeping. The transfer log is
    // cleared after opening, so each test sees only its own transfers.
    void SetUp() override {
        backend_.AddKeyboard();
        link_ = std::make_unique<DeviceLink>(backend_, [this](int ms) { pauses_.push_back(ms); });
        ASSERT_TRUE(link_->OpenFeatureCollections());
        ASSERT_TRUE(link_->OpenInput());
        Keyboard([](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
    }

    // Copies the emulated keyboard's transfer log as it stands at the moment of the call.
    std::vector<TransferRecord> Log() {
        return Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.transfers(); });
    }

    // Puts a key table into the emulated keyboard directly, then forgets the transfer.
    void LoadKeyboardKeyTable(const Bytes& table) {
        Keyboard([&](vkbd::VirtualKeyboard& kb) {
            ASSERT_TRUE(kb.SetFeature(1, 6, table));
            kb.ClearTransfers();
        });
    }

    // Sum of all recorded pauses in milliseconds.
    int TotalPause() const { return std::accumulate(pauses_.begin(), pauses_.end(), 0); }

    EmulatorBackend backend_;
    std::unique_ptr<DeviceLink> link_;
    std::vector<int> pauses_;
    std::unique_ptr<ConfigState> state_ = std::make_unique<ConfigState>();
};

// Each send is one transfer followed by a 10 ms pause, and the keyboard's stored flags follow the
// image every time.
TEST_F(DeviceLinkTest, SendModeFlagsSendsTheFlagsOfTheImage) {
    struct Case {
        std::uint8_t gameMode, winLock, flags;
    };
    for (const Case c : {Case{1, 1, 0x01}, Case{0, 0, 0x02}, Case{0, 1, 0x03}}) {
        state_->image.gameMode() = c.gameMode;
        state_->image.winLock() = c.winLock;
        EXPECT_TRUE(link_->SendModeFlags(state_->image));
        EXPECT_EQ(Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.modeFlags(); }), c.flags);
    }
    const auto log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(Hex(log[0].bytes), "0350000100000000");
    EXPECT_EQ(Hex(log[1].bytes), "0350000200000000");
    EXPECT_EQ(Hex(log[2].bytes), "0350000300000000");
    EXPECT_EQ(pauses_, (std::vector<int>{10, 10, 10}));
}

// WriteAll sends, in order: the mode flags, then the key table as report 6, then a page select and
// a 513-byte report 4 for each macro page 0-5, then select page 6 and the DIY page. That makes 1 +
// 1 + 12 + 2 = 16 transfers at 10 ms each, 160 ms in all.
TEST_F(DeviceLinkTest, WriteAllIsSixteenTransfersInOrder) {
    ConfigImage& image = state_->image;
    image.gameMode() = 1;
    image.winLock() = 1;
    for (std::size_t i = 0; i < kKeyTableReportSize; ++i) {
        image.keyTableReport()[i] = static_cast<std::uint8_t>(i * 7);
    }
    // Byte 0 of the key table report is its report id, 6.
    image.keyTableReport()[0] = 6;
    // Slot 1 and slot 7 both travel in page 1.
    image.macroSlot(1)[1] = 0x11;
    image.macroSlot(1)[3] = 0x04;
    image.macroSlot(1)[5] = 0x08;  // 8 ms → 2
    image.macroSlot(7)[1] = 0x77;
    image.macroSlot(7)[3] = 0x05;
    image.macroSlot(7)[4] = 0xFF;  // 0xFFFF ms → 0x2000
    image.macroSlot(7)[5] = 0xFF;
    image.diyPageReport()[0] = 4;
    image.diyPageReport()[1] = 0x5A;
    image.diyPageReport()[512] = 0xA5;
    // WriteAll changes the image's macro page store. This copy lets the key table and DIY page be
    // compared with the bytes as they were before the write.
    const ConfigImage before = image;

    EXPECT_TRUE(link_->WriteAll(image));

    const auto log = Log();
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(Hex(log[0].bytes), "0350000100000000");
    EXPECT_EQ(log[1].report, 6);
    EXPECT_EQ(log[1].bytes, Bytes(before.keyTableReport(), before.keyTableReport() + 1025));
    for (std::size_t page = 0; page < 6; ++page) {
        // For page p, the select is transfer 2 + 2p and its data is transfer 3 + 2p, so page 1's
        // data is log[5].
        const auto& select = log[2 + 2 * page];
        const auto& data = log[3 + 2 * page];
        EXPECT_EQ(select.bytes, Bytes({3, 0x4D, static_cast<std::uint8_t>(page), 0, 0, 0, 0, 0}));
        EXPECT_EQ(data.dir, TransferRecord::SET);
        EXPECT_EQ(data.report, 4);
        ASSERT_EQ(data.bytes.size(), 513u);
    }
    EXPECT_EQ(Hex(log[14].bytes), "034d060000000000");
    EXPECT_EQ(log[15].bytes, Bytes(before.diyPageReport(), before.diyPageReport() + 513));
    for (const auto& t : log) {
        EXPECT_EQ(t.dir, TransferRecord::SET);
        EXPECT_TRUE(t.ok);
    }

    // Page 1: slot 1 in bytes 1-256, slot 7 in bytes 257-512, delays in device form.
    const Bytes& page1 = log[5].bytes;
    EXPECT_EQ(page1[0], 4);
    EXPECT_EQ(page1[1 + 1], 0x11);
    EXPECT_EQ(page1[1 + 3], 0x04);
    EXPECT_EQ(page1[1 + 5], 0x02);
    EXPECT_EQ(page1[257 + 1], 0x77);
    EXPECT_EQ(page1[257 + 3], 0x05);
    EXPECT_EQ(page1[257 + 4], 0x20);
    EXPECT_EQ(page1[257 + 5], 0x00);
    // The slots in the image stay in milliseconds; the page store holds the device form.
    EXPECT_EQ(image.macroSlot(7)[4], 0xFF);
    EXPECT_EQ(image.macroPageReport(1)[257 + 4], 0x20);
    EXPECT_EQ(Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.page(1); })[257 + 4], 0x20);

    EXPECT_EQ(pauses_.size(), 16u);
    EXPECT_EQ(TotalPause(), 160);
}

// Even with every byte zero, the key table goes out with report id 6 and each page with 4, so the
// keyboard accepts every transfer.
TEST_F(DeviceLinkTest, WriteAllSendsReportIdsEvenFromAnImageThatNeverSawTheKeyboard) {
    ConfigImage& image = state_->image;  // all zero, as from a new keymap.bin
    link_->WriteAll(image);
    const auto log = Log();
    ASSERT_EQ(log.size(), 16u);
    for (const auto& t : log)
        EXPECT_TRUE(t.ok) << int(t.report);
    EXPECT_EQ(log[1].bytes[0], 6);
    EXPECT_EQ(log[3].bytes[0], 4);
    EXPECT_EQ(log[15].bytes[0], 4);
}

// The emulator is primed with firmware 1.6, a status saying game mode off, and pages 0-6 each
// filled with 0x10 plus the page number behind report id 4. The log is then cleared so only the
// read shows.
TEST_F(DeviceLinkTest, ReadDeviceSettingsFillsTheImageAndForcesGameMode) {
    Keyboard([](vkbd::VirtualKeyboard& kb) {
        kb.SetFirmwareVersion(1, 6);
        const CommandReport gameModeOff{3, 'P', 0, 0x02, 0, 0, 0, 0};
        ASSERT_TRUE(kb.SetFeature(1, 3, gameModeOff));
        for (std::uint8_t page = 0; page < 7; ++page) {
            ASSERT_TRUE(kb.SetFeature(1, 3, EncodeSelectPage(page)));
            Bytes data(513, static_cast<std::uint8_t>(0x10 + page));
            data[0] = 4;
            ASSERT_TRUE(kb.SetFeature(1, 4, data));
        }
        kb.ClearTransfers();
    });
    // Each key table byte holds its own index, so a byte copied to the wrong place would show.
    Bytes table(1025);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint8_t>(i);
    table[0] = 6;
    table[449] = 0;  // Static
    table[453] = 0;  // multicolour
    LoadKeyboardKeyTable(table);

    int settingsRead = 0;
    std::size_t transfersAtCallback = 0;
    // The callback runs once, after all 16 transfers, which the log size captured inside it
    // confirms.
    link_->ReadDeviceSettings(*state_, [&] {
        ++settingsRead;
        transfersAtCallback = Log().size();
    });

    EXPECT_EQ(settingsRead, 1);
    EXPECT_EQ(transfersAtCallback, 16u);
    const ConfigImage& image = state_->image;
    EXPECT_EQ(image.gameMode(), 1);  // the status said off
    EXPECT_EQ(image.winLock(), 0);
    // The firmware version set in the emulator comes back in the first two entries. The same two
    // values land at the image's status byte 4 and byte 5 offsets.
    EXPECT_EQ(state_->firmwareVersion, (std::array<std::uint8_t, 4>{1, 6, 0, 0}));
    EXPECT_EQ(image.at(kStatusByte4Offset), 1);
    EXPECT_EQ(image.at(kStatusByte5Offset), 6);
    EXPECT_EQ(state_->lastStatusReply[7], 0x02);
    table[453] = 7;  // Static with multicolour reads as white
    EXPECT_EQ(Bytes(image.keyTableReport(), image.keyTableReport() + 1025), table);
    for (std::size_t page = 0; page < 6; ++page) {
        EXPECT_EQ(image.macroPageReport(page)[0], 4);
        EXPECT_EQ(image.macroPageReport(page)[512], 0x10 + page);
    }
    // Page 6 is the DIY page, so its bytes are 0x10 + 6.
    EXPECT_EQ(image.diyPageReport()[1], 0x16);

    // The read order is: GET of status report 3, the key table report 6, then a select and a GET
    // of report 4 for each of pages 0-6. That makes 2 + 14 = 16 transfers.
    const auto log = Log();
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(log[0].dir, TransferRecord::GET);
    EXPECT_EQ(log[0].report, 3);
    EXPECT_EQ(log[1].report, 6);
    for (std::size_t page = 0; page < 7; ++page) {
        EXPECT_EQ(log[2 + 2 * page].bytes,
                  Bytes({3, 0x4D, static_cast<std::uint8_t>(page), 0, 0, 0, 0, 0}));
        EXPECT_EQ(log[3 + 2 * page].dir, TransferRecord::GET);
        EXPECT_EQ(log[3 + 2 * page].report, 4);
    }
    // 16 transfers and the extra pause after the last macro page.
    EXPECT_EQ(TotalPause(), 170);
}

// Unlike ReadDeviceSettings, ReadStatus does not force game mode on. The 0x02 flags read as game
// mode off, and win lock is cleared as well.
TEST_F(DeviceLinkTest, StatusReplyWithGameModeOffBitReadsAsOffThroughReadStatus) {
    Keyboard([](vkbd::VirtualKeyboard& kb) {
        ASSERT_TRUE(kb.SetFeature(1, 3, CommandReport{3, 'P', 0, 0x02, 0, 0, 0, 0}));
    });
    state_->image.gameMode() = 1;
    state_->image.winLock() = 1;
    EXPECT_TRUE(link_->ReadStatus(*state_));
    EXPECT_EQ(state_->image.gameMode(), 0);
    EXPECT_EQ(state_->image.winLock(), 0);
}

// Fills the whole image with 0xAA, so any area a read or write did not touch can be told apart.
ConfigImage Patterned() {
    ConfigImage image;
    image.bytes.fill(0xAA);
    return image;
}

// Once the keyboard is gone, the sequence still runs to its end and calls the callback once. Only
// the key table, which arrived, changes the image; every byte from the macro pages on keeps 0xAA.
TEST_F(DeviceLinkTest, UnplugDuringReadDeviceSettingsKeepsEveryAreaThatWasNotRead) {
    state_->image = Patterned();
    // Status, key table and the first page select arrive; then the keyboard is gone.
    Keyboard([](vkbd::VirtualKeyboard& kb) { kb.UnplugAfterTransfers(3); });
    int settingsRead = 0;
    link_->ReadDeviceSettings(*state_, [&] { ++settingsRead; });

    EXPECT_EQ(settingsRead, 1);
    EXPECT_EQ(TotalPause(), 170);  // the sequence ran to its end
    const ConfigImage& image = state_->image;
    const auto keyTable = Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.keyTable(); });
    EXPECT_TRUE(std::equal(keyTable.begin(), keyTable.end(), image.keyTableReport()));
    for (std::size_t i = kMacroPageReportsOffset; i < kConfigImageSize; ++i) {
        ASSERT_EQ(image.at(i), 0xAA) << "offset " << i;
    }
}

// Transfers are counted from 1: status, key table, then a select and a GET per page. That makes
// page 2's GET the eighth.
TEST_F(DeviceLinkTest, FailedOrShortGetLeavesItsAreaAsItWas) {
    state_->image = Patterned();
    // Transfer 2 is the key table GET (short), transfer 8 the page 2 GET (failing).
    Keyboard([](vkbd::VirtualKeyboard& kb) {
        kb.AnswerShort(2, 100);
        kb.FailTransfer(8);
    });
    link_->ReadDeviceSettings(*state_, [] {});
    const ConfigImage& image = state_->image;
    EXPECT_TRUE(std::all_of(image.keyTableReport(), image.keyTableReport() + 1025,
                            [](std::uint8_t b) { return b == 0xAA; }));
    // The pages on either side of the failed one are still read, so one failure does not end the
    // sequence.
    EXPECT_EQ(image.macroPageReport(1)[0], 4);
    EXPECT_TRUE(std::all_of(image.macroPageReport(2), image.macroPageReport(2) + 513,
                            [](std::uint8_t b) { return b == 0xAA; }));
    EXPECT_EQ(image.macroPageReport(3)[0], 4);
    EXPECT_EQ(image.diyPageReport()[0], 4);
}

// Five transfers reach the keyboard: mode flags, key table, select 0, page 0 data and select 1.
// WriteAll returns false, yet it still runs all 16 steps with their pauses.
TEST_F(DeviceLinkTest, UnplugDuringWriteAllRunsToTheEndWithoutReachingTheKeyboard) {
    state_->image = Patterned();
    Keyboard([](vkbd::VirtualKeyboard& kb) { kb.UnplugAfterTransfers(5); });
    EXPECT_FALSE(link_->WriteAll(state_->image));
    EXPECT_EQ(TotalPause(), 160);
    const auto log = Log();
    const auto delivered =
        std::count_if(log.begin(), log.end(), [](const TransferRecord& t) { return t.ok; });
    EXPECT_EQ(delivered, 5);
    // Page 0 reached the keyboard (transfer 4), page 1 did not.
    const auto pages =
        Keyboard([](vkbd::VirtualKeyboard& kb) { return std::make_pair(kb.page(0), kb.page(1)); });
    // Byte 1 of a page is the first byte of a slot, which delay scaling leaves alone. The page
    // that arrived therefore shows 0xAA there, and the one that did not keeps the keyboard's own
    // value.
    EXPECT_EQ(pages.first[1], 0xAA);
    EXPECT_NE(pages.second[1], 0xAA);
}

// After CloseAll, nothing is logged: WriteAll reports failure, and ReadDeviceSettings leaves the
// 0xAA image as it was.
TEST_F(DeviceLinkTest, ClosedHandlesMakeEveryTransferASilentNoOp) {
    link_->CloseAll();
    EXPECT_FALSE(link_->commandValid());
    EXPECT_FALSE(link_->inputValid());
    state_->image = Patterned();
    EXPECT_FALSE(link_->WriteAll(state_->image));
    link_->ReadDeviceSettings(*state_, [] {});
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(state_->image.at(kKeyTableReportOffset + 5), 0xAA);
}

// While the keyboard is unplugged the open fails. Once it is plugged back in, the same link
// reopens both sides and can send again.
TEST_F(DeviceLinkTest, ReopensAfterReplug) {
    backend_.Unplug(1);
    link_->CloseAll();
    EXPECT_FALSE(link_->OpenFeatureCollections());
    backend_.Plug(1);
    EXPECT_TRUE(link_->OpenFeatureCollections());
    EXPECT_TRUE(link_->OpenInput());
    EXPECT_TRUE(link_->SendModeFlags(state_->image));
}

}  // namespace
}  // namespace qv519
