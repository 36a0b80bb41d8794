// COrvaleDlg: the configuration program's one window. A borderless skinned surface of fixed size
// that owns the start-up sequence, the lighting panel and keyboard picture interaction, the
// tray icon, the help pop-up, the firmware question, the reactions to the keyboard coming and
// going and to its key events, and the close, hide and exit paths.
//
// The window keeps only interaction state (hover, open pop-ups, drag); the data areas are the
// ConfigState it owns, and every decision lives in the core (lighting_panel.h, main_paint.h,
// device_events.h). Message boxes and launching go through UiServices and Shell.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config_app/device/device_events.h"
#include "config_app/device/device_link.h"
#include "config_app/image/config_image.h"
#include "config_app/keys/key_names.h"
#include "config_app/macros/macro_model.h"
#include "config_app/main_window/keyboard_picture.h"
#include "config_app/main_window/lighting_panel.h"
#include "config_app/main_window/ui_services.h"
#include "platform/hid/hid.h"
#include "platform/hotplug/device_notifier.h"
#include "platform/shell/shell.h"

class QAction;
class QEventLoop;
class QMenu;

namespace qv519 {

class CBitSlider;

inline constexpr const char* kWindowTitle = "QV519 RGB Gaming Keyboard";
// The user guide that ships beside the program; the help pop-up's first row opens it.
inline constexpr const char* kUserGuideFileName = "user-guide.html";

// The modal editors that other parts of the program provide: key assignment and DIY colour
// (KeyClickHandler), the macro manager and the profile dialog. Without them the window says
// that the editor is not available.
class MainDialogs : public KeyClickHandler {
  public:
    // True on OK; the macro table then holds the edited macros.
    virtual bool RunMacroManager(MacroTable& table) = 0;
    // Placed over the main window, whose screen rectangle is given.
    virtual void RunProfileDialog(const QRect& mainWindowRect) = 0;
};

struct OrvaleDlgSetup {
    HidBackend* backend = nullptr;  // required; outlives the window
    UiServices* services = nullptr;
    Shell* shell = nullptr;
    MainDialogs* dialogs = nullptr;            // optional
    std::unique_ptr<DeviceNotifier> notifier;  // null: arrival and removal go unnoticed
    std::filesystem::path programDir;          // png/, VER.bin, QV519_Update, the user guide
    std::filesystem::path dataDir;             // keymap.bin, MacroDefine.bin
    std::filesystem::path languageFile;        // the Language setting; missing = English
    bool showSplash = true;
    // Whether the desktop has a notification area; unset asks the desktop. Without one the
    // window never hides: minimise and Cancel minimise it, and it says when no keyboard answers.
    std::optional<bool> trayAvailable;
    // Carries out the device pauses (removal, shutdown, factory reset, profile); unset sleeps.
    std::function<void(int ms)> sleeper;
    // Wait after a device arrival before the keyboard is looked for (the event loop runs on).
    int arrivalDelayMs = kArrivalPauseMs;
    int listenerReadTimeoutMs = kListenerReadTimeoutMs;
};

class COrvaleDlg : public QWidget, private KeyClickHandler {
    Q_OBJECT

  public:
    // Window exit codes.
    enum { END_CLOSE = 1, END_EXIT = 2 };

    explicit COrvaleDlg(OrvaleDlgSetup setup, QWidget* parent = nullptr);
    // Shuts down if the dialog has not ended.
    ~COrvaleDlg() override;

    // The start-up sequence: language, paths, skin, device notifications, splash, macro and
    // key files, snapshot, device collections with the reader and the listener, tray icon.
    void OnInitDialog();
    // Shows the window (unless start-up found no keyboard and a tray icon stands in for it) and
    // runs until the dialog ends; returns END_CLOSE or END_EXIT.
    int exec();
    // Ends the dialog: tray icon removed, notifications stopped, listener stopped, handles
    // closed. Later calls do nothing.
    void EndDialog(int code);
    bool ended() const { return ended_; }

