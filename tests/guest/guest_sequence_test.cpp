// The guest sequence on the host, against the in-process emulator: it passes, its log has the
// expected shape, and it fails (without hanging) when the collection selection is wrong or the
// boot loader never comes.
#include "tests/guest/guest_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/hid/emulator_backend.h"

namespace qv519::guest {
namespace {

class EmulatorSide : public KeyboardSide {
  public:
    explicit EmulatorSide(EmulatorBackend& backend) : backend_(backend) {}
    bool Press(std::span<const std::pair<int, int>> positions) override {
        backend_.Press(1, positions);
        return backend_.Transfers(1).back().ok;
    }
    void Replug() override { backend_.Replug(1); }
    void Inspect(const std::function<void(const vkbd::VirtualKeyboard&)>& look) override {
        backend_.WithKeyboard(1, [&](vkbd::VirtualKeyboard& kb) { look(kb); });
    }

  private:
    EmulatorBackend& backend_;
};

// The emulator as a keyboard on uhid looks to the programs: interface number unknown, paths
// "<node>#MI_-1&COLcc". With `offByOne` the collections are numbered from 0, as a broken
// mapping would.
class UhidLikeBackend : public HidBackend {
  public:
    UhidLikeBackend(EmulatorBackend& inner, bool offByOne) : inner_(inner), offByOne_(offByOne) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        std::vector<HidInterfaceInfo> infos = inner_.enumerate();
        for (HidInterfaceInfo& info : infos) {
            info.collection -= offByOne_ ? 1 : 0;
            info.path = "node" + std::to_string(info.interfaceNumber) + "#" +
                        CollectionTag(-1, info.collection);
            info.interfaceNumber = -1;
        }
        return infos;
    }

    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override {
        for (HidInterfaceInfo inner : inner_.enumerate()) {
            const std::string path = "NODE" + std::to_string(inner.interfaceNumber) + "#" +
                                     CollectionTag(-1, inner.collection - (offByOne_ ? 1 : 0));
            std::string wanted = info.path;
            std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::toupper);
            if (path == wanted) {
                return inner_.open(inner);
            }
        }
        return nullptr;
    }

  private:
    EmulatorBackend& inner_;
    bool offByOne_;
};

std::vector<std::string> Lines(const SequenceResult& result) {
    std::vector<std::string> lines;
    for (const auto& record : result.transfers) {
        lines.push_back(FormatTransfer(record));
    }
    return lines;
}

SequenceResult RunOnEmulator(EmulatorBackend& backend, HidBackend* front = nullptr,
                             int waitLimitMs = 2000) {
    backend.AddKeyboard();
    EmulatorSide side(backend);
    SequenceOptions options;
    options.waitLimitMs = waitLimitMs;
    return RunGuestSequence(front != nullptr ? *front : backend, side, options);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(GuestSequence, PassesOnTheInProcessEmulator) {
    EmulatorBackend backend;
    const SequenceResult result = RunOnEmulator(backend);
    EXPECT_TRUE(result.passed()) << Joined(result.failures);
}

TEST(GuestSequence, LogRunsFromTheStatusReadThroughTheBurnToTheStatusAfterReplug) {
    EmulatorBackend backend;
    const SequenceResult result = RunOnEmulator(backend);
    const std::vector<std::string> lines = Lines(result);
    ASSERT_FALSE(lines.empty());
    // ReadStatus first: the factory status reply.
    EXPECT_EQ(lines.front(), "GET 03 ok 0300a2a30100a600");
    // The status after the re-plug carries the flags WriteAll sent.
    EXPECT_EQ(lines.back(), "GET 03 ok 0300a2a30100a603");
    // Every transfer succeeded: nothing in the sequence is meant to be refused.
    for (const auto& record : result.transfers) {
        EXPECT_TRUE(record.ok) << FormatTransfer(record);
    }
    // The key press, EnterBoot on the command collection in its own 8 bytes, Finish.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("INPUT 07 ok 0703000004"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SET 05 ok 0575000000000000"), 1);
    EXPECT_EQ(count("SET 05 ok 0575"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SET 05 ok 055555555555"), 1);
    // Four blocks, then block 0 again: first with byte 0 cleared, last with its true byte.
    EXPECT_EQ(count("SET 06 ok 0677"), 5);
    EXPECT_EQ(count("SET 06 ok 067700"), 1);
    EXPECT_EQ(count("SET 06 ok 0677a5"), 1);
    EXPECT_EQ(count("GET 06 ok 0672a5"), 1);
}

TEST(GuestSequence, UnknownInterfaceNumberGivesTheSameLog) {
    EmulatorBackend plain;
    const SequenceResult expected = RunOnEmulator(plain);
    EmulatorBackend inner;
    UhidLikeBackend uhidLike(inner, false);
    const SequenceResult result = RunOnEmulator(inner, &uhidLike);
    EXPECT_TRUE(result.passed()) << Joined(result.failures);
    EXPECT_EQ(Joined(Lines(result)), Joined(Lines(expected)));
}

TEST(GuestSequence, WrongCollectionSelectionFails) {
    EmulatorBackend inner;
    UhidLikeBackend broken(inner, true);
    const SequenceResult result = RunOnEmulator(inner, &broken, 200);
    ASSERT_FALSE(result.passed());
    EXPECT_NE(result.failures.front().find("MI_01&COL03"), std::string::npos)
        << Joined(result.failures);
}

TEST(GuestSequence, BootLoaderThatNeverComesFailsWithinTheLimit) {
    EmulatorBackend backend;
    backend.SetBootDelayMs(60000);
    const SequenceResult result = RunOnEmulator(backend, nullptr, 100);
    ASSERT_FALSE(result.passed());
    EXPECT_EQ(result.failures.back(), "the boot loader did not appear after EnterBoot");
}

TEST(FormatTransfer, WritesDirectionReportResultAndBytesInLowerCaseHex) {
    vkbd::TransferRecord record;
    record.dir = vkbd::TransferRecord::GET;
    record.report = 0x06;
    record.bytes = {0x06, 0xAB, 0x00};
    record.ok = false;
    EXPECT_EQ(FormatTransfer(record), "GET 06 fail 06ab00");
    record.dir = vkbd::TransferRecord::INPUT;
    record.ok = true;
    EXPECT_EQ(FormatTransfer(record), "INPUT 06 ok 06ab00");
}

}  // namespace
}  // namespace qv519::guest
