/*
 * Tests the key listener path at three levels: decoding one input report into key usages, the
 * UiCall handoff that blocks a worker until the UI thread has run a call, and the KeyListener
 * thread reading reports through a DeviceLink against the emulated keyboard. The test thread acts
 * as the UI thread through a UiQueue, so handlers run only when the test pumps it. This lets a
 * test hold an event mid-delivery and check that stopping, releasing or destroying frees the
 * waiting listener. Presses name (row, column) positions on emulated keyboard 1.
 */
#include "config_app/device/key_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "config_app/device/device_link.h"
#include "config_app/device/ui_call.h"
#include "platform/hid/emulator_backend.h"
#include "tests/device/ui_queue.h"

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::UiQueue;

// ---------------------------------------------------------------------------------------------
// Decoding one report

struct DecodeCase {
    const char* name;
    Bytes report;  // from byte 0; the rest of the 29 bytes are 0
    Bytes usages;
};

// Builds a report of the given size with the report id in byte 0 and the listed bytes set. at()
// throws if a case names a byte beyond the size, and with size 0 the report stays empty.
Bytes Report(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes,
             std::size_t size = kInputReportSize, std::uint8_t id = kInputReportId) {
    Bytes report(size, 0);
    if (size > 0)
        report[0] = id;
    for (const auto& [index, value] : bytes)
        report.at(index) = value;
    return report;
}

class DecodeKeyReportTest : public ::testing::TestWithParam<DecodeCase> {};

// Byte c + 1 holds column c, one bit per row. Only the lowest set bit of each column is decoded,
// and columns come out in ascending order.
TEST_P(DecodeKeyReportTest, UsagesInColumnOrder) {
    EXPECT_EQ(DecodeKeyReport(GetParam().report), GetParam().usages);
}

