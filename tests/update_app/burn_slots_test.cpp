// Burn slots and workers against the in-process emulator: keyboards in normal mode are sent
// into their boot loader by the scan, attached, and burned by the 16 workers.
#include "update_app/burn_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hid/emulator_backend.h"
#include "tests/paths/test_files.h"
#include "update_app/hex_image.h"
#include "update_app/languages.h"

namespace qv519::update {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what the window would be told. Thread-safe.
class RecordingUi : public BurnUi {
  public:
    // Each change carries a sequence number that must grow across all slots together, so a worker
    // delivering changes out of order fails here. history_.at throws for a slot outside 0 to
    // kSlotCount - 1.
    void SlotStatusChanged(int slot, const SlotStatus& status, std::uint64_t sequence) override {
        std::lock_guard lock(mutex_);
        EXPECT_GT(sequence, lastSequence_) << "status changes out of order";
        lastSequence_ = sequence;
        history_.at(static_cast<std::size_t>(slot)).push_back(status);
    }
    void CountersChanged(int successCount, int failCount) override {
        std::lock_guard lock(mutex_);
        // Only the latest pair is kept. It starts at {-1, -1}, so a test can tell that no count
        // was ever reported.
        counters_ = {successCount, failCount};
    }
    void BurnsIdle(bool slotReady) override {
        std::lock_guard lock(mutex_);
        ++idleCalls_;
        // The ready flag is kept so a test can see whether a burn ended with a slot left ready for
        // another Update, as when a new device has replaced the one being burned.
        lastIdleReady_ = slotReady;
        cv_.notify_all();
    }

    // Waits until BurnsIdle was called `calls` times in all; false if that takes absurdly long
    // (a hang, not a timing expectation).
    bool WaitIdle(int calls) {
        std::unique_lock lock(mutex_);
        // The predicate compares against the total number of calls, not the calls since the wait
        // began, so callers pass the earlier count plus one, as BurnAll does.
        return cv_.wait_for(lock, std::chrono::seconds(120), [&] { return idleCalls_ >= calls; });
    }

    std::vector<SlotStatus> History(int slot) const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the test can read it while the workers keep
        // adding changes.
        return history_.at(static_cast<std::size_t>(slot));
    }
    std::size_t ChangeCount() const {
        std::lock_guard lock(mutex_);
        // Tests compare this total before and after an action to prove that the action changed no
        // status.
        std::size_t n = 0;
        for (const auto& h : history_) {
            n += h.size();
        }
        return n;
    }
    std::pair<int, int> counters() const {
        std::lock_guard lock(mutex_);
        return counters_;
    }
    int idleCalls() const {
        std::lock_guard lock(mutex_);
        return idleCalls_;
    }
    bool lastIdleReady() const {
        std::lock_guard lock(mutex_);
        return lastIdleReady_;
    }

  private:
    // Mutable so that the const readers can take the lock too.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::array<std::vector<SlotStatus>, kSlotCount> history_;
    std::uint64_t lastSequence_ = 0;
    std::pair<int, int> counters_{-1, -1};
    int idleCalls_ = 0;
    bool lastIdleReady_ = false;
};

Bytes Image(std::size_t size) {
    // FlashHoldsImage compares from address 0, so this first byte is checked along with the rest.
    Bytes image = test::Pattern(size, 0x5A);
    image[0] = 0x02;  // a jump opcode, as firmware starts; never 0x00
    return image;
}

SlotStatus Status(TextId line1, std::string line2, int colour) {
    // Only the first line is looked up in the English table; the second line is taken exactly as
    // given.
    return SlotStatus{std::string(Text(LANGUAGE_ENGLISH, line1)), std::move(line2), colour};
}

