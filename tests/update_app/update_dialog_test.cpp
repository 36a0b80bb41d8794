// The update program's window, offscreen, with emulated keyboards behind it.
#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/emulator_backend.h"
#include "tests/paths/test_files.h"
#include "update_app/hex_image.h"
#include "update_app/mouse_static.h"
#include "update_app/update_dialog.h"

namespace qv519::update {
namespace {

// Records every message instead of showing it, so a test can check how many were raised and their
// icon, caption and text.
class ScriptedServices : public UpdateUiServices {
  public:
    struct Message {
        Icon icon;
        std::string caption;
        std::string text;
    };
    void ShowMessage(Icon icon, const std::string& caption, const std::string& text) override {
        messages.push_back({icon, caption, text});
    }
    std::vector<Message> messages;
};

// Intel HEX text for `bytes` at address 0: 16-byte data records and the end record.
std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Large enough for the longest piece written, the nine characters of a record header plus the
    // terminator.
    char field[16];
    // Records hold 16 bytes each, with a shorter last one: the 5000-byte fixture image gives 312
    // full records and one of 8 bytes at address 4992 (0x1380). Only a 16-bit address is written
    // and no extended-address record, so addresses are exact only below 0x10000.
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const std::size_t count = std::min<std::size_t>(16, bytes.size() - at);
        // The checksum covers the byte count, both address bytes, record type 00 and the data; for
        // the last fixture record it starts at 8 + 0x13 + 0x80.
        unsigned sum = static_cast<unsigned>(count + (at >> 8) + (at & 0xFF));
        std::snprintf(field, sizeof field, ":%02X%04X00", static_cast<unsigned>(count),
                      static_cast<unsigned>(at & 0xFFFF));
        text += field;
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(field, sizeof field, "%02X", bytes[at + i]);
            text += field;
            sum += bytes[at + i];
        }
        // Two's complement of the low byte; the final mask turns a sum of 0 into 00 rather than
        // 100.
        std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += field;
    }
    return text + ":00000001FF\n";
}