// In SeveralColumnsInOrder, byte 6 is column 5 with bits 1 and 3 set; the lowest, row 1, gives
// 0x22.
INSTANTIATE_TEST_SUITE_P(
    Reports, DecodeKeyReportTest,
    ::testing::Values(
        // Rows 0 and 1 of column 0: only the lowest bit, Escape; the 0x35 of row 1 is not sent.
        DecodeCase{"EscapeAndTheKeyBelow", Report({{1, 0x03}}), {0x29}},
        DecodeCase{"RowOneAlone", Report({{1, 0x02}}), {0x35}},
        DecodeCase{"LowestOfManyBits", Report({{1, 0xFE}}), {0x35}},
        DecodeCase{"RowSixIsUsageZero", Report({{4, 0x40}}), {0x00}},
        DecodeCase{"RowSevenIsUsageZero", Report({{4, 0x80}}), {0x00}},
        DecodeCase{"EmptyPositionIsUsageZero", Report({{2, 0x01}}), {0x00}},
        DecodeCase{"ColumnTwentyRowTwo", Report({{21, 0x04}}), {0x57}},
        DecodeCase{"SeveralColumnsInOrder",
                   Report({{3, 0x01}, {6, 0x0A}, {21, 0x04}}),
                   {0x3A, 0x22, 0x57}},
        DecodeCase{"UnusedBytesAreIgnored", Report({{22, 0xFF}, {28, 0xFF}}), {}},
        DecodeCase{"NothingPressed", Report({}), {}},
        DecodeCase{"AnotherReportIdGivesNothing", Report({{1, 0x01}}, kInputReportSize, 3), {}},
        DecodeCase{"EmptyReadGivesNothing", Bytes{}, {}},
        DecodeCase{
            "ShortReportGivesTheColumnsItHolds", Report({{1, 0x01}, {2, 0x04}}, 3), {0x29, 0x14}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Calls into the UI thread

TEST(UiCall, WorkerWaitsUntilTheUiThreadRanTheCall) {
    // Run posts the call and blocks the worker. It must not return before the test thread pumps
    // the queue, and it returns true once the call has run.
    UiQueue ui;
    UiCall call(ui.poster());
    int ran = 0;  // touched only on the UI (test) thread
    std::atomic<bool> returned = false;
    std::atomic<bool> result = false;
    std::thread worker([&] {
        result = call.Run([&] { ++ran; });
        returned = true;
    });
    ASSERT_TRUE(ui.WaitForPosted());
    EXPECT_FALSE(returned);
    ASSERT_TRUE(ui.RunUntil([&] { return ran == 1; }));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ran, 1);
}

// Release unblocks a waiting worker, whose Run returns false. The posted item still runs later but
// no longer calls the function.
TEST(UiCall, ReleaseFreesTheWorkerAndDropsTheCallNotYetRun) {
    UiQueue ui;
    UiCall call(ui.poster());
    int ran = 0;
    std::atomic<bool> result = true;
    std::thread worker([&] { result = call.Run([&] { ++ran; }); });
    ASSERT_TRUE(ui.WaitForPosted());
    call.Release();
    worker.join();  // would hang if the release did not free it
    EXPECT_FALSE(result);
    EXPECT_EQ(ui.RunPending(), 1u);
    EXPECT_EQ(ran, 0);
}

// While released, Run returns false without posting anything; Rearm restores the blocking handoff.
TEST(UiCall, ReleasedRunsReturnAtOnceUntilRearmed) {
    UiQueue ui;
    UiCall call(ui.poster());
    call.Release();
    EXPECT_FALSE(call.Run([] {}));
    EXPECT_EQ(ui.RunPending(), 0u);  // nothing was posted

    call.Rearm();
    int ran = 0;
    std::atomic<bool> result = false;
    std::thread worker([&] { result = call.Run([&] { ++ran; }); });
    ASSERT_TRUE(ui.RunUntil([&] { return ran == 1; }));
    worker.join();
    EXPECT_TRUE(result);
}

// ---------------------------------------------------------------------------------------------
// The listener against the emulated keyboard

constexpr int kTestReadTimeoutMs = 20;

class KeyListenerTest : public ::testing::Test {
  protected:
    // Only the input side is opened, and pauses are ignored. The handler reaches the test thread
    // through ui_, and each read times out after 20 ms.
    void SetUp() override {
        backend_.AddKeyboard();
        link_ = std::make_unique<DeviceLink>(backend_, [](int) {});
        ASSERT_TRUE(link_->OpenInput());
        listener_ = std::make_unique<KeyListener>(
            *link_, ui_.poster(), [this](std::uint8_t code) { codes_.push_back(code); },
            kTestReadTimeoutMs);
    }

    // Pumps the UI queue until at least count codes have arrived, and returns false if RunUntil
    // gives up.
    bool WaitForCodes(std::size_t count) {
        return ui_.RunUntil([&] { return codes_.size() >= count; });
    }

    EmulatorBackend backend_;
    std::unique_ptr<DeviceLink> link_;
    UiQueue ui_;
    Bytes codes_;  // on the test thread only: the handler runs through ui_
    std::unique_ptr<KeyListener> listener_;
};

TEST_F(KeyListenerTest, EscapeWithTheKeyBelowGivesOneEventForEscape) {
    ASSERT_TRUE(listener_->Start());
    backend_.Press(1, {{0, 0}, {1, 0}});
    backend_.Press(1, {{2, 0}});  // Tab: shows that nothing else came from the first report
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes_, (Bytes{0x29, 0x2B}));
}

TEST_F(KeyListenerTest, RowSixBitGivesUsageZero) {
    ASSERT_TRUE(listener_->Start());
    backend_.Press(1, {{6, 3}});
    backend_.Press(1, {{2, 0}});
    ASSERT_TRUE(WaitForCodes(2));
    EXPECT_EQ(codes_, (Bytes{0x00, 0x2B}));
}

// Reports made before Start are still delivered once it runs, one event per report and in order.
// The second report gives F1 and then, for column 5, only row 1.
TEST_F(KeyListenerTest, EveryReportIsDeliveredOnceInOrder) {
    backend_.Press(1, {{3, 1}});                  // A
    backend_.Press(1, {{0, 2}, {3, 5}, {1, 5}});  // F1, then column 5: row 1 ("5")
    backend_.Press(1, {{4, 2}});                  // Z
    ASSERT_TRUE(listener_->Start());
    ASSERT_TRUE(WaitForCodes(4));
    backend_.Press(1, {{2, 0}});
    ASSERT_TRUE(WaitForCodes(5));
    EXPECT_EQ(codes_, (Bytes{0x04, 0x3A, 0x22, 0x1D, 0x2B}));
}

// Start refuses while a listener thread runs. After RequestStop and Join, a new one can start.
TEST_F(KeyListenerTest, NeverASecondListenerWhileOneRuns) {
    ASSERT_TRUE(listener_->Start());
    EXPECT_TRUE(listener_->running());
    EXPECT_FALSE(listener_->Start());
    listener_->RequestStop();
    listener_->Join();
    EXPECT_FALSE(listener_->running());

    ASSERT_TRUE(listener_->Start());
    backend_.Press(1, {{0, 0}});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes_, (Bytes{0x29}));
}