class BurnSlotsTest : public ::testing::Test {
  protected:
    BurnSlotsTest() {
        BurnSettings settings;
        // Each test starts with the firmware path set to fw.hex in a fresh folder, with slot k
        // holding serial k + 1, and with the workers running. The burn reads the image from fw.bin
        // beside that file.
        settings.firmwarePath = (dir_ / "fw.hex").string();
        slots_.SetSettings(settings);
        slots_.FillSerialTable(1);
        slots_.StartWorkers();
    }

    // Tests that never call this get the missing-image failure.
    void WriteImage(const Bytes& image) { test::WriteRaw(dir_ / "fw.bin", image); }

    // Plugs `count` keyboards in normal mode; returns their ids.
    std::vector<int> AddKeyboards(int count) {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            // The emulator numbers keyboards from 1 in the order they are plugged in. Tests rely
            // on this when they name keyboard 1 or 2 directly.
            ids.push_back(backend_.AddKeyboard().id());
        }
        return ids;
    }

    // What start-up and the Refresh button do: the first scan sends the keyboards into their
    // boot loader, the second finds them.
    void ScanAndAttach() {
        slots_.ScanDevices();
        slots_.ScanDevices();
        slots_.AttachNewDevices();
    }

    // Presses Update and waits for the workers to report idle.
    void BurnAll(int expectedStarts) {
        // The idle count is read before starting, so an idle report left over from an earlier burn
        // is not taken for this one.
        const int idleBefore = ui_.idleCalls();
        // A failing ASSERT here returns only from this helper; the calling test goes on running.
        ASSERT_EQ(slots_.StartReadySlots(), expectedStarts);
        ASSERT_TRUE(ui_.WaitIdle(idleBefore + 1));
    }

    vkbd::VirtualKeyboard& Keyboard(int id) {
        return backend_.WithKeyboard(
            id, [](vkbd::VirtualKeyboard & kb) -> auto& { return kb; });
    }
    std::array<std::uint8_t, vkbd::kFlashSize> Flash(int id) {
        // Returns a copy of the whole flash, taken inside WithKeyboard.
        return backend_.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { return kb.flash(); });
    }
    std::vector<vkbd::TransferRecord> Transfers(int id) { return backend_.Transfers(id); }

    // The keyboard id behind the slot's data path ("emu:<id>#...").
    static int KeyboardOfSlot(const BurnSlot& slot) {
        // For "emu:12#0", find('#') is 6, so substr(4, 2) gives "12".
        return std::stoi(slot.dataPath.substr(4, slot.dataPath.find('#') - 4));
    }

    static std::uint16_t StampedSerial(const std::array<std::uint8_t, vkbd::kFlashSize>& flash) {
        // The serial sits in bytes 6 and 7 of the device information, high byte first, as
        // DeviceInfoTail lays it out. Bytes 0x12, 0x35 read as 0x1235.
        return static_cast<std::uint16_t>(flash[vkbd::kDeviceInfoAddress + 6] << 8 |
                                          flash[vkbd::kDeviceInfoAddress + 7]);
    }

    static bool FlashHoldsImage(const std::array<std::uint8_t, vkbd::kFlashSize>& flash,
                                const Bytes& image) {
        // Only image.size() bytes are compared. The padding after them is checked separately where
        // it matters.
        return std::equal(image.begin(), image.end(), flash.begin());
    }

    static int CountSets(const std::vector<vkbd::TransferRecord>& log, std::uint8_t report,
                         std::uint8_t opcode) {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const auto& t) {
            // Counts host-to-device reports by report id and opcode. For example, (6, 'w') counts
            // block writes and (5, 'E') counts EraseChip.
            return t.dir == vkbd::TransferRecord::SET && t.bytes.size() > 1 &&
                   t.bytes[0] == report && t.bytes[1] == opcode;
        }));
    }

    // Holds the burn's worker in its 2-s wait after the chip erase until Release(), so a test
    // can change the devices while a burn is under way.
    struct EraseGate {
        std::mutex mutex;
        std::condition_variable cv;
        // The worker sets erased when it reaches the 2000 ms pause; the test sets released to let
        // it go on.
        bool erased = false;
        bool released = false;

        void WaitUntilErased() {
            std::unique_lock lock(mutex);
            // Blocks the test until the worker is inside its erase pause, so that changes made
            // after this call happen mid-burn.
            cv.wait(lock, [&] { return erased; });
        }
        void Release() {
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            // The flag is set under the lock and the notification sent after unlocking; the
            // predicate wait cannot miss it either way.
            cv.notify_all();
        }
    };

    void HoldAfterErase(EraseGate& gate) {
        sleepHook_ = [&gate](int ms) {
            // Only the 2000 ms pause is held. Every other pause returns at once, as with the
            // default hook.
            if (ms != 2000) {
                return;
            }
            std::unique_lock lock(gate.mutex);
            gate.erased = true;
            gate.cv.notify_all();
            // cv.wait releases gate.mutex while waiting, so WaitUntilErased and Release can take
            // the lock meanwhile.
            gate.cv.wait(lock, [&] { return gate.released; });
        };
    }

    test::TempDir dir_;
    EmulatorBackend backend_;
    RecordingUi ui_;
    // Declared before slots_, so the hook exists when slots_ is built. Members are destroyed in
    // reverse order, so slots_ goes first, before the UI, backend and folder it uses.
    std::function<void(int)> sleepHook_ = [](int) {};
    // The burn's pauses are skipped, or handed to the hook a test sets.
    BurnSlots slots_{backend_, ui_, BurnSlots::Options{[this](int ms) { sleepHook_(ms); }}};
};

