// The in-process HID backend of the tests: any number of emulated keyboards behind the same
// interfaces the programs use on real hardware. Each collection of a plugged keyboard
// enumerates as "emu:<id>#MI_ii&COLcc"; open accepts the path in any letter case.
//
// Thread-safe: one lock guards every keyboard and every open device, so a listener thread can
// wait in readInput while another thread sends feature reports. A transfer delay set on a
// keyboard is slept under that lock.
//
// A keyboard that took EnterBoot is gone until its boot completes: enumerate() completes every
// boot that has been pending for at least the boot delay (0 by default, so the next
// enumerate() already finds the boot loader), as the real keyboard comes back a moment later.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid/hid.h"
#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519 {

class EmulatorBackend : public HidBackend {
  public:
    EmulatorBackend();
    // Devices still open afterwards fail every call instead of touching freed keyboards.
    ~EmulatorBackend() override;
    EmulatorBackend(const EmulatorBackend&) = delete;
    EmulatorBackend& operator=(const EmulatorBackend&) = delete;

    // Adds a plugged keyboard with the next id (1, 2, ...). The reference stays valid for the
    // backend's life; use it directly only while no other thread uses the backend, and
    // WithKeyboard otherwise.
    vkbd::VirtualKeyboard& AddKeyboard(std::uint16_t vendorId = vkbd::kDefaultVendorId,
                                       std::uint16_t productId = vkbd::kDefaultProductId);
    int KeyboardCount() const;

    // Runs f(VirtualKeyboard&) under the lock and returns its result; readers waiting for input
    // then see any plug change that f made. An unknown id throws std::out_of_range.
    template <class F>
    decltype(auto) WithKeyboard(int id, F&& f) {
        Locked locked(*this);
        return std::forward<F>(f)(KeyboardLocked(id));
    }

    // Builds input report 7 with these (row, column) positions pressed and queues it for every
    // device open on that keyboard's key-event collection (interface 1, collection 7) now.
    // Returns the report; nothing is queued while the keyboard is unplugged.
    std::array<std::uint8_t, vkbd::kInputReportSize> Press(
        int id, std::span<const std::pair<int, int>> positions);
    std::array<std::uint8_t, vkbd::kInputReportSize> Press(
        int id, std::initializer_list<std::pair<int, int>> positions);

    // Unplugging makes every device open on the keyboard fail from then on, including after a
    // later plug, and wakes its waiting readers with -1.
    void Plug(int id);
    void Unplug(int id);
    void Replug(int id);

    // Snapshots taken under the lock.
    std::vector<vkbd::TransferRecord> Transfers(int id) const;
    std::string DumpJson(int id) const;
    // Devices currently open on the keyboard (any collection, any generation).
    int OpenDeviceCount(int id) const;

    // How long a keyboard stays away after EnterBoot before enumerate() brings it back as its
    // boot loader. Negative values count as 0.
    void SetBootDelayMs(int ms);
    // Completes every pending boot now, whatever the delay.
    void CompletePendingBoots();

    // "emu:<id>#MI_ii&COLcc".
    static std::string PathOf(int id, int interfaceNumber, int collection);

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override;

    struct State;  // shared with the open devices

  private:
    // Holds the lock; on release wakes readers so they see plug changes.
    class Locked {
      public:
        explicit Locked(const EmulatorBackend& backend);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

      private:
        State& state_;
        std::unique_lock<std::mutex> lock_;
    };

    vkbd::VirtualKeyboard& KeyboardLocked(int id) const;

    std::shared_ptr<State> state_;
};

}  // namespace qv519
