// The real main window, offscreen, with emulated keyboards behind it and scripted message boxes,
// shell and editors. Clicks land at the window coordinates the user would click.
#include <QAction>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config_app/image/config_files.h"
#include "config_app/keys/key_record.h"
#include "config_app/main_window/firmware_check.h"
#include "config_app/main_window/main_paint.h"
#include "config_app/main_window/orvale_dlg.h"
#include "config_app/skin/controls/bit_slider.h"
#include "platform/hid/emulator_backend.h"
#include "platform/instance/single_instance.h"
#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

struct Entry {
    std::string caption;
    std::string text;
};

// Records every message and question in call order instead of showing a box. AskOkCancel returns
// `answer` as the user's choice.
class ScriptedServices : public UiServices {
  public:
    void ShowMessage(const std::string& caption, const std::string& text) override {
        messages.push_back({caption, text});
    }
    bool AskOkCancel(const std::string& caption, const std::string& text) override {
        questions.push_back({caption, text});
        return answer;
    }
    std::vector<Entry> messages;
    std::vector<Entry> questions;
    // Defaults to false, so every question is answered Cancel unless a test sets it.
    // factoryResetAsksThenResets relies on this for its first click.
    bool answer = false;
};

// Records the paths and programs the window asks for instead of opening or launching them, and
// reports success each time so the window's success path runs.
class FakeShell : public Shell {
  public:
    bool OpenPath(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool StartDetached(const std::string& program,
                       const std::vector<std::string>& arguments) override {
        started.push_back(program);
        // Kept in step with `started`: entry i holds the arguments of the i-th program, which is
        // why tests read startedArguments[0].
        startedArguments.push_back(arguments);
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> started;
    std::vector<std::vector<std::string>> startedArguments;
};

// Replaces the editor dialogs. It records which key the assignment dialog was opened for and
// counts macro manager and profile runs so tests can tell a click reached them.
class ScriptedDialogs : public MainDialogs {
  public:
    void OpenKeyAssignment(int keyIndex) override { keyAssignments.push_back(keyIndex); }
    // Reports false and leaves the byte it was passed untouched.
    bool OpenDiyEditor(int, std::uint8_t&) override { return false; }
    bool RunMacroManager(MacroTable&) override {
        ++macroRuns;
        return false;
    }
    void RunProfileDialog(const QRect&) override { ++profileRuns; }
    std::vector<int> keyAssignments;
    int macroRuns = 0;
    int profileRuns = 0;
};

// Regions at the points the user clicks, with every section open.
const QPoint kEffectField(100, 165);
const QPoint kSave(950, 620);
const QPoint kClose(986, 12);
const QPoint kHelp(944, 12);
const QPoint kCancel(890, 620);
const QPoint kDefault(828, 620);
const QPoint kProfile(50, 618);
const QPoint kMultiSwatch(213, 232);
// Clicking here collapses or reopens the light section. While it is collapsed, regions below it
// move up (Game Mode from y 437 to 232), so the points below hold only with it open.
const QPoint kLightHeader(100, 120);
// Game Mode section at y 400: radios at y 433-442.
const QPoint kGameOn(39, 437);
const QPoint kGameOff(100, 437);
const QPoint kWinLockOn(169, 437);
const QPoint kWinLockOff(230, 437);
// Key 41 ("R") in window coordinates.
const QPoint kKeyR(440, 280);

// Centre of a row in the open effect list: rows are 20 pixels tall from y 173, plus 10 to land
// mid-row. Row 1 gives (100, 203) and row 8 gives (100, 343).
QPoint EffectRow(int row) {
    return QPoint(100, 173 + 20 * row + 10);
}

// Every window made here holds pointers to these members. Each test therefore declares its Fixture
// before its window, so the window is destroyed first.
struct Fixture {
    test::TempDir programDir;
    test::TempDir dataDir;
    EmulatorBackend backend;
    ScriptedServices services;
    FakeShell shell;
    ScriptedDialogs dialogs;

    // Without an error_code argument, create_directory_symlink throws on failure, so a missing
    // skin directory fails the test at construction.
    Fixture() {
        // The generated skins, where the build puts them beside the executables.
        std::filesystem::create_directory_symlink(std::filesystem::path(QV519_BIN_DIR) / "png",
                                                  programDir / "png");
    }

    // Builds a window without starting it. withDialogs false leaves no editor dialogs, which the
    // "not available yet" test uses. The no-op sleeper, zero arrival delay and 20 ms listener
    // timeout keep the window from pausing in test time.
    std::unique_ptr<COrvaleDlg> Make(bool tray = true, bool withDialogs = true) {
        OrvaleDlgSetup setup;
        setup.backend = &backend;
        setup.services = &services;
        setup.shell = &shell;
        setup.dialogs = withDialogs ? &dialogs : nullptr;
        setup.programDir = programDir.path();
        setup.dataDir = dataDir.path();
        setup.languageFile = dataDir / "QV519.conf";
        setup.showSplash = false;
        setup.trayAvailable = tray;
        setup.sleeper = [](int) {};
        setup.arrivalDelayMs = 0;
        setup.listenerReadTimeoutMs = 20;
        return std::make_unique<COrvaleDlg>(std::move(setup));
    }

    // Start-up with one keyboard, waiting until the keyboard's settings have reached the window.
    std::unique_ptr<COrvaleDlg> Started(bool tray = true, bool withDialogs = true) {
        // A keyboard is added only when none exists, so a test that added and configured keyboard
        // 1 beforehand (firmwarePrompt) keeps that keyboard.
        if (backend.KeyboardCount() == 0)
            backend.AddKeyboard();
        auto dlg = Make(tray, withDialogs);
        dlg->OnInitDialog();
        dlg->show();
        // The first status reply byte turning non-zero is the sign that the keyboard answered. On
        // a 5 s timeout nullptr is returned, which the caller's QVERIFY(dlg) turns into a failure.
        if (!QTest::qWaitFor([&] { return dlg->state().lastStatusReply[0] != 0; }, 5000))
            return nullptr;
        return dlg;
    }

    std::vector<std::uint8_t> Keymap() const { return test::ReadAll(dataDir / kKeymapFileName); }

    // Report byte of the last key table the keyboard received, or -1.
    int LastKeyTableByte(std::size_t reportByte) const {
        // Walks keyboard 1's transfer log from the newest entry, so the first SET of report 6
        // found is the last key table sent. `.at` throws if that report is shorter than the byte
        // asked for.
        const auto log = backend.Transfers(1);
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->dir == vkbd::TransferRecord::SET && it->report == 6)
                return it->bytes.at(reportByte);
        }
        // No byte value can be -1, so this never matches a real result.
        return -1;
    }
};

