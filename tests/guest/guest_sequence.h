// One run of both programs' device paths against one keyboard, as a function of the HID
// backend: the production hidapi backend against the emulator on uhid inside a test virtual
// machine, and the in-process emulator backend on the host. Both runs must leave the same
// transfer log in the emulator, byte for byte.
//
// The sequence: find the four collections of the configuration program, ReadDeviceSettings,
// WriteAll of a changed image, one key event through the listener's read loop; then EnterBoot
// through ScanDevices, a whole burn of a small image (ScanDevices, ReadBurnCounter, EraseChip,
// SendImage, VerifyImage, WriteDeviceInfo, Finish), a re-plug, and a status read from the
// keyboard back in normal mode. Every step's result and the keyboard's state are checked.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid/hid.h"
#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519::guest {

// What the sequence needs from the keyboard's side: the emulator behind the backend.
class KeyboardSide {
  public:
    virtual ~KeyboardSide() = default;
    // Input report 7 with these positions pressed, delivered to the open key-event handles.
    virtual bool Press(std::span<const std::pair<int, int>> positions) = 0;
    virtual void Replug() = 0;
    // Runs `look` on the emulator with nothing else touching it.
    virtual void Inspect(const std::function<void(const vkbd::VirtualKeyboard&)>& look) = 0;
};

struct SequenceOptions {
    // The protocol's pauses (10 ms after each configuration transfer, the burn's waits).
    std::function<void(int ms)> sleep;
    // Between two looks for a keyboard that is still coming up.
    std::function<void(int ms)> pollPause;
    // Bound on every wait for a device or a key event.
    int waitLimitMs = 10000;
};

struct SequenceResult {
    std::vector<std::string> failures;  // empty when every check held
    std::vector<vkbd::TransferRecord> transfers;
    bool passed() const { return failures.empty(); }
};

// The burned image: 0x1801 bytes, padded to four 2048-byte blocks; byte 0 is not 0, so its
// late rewrite is visible in the log.
std::vector<std::uint8_t> GuestImageBytes();
inline constexpr std::uint8_t kGuestSensorCode = 2;
inline constexpr std::uint32_t kGuestSerial = 0x1235;

SequenceResult RunGuestSequence(HidBackend& backend, KeyboardSide& keyboard,
                                const SequenceOptions& options);

// "SET 03 ok 0350...", "GET 06 fail 06...", "INPUT 07 ok 07..." (hex in lower case).
std::string FormatTransfer(const vkbd::TransferRecord& record);

}  // namespace qv519::guest
