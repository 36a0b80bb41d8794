// Arrival and removal of the keyboards a qv519-vkbd server emulates, from its event stream.
#pragma once

#include <memory>
#include <string>

#include "platform/hotplug/device_notifier.h"

namespace qv519 {

// Events are delivered on the thread that calls start(), through its Qt event loop. start()
// fails when no server listens on `socketPath`; if the server goes away later, the events
// simply stop.
std::unique_ptr<DeviceNotifier> CreateVirtualNotifier(const std::string& socketPath);

}  // namespace qv519