TEST_F(BurnSlotsTest, TwoDevicesWithBaseOneGetSerialsOneAndTwoAndTheTableAdvancesByTwo) {
    // 0x1801 bytes makes a four-block image with a partly padded last block.
    const Bytes image = Image(0x1801);
    WriteImage(image);
    AddKeyboards(2);
    ScanAndAttach();
    ASSERT_EQ(slots_.deviceCount(), 2);
    for (int k = 0; k < 2; ++k) {
        const BurnSlot slot = slots_.Slot(k);
        EXPECT_TRUE(slot.slotInUse);
        EXPECT_EQ(slot.slotState, SLOT_READY);
        EXPECT_TRUE(slot.infoValid);
        EXPECT_EQ(slot.timesLeft, 8);
        EXPECT_EQ(slot.status, (SlotStatus{"Device" + std::to_string(k + 1) + " Arrival",
                                           "TimesLeft:8", COLOUR_YELLOW}));
    }
    EXPECT_FALSE(slots_.Slot(2).slotInUse);

    BurnAll(2);

    std::set<std::uint16_t> serials;
    for (int k = 0; k < 2; ++k) {
        const BurnSlot slot = slots_.Slot(k);
        const auto flash = Flash(KeyboardOfSlot(slot));
        EXPECT_TRUE(FlashHoldsImage(flash, image)) << "slot " << k;
        // The padding of the last block is written as 0x00.
        EXPECT_TRUE(std::all_of(flash.begin() + 0x1801, flash.begin() + 0x2000,
                                [](std::uint8_t b) { return b == 0; }));
        // Slot 0 starts at serial 1 and slot 1 at serial 2, from the table filled from 1.
        EXPECT_EQ(StampedSerial(flash), k + 1) << "slot " << k;
        EXPECT_EQ(flash[vkbd::kDeviceInfoAddress + 4], 1);  // sensor direction 0, plus one
        serials.insert(StampedSerial(flash));
        EXPECT_EQ(slot.status, Status(TEXT_SUCCESSFUL, std::string(kReplugText), COLOUR_GREEN));
        // Served: the slot keeps its device and waits for a re-plug.
        EXPECT_TRUE(slot.slotInUse);
        EXPECT_EQ(slot.slotState, SLOT_EMPTY);
    }
    EXPECT_EQ(serials.size(), 2u);
    const auto table = slots_.SerialTable();
    // Each burned slot's entry moves on by the number of devices burned, two here, so 1 becomes 3
    // and 2 becomes 4.
    EXPECT_EQ(table[0], 3u);
    EXPECT_EQ(table[1], 4u);
    EXPECT_EQ(table[2], 3u);  // slots without a burn keep their number
    EXPECT_EQ(slots_.successCount(), 2);
    EXPECT_EQ(slots_.failCount(), 0);
    EXPECT_EQ(ui_.counters(), std::make_pair(2, 0));
    // After every device is served, no slot is left ready.
    EXPECT_FALSE(ui_.lastIdleReady());
    EXPECT_FALSE(slots_.AnyBurning());

    // The progress of a 4-block image went through a quarter of it in each direction.
    const auto history = ui_.History(0);
    const auto shown = [&](const std::string& text) {
        return std::any_of(history.begin(), history.end(),
                           [&](const SlotStatus& s) { return s.statusLine1 == text; });
    };
    for (const char* text : {"Open device...", "Open is Ok", "Erasing...", "Send data--25.00%",
                             "Send data--100.00%", "Read data--25.00%", "Read data--100.00%"}) {
        EXPECT_TRUE(shown(text)) << text;
    }
}

