/*
 * Runs the factory reset against an emulated keyboard and checks the HID feature transfers, the
 * pauses, the window hooks and the program state that the reset leaves. The fixture gives the
 * keyboard a firmware version, a changed key table and mode flags, opens a DeviceLink, and then
 * clears the transfer log and event list so that only the reset's own steps remain. Every pause
 * and hook call is appended to events_ as text, so one vector records their relative order. The
 * tests cover the normal run, the cancel answer, failed reads, a keymap path that cannot be
 * written, and the prompt texts for each language.
 */
#include "config_app/image/factory_reset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_app/image/config_files.h"
#include "config_app/keys/key_names.h"
#include "platform/hid/emulator_backend.h"
#include "tests/paths/test_files.h"
#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadAll;
using test::TempDir;
using vkbd::TransferRecord;

class FactoryResetTest : public ::testing::Test {
  protected:
    template <class F>
    decltype(auto) Keyboard(F&& f) {
        // All work on the emulated device goes through the backend's keyboard number 1, the one
        // that SetUp adds.
        return backend_.WithKeyboard(1, std::forward<F>(f));
    }
    std::vector<TransferRecord> Log() {
        return Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.transfers(); });
    }

    void SetUp() override {
        backend_.AddKeyboard();
        Keyboard([](vkbd::VirtualKeyboard& kb) {
            // Firmware 2.7 must later show up in state_->firmwareVersion as {2, 7, 0, 0}.
            kb.SetFirmwareVersion(2, 7);
            // Something to reset: a changed key table and mode flags.
            Bytes table(vkbd::kKeyTableReportSize, 0x33);
            // Byte 0 is the report id, so the table is stored as feature report 6.
            table[0] = 6;
            kb.SetFeature(1, 6, table);
            // Same layout as Command(0x50, 0x00, 0x03), so these mode flags differ from what the
            // reset leaves.
            kb.SetFeature(1, 3, Bytes{3, 0x50, 0, 0x03, 0, 0, 0, 0});
        });
        // Records each pause instead of sleeping, so the tests run fast and the pauses can be
        // checked in order.
        sleeper_ = [this](int ms) { events_.push_back("pause " + std::to_string(ms)); };
        link_ = std::make_unique<DeviceLink>(backend_, sleeper_);
        ASSERT_TRUE(link_->OpenFeatureCollections());
        // Clears what opening the feature collections logged, so that the log and events hold only
        // the reset's own transfers and pauses.
        Keyboard([](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });
        events_.clear();

        state_ = std::make_unique<ConfigState>();
        const Bytes image = test::Pattern(kConfigImageSize, 3);
        std::copy(image.begin(), image.end(), state_->image.bytes.begin());
        const Bytes records = test::Pattern(kKeyRecordsSize, 5);
        std::copy(records.begin(), records.end(), state_->keyRecords.bytes.begin());
        // Game Mode off and Win Lock on in the image. The failed-read test checks that these
        // values are sent back.
        state_->image.gameMode() = 0;
        state_->image.winLock() = 1;
        // Every mark is set and the hover entry holds 42, to check that the reset clears the key
        // marks but keeps the hover entry.
        state_->keyMarks.fill(1);
        state_->keyMarks[kHoverMarkEntry] = 42;

        // A macro file in the same directory, to check that the reset leaves it byte for byte.
        macroFile_ = test::Pattern(1234, 9);
        test::WriteRaw(dir_ / "MacroDefine.bin", macroFile_);

        // Logs the prompt text and returns answer_, which decides between cancelling and running
        // the reset.
        hooks_.confirm = [this](const FactoryResetPrompt& prompt) {
            events_.push_back("confirm " + prompt.text);
            return answer_;
        };
        hooks_.beginWait = [this] { events_.push_back("beginWait"); };
        hooks_.settingsRead = [this] {
            // Logs how many transfers happened before the hook, and keeps one record byte as it
            // was at that moment.
            events_.push_back("settingsRead after " + std::to_string(Log().size()));
            // The window sees the read settings before the records are reset.
            recordsAtSettingsRead_ = state_->keyRecords.record(0)[1];
        };
        hooks_.endWait = [this] {
            // Shows whether the keymap file existed by the time the wait ended.
            events_.push_back(fs::exists(KeymapPath()) ? "endWait, file written"
                                                       : "endWait, no file");
        };
    }

    fs::path KeymapPath() const { return dir_ / kKeymapFileName; }

    FactoryResetResult Run(std::uint16_t languageId = kLanguageEnglish) {
        return RunFactoryReset(*link_, *state_, KeymapPath(), languageId, hooks_, sleeper_);
    }

    EmulatorBackend backend_;
    std::function<void(int)> sleeper_;
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<ConfigState> state_;
    FactoryResetHooks hooks_;
    bool answer_ = true;
    std::vector<std::string> events_;
    std::uint8_t recordsAtSettingsRead_ = 0;
    TempDir dir_;
    Bytes macroFile_;
};

