/*
 * Tests DeviceEvents against an emulated keyboard, and separately tests how MergeDeviceSettings
 * merges state. The fixture connects DeviceEvents to keyboard 1 of an EmulatorBackend through a
 * DeviceLink. A UiQueue plays the window's thread: calls posted by the reader wait there until the
 * test runs them. The pause callback does not sleep; it records each requested delay and how many
 * handles were open at that moment. StartUp brings each test to a settled state: the keyboard is
 * open, settings have been read once, the reader thread is joined, and the transfer log and pauses
 * are empty.
 */
#include "config_app/device/device_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config_app/device/device_link.h"
#include "config_app/keys/key_names.h"
#include "config_app/keys/key_record.h"
#include "platform/hid/emulator_backend.h"
#include "platform/shell/shell.h"
#include "tests/device/ui_queue.h"
#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::UiQueue;
using vkbd::TransferRecord;

constexpr int kTestReadTimeoutMs = 20;
constexpr std::pair<int, int> kEscape{0, 0};  // usage 0x29
constexpr std::pair<int, int> kTab{2, 0};     // usage 0x2B

// Each side is filled with its own byte value, so every byte shows its source. Only the image
// bytes from kStatusByte3Offset on, the game-mode byte and the win-lock byte come from the read
// copy, together with firmwareVersion and lastStatusReply.
TEST(MergeDeviceSettings, CopiesOnlyWhatTheReaderFills) {
    auto live = std::make_unique<ConfigState>();
    auto read = std::make_unique<ConfigState>();
    live->image.bytes.fill(0x11);
    live->keyRecords.bytes.fill(0x33);
    live->savedConfigImage.bytes.fill(0x44);
    live->keyMarks.fill(1);
    read->image.bytes.fill(0x22);
    read->keyRecords.bytes.fill(0x55);
    read->savedConfigImage.bytes.fill(0x66);
    read->firmwareVersion = {1, 6, 0, 0};
    read->lastStatusReply = {3, 0, 0xA2, 0xA3, 1, 6, 0xA6, 0};

    MergeDeviceSettings(*live, *read);

    for (std::size_t i = 0; i < kConfigImageSize; ++i) {
        const bool fromDevice =
            i >= kStatusByte3Offset || i == kGameModeOffset || i == kWinLockOffset;
        ASSERT_EQ(live->image.at(i), fromDevice ? 0x22 : 0x11) << "offset " << i;
    }
    EXPECT_EQ(live->firmwareVersion, read->firmwareVersion);
    EXPECT_EQ(live->lastStatusReply, read->lastStatusReply);
    EXPECT_TRUE(std::all_of(live->keyRecords.bytes.begin(), live->keyRecords.bytes.end(),
                            [](std::uint8_t b) { return b == 0x33; }));
    EXPECT_EQ(live->savedConfigImage.bytes[0], 0x44);
    EXPECT_EQ(live->keyMarks[0], 1);
}

