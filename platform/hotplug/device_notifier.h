// Device arrival and removal, reported on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qv519 {

enum class DeviceEvent { ARRIVAL, REMOVAL_COMPLETE };

class DeviceNotifier {
public:
    using Callback = std::function<void(DeviceEvent)>;
    virtual ~DeviceNotifier() = default;
    // Starts watching; `callback` runs on the thread that owns the notifier's event loop
    // (the UI thread). False when the source cannot be watched (no udev, no server).
    virtual bool start(Callback callback) = 0;
};

// Which devices a notifier watches.
enum class DeviceClass {
    USB,     // any USB device: the configuration program
    HIDRAW,  // hidraw nodes: the update program
};

// The notifier matching the HID backend the environment selects: the virtual keyboard's
// events when QV519_HID=virtual:<socket>, else a udev monitor.
std::unique_ptr<DeviceNotifier> CreateDeviceNotifierFromEnvironment(DeviceClass deviceClass);

}  // namespace qv519
