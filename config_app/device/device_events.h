// The configuration program's reactions to the keyboard coming and going: the start-up open
// with the one-shot settings reader and the key-event listener, device arrival (re-open,
// re-read, listener restart), device removal (listener stopped, handles closed) and shutdown.
// Runs on the UI thread; the window supplies the pauses' sleeper and its own reactions.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "config_app/device/device_link.h"
#include "config_app/device/key_listener.h"
#include "config_app/device/ui_call.h"
#include "config_app/image/config_image.h"
#include "platform/hotplug/device_notifier.h"

namespace qv519 {

inline constexpr int kArrivalPauseMs = 2000;
inline constexpr int kRemovalStopPauseMs = 500;  // also at shutdown
inline constexpr int kRemovalEndPauseMs = 200;

// What the window does at these points. Unset hooks are skipped. All run on the UI thread.
struct DeviceEventHooks {
    // Arrival: the brightness and speed sliders from their fields, the hidden report-rate
    // slider from reportIntervalMs.
    std::function<void()> refreshSliders;
    // WM_SETTINGS_READ (0, 0): sliders, marks, keymap.bin, firmware check.
    std::function<void()> settingsRead;
    // Start-up found no command or no input collection: only the tray icon shows.
    std::function<void()> hideWindow;
};

struct StartupOpenResult {
    bool commandOpen = false;
    bool inputOpen = false;
    bool readerStarted = false;
};

// The areas the start-up reader fills from the keyboard, copied from `read` into `live`: the
// status copies, gameMode, winLock, the key table, the macro and DIY pages, the firmware
// version and the last status reply. Everything else in `live` stays.
void MergeDeviceSettings(ConfigState& live, const ConfigState& read);

class DeviceEvents {
  public:
    using Sleeper = std::function<void(int ms)>;

    // `post` queues calls to the UI thread (see UiPoster); `onKeyEvent` is WM_KEY_EVENT.
    // `sleeper` carries out the 2000/500/200-ms pauses; the default sleeps.
    DeviceEvents(DeviceLink& link, ConfigState& state, UiPoster post,
                 KeyListener::KeyEventHandler onKeyEvent, DeviceEventHooks hooks,
                 Sleeper sleeper = {}, int listenerReadTimeoutMs = kListenerReadTimeoutMs);
    // Shutdown().
    ~DeviceEvents();
    DeviceEvents(const DeviceEvents&) = delete;
    DeviceEvents& operator=(const DeviceEvents&) = delete;

    // Start-up: command, page and key-table collections; the one-shot reader (once per run)
    // when the command collection opened; the input collection and the listener. hideWindow
    // when the command or the input collection is missing.
    //
    // The reader works on a copy of the state taken now, so the window may read and paint the
    // state meanwhile; the keyboard's values are merged in on the UI thread just before
    // settingsRead.
    StartupOpenResult OpenAtStartup();

    // Arrival and removal-complete; other events do nothing.
    void OnDeviceEvent(DeviceEvent event);
    // Pause 2000 ms. Without a command handle: re-open the three feature collections and, if
    // that worked, mode flags, status, firmware version, key table (with the Static colour
    // rule), macro pages, refreshSliders, settingsRead. Without an input handle: re-open it
    // and start the listener unless one runs.
    void OnArrival();
    // Stop flag, 500 ms, every handle closed once the listener has let go, 200 ms.
    void OnRemovalComplete();

    // Stop flag, 500 ms, handles closed; the listener and the reader have ended on return,
    // and a reader that had not yet reached the window never will. Later calls do nothing.
    void Shutdown();

    KeyListener& listener() { return listener_; }
    // Waits for the start-up reader to end (tests).
    void JoinReader();

  private:
    void Pause(int ms);

    DeviceLink& link_;
    ConfigState& state_;
    DeviceEventHooks hooks_;
    Sleeper sleeper_;
    KeyListener listener_;
    UiCall readerCall_;
    std::thread reader_;
    bool readerStarted_ = false;
    bool shutDown_ = false;
};

}  // namespace qv519
