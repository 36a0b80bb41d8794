// The key-event listener: a worker thread that reads input report 7 (the key matrix bitmap)
// from the keyboard's key-event collection and hands each reported key's device key code to
// the window (WM_KEY_EVENT), waiting until the window has handled it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "config_app/device/device_link.h"
#include "config_app/device/ui_call.h"

namespace qv519 {

// Input report 7: byte 0 the id, bytes 1-21 the matrix columns 0-20 (bit r = row r), bytes
// 22-28 unused.
inline constexpr std::size_t kKeyBitmapColumns = 21;
inline constexpr int kKeyRowCount = 6;  // bits 6 and 7 name no key: usage 0
inline constexpr int kListenerReadTimeoutMs = 200;
inline constexpr int kListenerEndPauseMs = 10;

// The usages one report stands for, in column order: for each non-zero column byte only its
// lowest set bit, looked up in the factory key-code table (usage 0 for rows 6 and 7 and for
// empty positions). A report of another id gives none; a short one gives the columns it holds.
std::vector<std::uint8_t> DecodeKeyReport(std::span<const std::uint8_t> report);

class KeyListener {
  public:
    // WM_KEY_EVENT: runs on the UI thread with the device key code of a reported key.
    using KeyEventHandler = std::function<void(std::uint8_t code)>;

    // Reads link.input() afresh on every pass, so a re-opened collection is picked up.
    // `readTimeoutMs` bounds each read and with it how soon a stop is noticed.
    KeyListener(DeviceLink& link, UiPoster post, KeyEventHandler onKeyEvent,
                int readTimeoutMs = kListenerReadTimeoutMs);
    // Stops and joins.
    ~KeyListener();
    KeyListener(const KeyListener&) = delete;
    KeyListener& operator=(const KeyListener&) = delete;

    // Clears the stop flag and starts the thread; false (and nothing started) while one runs.
    bool Start();
    // Sets the stop flag: the thread ends within one read time-out, and a key event it is
    // waiting to deliver is dropped.
    void RequestStop();
    // Clears the stop flag: a thread that has not yet seen it keeps running.
    void ClearStopFlag();
    // Waits for a stopped thread to end. Call after RequestStop, from the thread that starts.
    void Join();
    // The thread handle is set: from Start until the thread leaves its loop.
    bool running() const;

  private:
    void Loop();

    DeviceLink& link_;
    UiCall call_;
    KeyEventHandler onKeyEvent_;
    int readTimeoutMs_;

    mutable std::mutex mutex_;
    std::condition_variable stopChanged_;
    bool stop_ = false;
    bool running_ = false;
    std::thread thread_;  // touched only by the thread that starts and joins
};

}  // namespace qv519