TEST_F(BurnSlotsTest, PressingUpdateAgainDoesNotBurnAServedDeviceTwice) {
    WriteImage(Image(2048));
    AddKeyboards(1);
    ScanAndAttach();
    BurnAll(1);
    const std::size_t transfers = Transfers(1).size();
    const std::size_t changes = ui_.ChangeCount();

    // A served slot is SLOT_EMPTY, so a second Update starts nothing: no transfer reaches the
    // keyboard and no status changes.
    EXPECT_EQ(slots_.StartReadySlots(), 0);
    EXPECT_EQ(Transfers(1).size(), transfers);
    EXPECT_EQ(ui_.ChangeCount(), changes);
    // A later scan finds the same device in its slot and leaves it there.
    ScanAndAttach();
    EXPECT_EQ(slots_.Slot(0).slotState, SLOT_EMPTY);
    // The device is not attached a second time into another slot.
    EXPECT_FALSE(slots_.Slot(1).slotInUse);
}

TEST_F(BurnSlotsTest, UpdateWithNoReadySlotDoesNothing) {
    ScanAndAttach();
    const std::size_t changes = ui_.ChangeCount();
    EXPECT_EQ(slots_.StartReadySlots(), 0);
    EXPECT_FALSE(slots_.AnyBurning());
    EXPECT_EQ(ui_.ChangeCount(), changes);
    // With nothing started, no idle report is sent.
    EXPECT_EQ(ui_.idleCalls(), 0);
    EXPECT_EQ(slots_.successCount() + slots_.failCount(), 0);
}

TEST_F(BurnSlotsTest, SerialReaching0x1234MovesOnAndRenumbersTheHigherSlots) {
    WriteImage(Image(2048));
    // The table becomes 0x1233, 0x1235, 0x1236, and so on. After one burn, slot 0 advances to
    // 0x1234, which is skipped to 0x1235, and every higher slot is renumbered after it, so slot k
    // ends at 0x1235 + k.
    slots_.FillSerialTable(0x1233);
    // Slot 1 would start on 0x1234 itself: it never hands that number out.
    EXPECT_EQ(slots_.SerialTable()[1], 0x1235u);
    AddKeyboards(1);
    ScanAndAttach();
    BurnAll(1);
    EXPECT_EQ(StampedSerial(Flash(1)), 0x1233);
    const auto table = slots_.SerialTable();
    for (int k = 0; k < kSlotCount; ++k) {
        EXPECT_EQ(table[static_cast<std::size_t>(k)], 0x1235u + static_cast<std::uint32_t>(k))
            << "slot " << k;
    }
}