// A report-3 command: the report id, then three command bytes, then four zero bytes.
Bytes Command(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3 = 0) {
    return Bytes{3, b1, b2, b3, 0, 0, 0, 0};
}

TEST_F(FactoryResetTest, TransfersPausesAndWindowStepsInOrder) {
    const FactoryResetResult result = Run();
    EXPECT_EQ(result.status, FACTORY_RESET_DONE) << result.error;

    struct Expected {
        TransferRecord::Direction dir;
        std::uint8_t report;
        Bytes bytes;  // SET: exact bytes sent; GET: empty
    };
    // 4 transfers here plus 7 page select and read pairs below, 18 in all. This count matches
    // "settingsRead after 18".
    std::vector<Expected> expected = {
        {TransferRecord::SET, 3, Command(0x52, 0x5A)},  // reset
        {TransferRecord::GET, 3, {}},                   // status
        // The flags just read go back: after the reset, Game Mode on and Win Lock off.
        {TransferRecord::SET, 3, Command(0x50, 0x00, 0x00)},
        {TransferRecord::GET, 6, {}},  // key table
    };
    // Page 6 is read through the same select and read pair as macro pages 0-5.
    for (std::uint8_t page = 0; page <= 6; ++page) {  // six macro pages, then the DIY page
        expected.push_back({TransferRecord::SET, 3, Command(0x4D, page)});
        expected.push_back({TransferRecord::GET, 4, {}});
    }
    const std::vector<TransferRecord> log = Log();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].dir, expected[i].dir) << i;
        EXPECT_EQ(log[i].report, expected[i].report) << i;
        EXPECT_TRUE(log[i].ok) << i;
        if (!expected[i].bytes.empty()) {
            EXPECT_EQ(log[i].bytes, expected[i].bytes) << i;
        }
    }

    // A 10 ms pause and then a 1000 ms pause follow the reset command. Every later transfer is
    // followed by a 10 ms pause.
    std::vector<std::string> steps = {"confirm Confirm to return Factory Setting?", "beginWait",
                                      "pause 10", "pause 1000"};
    for (int i = 0; i < 3 + 12; ++i) {  // status, mode flags, key table, six page pairs
        steps.push_back("pause 10");
    }
    steps.push_back("pause 10");  // after the last macro page
    steps.push_back("pause 10");  // DIY page select
    steps.push_back("pause 10");  // DIY page
    // The settings-read hook runs only after all 18 transfers.
    steps.push_back("settingsRead after 18");
    steps.push_back("endWait, file written");
    EXPECT_EQ(events_, steps);
}

TEST_F(FactoryResetTest, ImageRecordsMarksSnapshotAndFileAfterTheReset) {
    // Saves 3072 bytes of the macro slots, to check that the reset does not overwrite them with
    // page data.
    const Bytes slotsBefore(state_->image.bytes.begin() + kMacroSlotsOffset,
                            state_->image.bytes.begin() + kMacroSlotsOffset + 3072);
    ASSERT_EQ(Run().status, FACTORY_RESET_DONE);

    const auto keyTable = Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.keyTable(); });
    // The image now holds the key table, the six macro pages and the DIY page exactly as the
    // device reports them.
    EXPECT_TRUE(std::equal(keyTable.begin(), keyTable.end(), state_->image.keyTableReport()));
    for (int page = 0; page < 6; ++page) {
        const auto bytes = Keyboard([page](vkbd::VirtualKeyboard& kb) { return kb.page(page); });
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), state_->image.macroPageReport(page)))
            << page;
    }
    const auto diy = Keyboard([](vkbd::VirtualKeyboard& kb) { return kb.page(6); });
    EXPECT_TRUE(std::equal(diy.begin(), diy.end(), state_->image.diyPageReport()));
    // Game Mode ends up on and Win Lock off, as the reset sent them back.
    EXPECT_EQ(state_->image.gameMode(), 1);
    EXPECT_EQ(state_->image.winLock(), 0);
    EXPECT_EQ(state_->firmwareVersion, (std::array<std::uint8_t, 4>{2, 7, 0, 0}));
    // The device slots are the program's: the reset reads pages, not slots.
    EXPECT_EQ(Bytes(state_->image.bytes.begin() + kMacroSlotsOffset,
                    state_->image.bytes.begin() + kMacroSlotsOffset + 3072),
              slotsBefore);

    // At the settings-read hook the records still held the test pattern, so the reset replaces the
    // records only after that hook.
    EXPECT_EQ(recordsAtSettingsRead_, test::Pattern(kKeyRecordsSize, 5)[1]);
    for (std::size_t i = 0; i < kKeyRecordCount; ++i) {
        const std::uint8_t* record = state_->keyRecords.record(i);
        EXPECT_EQ(record[0], i < kDefaultKeyCount ? DefaultKeyVk[i] : 0) << i;
        EXPECT_TRUE(std::all_of(record + 1, record + kKeyRecordSize, [](std::uint8_t b) {
            return b == 0;
        })) << i;
    }
    // Every mark before the hover entry is cleared, and the hover entry itself keeps 42.
    for (std::size_t i = 0; i < kHoverMarkEntry; ++i) {
        ASSERT_EQ(state_->keyMarks[i], 0) << i;
    }
    EXPECT_EQ(state_->keyMarks[kHoverMarkEntry], 42);

    // The snapshot is taken after the reset, so it matches the new image and records.
    EXPECT_TRUE(state_->savedConfigImage.bytes == state_->image.bytes);
    EXPECT_TRUE(state_->savedKeyRecords.bytes == state_->keyRecords.bytes);
    Bytes file(state_->image.bytes.begin(), state_->image.bytes.end());
    file.insert(file.end(), state_->keyRecords.bytes.begin(), state_->keyRecords.bytes.end());
    EXPECT_EQ(ReadAll(KeymapPath()), file);
    EXPECT_EQ(ReadAll(dir_ / "MacroDefine.bin"), macroFile_);
}

