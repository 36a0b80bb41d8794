/*
 * Reports device arrivals and removals from a udev netlink monitor, watched through a Qt socket
 * notifier. start() builds the udev context and the monitor, filters the monitor to USB devices or
 * hidraw nodes, enables it and watches its descriptor. If any step fails, it releases what was
 * built and returns false. When the descriptor becomes readable, ReceiveEvents drains the queued
 * devices, maps each action through DeviceEventFromUdevAction and calls the stored callback for
 * add and remove only. The destructor releases the notifier, then the monitor, then the context.
 */
#include "platform/hotplug/udev_notifier.h"

#include <libudev.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>

namespace qv519 {

namespace {

class UdevNotifier : public DeviceNotifier {
  public:
    explicit UdevNotifier(DeviceClass deviceClass) : deviceClass_(deviceClass) {}

    ~UdevNotifier() override {
        // The socket notifier goes before the socket it watches.
        socketNotifier_.reset();
        if (monitor_ != nullptr) {
            udev_monitor_unref(monitor_);
        }
        if (udev_ != nullptr) {
            udev_unref(udev_);
        }
    }

    UdevNotifier(const UdevNotifier&) = delete;
    UdevNotifier& operator=(const UdevNotifier&) = delete;

    bool start(Callback callback) override {
        // A second start on a notifier that is already watching is refused. After a failed start
        // monitor_ is null again, so start can be retried.
        if (monitor_ != nullptr) {
            return false;  // already watching
        }
        udev_ = udev_new();
        if (udev_ == nullptr) {
            return false;
        }
        // Events from the udev daemon come after its rules ran (device node permissions set);
        // without a daemon, take the kernel's own events.
        const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
        monitor_ = udev_monitor_new_from_netlink(udev_, source);
        if (monitor_ == nullptr) {
            return Fail();
        }
        // USB matches whole devices only (devtype usb_device), so a device's interfaces are not
        // reported separately. hidraw matches every node of its subsystem.
        const int filtered =
            deviceClass_ == DeviceClass::USB
                ? udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device")
                : udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
        if (filtered < 0 || udev_monitor_enable_receiving(monitor_) < 0) {
            return Fail();
        }
        const int fd = udev_monitor_get_fd(monitor_);
        if (fd < 0) {
            return Fail();
        }
        callback_ = std::move(callback);
        // The socket notifier is created only after every step that can fail, so a failed start
        // leaves no watcher behind. The lambda's context object is the notifier itself, so the
        // connection ends when the notifier is destroyed.
        socketNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(socketNotifier_.get(), &QSocketNotifier::activated, socketNotifier_.get(),
                         [this] { ReceiveEvents(); });
        return true;
    }

  private:
    // Releases the monitor and context built so far, so that each failure in start can end with
    // return Fail().
    bool Fail() {
        if (monitor_ != nullptr) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
        udev_unref(udev_);
        udev_ = nullptr;
        return false;
    }

    void ReceiveEvents() {
        // The monitor socket is non-blocking: drain everything that is queued.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const std::optional<DeviceEvent> event =
                DeviceEventFromUdevAction(udev_device_get_action(device));
            // The device is released before the callback runs, so the callback never sees it.
            udev_device_unref(device);
            if (event && callback_) {
                callback_(*event);
            }
        }
    }

    DeviceClass deviceClass_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> socketNotifier_;
    Callback callback_;
};

}  // namespace

// Matching is exact and case-sensitive, and a null action yields no event.
std::optional<DeviceEvent> DeviceEventFromUdevAction(const char* action) {
    if (action == nullptr) {
        return std::nullopt;
    }
    if (std::strcmp(action, "add") == 0) {
        return DeviceEvent::ARRIVAL;
    }
    if (std::strcmp(action, "remove") == 0) {
        return DeviceEvent::REMOVAL_COMPLETE;
    }
    return std::nullopt;
}

std::unique_ptr<DeviceNotifier> CreateUdevNotifier(DeviceClass deviceClass) {
    return std::make_unique<UdevNotifier>(deviceClass);
}

}  // namespace qv519