class FakeShell : public Shell {
  public:
    bool OpenPath(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool StartDetached(const std::string& program, const std::vector<std::string>&) override {
        started.push_back(program);
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> started;
};

class DeviceEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend_.AddKeyboard();
        // Firmware 1.6 here is what startup must show later as firmwareVersion {1, 6, 0, 0}.
        backend_.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { kb.SetFirmwareVersion(1, 6); });
        link_ = std::make_unique<DeviceLink>(backend_, [](int) {});
        state_ = std::make_unique<ConfigState>();
        DeviceEventHooks hooks;
        hooks.refreshSliders = [this] { ++slidersRefreshed_; };
        hooks.settingsRead = [this] { ++settingsRead_; };
        hooks.hideWindow = [this] { ++hidden_; };
        // Because pauses are only recorded, the 500, 200 and 2000 ms delays cost no time, and
        // openAtPause_ shows whether handles were closed before or after each one.
        events_ = std::make_unique<DeviceEvents>(
            *link_, *state_, ui_.poster(), [this](std::uint8_t code) { OnKeyEvent(code); }, hooks,
            [this](int ms) {
                pauses_.push_back(ms);
                openAtPause_[ms] = backend_.OpenDeviceCount(1);
            },
            kTestReadTimeoutMs);
    }

    template <class F>
    decltype(auto) Keyboard(F&& f) {
        return backend_.WithKeyboard(1, std::forward<F>(f));
    }
    std::vector<TransferRecord> Log() {
        return Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.transfers(); });
    }
    void ClearLog() {
        Keyboard([](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
    }

    // A failed ASSERT here returns only from this helper, not from the calling test. Joining the
    // reader after the settings-read call has run means no transfer is still in progress when the
    // log is cleared.
    void StartUp() {
        const StartupOpenResult result = events_->OpenAtStartup();
        ASSERT_TRUE(result.commandOpen);
        ASSERT_TRUE(result.inputOpen);
        ASSERT_TRUE(result.readerStarted);
        ASSERT_TRUE(ui_.RunUntil([&] { return settingsRead_ == 1; }));
        events_->JoinReader();
        ClearLog();
        pauses_.clear();
    }

    bool WaitForCodes(std::size_t count) {
        return ui_.RunUntil([&] { return codes_.size() >= count; });
    }

    void OnKeyEvent(std::uint8_t code) {
        codes_.push_back(code);
        // Key actions run only in tests that set shell_; the others just collect codes.
        if (shell_)
            RunKeyAction(state_->keyRecords, names_, code, *shell_);
    }

    EmulatorBackend backend_;
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<ConfigState> state_;
    UiQueue ui_;
    // Touched on the test thread only: hooks and key events run there.
    int slidersRefreshed_ = 0;
    int settingsRead_ = 0;
    int hidden_ = 0;
    Bytes codes_;
    std::vector<int> pauses_;
    std::map<int, int> openAtPause_;
    // Stays empty until a test calls InitKeyNameTable.
    KeyNameTable names_{};
    FakeShell* shell_ = nullptr;
    // Declared last, so it is destroyed first, before the link, state and queue it refers to.
    std::unique_ptr<DeviceEvents> events_;
};

TEST_F(DeviceEventsTest, StartUpOpensReadsOnceAndListens) {
    // Byte 0 does not come from the device, so it checks that the reader's results do not
    // overwrite it.
    state_->image.at(0) = 0x5A;  // from keymap.bin: not the reader's
    const StartupOpenResult result = events_->OpenAtStartup();
    EXPECT_TRUE(result.commandOpen);
    EXPECT_TRUE(result.inputOpen);
    EXPECT_TRUE(result.readerStarted);
    EXPECT_TRUE(events_->listener().running());
    EXPECT_EQ(hidden_, 0);

    // The reader fills its own copy; the window's state changes only when the window runs
    // the settings-read call.
    ASSERT_TRUE(ui_.WaitForPosted());  // the reader's transfers are done; its call waits
    EXPECT_EQ(state_->firmwareVersion, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(settingsRead_, 0);
    EXPECT_EQ(ui_.RunPending(), 1u);
    EXPECT_EQ(settingsRead_, 1);
    EXPECT_EQ(state_->firmwareVersion, (std::array<std::uint8_t, 4>{1, 6, 0, 0}));
    EXPECT_EQ(state_->image.gameMode(), 1);
    const auto keyTable = Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.keyTable(); });
    EXPECT_TRUE(std::equal(keyTable.begin(), keyTable.end(), state_->image.keyTableReport()));
    EXPECT_EQ(state_->image.diyPageReport()[0], 4);
    EXPECT_EQ(state_->image.at(0), 0x5A);
    EXPECT_EQ(Log().size(), 16u);  // status, key table, seven page selects and reads

    backend_.Press(1, {kEscape});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes_, (Bytes{0x29}));
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(DeviceEventsTest, StartUpWithoutKeyboardHidesTheWindowAndStartsNothing) {
    backend_.Unplug(1);
    const StartupOpenResult result = events_->OpenAtStartup();
    EXPECT_FALSE(result.commandOpen);
    EXPECT_FALSE(result.inputOpen);
    EXPECT_FALSE(result.readerStarted);
    EXPECT_EQ(hidden_, 1);
    EXPECT_FALSE(events_->listener().running());
    EXPECT_EQ(ui_.RunPending(), 0u);
}