// Builds a QString from UTF-8 using the explicit size, so a string_view that is not NUL-terminated
// still converts correctly.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT

  private:
    // Each test makes its own fixture, holding a temporary directory, the emulated keyboards, the
    // recorded messages and a 5000-byte image. Tests keep the dialog in a local declared after the
    // fixture, so the dialog is destroyed first and never outlives the backend, services or hook
    // it points to.
    struct Fixture {
        test::TempDir dir;
        EmulatorBackend backend;
        ScriptedServices services;
        std::vector<std::uint8_t> image = test::Pattern(5000, 0x21);
        // Called for every sleep of a burn; the default returns at once, so burns run without real
        // delays.
        std::function<void(int)> sleepHook = [](int) {};

        // config.ini with the given [Firmware] Path line ("" leaves the key out).
        std::unique_ptr<CVT31K508_MP_TOOLDlg> Make(const std::string& pathLine,
                                                   const std::string& locale = "en_US.UTF-8") {
            // An empty pathLine leaves a blank line in [Firmware] where the Path key would be.
            const std::string config = "[Firmware]\n" + pathLine +
                                       "\n[Device]\nModel=QV519 test line\nSerial number=0007\n"
                                       "serial number Increase=0\n";
            test::WriteRaw(dir / "config.ini", {config.begin(), config.end()});
            UpdateDialogSetup setup;
            setup.backend = &backend;
            setup.services = &services;
            setup.configFile = dir / "config.ini";
            setup.locale = locale;
            // The lambda reads sleepHook at each call, so a test may replace the hook even after
            // Make.
            setup.burnOptions.sleep = [this](int ms) { sleepHook(ms); };
            return std::make_unique<CVT31K508_MP_TOOLDlg>(std::move(setup));
        }
        std::string HexPath() {
            // Writes the fixture image as Intel HEX to fw.hex and returns its path for a 'Path='
            // line.
            const std::string hex = HexOf(image);
            test::WriteRaw(dir / "fw.hex", {hex.begin(), hex.end()});
            return (dir / "fw.hex").string();
        }
    };

    // Reads a control's visible caption for whichever kind of widget it is: button text, group box
    // title or label text.
    static QString TextOf(CVT31K508_MP_TOOLDlg& dlg, int id) {
        QWidget* control = dlg.Control(id);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            return button->text();
        }
        if (auto* group = qobject_cast<QGroupBox*>(control)) {
            return group->title();
        }
        return qobject_cast<QLabel*>(control)->text();
    }

    // Renders the square and samples a pixel inside it, so the test checks the painted colour and
    // not only the stored status.
    static QColor SquarePixel(CVT31K508_MP_TOOLDlg& dlg, int slot) {
        return dlg.StatusSquare(slot)->grab().toImage().pixelColor(5, 5);
    }

  private slots:
    // Two keyboards are present before start-up. OnInitDialog converts the HEX file to fw.bin
    // beside it, both keyboards are attached to slots 1 and 2, and Update then burns them.
    void startUpConvertsAttachesAndBurnsBothKeyboards() {
        Fixture f;
        f.backend.AddKeyboard();
        f.backend.AddKeyboard();
        auto dlg = f.Make("Path=" + f.HexPath());
        dlg->OnInitDialog();
        dlg->show();

        QVERIFY(f.services.messages.empty());
        // fw.bin must hold exactly the image bytes that the HEX text encodes.
        QCOMPARE(test::ReadAll(f.dir / "fw.bin"), f.image);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("QV519 Update"));
        QCOMPARE(TextOf(*dlg, IDC_MODEL_TEXT), QStringLiteral("QV519 test line"));
        QCOMPARE(TextOf(*dlg, IDC_MODEL_GROUP), QStringLiteral("Product Model"));
        QCOMPARE(TextOf(*dlg, IDC_UPDATE), QStringLiteral("Update"));
        QCOMPARE(TextOf(*dlg, IDC_EXIT), QStringLiteral("Exit"));
        QCOMPARE(TextOf(*dlg, IDC_SUCCESS_LABEL), QStringLiteral("Success:"));
        QVERIFY(TextOf(*dlg, IDC_BUILD_LINE).startsWith(QStringLiteral("Build in ")));

        // Only the model box, the first square, Update and Exit are shown.
        for (int id : {IDC_MODEL_GROUP, IDC_MODEL_TEXT, IDC_FIRST_SLOT, IDC_UPDATE, IDC_EXIT}) {
            QVERIFY2(dlg->Control(id)->isVisible(), qPrintable(QString::number(id)));
        }
        for (int id : std::initializer_list<int>{
                 IDC_FIRST_SLOT + 1, IDC_FIRST_SLOT + 15, IDC_SETTINGS, IDC_REFRESH,
                 IDC_VERSION_GROUP, IDC_TOOL_NAME, IDC_LANGUAGE_GROUP, IDC_ENGLISH, IDC_BURN_GROUP,
                 IDC_SUCCESS_COUNT, IDC_FAIL_COUNT}) {
            QVERIFY2(!dlg->Control(id)->isVisible(), qPrintable(QString::number(id)));
        }
        QVERIFY(!dlg->Control(IDC_SETTINGS)->isEnabled());
        QVERIFY(!dlg->Control(IDC_REFRESH)->isEnabled());

        // The QTRY_ macros keep processing events until the value matches or time runs out,
        // because attaching and burning finish asynchronously.
        QTRY_COMPARE(dlg->StatusSquare(0)->status(),
                     (SlotStatus{"Device1 Arrival", "TimesLeft:8", COLOUR_YELLOW}));
        QTRY_COMPARE(dlg->StatusSquare(1)->status().statusLine1, std::string("Device2 Arrival"));
        QCOMPARE(dlg->StatusSquare(2)->status(), (SlotStatus{"No device", "", COLOUR_WHITE}));
        QCOMPARE(SquarePixel(*dlg, 0), QColor(255, 255, 0));
        QCOMPARE(SquarePixel(*dlg, 2), QColor(255, 255, 255));

        QTest::mouseClick(static_cast<QPushButton*>(dlg->Control(IDC_UPDATE)), Qt::LeftButton);
        QTRY_COMPARE(TextOf(*dlg, IDC_SUCCESS_COUNT), QStringLiteral("2"));
        QCOMPARE(TextOf(*dlg, IDC_FAIL_COUNT), QStringLiteral("0"));
        QTRY_COMPARE(dlg->StatusSquare(0)->status().statusLine1, std::string("Successful"));
        QCOMPARE(SquarePixel(*dlg, 0), QColor(0, 255, 0));
        QTRY_VERIFY(dlg->Control(IDC_EXIT)->isEnabled());
        for (int id = 1; id <= 2; ++id) {
            const auto flash =
                f.backend.WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { return kb.flash(); });
            // Only the first image.size() bytes are compared, since the flash may be larger than
            // the image.
            QVERIFY(std::equal(f.image.begin(), f.image.end(), flash.begin()));
            // Serial number 0007 reads as 7: slots 1 and 2 stamp 7 and 8.
            QCOMPARE(int(flash[vkbd::kDeviceInfoAddress + 7]), 6 + id);
        }
        // "serial number Increase=0" in config.ini does not stop the numbers advancing.
        QCOMPARE(dlg->burnSlots().SerialTable()[0], 9u);
        QCOMPARE(dlg->burnSlots().SerialTable()[1], 10u);
    }

    // Each row is a Path line plus the single warning it must raise; QString() gives an empty
    // line, so the key is absent.
    void startUpWarnsAboutTheFirmwareFile_data() {
        QTest::addColumn<QString>("pathLine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no Path key") << QString() << QStringLiteral("Please select firmware!");
        QTest::newRow("empty Path")
            << QStringLiteral("Path=") << QStringLiteral("Please select firmware!");
        QTest::newRow("missing file") << QStringLiteral("Path=/nonexistent/kb.hex")
                                      << QStringLiteral("/nonexistent/kb.hex not exist!");
    }
    void startUpWarnsAboutTheFirmwareFile() {
        QFETCH(QString, pathLine);
        QFETCH(QString, expected);
        Fixture f;
        auto dlg = f.Make(pathLine.toStdString());
        dlg->OnInitDialog();
        QCOMPARE(f.services.messages.size(), std::size_t{1});
        QCOMPARE(f.services.messages[0].icon, UpdateUiServices::ICON_WARNING);
        QCOMPARE(f.services.messages[0].caption, std::string("Warning"));
        QCOMPARE(Q(f.services.messages[0].text), expected);
        // The window comes up all the same.
        QCOMPARE(TextOf(*dlg, IDC_UPDATE), QStringLiteral("Update"));
    }

    // The HEX loader rejects this record; the failure is shown with the error icon and caption,
    // and no fw.bin is written.
    void aBadHexFileIsReportedAndLeavesNoImage() {
        Fixture f;
        const std::string hex = ":10F00000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
        test::WriteRaw(f.dir / "fw.hex", {hex.begin(), hex.end()});
        auto dlg = f.Make("Path=" + (f.dir / "fw.hex").string());
        dlg->OnInitDialog();
        QCOMPARE(f.services.messages.size(), std::size_t{1});
        QCOMPARE(f.services.messages[0].icon, UpdateUiServices::ICON_ERROR);
        QCOMPARE(f.services.messages[0].caption, std::string("Error"));
        QVERIFY(!std::filesystem::exists(f.dir / "fw.bin"));
    }

    void languageFollowsTheLocaleAndTheRadioButtons() {
        Fixture f;
        f.backend.AddKeyboard();
        // A zh_TW locale picks traditional Chinese at start-up and checks its radio button.
        auto dlg = f.Make("Path=" + f.HexPath(), "zh_TW.UTF-8");
        dlg->OnInitDialog();
        QCOMPARE(dlg->languageIndex(), int(LANGUAGE_TRADITIONAL_CHINESE));
        QVERIFY(static_cast<QRadioButton*>(dlg->Control(IDC_TRADITIONAL_CHINESE))->isChecked());
        QCOMPARE(TextOf(*dlg, IDC_MODEL_GROUP), QStringLiteral("產品型號"));
        QCOMPARE(TextOf(*dlg, IDC_FAIL_LABEL), QStringLiteral("失敗臺數："));
        QTRY_COMPARE(dlg->StatusSquare(0)->status().statusLine1, std::string("設備1到達"));

        // A radio click switches the language at once, rewriting every caption and the window
        // title.
        static_cast<QRadioButton*>(dlg->Control(IDC_SIMPLIFIED_CHINESE))->click();
        QCOMPARE(dlg->languageIndex(), int(LANGUAGE_SIMPLIFIED_CHINESE));
        QCOMPARE(TextOf(*dlg, IDC_UPDATE), QStringLiteral("更新"));
        QCOMPARE(TextOf(*dlg, IDC_SETTINGS), QStringLiteral("设置"));
        static_cast<QRadioButton*>(dlg->Control(IDC_ENGLISH))->click();
        QCOMPARE(TextOf(*dlg, IDC_REFRESH), QStringLiteral("Refresh"));
        QCOMPARE(dlg->windowTitle(), QStringLiteral("QV519 Update"));
        // The squares keep their texts until their next change.
        QCOMPARE(dlg->StatusSquare(0)->status().statusLine1, std::string("設備1到達"));
    }

    // The sleep hook blocks any 2000 ms wait until `release` is set, holding the burn part-way
    // while the test tries to close the window. Because the checks below keep running during that
    // wait, the blocked call is not on the GUI thread.
    void exitIsRefusedWhileABurnRuns() {
        Fixture f;
        f.backend.AddKeyboard();
        std::mutex mutex;
        std::condition_variable cv;
        bool release = false;
        f.sleepHook = [&](int ms) {
            if (ms == 2000) {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return release; });
            }
        };
        auto dlg = f.Make("Path=" + f.HexPath());
        dlg->OnInitDialog();
        dlg->show();
        QTest::keyClick(dlg.get(), Qt::Key_Return);  // the default button: Update
        // Exit is disabled as soon as the burn starts.
        QVERIFY(!dlg->Control(IDC_EXIT)->isEnabled());
        QTRY_COMPARE(dlg->StatusSquare(0)->status().statusLine1, std::string("Erasing..."));
        // Both reject() and close() are refused while the burn runs, so the window stays visible.
        dlg->reject();
        dlg->close();
        QVERIFY(dlg->isVisible());
        {
            // The flag is set under the mutex before notifying, so the predicate wait cannot miss
            // the release.
            std::lock_guard lock(mutex);
            release = true;
        }
        cv.notify_all();
        // Once the held wait returns, the burn completes and Exit is enabled again.
        QTRY_VERIFY(dlg->Control(IDC_EXIT)->isEnabled());
        QCOMPARE(dlg->StatusSquare(0)->status().statusLine1, std::string("Successful"));
        QTest::mouseClick(static_cast<QPushButton*>(dlg->Control(IDC_EXIT)), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
    }

    // The test hands device events to the dialog itself through OnDeviceChange after changing the
    // emulator, so each step happens in a known order.
    void removalFreesTheSlot() {
        Fixture f;
        f.backend.AddKeyboard();
        auto dlg = f.Make("Path=" + f.HexPath());
        dlg->OnInitDialog();
        dlg->show();
        QTRY_COMPARE(dlg->StatusSquare(0)->status().statusColour, int(COLOUR_YELLOW));
        f.backend.Unplug(1);
        dlg->OnDeviceChange(DeviceEvent::REMOVAL_COMPLETE);
        QTRY_COMPARE(dlg->StatusSquare(0)->status(), (SlotStatus{"No device", "", COLOUR_WHITE}));
        QCOMPARE(SquarePixel(*dlg, 0), QColor(255, 255, 255));
        QVERIFY(dlg->Control(IDC_EXIT)->isEnabled());
        QVERIFY(!dlg->Control(IDC_SETTINGS)->isEnabled());
        // Update with no ready slot does nothing.
        QTest::mouseClick(static_cast<QPushButton*>(dlg->Control(IDC_UPDATE)), Qt::LeftButton);
        // Exit stays enabled and the success count stays 0, which shows that no burn started.
        QVERIFY(dlg->Control(IDC_EXIT)->isEnabled());
        QCOMPARE(TextOf(*dlg, IDC_SUCCESS_COUNT), QStringLiteral("0"));

        // The keyboard comes back in normal mode: the scan sends it into its boot loader,
        // the next arrival attaches it.
        f.backend.Replug(1);
        dlg->OnDeviceChange(DeviceEvent::ARRIVAL);
        dlg->OnDeviceChange(DeviceEvent::ARRIVAL);
        QTRY_COMPARE(dlg->StatusSquare(0)->status().statusLine1, std::string("Device1 Arrival"));
    }
};

}  // namespace qv519::update

// Creates the application object and runs each private slot as a test; the moc include supplies
// the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(qv519::update::UpdateDialogTest)
#include "update_dialog_test.moc"
