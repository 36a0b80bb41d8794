// The emulator as real kernel HID devices, through Linux uhid: each USB interface of the
// keyboard's current mode becomes one uhid device with a report descriptor generated from the
// collection table, so hidraw and hidapi see the keyboard as they would see the real one.
// Every GET_REPORT and SET_REPORT the kernel forwards is answered through the emulator,
// refusals included: the kernel waits seconds for an unanswered one. After EnterBoot the
// normal-mode devices go away and, a moment later, the boot loader's device comes up; a re-plug
// brings the normal mode back.
#pragma once

#include <linux/uhid.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519::vkbd {

// The collection of `interfaceNumber` that a request with this report id is addressed to. The
// kernel passes on only the report id (and, with a SET, the length), not the collection that
// the caller opened: the collection declaring the id; failing that (EnterBoot's report 5 rides
// in a buffer of the carrier's own length) the first collection whose feature report has
// `setLength` bytes; failing that the interface's first collection, which the emulator then
// refuses. 0 when the mode has no such interface.
int RequestCollection(std::span<const CollectionInfo> table, int interfaceNumber,
                      std::uint8_t reportId, std::optional<std::size_t> setLength);

// The reply to one request that a uhid device of `interfaceNumber`, created in keyboard
// generation `generation`, received: for UHID_GET_REPORT a UHID_GET_REPORT_REPLY, for
// UHID_SET_REPORT a UHID_SET_REPORT_REPLY, nothing for any other event. Feature requests go
// through the emulator (and its log); requests for input or output reports, and requests that
// reach a device of an earlier generation or an unplugged keyboard, are refused without
// reaching it, as a dead hidraw handle never reaches the device.
std::optional<uhid_event> AnswerRequest(VirtualKeyboard& kb, int interfaceNumber,
                                        std::uint32_t generation, const uhid_event& request);

// The UHID_CREATE2 request for one interface of the keyboard's current mode.
uhid_event CreateRequest(const VirtualKeyboard& kb, int interfaceNumber);

// The UHID_INPUT2 event carrying one input report.
uhid_event InputEvent(std::span<const std::uint8_t> report);

class UhidKeyboard {
  public:
    struct Options {
        std::string uhidPath = "/dev/uhid";
        std::uint16_t vendorId = kDefaultVendorId;
        std::uint16_t productId = kDefaultProductId;
        // How long the keyboard stays away after EnterBoot before its boot loader comes up.
        int bootDelayMs = 200;
    };

    explicit UhidKeyboard(Options options);
    // Stops serving and removes the devices.
    ~UhidKeyboard();
    UhidKeyboard(const UhidKeyboard&) = delete;
    UhidKeyboard& operator=(const UhidKeyboard&) = delete;

    // Creates the devices of the current mode and starts answering on a thread of its own.
    // False, with the reason, when /dev/uhid cannot be used.
    bool Start(std::string& error);
    void Stop();

    // The rest is thread-safe.

    // Input report 7 with these (row, column) positions pressed, injected into the kernel.
    // Only hidraw files open at this moment receive it. False when the keyboard has no
    // key-event collection now (unplugged, boot loader) or the kernel refused it.
    bool Press(std::span<const std::pair<int, int>> positions);
    // Unplug, then plug in normal mode: the devices are removed and created anew.
    void Replug();

    // Runs f(VirtualKeyboard&) under the lock, for checks and dumps.
    template <class F>
    decltype(auto) WithKeyboard(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(kb_);
    }

    // The first error the serving thread met (a failed create or write); empty when none.
    std::string error() const;

  private:
    struct Device {
        int fd = -1;
        int interfaceNumber = 0;
        std::uint32_t generation = 0;
        std::uint64_t serial = 0;  // unique, so a reused fd number is never mistaken for it
    };

    void Loop();
    bool CreateDevicesLocked();
    void DestroyDevicesLocked();
    void ServeLocked(Device& device);
    bool WriteLocked(int fd, const uhid_event& event);
    void NoteErrorLocked(const std::string& what);
    void Wake();

    Options options_;
    mutable std::mutex mutex_;
    VirtualKeyboard kb_;
    std::vector<Device> devices_;
    std::uint64_t nextSerial_ = 1;
    std::optional<std::chrono::steady_clock::time_point> bootDue_;
    bool stop_ = false;
    std::string error_;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace qv519::vkbd