TEST_F(DeviceEventsTest, UnplugAndReplugStopAndRestoreKeyEventsAndSaveReachesTheKeyboard) {
    StartUp();
    backend_.Press(1, {kEscape});
    ASSERT_TRUE(WaitForCodes(1));

    backend_.Unplug(1);
    events_->OnDeviceEvent(DeviceEvent::REMOVAL_COMPLETE);
    EXPECT_EQ(pauses_, (std::vector<int>{500, 200}));
    // Four handles still open during the 500-ms pause, none left by the 200-ms one.
    EXPECT_EQ(openAtPause_[500], 4);
    EXPECT_EQ(openAtPause_[200], 0);
    EXPECT_FALSE(link_->commandValid());
    EXPECT_FALSE(link_->inputValid());
    EXPECT_FALSE(events_->listener().running());

    backend_.Plug(1);
    backend_.Press(1, {kEscape});  // nobody listens: lost, as on the real keyboard
    ClearLog();
    pauses_.clear();
    events_->OnDeviceEvent(DeviceEvent::ARRIVAL);
    // Arrival pauses once for 2000 ms, then reopens, refreshes the sliders and reads again, so
    // settingsRead_ goes from 1 to 2.
    EXPECT_EQ(pauses_, (std::vector<int>{2000}));
    EXPECT_EQ(slidersRefreshed_, 1);
    EXPECT_EQ(settingsRead_, 2);
    EXPECT_TRUE(link_->commandValid());
    EXPECT_TRUE(events_->listener().running());

    backend_.Press(1, {kTab});
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes_, (Bytes{0x29, 0x2B}));

    ClearLog();
    // Effect 2 in the image shows up at key table index 449 on the keyboard after the 16 transfers
    // of WriteAll.
    state_->image.effect() = 2;
    EXPECT_TRUE(link_->WriteAll(state_->image));
    const auto log = Log();
    ASSERT_EQ(log.size(), 16u);
    EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](const TransferRecord& t) { return t.ok; }));
    EXPECT_EQ(Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.keyTable()[449]; }), 2);
}

