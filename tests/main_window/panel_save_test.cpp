// Save against the in-process emulator: sliders into the image, the upload, the snapshot and
// keymap.bin, with and without a keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config_app/image/config_files.h"
#include "config_app/main_window/lighting_panel.h"
#include "platform/hid/emulator_backend.h"
#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

// Each test gets fresh state and a link over the emulator, with no keyboard until a test adds one.
// The link's function-of-int argument is a no-op.
class PanelSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state_ = std::make_unique<ConfigState>();
        link_ = std::make_unique<DeviceLink>(backend_, [](int) {});
    }

    std::vector<std::uint8_t> Keymap() const { return test::ReadAll(dir_ / kKeymapFileName); }

    test::TempDir dir_;
    EmulatorBackend backend_;
    std::unique_ptr<ConfigState> state_;
    std::unique_ptr<DeviceLink> link_;
};

// RunSave's 4 and 6 are the slider values for brightness and speed, as the beginWait checks show.
TEST_F(PanelSaveTest, SlidersUploadSnapshotAndKeymapInThatOrder) {
    backend_.AddKeyboard();
    ASSERT_TRUE(link_->OpenFeatureCollections());
    state_->image.effect() = 2;
    state_->image.gameMode() = 1;
    state_->keyRecords.record(3)[1] = 0x42;

    std::vector<std::string> events;
    SaveHooks hooks;
    // beginWait runs after the sliders are copied into the image and before any transfer; endWait
    // runs after everything.
    hooks.beginWait = [&] {
        events.push_back("wait");
        // The fields already hold the slider values when the wait cursor shows.
        EXPECT_EQ(state_->image.brightness(), 4);
        EXPECT_EQ(state_->image.speed(), 6);
        EXPECT_TRUE(backend_.Transfers(1).empty());
    };
    hooks.endWait = [&] { events.push_back("arrow"); };

    const SaveResult result = RunSave(*link_, *state_, dir_ / kKeymapFileName, 4, 6, hooks);

    EXPECT_TRUE(result.uploaded);
    EXPECT_TRUE(result.file.ok);
    EXPECT_EQ(events, (std::vector<std::string>{"wait", "arrow"}));
    const auto log = backend_.Transfers(1);
    // Log entry 1 is the key table (report 6) among the 16 transfers of one upload.
    ASSERT_EQ(log.size(), 16u);
    // The key table carries effect, brightness and speed at report bytes 449, 451, 452.
    ASSERT_EQ(log[1].report, 6);
    EXPECT_EQ(log[1].bytes[kEffectReportByte], 2);
    EXPECT_EQ(log[1].bytes[kBrightnessReportByte], 4);
    EXPECT_EQ(log[1].bytes[kSpeedReportByte], 6);

    EXPECT_EQ(state_->savedConfigImage.bytes, state_->image.bytes);
    EXPECT_EQ(state_->savedKeyRecords.bytes, state_->keyRecords.bytes);
    const auto file = Keymap();
    ASSERT_EQ(file.size(), kKeymapFileSize);
    // keymap.bin starts with the image bytes, followed by the key records. Record 3's byte 1
    // therefore sits at kConfigImageSize + 3 * kKeyRecordSize + 1.
    EXPECT_TRUE(std::equal(state_->image.bytes.begin(), state_->image.bytes.end(), file.begin()));
    EXPECT_EQ(file[kConfigImageSize + 3 * kKeyRecordSize + 1], 0x42);
}

TEST_F(PanelSaveTest, WithoutKeyboardTheRestStillHappens) {
    // No keyboard: no handle ever opened.
    const SaveResult result = RunSave(*link_, *state_, dir_ / kKeymapFileName, 2, 3, {});
    // Without a keyboard nothing is uploaded, but the slider values still reach the snapshot and
    // the file is still written.
    EXPECT_FALSE(result.uploaded);
    EXPECT_TRUE(result.file.ok);
    EXPECT_EQ(state_->savedConfigImage.brightness(), 2);
    EXPECT_EQ(state_->savedConfigImage.speed(), 3);
    EXPECT_EQ(Keymap().size(), kKeymapFileSize);
}

TEST_F(PanelSaveTest, SliderValuesOutOfRangeAreKeptInRange) {
    // Out-of-range slider values are clamped into range: brightness 99 becomes kBrightnessMax and
    // speed -1 becomes 0.
    RunSave(*link_, *state_, dir_ / kKeymapFileName, 99, -1, {});
    EXPECT_EQ(state_->image.brightness(), kBrightnessMax);
    EXPECT_EQ(state_->image.speed(), 0);
}

TEST_F(PanelSaveTest, UnwritableKeymapIsReportedButSnapshotStands) {
    const auto missingDir = dir_ / "no-such-dir" / kKeymapFileName;
    state_->image.effect() = 5;
    // The directory does not exist, so the file write fails with an error text. The snapshot,
    // already taken, holds effect 5.
    const SaveResult result = RunSave(*link_, *state_, missingDir, 1, 1, {});
    EXPECT_FALSE(result.file.ok);
    EXPECT_FALSE(result.file.error.empty());
    EXPECT_EQ(state_->savedConfigImage.effect(), 5);
}

}  // namespace
}  // namespace qv519