TEST_F(FactoryResetTest, CancelSendsNothingAndChangesNothing) {
    answer_ = false;
    // A full copy of the state, to compare against after the cancelled run.
    const auto before = std::make_unique<ConfigState>(*state_);
    EXPECT_EQ(Run(kLanguageChinese).status, FACTORY_RESET_CANCELLED);
    // A "no" answer stops before any transfer, wait hook or file write.
    EXPECT_TRUE(Log().empty());
    // The prompt text follows the language id passed to Run.
    EXPECT_EQ(events_, std::vector<std::string>{"confirm 确认恢复至出厂设置吗？"});
    EXPECT_TRUE(state_->image.bytes == before->image.bytes);
    EXPECT_TRUE(state_->keyRecords.bytes == before->keyRecords.bytes);
    EXPECT_TRUE(state_->keyMarks == before->keyMarks);
    EXPECT_FALSE(fs::exists(KeymapPath()));
}

TEST_F(FactoryResetTest, FailedReadsStillRunTheSequenceForceGameModeAndFixStaticColour) {
    // The status read and the key-table read fail: the image keeps what it held.
    state_->image.effect() = kEffectStatic;
    state_->image.colour() = kColourMulticolour;
    Keyboard([](vkbd::VirtualKeyboard& kb) {
        // Transfers 2 and 4, counted from 1, are the status read and the key-table read, which are
        // log entries 1 and 3.
        kb.FailTransfer(2);
        kb.FailTransfer(4);
    });
    ASSERT_EQ(Run().status, FACTORY_RESET_DONE);
    const auto log = Log();
    // Failed reads do not shorten the sequence: all 18 transfers still happen.
    EXPECT_EQ(log.size(), 18u);
    ASSERT_GE(log.size(), 4u);
    EXPECT_FALSE(log[1].ok);
    EXPECT_FALSE(log[3].ok);
    // The image still held Game Mode off and Win Lock on, and these flags went back.
    EXPECT_EQ(log[2].bytes, Command(0x50, 0x00, 0x03));
    EXPECT_EQ(state_->image.gameMode(), 1);
    // The reset also applies the static-colour rule, so static with multicolour becomes white.
    EXPECT_EQ(state_->image.colour(), kColourWhite);
}

TEST_F(FactoryResetTest, UnwritableKeymapSkipsTheSnapshot) {
    // Fills the saved image with 0x77, so any snapshot taken by the reset would show.
    state_->savedConfigImage.bytes.fill(0x77);
    const fs::path path = dir_ / "missing" / kKeymapFileName;
    const FactoryResetResult result =
        RunFactoryReset(*link_, *state_, path, kLanguageEnglish, hooks_, sleeper_);
    EXPECT_EQ(result.status, FACTORY_RESET_FILE_FAILED);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(std::all_of(state_->savedConfigImage.bytes.begin(),
                            state_->savedConfigImage.bytes.end(),
                            [](std::uint8_t b) { return b == 0x77; }));
    // The records are still reset even though the file write fails.
    EXPECT_EQ(state_->keyRecords.record(0)[0], DefaultKeyVk[0]);
    // The wait hook still ends, and the file was not written.
    EXPECT_EQ(events_.back(), "endWait, no file");
}

TEST(FactoryResetPrompt, TextsPerLanguage) {
    const FactoryResetPrompt english = FactoryResetPromptFor(kLanguageEnglish);
    EXPECT_EQ(english.text, "Confirm to return Factory Setting?");
    EXPECT_EQ(english.caption, "Factory Setting");
    const FactoryResetPrompt chinese = FactoryResetPromptFor(kLanguageChinese);
    EXPECT_EQ(chinese.text, "确认恢复至出厂设置吗？");
    EXPECT_EQ(chinese.caption, "出厂设置");
    // An id that is neither English nor Chinese falls back to the English caption.
    EXPECT_EQ(FactoryResetPromptFor(0).caption, "Factory Setting");
}

}  // namespace
}  // namespace qv519