// After a replug, the new read first sends one report-3 set, then gets report 3 and report 6, then
// six page selects and reads: 15 transfers. Startup reads one page more, and the DIY page bytes
// (0xAA) stay as they were.
TEST_F(DeviceEventsTest, ArrivalRereadsWithoutTheDiyPageAndWithoutForcingGameMode) {
    StartUp();
    backend_.Unplug(1);
    events_->OnRemovalComplete();
    backend_.Plug(1);
    Keyboard([](vkbd::VirtualKeyboard& kb) {
        kb.SetFirmwareVersion(2, 3);
        Bytes table(1025, 0);
        table[0] = 6;
        table[449] = 0;  // Static
        table[453] = 0;  // multicolour
        ASSERT_TRUE(kb.SetFeature(1, 6, table));
        kb.ClearTransfers();
    });
    state_->image.gameMode() = 0;  // sent first: the keyboard then reports it back
    state_->image.winLock() = 0;
    std::fill_n(state_->image.diyPageReport(), kPageReportSize, 0xAA);

    events_->OnArrival();

    EXPECT_EQ(state_->image.gameMode(), 0);
    EXPECT_EQ(state_->image.colour(), 7);  // Static with multicolour reads as white
    EXPECT_EQ(state_->firmwareVersion, (std::array<std::uint8_t, 4>{2, 3, 0, 0}));
    EXPECT_TRUE(std::all_of(state_->image.diyPageReport(),
                            state_->image.diyPageReport() + kPageReportSize,
                            [](std::uint8_t b) { return b == 0xAA; }));
    const auto log = Log();
    ASSERT_EQ(log.size(), 15u);
    EXPECT_EQ(log[0].dir, TransferRecord::SET);
    EXPECT_EQ(log[0].bytes, (Bytes{3, 'P', 0, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(log[1].dir, TransferRecord::GET);
    EXPECT_EQ(log[1].report, 3);
    EXPECT_EQ(log[2].dir, TransferRecord::GET);
    EXPECT_EQ(log[2].report, 6);
    for (std::uint8_t page = 0; page < 6; ++page) {
        EXPECT_EQ(log[3 + 2 * page].bytes, (Bytes{3, 'M', page, 0, 0, 0, 0, 0}));
        EXPECT_EQ(log[4 + 2 * page].dir, TransferRecord::GET);
        EXPECT_EQ(log[4 + 2 * page].report, 4);
    }
}

// With the handles still open, an arrival only pauses: no transfers, no new read and no slider
// refresh.
TEST_F(DeviceEventsTest, ArrivalWithOpenHandlesOnlyPauses) {
    StartUp();
    events_->OnDeviceEvent(DeviceEvent::ARRIVAL);
    EXPECT_EQ(pauses_, (std::vector<int>{2000}));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(settingsRead_, 1);
    EXPECT_EQ(slidersRefreshed_, 0);
    EXPECT_TRUE(events_->listener().running());
}

TEST_F(DeviceEventsTest, ArrivalWithoutTheKeyboardOpensNothing) {
    StartUp();
    backend_.Unplug(1);
    events_->OnRemovalComplete();
    events_->OnArrival();  // some other USB device came
    EXPECT_FALSE(link_->commandValid());
    EXPECT_FALSE(link_->inputValid());
    EXPECT_FALSE(events_->listener().running());
    EXPECT_EQ(settingsRead_, 1);
    EXPECT_EQ(slidersRefreshed_, 0);
}

// Any removal closes the keyboard, so the Escape pressed while it is closed is never delivered and
// codes_ holds only the Tab pressed after the next arrival.
TEST_F(DeviceEventsTest, RemovingAnotherDeviceClosesTheKeyboardUntilTheNextArrival) {
    StartUp();
    events_->OnRemovalComplete();  // the keyboard stays plugged in
    EXPECT_EQ(backend_.OpenDeviceCount(1), 0);
    EXPECT_FALSE(link_->WriteAll(state_->image));
    EXPECT_TRUE(Log().empty());    // Save uploads nothing
    backend_.Press(1, {kEscape});  // and key events stop

    events_->OnArrival();
    backend_.Press(1, {kTab});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes_, (Bytes{0x2B}));
}

// A second startup opens and listens again but starts no second reader, so nothing new is posted
// to the window.
TEST_F(DeviceEventsTest, TheReaderRunsOncePerRun) {
    StartUp();
    events_->OnRemovalComplete();
    const StartupOpenResult again = events_->OpenAtStartup();
    EXPECT_TRUE(again.commandOpen);
    EXPECT_FALSE(again.readerStarted);
    EXPECT_TRUE(events_->listener().running());
    EXPECT_EQ(ui_.RunPending(), 0u);
}

// Shutdown pauses 500 ms and closes every handle; the settings-read call still posted then runs
// without changing state. A second Shutdown and a later arrival do nothing.
TEST_F(DeviceEventsTest, ShutdownReleasesAReaderWaitingForTheWindow) {
    events_->OpenAtStartup();
    ASSERT_TRUE(ui_.WaitForPosted());  // the reader waits for its settings-read call
    events_->Shutdown();               // joins it: would hang if not released
    EXPECT_EQ(pauses_, (std::vector<int>{500}));
    EXPECT_EQ(backend_.OpenDeviceCount(1), 0);
    EXPECT_FALSE(events_->listener().running());
    EXPECT_EQ(ui_.RunPending(), 1u);
    EXPECT_EQ(settingsRead_, 0);  // dropped: the window is going
    EXPECT_EQ(state_->firmwareVersion, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    events_->Shutdown();
    events_->OnDeviceEvent(DeviceEvent::ARRIVAL);
    EXPECT_EQ(pauses_, (std::vector<int>{500}));
    EXPECT_EQ(backend_.OpenDeviceCount(1), 0);
}

// Keys 96 (Fn) and 97 (App) share the virtual-key code 0x5D, so the App key's usage 0x65
// matches both: only the lower index runs.
TEST_F(DeviceEventsTest, AdvanceKeyRunsTheShellOnceLowerKeyIndexFirst) {
    InitKeyNameTable(names_);
    FakeShell shell;
    shell_ = &shell;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv519-events-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto first = dir / "first.txt";
    const auto second = dir / "second.txt";
    std::ofstream(first) << "1";
    std::ofstream(second) << "2";
    auto setAdvance = [&](std::size_t key, const std::string& path) {
        std::uint8_t* record = state_->keyRecords.record(key);
        record[kKeyVkOffset] = DefaultVk(key);
        record[kAssignTypeOffset] = ASSIGN_OPEN_FILE;
        // The path is stored as two-byte units, with each character in the first byte of its pair.
        for (std::size_t i = 0; i < path.size(); ++i)
            record[kTargetPathOffset + 2 * i] = static_cast<std::uint8_t>(path[i]);
    };
    // Key 97 is set before key 96, so the result follows key index and not the order of setup.
    setAdvance(97, second.string());
    setAdvance(96, first.string());
    StartUp();

    backend_.Press(1, {{5, 12}});  // App
    backend_.Press(1, {kTab});
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes_, (Bytes{0x65, 0x2B}));
    // The App press matches both keys, but only key 96's file is opened, and only once.
    EXPECT_EQ(shell.opened, (std::vector<std::string>{first.string()}));
    EXPECT_TRUE(shell.started.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv519