// Left click with no modifiers, at window coordinates.
void Click(QWidget* widget, QPoint point) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

}  // namespace

// Each slot builds its own Fixture and window, so no device, file or recorded call carries over
// between slots.
class OrvaleDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void staticWithMulticolourTurnsWhiteAndRefusesMulticolour() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kEffectField);
        QVERIFY(dlg->panel().effectListOpen);
        // List rows are not effect numbers: row 1 stores 2 here, while
        // saveReachesTheKeyboardAndFollowsReplug shows row 5 storing 3.
        Click(dlg.get(), EffectRow(1));  // Neon
        QCOMPARE(dlg->state().image.effect(), 2);
        // Under Neon the multicolour swatch is accepted and sets colour 0.
        Click(dlg.get(), kMultiSwatch);
        QCOMPARE(dlg->state().image.colour(), 0);

        Click(dlg.get(), kEffectField);
        Click(dlg.get(), EffectRow(0));  // Static
        QCOMPARE(dlg->state().image.effect(), 0);
        // Choosing Static replaced colour 0 with 7 on its own, and the swatch click after it is
        // refused.
        QCOMPARE(dlg->state().image.colour(), 7);
        Click(dlg.get(), kMultiSwatch);
        QCOMPARE(dlg->state().image.colour(), 7);
    }

    void gameModeAndWinLockRadios() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        // A reference to the live image, so each check sees the value the previous click left.
        const ConfigImage& image = dlg->state().image;
        QCOMPARE(image.gameMode(), 1);  // the keyboard starts in Game Mode
        Click(dlg.get(), kGameOff);
        QCOMPARE(image.gameMode(), 0);
        // Turning Game Mode off also cleared Win Lock.
        QCOMPARE(image.winLock(), 0);
        Click(dlg.get(), kWinLockOn);  // refused while Game Mode is off
        QCOMPARE(image.winLock(), 0);
        Click(dlg.get(), kGameOn);
        QCOMPARE(image.gameMode(), 1);
        // Turning Game Mode back on set Win Lock to 1 without a click on it.
        QCOMPARE(image.winLock(), 1);
        Click(dlg.get(), kWinLockOff);
        QCOMPARE(image.winLock(), 0);
        Click(dlg.get(), kWinLockOn);
        QCOMPARE(image.winLock(), 1);
        Click(dlg.get(), kGameOff);
        QCOMPARE(image.gameMode(), 0);
        QCOMPARE(image.winLock(), 0);
    }

    void reportRateStrip() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        // Cells on the strip at y 538: x 200 selects a 1 ms interval, x 90 a 4 ms interval.
        Click(dlg.get(), QPoint(200, 538));
        QCOMPARE(dlg->state().image.reportIntervalMs(), 1);
        Click(dlg.get(), QPoint(90, 538));
        QCOMPARE(dlg->state().image.reportIntervalMs(), 4);
        // The strip lights the chosen rate: the cell from x 90 is dark red.
        const QImage shot = dlg->grab().toImage();
        // y 533 lies inside the strip: the selected cell is drawn in the lit colour, and a cell to
        // its left in the dim one.
        QCOMPARE(shot.pixelColor(92, 533), QColor(80, 0, 0));
        QCOMPARE(shot.pixelColor(37, 533), QColor(59, 59, 59));
    }

    void collapsedLightMovesMacroButtonAndGameMode() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kLightHeader);
        QVERIFY(dlg->panel().lightCollapsed);
        QVERIFY(!dlg->slider(kBrightnessSliderId)->isVisible());
        // Both points open the macro manager after the collapse, so the count reaches 2.
        Click(dlg.get(), QPoint(19, 150));
        Click(dlg.get(), QPoint(259, 168));
        QCOMPARE(f.dialogs.macroRuns, 2);
        // These two points at x 100 hit no region, so the count stays 2.
        Click(dlg.get(), QPoint(100, 149));
        Click(dlg.get(), QPoint(100, 169));
        QCOMPARE(f.dialogs.macroRuns, 2);
        // Game Mode's radios now sit at y 228-237.
        Click(dlg.get(), QPoint(100, 232));
        QCOMPARE(dlg->state().image.gameMode(), 0);

        Click(dlg.get(), kLightHeader);
        QVERIFY(!dlg->panel().lightCollapsed);
        QVERIFY(dlg->slider(kBrightnessSliderId)->isVisible());
    }

    void clickBelowTheEffectListClosesItUnchanged() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        const std::uint8_t effect = dlg->state().image.effect();
        Click(dlg.get(), kEffectField);
        QVERIFY(dlg->panel().effectListOpen);
        // While the list is open it covers the brightness slider, which is hidden until the list
        // closes.
        QVERIFY(!dlg->slider(kBrightnessSliderId)->isVisible());
        // y 413 lies below the open list.
        Click(dlg.get(), QPoint(100, 413));
        QVERIFY(!dlg->panel().effectListOpen);
        QCOMPARE(dlg->state().image.effect(), effect);
        QVERIFY(dlg->slider(kBrightnessSliderId)->isVisible());
        // That click went to the list only: nothing under it was touched.
        QVERIFY(f.dialogs.keyAssignments.empty());
    }

    void firmwarePrompt_data() {
        // The keyboard reports version 1.5; the VER.bin text in the program directory supplies the
        // other version. A minor or a major step up asks a question; the two expected texts differ
        // only in their final question mark, a full-width one for the major step.
        QTest::addColumn<QByteArray>("verBin");  // empty: no VER.bin
        QTest::addColumn<QString>("question");   // empty: no question
        QTest::newRow("1.5 vs 1.6") << QByteArray("Ver: 1.6") << "Update new firmware?";
        QTest::newRow("1.5 vs 2.0") << QByteArray("Ver: 2.0") << "Update new firmware？";
        QTest::newRow("1.5 vs 1.5") << QByteArray("Ver: 1.5") << "";
        QTest::newRow("no VER.bin") << QByteArray() << "";
    }

    void firmwarePrompt() {
        QFETCH(QByteArray, verBin);
        QFETCH(QString, question);
        Fixture f;
        f.backend.AddKeyboard();
        // Keyboard 1 is set up before Started, which then adds no second keyboard.
        f.backend.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { kb.SetFirmwareVersion(1, 5); });
        if (!verBin.isEmpty())
            test::WriteRaw(f.programDir / kVersionFileName,
                           std::vector<std::uint8_t>(verBin.begin(), verBin.end()));
        // With the answer OK, a question leads straight to launching the update program.
        f.services.answer = true;
        auto dlg = f.Started();
        QVERIFY(dlg);

        if (question.isEmpty()) {
            QVERIFY(f.services.questions.empty());
            QVERIFY(f.shell.started.empty());
        } else {
            QCOMPARE(f.services.questions.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(f.services.questions[0].text), question);
            QCOMPARE(f.services.questions[0].caption, std::string("Firmware Update"));
            // OK starts the update program from the program directory, with no arguments.
            QCOMPARE(f.shell.started,
                     std::vector<std::string>{(f.programDir / "QV519_Update").string()});
            QVERIFY(f.shell.startedArguments[0].empty());
        }

        // After the profile dialog the settings are read again, never with a question.
        Click(dlg.get(), kProfile);
        QCOMPARE(f.dialogs.profileRuns, 1);
        // The settings read that follows a profile dialog is called directly here. The question
        // count must not change, which shows the firmware check runs only on start-up.
        dlg->OnSettingsRead(SETTINGS_FROM_PROFILE);
        QCOMPARE(f.services.questions.size(), std::size_t(question.isEmpty() ? 0 : 1));
    }

    void closeRestoresKeymapTrayExitKeepsIt_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("close button") << true;
        QTest::newRow("tray Exit") << false;
    }

    void closeRestoresKeymapTrayExitKeepsIt() {
        QFETCH(bool, close);
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kSave);
        // Save wrote keymap.bin with Game Mode on.
        QCOMPARE(f.Keymap().at(kGameModeOffset), 1);
        // An unsaved change that reaches keymap.bin: the settings read after the profile dialog
        // writes the file from the image.
        Click(dlg.get(), kGameOff);
        Click(dlg.get(), kProfile);
        QCOMPARE(f.Keymap().at(kGameModeOffset), 0);

        if (close) {
            Click(dlg.get(), kClose);
            // The close button put the saved snapshot back into keymap.bin, undoing the unsaved
            // Game Mode change.
            QCOMPARE(f.Keymap().at(kGameModeOffset), 1);
        } else {
            QVERIFY(dlg->trayExitAction());
            QCOMPARE(dlg->trayExitAction()->text(), QStringLiteral("Exit"));
            dlg->trayExitAction()->trigger();
            // Tray Exit leaves keymap.bin as the profile step wrote it.
            QCOMPARE(f.Keymap().at(kGameModeOffset), 0);
        }
        QVERIFY(dlg->ended());
        QVERIFY(!dlg->isVisible());
        QVERIFY(!dlg->link().commandValid());
        QVERIFY(!dlg->trayIcon());
        // exec, called after the window has ended, returns the end code recorded for the way it
        // was closed.
        QCOMPARE(dlg->exec(), close ? int(COrvaleDlg::END_CLOSE) : int(COrvaleDlg::END_EXIT));
    }

    void saveReachesTheKeyboardAndFollowsReplug() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kEffectField);
        Click(dlg.get(), EffectRow(1));  // Neon
        // Setting the value directly stands in for a drag; Save copies the slider value into the
        // image.
        dlg->slider(kBrightnessSliderId)->setValue(2);
        Click(dlg.get(), kSave);
        QCOMPARE(f.LastKeyTableByte(kEffectReportByte), 2);
        QCOMPARE(f.LastKeyTableByte(kBrightnessReportByte), 2);
        QCOMPARE(dlg->state().savedConfigImage.effect(), 2);
        // keymap.bin holds the key table report at kKeyTableReportOffset, so the effect byte
        // appears there too.
        QCOMPARE(f.Keymap().at(kKeyTableReportOffset + kEffectReportByte), 2);

        f.backend.Unplug(1);
        // The removal event alone closes both the command and input handles.
        dlg->OnDeviceEvent(DeviceEvent::REMOVAL_COMPLETE);
        QVERIFY(!dlg->link().commandValid());
        QVERIFY(!dlg->link().inputValid());
        // The window says so where it shows.
        QCOMPARE(dlg->grab().toImage().pixelColor(295, 420), QColor(80, 0, 0));

        f.backend.Plug(1);
        dlg->OnDeviceEvent(DeviceEvent::ARRIVAL);
        // Reopening after an arrival is polled for, up to QTRY's default timeout.
        QTRY_VERIFY(dlg->link().commandValid());
        QTRY_VERIFY(dlg->link().inputValid());
        QVERIFY(dlg->grab().toImage().pixelColor(295, 420) != QColor(80, 0, 0));
        Click(dlg.get(), kEffectField);
        Click(dlg.get(), EffectRow(5));  // Wave
        Click(dlg.get(), kSave);
        // Wave is stored as 3. The save reaching the reopened handle shows the link follows the
        // replugged keyboard.
        QCOMPARE(f.LastKeyTableByte(kEffectReportByte), 3);
    }

    void keyEventRunsTheLaunchAssignment() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        const std::filesystem::path target = f.dataDir / "notes.txt";
        test::WriteRaw(target, {'x'});
        // Esc (key 0) opens a file.
        std::uint8_t* record = dlg->state().keyRecords.record(0);
        // Key records live in the window's state, so writing them here changes what the next key
        // event does without a save.
        record[kAssignTypeOffset] = ASSIGN_OPEN_FILE;
        const std::string path = target.string();
        // Each character goes in the first byte of a two-byte slot, so a path of n characters
        // spans 2n bytes from kTargetPathOffset.
        for (std::size_t i = 0; i < path.size(); ++i)
            record[kTargetPathOffset + 2 * i] = static_cast<std::uint8_t>(path[i]);

        f.backend.Press(1, {{0, 0}, {1, 0}});  // one event: the lowest row of column 0
        QTRY_COMPARE(f.shell.opened.size(), std::size_t(1));
        QCOMPARE(f.shell.opened[0], path);
        // After 100 ms there is still one open, so the single event launches only once.
        QTest::qWait(100);
        QCOMPARE(f.shell.opened.size(), std::size_t(1));
    }

    void helpPopUpRows() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kHelp);
        QVERIFY(dlg->helpOpen());
        // The help pop-up rows sit at y 30 (user guide), 55 (update program) and 80 (version
        // line). Choosing a row also closes the pop-up.
        Click(dlg.get(), QPoint(900, 30));
        QVERIFY(!dlg->helpOpen());
        QCOMPARE(f.shell.opened,
                 std::vector<std::string>{(f.programDir / kUserGuideFileName).string()});

        Click(dlg.get(), kHelp);
        Click(dlg.get(), QPoint(900, 55));
        QCOMPARE(f.shell.started,
                 std::vector<std::string>{(f.programDir / "QV519_Update").string()});
        QVERIFY(f.shell.startedArguments[0].empty());

        Click(dlg.get(), kHelp);
        // The version line opens and starts nothing, as the counts below confirm.
        Click(dlg.get(), QPoint(900, 80));  // the version line
        Click(dlg.get(), kHelp);
        // A click outside the open pop-up only closes it. The key under the click gets no
        // assignment dialog.
        Click(dlg.get(), kKeyR);  // elsewhere: only closes
        QVERIFY(!dlg->helpOpen());
        QCOMPARE(f.shell.opened.size(), std::size_t(1));
        QCOMPARE(f.shell.started.size(), std::size_t(1));
        QVERIFY(f.dialogs.keyAssignments.empty());

        Click(dlg.get(), kKeyR);
        // With help closed, the same point reaches key 41, opens its assignment and marks it as
        // hovered.
        QCOMPARE(f.dialogs.keyAssignments, std::vector<int>{41});
        QCOMPARE(dlg->state().keyMarks[kHoverMarkEntry], 41);
    }

    void noKeyboardWithTrayStartsHiddenAndTheTraySaysWhy() {
        Fixture f;
        // Make, not Started, so there is no keyboard.
        auto dlg = f.Make(true);
        dlg->OnInitDialog();
        QVERIFY(dlg->startedHidden());
        bool visibleWhileRunning = true;
        // exec runs the event loop, and this zero-delay timer runs inside it. It records
        // visibility while the loop runs, double-clicks the tray and then ends the dialog so exec
        // returns.
        QTimer::singleShot(0, dlg.get(), [&] {
            visibleWhileRunning = dlg->isVisible();
            dlg->OnTrayActivated(QSystemTrayIcon::DoubleClick);
            dlg->EndDialog(COrvaleDlg::END_EXIT);
        });
        dlg->exec();
        QVERIFY(!visibleWhileRunning);
        // With no keyboard, the double-click left the window hidden and showed this balloon
        // instead.
        QCOMPARE(dlg->lastBalloon().first, QStringLiteral("Warning"));
        QCOMPARE(dlg->lastBalloon().second, QStringLiteral("No Gaming Keyboard Detected!"));
    }

    void trayDoubleClickShowsTheWindowWithAKeyboard() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        QCOMPARE(dlg->trayIcon()->toolTip(), QStringLiteral("QV519 RGB Gaming Keyboard"));
        // With a tray, Cancel hides the window rather than ending it.
        Click(dlg.get(), kCancel);
        QVERIFY(!dlg->isVisible());
        dlg->OnTrayActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(dlg->isVisible());
        Click(dlg.get(), QPoint(965, 12));  // minimise hides too
        QVERIFY(!dlg->isVisible());
        // With a keyboard present, the double-click showed the window and raised no balloon.
        QVERIFY(dlg->lastBalloon().first.isEmpty());
    }

    void withoutTrayTheWindowStaysReachable() {
        Fixture f;
        auto dlg = f.Make(false);
        dlg->OnInitDialog();
        QVERIFY(!dlg->trayIcon());
        bool visible = false;
        bool minimisedNotHidden = false;
        QImage shot;
        // The checks run inside exec's event loop, as in
        // noKeyboardWithTrayStartsHiddenAndTheTraySaysWhy. Without a tray, Cancel minimises
        // instead of hiding.
        QTimer::singleShot(0, dlg.get(), [&] {
            visible = dlg->isVisible();
            shot = dlg->grab().toImage();
            Click(dlg.get(), kCancel);
            minimisedNotHidden = dlg->isVisible() && dlg->isMinimized();
            dlg->EndDialog(COrvaleDlg::END_EXIT);
        });
        dlg->exec();
        QVERIFY(visible);
        QVERIFY(minimisedNotHidden);
        // The no-keyboard notice under the keyboard picture.
        QCOMPARE(shot.pixelColor(295, 420), QColor(80, 0, 0));
    }

    void secondStartShowsTheFirstWindow() {
        Fixture f;
        test::TempDir runtime;
        std::unique_ptr<COrvaleDlg> dlg;
        SingleInstance instance(runtime.path().string());
        // The callback runs when another start signals this instance. dlg is still null at Claim
        // time, hence the guard.
        QCOMPARE(instance.Claim([&] {
            if (dlg)
                dlg->ShowFromOtherStart();
        }),
                 SingleInstance::INSTANCE_FIRST);
        dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kCancel);
        QVERIFY(!dlg->isVisible());

        // A second process with the same XDG_RUNTIME_DIR finds this instance, signals it and must
        // exit with code 0. Its device backend points at a socket path that does not exist, and it
        // runs offscreen.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   QString::fromStdString(runtime.path().string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QV519_HID"), QStringLiteral("virtual:/nonexistent/socket"));
        env.insert(QStringLiteral("QV519_DATA_DIR"),
                   QString::fromStdString(f.dataDir.path().string()));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(QV519_APP), {});
        // The signal from the second start shows the hidden first window again.
        QTRY_VERIFY_WITH_TIMEOUT(dlg->isVisible(), 10000);
        const bool finished =
            second.state() == QProcess::NotRunning || second.waitForFinished(10000);
        if (!finished)
            second.kill();
        // If the second process had to be killed, its merged output becomes the failure message.
        QVERIFY2(finished, second.readAll().constData());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    void factoryResetAsksThenResets() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        Click(dlg.get(), kDefault);  // Cancel: nothing happens
        QCOMPARE(f.services.questions.size(), std::size_t(1));
        QCOMPARE(f.services.questions[0].text, std::string("Confirm to return Factory Setting?"));
        Click(dlg.get(), kEffectField);
        Click(dlg.get(), EffectRow(8));  // DIY2: DIY view
        QVERIFY(dlg->panel().diyView);
        // Clearing the log makes log[0] the first transfer of the reset.
        f.backend.WithKeyboard(1, [](vkbd::VirtualKeyboard& kb) { kb.ClearTransfers(); });

        f.services.answer = true;
        Click(dlg.get(), kDefault);
        QCOMPARE(f.services.questions.size(), std::size_t(2));
        const auto log = f.backend.Transfers(1);
        QVERIFY(!log.empty());
        // Byte 1 of the first transfer is the reset command, sent before anything else.
        QCOMPARE(int(log[0].bytes.at(1)), int('R'));  // the reset command goes first
        QVERIFY(!dlg->panel().diyView);
        QCOMPARE(dlg->state().image.gameMode(), 1);
        // After the reset the saved snapshot equals the image, so nothing counts as unsaved.
        QCOMPARE(dlg->state().savedConfigImage.bytes, dlg->state().image.bytes);
    }

    void editorsThatAreNotThereYetSaySo() {
        Fixture f;
        // No editor dialogs: key assignment, macro management and profile each fall back to the
        // same message.
        auto dlg = f.Started(true, false);
        QVERIFY(dlg);
        Click(dlg.get(), kKeyR);
        Click(dlg.get(), QPoint(100, 364));  // Macro Management
        Click(dlg.get(), kProfile);
        QCOMPARE(f.services.messages.size(), std::size_t(3));
        for (const Entry& message : f.services.messages)
            QCOMPARE(message.text, std::string("This editor is not available yet."));
        // About adds a fourth message, whose caption is checked.
        dlg->ShowAbout();
        QCOMPARE(f.services.messages.back().caption,
                 std::string("About QV519 RGB Gaming Keyboard"));
    }

    void hoverAndDragByFreeSpace() {
        Fixture f;
        auto dlg = f.Started();
        QVERIFY(dlg);
        QTest::mouseMove(dlg.get(), kSave);
        QCOMPARE(dlg->hoveredRegion(), int(MAIN_REGION_SAVE));
        QTest::mouseMove(dlg.get(), kKeyR);
        QCOMPARE(dlg->hoveredRegion(), int(MAIN_REGION_NONE));
        // Hovering a key gives no region but sets the hover mark to that key.
        QCOMPARE(dlg->state().keyMarks[kHoverMarkEntry], 41);

        dlg->move(100, 100);
        const QPoint before = dlg->pos();
        // A press on free space starts a drag. The window moves by release minus press, (640, 80)
        // - (600, 50) = (40, 30), and the press opens no key.
        QTest::mousePress(dlg.get(), Qt::LeftButton, {}, QPoint(600, 50));
        QTest::mouseMove(dlg.get(), QPoint(605, 52));
        QTest::mouseMove(dlg.get(), QPoint(640, 80));
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, QPoint(640, 80));
        QCOMPARE(dlg->pos(), before + QPoint(40, 30));
        QVERIFY(f.dialogs.keyAssignments.empty());
    }
};

}  // namespace qv519

QTEST_MAIN(qv519::OrvaleDlgTest)
#include "orvale_dlg_test.moc"