TEST(SkipReservedSerial, RenumbersFromTheSlotUpwards) {
    struct Case {
        std::uint32_t value;
        std::uint32_t first;  // 0 = unchanged
    };
    // Reserved values are 0, 0xFFFF and 0x10000 (which move to 1), and 0x1234, 0x11234 and 0xAA55
    // (which move to the next value, taking the low 16 bits). 0x1233, 0xAA54, 0xFFFE and 1 stay as
    // they are.
    const Case cases[] = {{0, 1},       {0x1234, 0x1235},
                          {0xFFFF, 1},  {0xAA55, 0xAA56},
                          {0x10000, 1}, {0x11234, 0x1235},
                          {0x1233, 0},  {0xAA54, 0},
                          {0xFFFE, 0},  {1, 0}};
    for (const Case& c : cases) {
        std::array<std::uint32_t, kSlotCount> table{};
        for (int k = 0; k < kSlotCount; ++k) {
            table[static_cast<std::size_t>(k)] = 100u + static_cast<std::uint32_t>(k);
        }
        // Only slot 5 is set. The slots below it must keep their values whatever the case.
        table[5] = c.value;
        SkipReservedSerial(table, 5);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(table[static_cast<std::size_t>(k)], 100u + static_cast<std::uint32_t>(k));
        }
        for (int k = 5; k < kSlotCount; ++k) {
            const std::uint32_t expected =
                c.first == 0 ? (k == 5 ? c.value : 100u + static_cast<std::uint32_t>(k))
                             : c.first + static_cast<std::uint32_t>(k - 5);
            EXPECT_EQ(table[static_cast<std::size_t>(k)], expected) << std::hex << c.value;
        }
        EXPECT_EQ(IsReservedSerial(c.value), c.first != 0) << std::hex << c.value;
    }
}

TEST_F(BurnSlotsTest, AnImageOf61440BytesBurnsAs30Blocks) {
    const Bytes image = Image(MAX_IMAGE_SIZE);
    WriteImage(image);
    AddKeyboards(1);
    ScanAndAttach();
    // Clearing the log first leaves only the burn's own transfers to count.
    backend_.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
    BurnAll(1);
    EXPECT_EQ(slots_.Slot(0).status.statusLine1, "Successful");
    const auto log = Transfers(1);
    // 30 blocks, then block 0 once more with its true first byte.
    EXPECT_EQ(CountSets(log, 6, 'w'), 31);
    const auto request = std::find_if(log.begin(), log.end(), [](const auto& t) {
        return t.dir == vkbd::TransferRecord::SET && t.bytes.size() > 1 && t.bytes[1] == 'W';
    });
    ASSERT_NE(request, log.end());
    // Address 0 and length 0xF000, both low byte first: the whole 61440-byte image in one request.
    EXPECT_EQ(request->bytes, (Bytes{0x05, 'W', 0x00, 0x00, 0x00, 0xF0}));
    EXPECT_TRUE(FlashHoldsImage(Flash(1), image));
}

// Every way a burn can end, with the status it leaves. Each case sets up one keyboard.
struct FailureCase {
    const char* what;
    // 0 writes an empty image file, unlike nullopt, which writes none.
    std::optional<std::size_t> imageSize;               // nullopt: no image file at all
    std::function<void(vkbd::VirtualKeyboard&)> fault;  // applied just before Update
    SlotStatus expected;
    bool erased;     // whether the chip was erased
    bool eraseSent;  // whether EraseChip was sent at all
    // Set when the fault must be in place before the scan reads the device, as for the burn
    // counter.
    bool faultBeforeAttach = false;
};

class BurnFailureTest : public BurnSlotsTest, public ::testing::WithParamInterface<int> {};