// The event is posted but not yet run when the stop comes. Join returns, and running the pending
// item afterwards calls no handler.
TEST_F(KeyListenerTest, StopReleasesAnEventTheWindowHasNotHandled) {
    ASSERT_TRUE(listener_->Start());
    backend_.Press(1, {{0, 0}});
    ASSERT_TRUE(ui_.WaitForPosted());  // the listener now waits for the window
    listener_->RequestStop();
    listener_->Join();  // would hang if the stop did not free it
    EXPECT_FALSE(listener_->running());
    EXPECT_EQ(ui_.RunPending(), 1u);
    EXPECT_TRUE(codes_.empty());
}

// The press made while unplugged is never delivered. The listener keeps running and reads from the
// reopened input without a restart.
TEST_F(KeyListenerTest, UnpluggedKeyboardDeliversNothingAndAReopenedOneIsPickedUp) {
    ASSERT_TRUE(listener_->Start());
    backend_.Unplug(1);
    backend_.Press(1, {{0, 0}});  // sent nowhere
    backend_.Plug(1);
    // The old handle stays dead; the listener reads whatever the link holds on each pass.
    ASSERT_TRUE(link_->OpenInput());
    backend_.Press(1, {{2, 0}});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes_, (Bytes{0x2B}));
    EXPECT_TRUE(listener_->running());
}

// With no input handle, the listener still starts and idles until stopped, and it opens no device
// of its own.
TEST_F(KeyListenerTest, RunsWithoutAnInputCollectionUntilStopped) {
    link_->CloseAll();
    ASSERT_TRUE(listener_->Start());
    EXPECT_TRUE(listener_->running());
    listener_->RequestStop();
    listener_->Join();
    EXPECT_FALSE(listener_->running());
    EXPECT_EQ(backend_.OpenDeviceCount(1), 0);
}

// Either the thread saw the flag and ended, so Start succeeds again, or it runs on; in both cases
// the later press arrives.
TEST_F(KeyListenerTest, ClearingTheStopFlagBeforeTheListenerSawItKeepsItRunning) {
    ASSERT_TRUE(listener_->Start());
    listener_->RequestStop();
    listener_->ClearStopFlag();
    // Either it ended before the flag was cleared, or it runs on; never both or neither.
    if (!listener_->running()) {
        EXPECT_TRUE(listener_->Start());
    }
    backend_.Press(1, {{0, 0}});
    ASSERT_TRUE(WaitForCodes(1));
    EXPECT_EQ(codes_, (Bytes{0x29}));
}

// Destroying the listener while its event waits must not hang, and the pending item later runs
// without calling the handler.
TEST_F(KeyListenerTest, DestroyingARunningListenerJoinsIt) {
    ASSERT_TRUE(listener_->Start());
    backend_.Press(1, {{0, 0}});
    ASSERT_TRUE(ui_.WaitForPosted());
    listener_.reset();  // stops, releases the waiting event and joins
    EXPECT_EQ(ui_.RunPending(), 1u);
    EXPECT_TRUE(codes_.empty());
}

}  // namespace
}  // namespace qv519
