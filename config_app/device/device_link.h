// The device link: finds the keyboard's four collections, keeps their handles, and moves the
// configuration image to and from the keyboard with feature reports 3, 4 and 6.
//
// Encoders are pure functions; the DeviceLink operations send them. As the keyboard expects,
// every transfer is followed by a 10-ms pause. Transfer results are not reported to the user:
// a sequence always runs to its end, and a GET that fails leaves its target area as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "config_app/image/config_image.h"
#include "platform/hid/hid.h"

namespace qv519 {

inline constexpr std::uint16_t kKeyboardVendorId = 0x1C4F;
inline constexpr std::uint16_t kKeyboardProductId = 0x5CC4;
inline constexpr std::uint16_t kKeyboardAltVendorId = 0x1B80;
inline constexpr std::uint16_t kKeyboardAltProductId = 0xB51D;

// Collection tags, matched against the upper-cased path.
inline constexpr std::string_view kCommandSuffix = "MI_01&COL03";   // report 3, 8 bytes
inline constexpr std::string_view kPageSuffix = "MI_01&COL04";      // report 4, 513 bytes
inline constexpr std::string_view kKeyTableSuffix = "MI_01&COL06";  // report 6, 1025 bytes
inline constexpr std::string_view kInputSuffix = "MI_01&COL07";     // input report 7, 29 bytes

inline constexpr std::size_t kDevicePathCapacity = 255;

inline constexpr std::uint8_t kCommandReportId = 3;
inline constexpr std::uint8_t kPageReportId = 4;
inline constexpr std::uint8_t kKeyTableReportId = 6;
inline constexpr std::uint8_t kInputReportId = 7;
inline constexpr std::size_t kCommandReportSize = 8;
inline constexpr std::size_t kInputReportSize = 29;
inline constexpr std::uint8_t kDiyPage = 6;

inline constexpr int kTransferPauseMs = 10;
inline constexpr int kFactoryResetPauseMs = 1000;

using CommandReport = std::array<std::uint8_t, kCommandReportSize>;

// True for the two products the program recognises (and not their cross combinations).
bool IsKeyboardProduct(std::uint16_t vendorId, std::uint16_t productId);

// Report 3, SET: byte 1 is an ASCII opcode.
// 'P': byte 3 bit 0 = Win Lock on, bit 1 = Game Mode off.
CommandReport EncodeModeFlags(std::uint8_t gameMode, std::uint8_t winLock);
// 'M': the next report-4 transfer carries page n (0-6).
CommandReport EncodeSelectPage(std::uint8_t page);
// 'R' 'Z': back to factory settings.
CommandReport EncodeResetToFactory();

// The keyboard counts macro delays in 8-ms steps, rounded up by one step: converts one
// 256-byte device macro slot (2-byte header, then 4-byte events up to the first with code 0)
// from milliseconds to that form.
void ScaleMacroDelays(std::span<std::uint8_t, kMacroSlotSize> slot);

// Stores a status reply (report 3 GET) into the state: the raw reply, the five status copies,
// winLock (bit 0 of byte 7) and gameMode (1 when bit 1 of byte 7 is clear).
void ApplyStatusReply(ConfigState& state, const CommandReport& reply);

// firmwareVersion = reply bytes 4, 5, then 0, 0.
void UpdateFirmwareVersion(ConfigState& state);

class DeviceLink {
  public:
    using Sleeper = std::function<void(int ms)>;

    // `sleeper` carries out the pauses; the default sleeps the calling thread.
    explicit DeviceLink(HidBackend& backend, Sleeper sleeper = {});
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Searches the present interfaces, in enumeration order, for the first one of a
    // recognised keyboard whose upper-cased path contains `suffix`. On success the path is
    // kept in devicePath() and the interface is what OpenFound() opens. A path longer than
    // 255 characters is passed over.
    bool FindDevicePath(std::string_view suffix);
    const std::string& devicePath() const { return devicePath_; }

    // Opening as at start-up and on arrival: the three feature collections in order
    // (command, page, key table), then the input collection. Each returns whether the handle
    // is now valid.
    bool OpenFeatureCollections();
    bool OpenInput();
    // Closes command, page, key table, input, in this order.
    void CloseAll();

    bool commandValid() const;
    bool inputValid() const;
    // The input collection, for the listener; it stays alive while the caller holds it.
    std::shared_ptr<HidDevice> input() const;

    // Report 3.
    bool SendModeFlags(const ConfigImage& image);
    bool SelectPage(std::uint8_t page);
    bool ResetToFactory();
    bool ReadStatus(ConfigState& state);
    // Report 6.
    bool ReadKeyTable(ConfigImage& image);
    bool WriteKeyTable(const ConfigImage& image);
    // Report 4 (each page selected first on report 3).
    bool ReadMacroPages(ConfigImage& image);
    bool WriteMacroPages(ConfigImage& image);
    bool ReadDiyPage(ConfigImage& image);
    bool WriteDiyPage(const ConfigImage& image);

    // The Save upload: mode flags, key table, six macro pages, DIY page.
    bool WriteAll(ConfigImage& image);
    // The start-up read. `settingsRead` stands for WM_SETTINGS_READ (0, 0) and runs after the
    // last transfer, outside the link's lock.
    void ReadDeviceSettings(ConfigState& state, const std::function<void()>& settingsRead);

    // Results return true only when every transfer of the call succeeded; callers that follow
    // the keyboard's silent conventions may ignore them.

  private:
    std::shared_ptr<HidDevice> OpenFound();
    std::shared_ptr<HidDevice> Handle(const std::shared_ptr<HidDevice>& slot) const;
    bool Set(const std::shared_ptr<HidDevice>& device, std::span<const std::uint8_t> report);
    // GET into `target` only when the whole report arrived; otherwise `target` is untouched.
    bool Get(const std::shared_ptr<HidDevice>& device, std::uint8_t reportId,
             std::span<std::uint8_t> target);
    bool SelectPageLocked(std::uint8_t page);
    void Pause(int ms);

    HidBackend& backend_;
    Sleeper sleeper_;
    std::string devicePath_;
    HidInterfaceInfo found_;
    bool haveFound_ = false;

    // Guards the handle slots; the listener and the start-up reader run on other threads.
    mutable std::mutex handleLock_;
    std::shared_ptr<HidDevice> hCommand_;
    std::shared_ptr<HidDevice> hPage_;
    std::shared_ptr<HidDevice> hKeyTable_;
    std::shared_ptr<HidDevice> hInput_;

    // Keeps a page select and its report-4 transfer together when two threads send.
    std::recursive_mutex transferLock_;
};

}  // namespace qv519
