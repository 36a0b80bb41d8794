#include "config_app/device/device_events.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace qv519 {

namespace {

// The status copies, key table, macro pages and DIY page lie together at the image's end.
constexpr std::size_t kDeviceAreaBegin = kStatusByte3Offset;
static_assert(kStatusByte3Offset + 5 == kKeyTableReportOffset);

}  // namespace

void MergeDeviceSettings(ConfigState& live, const ConfigState& read) {
    std::copy(read.image.bytes.begin() + kDeviceAreaBegin, read.image.bytes.end(),
              live.image.bytes.begin() + kDeviceAreaBegin);
    live.image.gameMode() = read.image.gameMode();
    live.image.winLock() = read.image.winLock();
    live.firmwareVersion = read.firmwareVersion;
    live.lastStatusReply = read.lastStatusReply;
}

DeviceEvents::DeviceEvents(DeviceLink& link, ConfigState& state, UiPoster post,
                           KeyListener::KeyEventHandler onKeyEvent, DeviceEventHooks hooks,
                           Sleeper sleeper, int listenerReadTimeoutMs)
    : link_(link),
      state_(state),
      hooks_(std::move(hooks)),
      sleeper_(std::move(sleeper)),
      listener_(link, post, std::move(onKeyEvent), listenerReadTimeoutMs),
      readerCall_(post) {}

DeviceEvents::~DeviceEvents() {
    Shutdown();
}

void DeviceEvents::Pause(int ms) {
    if (sleeper_)
        sleeper_(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

StartupOpenResult DeviceEvents::OpenAtStartup() {
    StartupOpenResult result;
    if (shutDown_)
        return result;
    link_.OpenFeatureCollections();
    result.commandOpen = link_.commandValid();
    if (result.commandOpen && !readerStarted_) {
        readerStarted_ = true;
        result.readerStarted = true;
        auto read = std::make_shared<ConfigState>(state_);
        reader_ = std::thread([this, read] {
            link_.ReadDeviceSettings(*read, [this, read] {
                // Dropped unread when shutdown released the call first.
                readerCall_.Run([this, read] {
                    MergeDeviceSettings(state_, *read);
                    if (hooks_.settingsRead)
                        hooks_.settingsRead();
                });
            });
        });
    }
    result.inputOpen = link_.OpenInput();
    if (result.inputOpen && !listener_.running())
        listener_.Start();
    if ((!result.commandOpen || !result.inputOpen) && hooks_.hideWindow)
        hooks_.hideWindow();
    return result;
}

void DeviceEvents::OnDeviceEvent(DeviceEvent event) {
    if (shutDown_)
        return;
    switch (event) {
        case DeviceEvent::ARRIVAL:
            OnArrival();
            break;
        case DeviceEvent::REMOVAL_COMPLETE:
            OnRemovalComplete();
            break;
    }
}

void DeviceEvents::OnArrival() {
    Pause(kArrivalPauseMs);
    if (!link_.commandValid()) {
        link_.OpenFeatureCollections();
        if (link_.commandValid()) {
            // Transfer results are not looked at: a failed GET leaves its area as it was.
            // The DIY page is not read again and gameMode is not forced here.
            link_.SendModeFlags(state_.image);
            link_.ReadStatus(state_);
            UpdateFirmwareVersion(state_);
            link_.ReadKeyTable(state_.image);
            ApplyStaticColourRule(state_.image);
            link_.ReadMacroPages(state_.image);
            if (hooks_.refreshSliders)
                hooks_.refreshSliders();
            if (hooks_.settingsRead)
                hooks_.settingsRead();
        }
    }
    if (!link_.inputValid()) {
        listener_.ClearStopFlag();
        if (link_.OpenInput() && !listener_.running())
            listener_.Start();
    }
}

void DeviceEvents::OnRemovalComplete() {
    listener_.RequestStop();
    Pause(kRemovalStopPauseMs);
    // The listener notices the flag within one read time-out, well inside the pause; joining
    // makes sure it no longer reads when the input collection closes.
    listener_.Join();
    link_.CloseAll();
    Pause(kRemovalEndPauseMs);
}

void DeviceEvents::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    listener_.RequestStop();
    readerCall_.Release();
    Pause(kRemovalStopPauseMs);
    listener_.Join();
    JoinReader();
    link_.CloseAll();
}

void DeviceEvents::JoinReader() {
    if (reader_.joinable())
        reader_.join();
}

}  // namespace qv519