const std::vector<FailureCase>& FailureCases() {
    // With a one-block image the transfers of a burn are numbered: 1 EraseChip; 2 WriteRequest,
    // 3 block 0, 4 WriteRequest, 5 block 0 again; 6 ReadRequest, 7 block read; 8-14 the
    // device information (ReadRequest, two ReadReply, ErasePage, WriteRequest, two WriteBytes);
    // 15 Finish.
    static const std::vector<FailureCase> cases = {
        {"missing image file", std::nullopt, nullptr,
         Status(TEXT_OPEN_FILE_FAIL, "TimesLeft:8", COLOUR_RED), false, false},
        {"empty image file", 0, nullptr, Status(TEXT_OPEN_FILE_FAIL, "TimesLeft:8", COLOUR_RED),
         false, false},
        {"image of 61441 bytes", MAX_IMAGE_SIZE + 1, nullptr,
         Status(TEXT_FILE_TOO_BIG, "TimesLeft:8", COLOUR_RED), false, false},
        {"no burns left", 2048,
         [](vkbd::VirtualKeyboard& kb) {
             const Bytes counter = {0x61, 0x00, 0x00, 0xFF};
             // Written before the scan, so the arrival already shows TimesLeft:0 and the burn ends
             // before any erase.
             kb.WriteFlash(vkbd::kBurnCounterAddress, counter);
         },
         Status(TEXT_LEFT_NUM_0, "", COLOUR_RED), false, false, true},
        {"erase refused", 2048, [](vkbd::VirtualKeyboard& kb) { kb.FailTransfer(1); },
         Status(TEXT_ERASE_FAIL, "TimesLeft:8", COLOUR_RED), false, true},
        {"block 0 fails in all five attempts", 2048,
         [](vkbd::VirtualKeyboard& kb) {
             // Each of these transfers is a send of block 0 in the numbering above. The next case
             // fails only four, so the fifth attempt goes through.
             for (int n : {3, 5, 7, 9, 11}) {
                 kb.FailTransfer(n);
             }
         },
         Status(TEXT_SEND_DATA_FAIL, "", COLOUR_RED), true, true},
        {"block 0 fails four times, then goes through", 2048,
         [](vkbd::VirtualKeyboard& kb) {
             for (int n : {3, 5, 7, 9}) {
                 kb.FailTransfer(n);
             }
         },
         Status(TEXT_SUCCESSFUL, std::string(kReplugText), COLOUR_GREEN), true, true},
        {"read-back differs ten times", 2048,
         [](vkbd::VirtualKeyboard& kb) { kb.CorruptBlockReads(10); },
         Status(TEXT_READ_BACK_FAIL, "", COLOUR_RED), true, true},
        {"read-back differs nine times", 2048,
         [](vkbd::VirtualKeyboard& kb) { kb.CorruptBlockReads(9); },
         Status(TEXT_SUCCESSFUL, std::string(kReplugText), COLOUR_GREEN), true, true},
        {"last WriteBytes of the information block fails", 2048,
         [](vkbd::VirtualKeyboard& kb) { kb.FailTransfer(14); },
         Status(TEXT_BURN_FAIL, "", COLOUR_RED), true, true},
        {"Finish fails", 2048, [](vkbd::VirtualKeyboard& kb) { kb.FailTransfer(15); },
         Status(TEXT_BURN_FAIL, "", COLOUR_RED), true, true},
        {"device gone before Update", 2048, [](vkbd::VirtualKeyboard& kb) { kb.Unplug(); },
         Status(TEXT_OPEN_DEVICE_FAIL, "TimesLeft:8", COLOUR_RED), false, false},
    };
    return cases;
}

