#include "config_app/device/key_listener.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <utility>

#include "config_app/image/config_image.h"

namespace qv519 {

std::vector<std::uint8_t> DecodeKeyReport(std::span<const std::uint8_t> report) {
    std::vector<std::uint8_t> usages;
    if (report.empty() || report[0] != kInputReportId)
        return usages;
    const std::size_t columns = std::min(kKeyBitmapColumns, report.size() - 1);
    for (std::size_t column = 0; column < columns; ++column) {
        const std::uint8_t bits = report[1 + column];
        if (bits == 0)
            continue;
        const int row = std::countr_zero(bits);
        usages.push_back(
            row < kKeyRowCount ? FactoryKeyCode(static_cast<std::size_t>(row) * 32 + column) : 0);
    }
    return usages;
}

KeyListener::KeyListener(DeviceLink& link, UiPoster post, KeyEventHandler onKeyEvent,
                         int readTimeoutMs)
    : link_(link),
      call_(std::move(post)),
      onKeyEvent_(std::move(onKeyEvent)),
      readTimeoutMs_(readTimeoutMs) {}

KeyListener::~KeyListener() {
    RequestStop();
    Join();
}

bool KeyListener::Start() {
    {
        std::lock_guard lock(mutex_);
        if (running_)
            return false;
        stop_ = false;
        running_ = true;
    }
    call_.Rearm();
    // A previous thread has left its loop; at most its end pause remains.
    if (thread_.joinable())
        thread_.join();
    thread_ = std::thread(&KeyListener::Loop, this);
    return true;
}

void KeyListener::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    call_.Release();
}

void KeyListener::ClearStopFlag() {
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    call_.Rearm();
}

void KeyListener::Join() {
    if (thread_.joinable())
        thread_.join();
}

bool KeyListener::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void KeyListener::Loop() {
    std::array<std::uint8_t, kInputReportSize> report{};
    for (;;) {
        {
            // The decision to end and the handle going null are one step, so a Start racing
            // with it either sees the thread running or starts a new one.
            std::lock_guard lock(mutex_);
            if (stop_) {
                running_ = false;
                break;
            }
        }
        int length = -1;
        if (std::shared_ptr<HidDevice> input = link_.input()) {
            // A fresh buffer each time: no report is looked at twice, no stale bytes.
            report.fill(0);
            report[0] = kInputReportId;
            length = input->readInput(report, readTimeoutMs_);
        }  // the collection is not held between reads, so closing it is never delayed
        if (length < 0) {
            // No collection, or it failed (unplugged): retry after one time-out, not at once.
            std::unique_lock lock(mutex_);
            stopChanged_.wait_for(lock, std::chrono::milliseconds(readTimeoutMs_),
                                  [this] { return stop_; });
            continue;
        }
        if (length == 0)
            continue;  // timed out
        const auto usages =
            DecodeKeyReport(std::span<const std::uint8_t>(report.data(), std::size_t(length)));
        for (std::uint8_t code : usages) {
            if (!call_.Run([handler = onKeyEvent_, code] {
                    if (handler)
                        handler(code);
                }))
                break;  // stopping
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kListenerEndPauseMs));
}

}  // namespace qv519
