/*
 * Picks the hotplug event source from QV519_HID. A value starting with "virtual:" gives a virtual
 * notifier on the socket path after that prefix. Any other value, or an unset variable, gives a
 * udev notifier for the given device class.
 */
#include <cstdlib>
#include <string>

#include "platform/hotplug/device_notifier.h"
#include "platform/hotplug/udev_notifier.h"
#include "platform/hotplug/virtual_notifier.h"

namespace qv519 {

std::unique_ptr<DeviceNotifier> CreateDeviceNotifierFromEnvironment(DeviceClass deviceClass) {
    // The same choice as CreateHidBackendFromEnvironment, so events and devices agree.
    static const std::string kVirtualPrefix = "virtual:";
    const char* selected = std::getenv("QV519_HID");
    const std::string choice = selected != nullptr ? selected : "";
    if (choice.compare(0, kVirtualPrefix.size(), kVirtualPrefix) == 0) {
        return CreateVirtualNotifier(choice.substr(kVirtualPrefix.size()));
    }
    return CreateUdevNotifier(deviceClass);
}

}  // namespace qv519