TEST_P(BurnFailureTest, EndsWithItsStatusAndCounter) {
    const FailureCase& c = FailureCases().at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(c.what);
    if (c.imageSize) {
        // A size of 0 writes an empty file; a missing size writes none.
        WriteImage(*c.imageSize == 0 ? Bytes{} : Image(*c.imageSize));
    }
    AddKeyboards(1);
    if (c.faultBeforeAttach) {
        backend_.WithKeyboard(1, c.fault);
    }
    ScanAndAttach();
    if (c.fault && !c.faultBeforeAttach) {
        backend_.WithKeyboard(1, [&](vkbd::VirtualKeyboard& kb) {
            // Clearing the log first means CountSets below sees only the transfers of the burn.
            kb.ClearTransfers();
            c.fault(kb);
        });
    }
    // The mask is read after attach, so it is the value the burn starts from.
    const std::uint8_t maskBefore =
        backend_.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { return kb.burnMask(); });
    BurnAll(1);

    EXPECT_EQ(slots_.Slot(0).status, c.expected);
    if (c.faultBeforeAttach) {
        EXPECT_EQ(ui_.History(0).front().statusLine2, "TimesLeft:0");
    }
    const bool ok = c.expected.statusColour == COLOUR_GREEN;
    EXPECT_EQ(slots_.successCount(), ok ? 1 : 0);
    EXPECT_EQ(slots_.failCount(), ok ? 0 : 1);
    EXPECT_EQ(ui_.counters(), std::make_pair(ok ? 1 : 0, ok ? 0 : 1));
    const std::uint8_t maskAfter =
        backend_.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { return kb.burnMask(); });
    // The emulator's burn mask changes exactly when the chip was erased; this check relies on
    // that.
    EXPECT_EQ(maskAfter != maskBefore, c.erased);
    EXPECT_EQ(CountSets(Transfers(1), 5, 'E'), c.eraseSent ? 1 : 0);
    // Any result ends the job: the device waits for a re-plug.
    EXPECT_EQ(slots_.Slot(0).slotState, SLOT_EMPTY);
}

INSTANTIATE_TEST_SUITE_P(Cases, BurnFailureTest,
                         ::testing::Range(0, static_cast<int>(FailureCases().size())));

TEST_F(BurnSlotsTest, UnplugDuringTheBurnShowsNoDeviceThenTheWorkersResult) {
    WriteImage(Image(2048));
    AddKeyboards(1);
    ScanAndAttach();

    // The worker pauses in its erase wait until the window's thread has handled the removal.
    EraseGate gate;
    HoldAfterErase(gate);
    ASSERT_EQ(slots_.StartReadySlots(), 1);
    // From here on the worker is paused mid-burn, after erasing the chip.
    gate.WaitUntilErased();
    backend_.Unplug(1);
    slots_.ScanDevices();
    slots_.DetachRemovedDevices();
    // The slot is freed at once by the window's side, while the worker still holds its job.
    const BurnSlot freed = slots_.Slot(0);
    EXPECT_EQ(freed.status, Status(TEXT_NO_DEVICE, "", COLOUR_WHITE));
    EXPECT_FALSE(freed.slotInUse);
    EXPECT_EQ(freed.slotState, SLOT_EMPTY);
    EXPECT_TRUE(freed.dataPath.empty());
    // The released worker goes on with a keyboard that is gone, so it fails while sending data.
    gate.Release();
    ASSERT_TRUE(ui_.WaitIdle(1));

    const auto history = ui_.History(0);
    const auto noDevice =
        std::find(history.begin(), history.end(), Status(TEXT_NO_DEVICE, "", COLOUR_WHITE));
    ASSERT_NE(noDevice, history.end());
    // The worker's failure still reaches the slot after NO_DEVICE and counts as a fail, but it
    // does not take the slot back.
    EXPECT_EQ(history.back(), Status(TEXT_SEND_DATA_FAIL, "", COLOUR_RED));
    EXPECT_EQ(slots_.failCount(), 1);
    EXPECT_FALSE(slots_.Slot(0).slotInUse);
}