    // WM_SETTINGS_READ: sliders, DIY view, marks, keymap.bin, and for a device read
    // (SETTINGS_FROM_DEVICE) the firmware question.
    void OnSettingsRead(int source);
    // WM_KEY_EVENT: a key the keyboard reported, by device key code.
    void OnKeyEvent(std::uint8_t code);
    void OnDeviceEvent(DeviceEvent event);
    // WM_TRAY_NOTIFY.
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    // WM_TRAY_BALLOON: wParam 15 shows "No Gaming Keyboard Detected!".
    void OnTrayBalloon(int wParam);
    // The tray menu's Exit: ends without touching keymap.bin.
    void OnTrayExit();
    // A later start of the program asked for the window.
    void ShowFromOtherStart();
    // The About box.
    void ShowAbout();

    // State, for the program's other windows and for tests.
    ConfigState& state() { return *state_; }
    MacroTable& macroTable() { return *macroTable_; }
    const KeyNameTable& keyNames() const { return *keyNames_; }
    DeviceLink& link() { return link_; }
    DeviceEvents* deviceEvents() { return events_.get(); }
    const LightingPanelState& panel() const { return panel_; }
    bool helpOpen() const { return helpOpen_; }
    int hoveredRegion() const { return hoveredRegion_; }
    int languageId() const { return languageId_; }
    const std::array<std::uint8_t, 4>& fileVersion() const { return fileVersion_; }
    std::filesystem::path keymapPath() const;
    std::filesystem::path macroFilePath() const;
    bool trayAvailable() const { return trayAvailable_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QAction* trayExitAction() const { return trayExit_; }
    // The last balloon asked for, title and text (kept also where no tray shows it).
    const std::pair<QString, QString>& lastBalloon() const { return lastBalloon_; }
    CBitSlider* slider(int controlId) const;
    // Hidden by start-up because no keyboard answered.
    bool startedHidden() const { return startedHidden_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // KeyClickHandler: the editors, or a note that they are not available.
    void OpenKeyAssignment(int keyIndex) override;
    bool OpenDiyEditor(int keyIndex, std::uint8_t& rgbBits) override;

    void Click(QPoint point);
    void Repaint();
    void SetSlidersFromImage();
    void AddTrayIcon();
    void HideOrMinimise();
    void OnCloseButton();
    void RunProfileDialog();
    void RunMacroManager();
    void RunFactoryReset();
    void RunSave();
    void OpenUserGuide();
    void StartUpdateProgram();
    void ShowNotAvailable();
    void OnArrivalDue();
    void Pause(int ms);
    void Shutdown();
    QString Text(const char* english, const char* chinese) const;

    OrvaleDlgSetup setup_;
    std::unique_ptr<ConfigState> state_;
    std::unique_ptr<MacroTable> macroTable_;
    std::unique_ptr<KeyNameTable> keyNames_;
    DeviceLink link_;
    std::unique_ptr<DeviceEvents> events_;
    CKeyboardPicture picture_;

    int languageId_ = 9;
    QString skinDir_;
    std::array<std::uint8_t, 4> fileVersion_{};
    LightingPanelState panel_;
    bool helpOpen_ = false;
    int hoveredRegion_ = -1;
    bool buttonDown_ = false;

    // Dragging the window by its free space, where the window system cannot do it.
    bool dragging_ = false;
    QPoint dragStartGlobal_;
    QPoint dragStartWindow_;

    CBitSlider* speedSlider_ = nullptr;
    CBitSlider* brightnessSlider_ = nullptr;
    CBitSlider* reportRateSlider_ = nullptr;
    std::array<int, 3> lastSliderPositions_{-1, -1, -1};

    bool trayAvailable_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* trayExit_ = nullptr;
    std::pair<QString, QString> lastBalloon_;

    QTimer arrivalTimer_;
    bool arrivalPauseServed_ = false;
    bool startedHidden_ = false;
    bool initialised_ = false;
    bool ended_ = false;
    int endCode_ = 0;
    QPointer<QEventLoop> loop_;
};

}  // namespace qv519
