/*
 * Tests how the update program reads its startup values from config.ini and writes its saved
 * settings back. Reading is checked against a missing file and against a table of [Device] bodies.
 * Writing is checked by copying a shipped file into a separate target, whose other lines must
 * survive while the shipped copy stays unchanged.
 */
#include "update_app/update_config.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/paths/test_files.h"

namespace qv519::update {
namespace {

// Lays down exact bytes, so line ends can be mixed within one file.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    test::WriteRaw(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// With no file, the path and model are empty, the serial base is 1 and the sensor direction is 0.
TEST(StartupConfig, MissingFileGivesTheDefaults) {
    test::TempDir dir;
    const StartupConfig config = ReadStartupConfig(dir / "config.ini");
    EXPECT_EQ(config.firmwarePath, "");
    EXPECT_EQ(config.modelText, "");
    EXPECT_EQ(config.serialBase, 1u);
    EXPECT_EQ(config.sensorDirection, 0);
}

TEST(StartupConfig, ReadsEachKeyAsStartUpDoes) {
    struct Case {
        const char* device;  // body of the [Device] section
        std::uint32_t serialBase;
        int sensorDirection;
    };
    // Each row swaps only the [Device] body. Its header is lowercase and uses LF while [Firmware]
    // uses CR LF, so the lookup must ignore case and accept mixed ends. The serial number keeps
    // its leading digits, so '12ab' gives 12, and falls back to 1 when there are none. 'sensor
    // direct' keeps 2 and 3, but 4, -1 and 'x' give 0. 'serial number Increase' leaves the base
    // alone.
    const Case cases[] = {
        {"Serial number=0010\n", 10, 0},
        {"serial NUMBER = 12ab\nsensor direct=3\n", 12, 3},
        {"Serial number=abc\nsensor direct=x\n", 1, 0},
        {"sensor direct=2\nserial number Increase=0\n", 1, 2},
        {"sensor direct=4\n", 1, 0},
        {"sensor direct=-1\n", 1, 0},
    };
    for (const Case& c : cases) {
        // A fresh directory per row keeps one row's file from leaking into the next.
        test::TempDir dir;
        WriteText(dir / "config.ini", std::string("[Firmware]\r\nPath=/fw/kb.hex\r\n[device]\n") +
                                          c.device + "Model=QV519 RGB\n");
        const StartupConfig config = ReadStartupConfig(dir / "config.ini");
        EXPECT_EQ(config.firmwarePath, "/fw/kb.hex") << c.device;
        EXPECT_EQ(config.modelText, "QV519 RGB") << c.device;
        EXPECT_EQ(config.serialBase, c.serialBase) << c.device;
        EXPECT_EQ(config.sensorDirection, c.sensorDirection) << c.device;
    }
}

TEST(SavedSettings, WritesEveryValueAndKeepsTheRestOfTheFile) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "program");
    std::filesystem::create_directory(dir / "data");
    const auto shipped = dir / "program" / "config.ini";
    const auto target = dir / "data" / "config.ini";
    WriteText(shipped,
              "[Firmware]\r\nPath=old.hex\r\n\r\n[Device]\r\nModel=QV519\r\nPID=1\r\n; end\r\n");
    SavedSettings settings;
    settings.firmwarePath = "/home/line/fw 2/kb.hex";
    settings.normalVid = 0x1C4F;
    settings.normalPid = 0x5CC4;
    settings.serialNumberText = "00A1";
    settings.serialIncrease = false;
    settings.sensorDirection = 2;
    // Settings are read from `shipped` and written to `target`. PID 0x5CC4 replaces the old PID
    // line in decimal as 23748, and VID 0x1C4F is written as 7247. The new keys follow PID, the
    // section's last entry, in CR LF, with the '; end' comment staying after them, and
    // serialIncrease false is written as 0.
    ASSERT_TRUE(WriteSavedSettings(shipped, target, settings));
    EXPECT_EQ(ReadText(target),
              "[Firmware]\r\nPath=/home/line/fw 2/kb.hex\r\n\r\n[Device]\r\nModel=QV519\r\n"
              "PID=23748\r\nVID=7247\r\nSerial number=00A1\r\nserial number Increase=0\r\n"
              "sensor direct=2\r\n; end\r\n");
    // The shipped copy is never written.
    EXPECT_EQ(ReadText(shipped),
              "[Firmware]\r\nPath=old.hex\r\n\r\n[Device]\r\nModel=QV519\r\nPID=1\r\n; end\r\n");
}

TEST(SavedSettings, RefusesAValueThatWouldBreakTheFile) {
    test::TempDir dir;
    const auto file = dir / "config.ini";
    WriteText(file, "[Firmware]\nPath=a.hex\n");
    SavedSettings settings;
    settings.firmwarePath = "a.hex\n[Device]\nModel=x";
    // Passing the same path as source and target shows that a refused value leaves even that file
    // unchanged.
    EXPECT_FALSE(WriteSavedSettings(file, file, settings));
    EXPECT_EQ(ReadText(file), "[Firmware]\nPath=a.hex\n");
}

}  // namespace
}  // namespace qv519::update