TEST_F(BurnSlotsTest, ANewDeviceTakingTheSlotStopsTheOldBurn) {
    WriteImage(Image(2048));
    AddKeyboards(1);
    ScanAndAttach();

    EraseGate gate;
    HoldAfterErase(gate);
    ASSERT_EQ(slots_.StartReadySlots(), 1);
    gate.WaitUntilErased();
    backend_.Unplug(1);
    slots_.ScanDevices();
    slots_.DetachRemovedDevices();
    AddKeyboards(1);
    ScanAndAttach();
    // The new keyboard is attached into slot 0 while the old burn is still paused.
    EXPECT_EQ(slots_.Slot(0).status.statusLine1, "Device1 Arrival");
    gate.Release();
    ASSERT_TRUE(ui_.WaitIdle(1));

    const BurnSlot slot = slots_.Slot(0);
    // The old burn ends as Stop, with the new device's times left. It counts neither as a success
    // nor as a fail, and the slot stays ready for the new device.
    EXPECT_EQ(slot.status, Status(TEXT_STOP, "TimesLeft:8", COLOUR_YELLOW));
    EXPECT_EQ(slot.slotState, SLOT_READY);
    EXPECT_EQ(KeyboardOfSlot(slot), 2);
    EXPECT_TRUE(ui_.lastIdleReady());
    EXPECT_EQ(slots_.successCount() + slots_.failCount(), 0);

    // The next Update burns the new device.
    sleepHook_ = [](int) {};
    BurnAll(1);
    EXPECT_EQ(slots_.Slot(0).status.statusLine1, "Successful");
}

TEST_F(BurnSlotsTest, SixteenKeyboardsBurnAtOnceWithDistinctSerials) {
    // 3 × 2048 + 100 = 6244 bytes, which burns as four blocks.
    const Bytes image = Image(3 * 2048 + 100);
    WriteImage(image);
    AddKeyboards(kSlotCount);
    ScanAndAttach();
    ASSERT_EQ(slots_.deviceCount(), kSlotCount);
    BurnAll(kSlotCount);

    std::set<std::uint16_t> serials;
    for (int id = 1; id <= kSlotCount; ++id) {
        const auto flash = Flash(id);
        EXPECT_TRUE(FlashHoldsImage(flash, image)) << "keyboard " << id;
        serials.insert(StampedSerial(flash));
    }
    EXPECT_EQ(serials.size(), static_cast<std::size_t>(kSlotCount));
    EXPECT_EQ(*serials.begin(), 1);
    EXPECT_EQ(*serials.rbegin(), 16);
    EXPECT_EQ(slots_.successCount(), kSlotCount);
    EXPECT_EQ(ui_.counters(), std::make_pair(kSlotCount, 0));
    // Slot 15 started at 16 and moved on by the sixteen devices burned.
    EXPECT_EQ(slots_.SerialTable()[15], 32u);
}

TEST_F(BurnSlotsTest, SettingsReachTheBurn) {
    WriteImage(Image(2048));
    BurnSettings settings = slots_.settings();
    settings.sensorDirection = 2;  // 180 degrees
    settings.serialIncrease = false;
    slots_.SetSettings(settings);
    slots_.SetLanguage(LANGUAGE_SIMPLIFIED_CHINESE);
    // Slot 0 gets 0x1235, which is not a reserved value.
    slots_.FillSerialTable(0x1234 + 1);
    AddKeyboards(3);
    ScanAndAttach();
    EXPECT_EQ(slots_.Slot(2).status.statusLine1, "设备3到达");
    EXPECT_EQ(slots_.Slot(2).status.statusLine2, "剩余次数：8");
    BurnAll(3);
    const auto flash = Flash(KeyboardOfSlot(slots_.Slot(0)));
    // Direction 2 is stored as 3, one more than the setting.
    EXPECT_EQ(flash[vkbd::kDeviceInfoAddress + 4], 3);
    EXPECT_EQ(StampedSerial(flash), 0x1235);
    // With serialIncrease off, the slot's table entry stays where it was after the burn.
    EXPECT_EQ(slots_.SerialTable()[0], 0x1235u);  // no increase
    EXPECT_EQ(slots_.Slot(0).status.statusLine1, "烧写成功");
}

}  // namespace
}  // namespace qv519::update
