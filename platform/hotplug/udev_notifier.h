// Device arrival and removal from the system's udev monitor.
#pragma once

#include <memory>
#include <optional>

#include "platform/hotplug/device_notifier.h"

namespace qv519 {

// Watches USB devices (DeviceClass::USB) or hidraw nodes (DeviceClass::HIDRAW). The monitor's
// socket is watched from the event loop of the thread that calls start(), so the callback
// runs there. start() fails where udev cannot be reached (for example in a container).
std::unique_ptr<DeviceNotifier> CreateUdevNotifier(DeviceClass deviceClass);

// "add" is an arrival, "remove" a completed removal; other actions ("bind", "change") are
// not reported.
std::optional<DeviceEvent> DeviceEventFromUdevAction(const char* action);

}  // namespace qv519
