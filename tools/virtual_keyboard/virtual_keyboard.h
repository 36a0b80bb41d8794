// The keyboard's firmware, emulated: what it enumerates as, and how it answers every feature
// report and builds its input reports. Plain C++ with no dependencies, so that any front end
// can carry it: the in-process HID backend of the tests, the qv519-vkbd socket server, a uhid
// device in a test virtual machine.
//
// Not thread-safe: a front end serialises all calls on one keyboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qv519::vkbd {

inline constexpr std::uint16_t kDefaultVendorId = 0x1C4F;
inline constexpr std::uint16_t kDefaultProductId = 0x5CC4;
inline constexpr std::uint16_t kAltVendorId = 0x1B80;
inline constexpr std::uint16_t kAltProductId = 0xB51D;

inline constexpr std::size_t kCommandReportSize = 8;      // report 3
inline constexpr std::size_t kPageReportSize = 513;       // report 4
inline constexpr std::size_t kKeyTableReportSize = 1025;  // report 6
inline constexpr std::size_t kInputReportSize = 29;       // report 7
inline constexpr int kPageCount = 7;                      // 0-5 macros, 6 DIY

// The boot loader enumerates with its own ids.
inline constexpr std::uint16_t kBootVendorId = 0x0603;
inline constexpr std::uint16_t kBootProductId = 0x1020;

// Report 5 SET with byte 1 'u' on a normal-mode vendor collection: switch to the boot loader.
inline constexpr std::uint8_t kEnterBootReportId = 5;
inline constexpr std::uint8_t kEnterBootOpcode = 0x75;

// The boot loader: interface 0 with two collections on usage page 0xFF00 that share one
// report channel, as they share one hidraw node.
inline constexpr int kBootInterface = 0;
inline constexpr int kBootDataCollection = 1;     // feature report 6, 2050 bytes
inline constexpr int kBootCommandCollection = 2;  // feature report 5, 6 bytes
inline constexpr std::size_t kBootDataReportSize = 2050;
inline constexpr std::size_t kBootCommandReportSize = 6;
inline constexpr std::size_t kBootBlockSize = 2048;

// 64 KiB of flash, 0xFF when erased. 0x0000-0xEFFF holds the firmware and is what EraseChip
// erases; 0xF000-0xFFFF is the boot loader's own, where it keeps the burn counter and the
// device information block.
inline constexpr std::size_t kFlashSize = 0x10000;
inline constexpr std::size_t kFirmwareAreaEnd = 0xF000;
// Burn counter: byte 0 marker 'a', bytes 1-2 unused (0x00), byte 3 the burn mask. Each chip
// erase sets one more low mask bit; at 0xFF the loader refuses to erase.
inline constexpr std::size_t kBurnCounterAddress = 0xFCF0;
inline constexpr std::uint8_t kBurnCounterMarker = 0x61;
// Device information block, 8 bytes: bytes 0-3 the device's own id, byte 4 the sensor code,
// byte 5 0x00, bytes 6-7 the serial number (high byte first). It sits alone in the 128-byte
// information page 0xFF80-0xFFFF, the only page ErasePage erases.
inline constexpr std::size_t kDeviceInfoAddress = 0xFF80;
inline constexpr std::size_t kDeviceInfoSize = 8;
inline constexpr std::size_t kInfoPageSize = 0x80;
// Factory information block: "QV" 05 19 as the id, sensor 0, serial 0.
inline constexpr std::array<std::uint8_t, kDeviceInfoSize> kFactoryDeviceInfo = {
    0x51, 0x56, 0x05, 0x19, 0x00, 0x00, 0x00, 0x00};

// Where input report 7 (the key matrix) comes from.
inline constexpr int kInputInterface = 1;
inline constexpr int kInputCollection = 7;
inline constexpr std::uint8_t kInputReportId = 7;

// Bytes 2, 3 and 6 of the status reply (report 3 GET). The program only stores them, so any
// constant does; distinct values make a misplaced copy visible.
inline constexpr std::uint8_t kStatusByte2 = 0xA2;
inline constexpr std::uint8_t kStatusByte3 = 0xA3;
inline constexpr std::uint8_t kStatusByte6 = 0xA6;

// Factory lighting in plane 1 of the key table (report bytes 449-453): Wave, direction 0,
// brightness 5, speed 3, multicolour.
inline constexpr std::size_t kLightingOffset = 449;
inline constexpr std::array<std::uint8_t, 5> kFactoryLighting = {3, 0, 5, 3, 0};

enum class Mode { NORMAL, BOOT };

struct CollectionInfo {
    int interfaceNumber = 0;
    int collection = 0;  // 1-based top-level collection index within the interface
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    int inputReportLength = 0;    // report id included; 0 = none
    int featureReportLength = 0;  // report id included; 0 = none
    // For a report-descriptor generator: 0 = the report carries no id (the boot keyboard),
    // in which case the lengths above count the data bytes only.
    std::uint8_t inputReportId = 0;
    std::uint8_t featureReportId = 0;
};

struct TransferRecord {
    enum Direction { SET, GET, INPUT };
    Direction dir = SET;
    std::uint8_t report = 0;
    std::vector<std::uint8_t> bytes;  // the whole report as it crossed, report id included
    bool ok = false;
};

class VirtualKeyboard {
  public:
    explicit VirtualKeyboard(int id, std::uint16_t vendorId = kDefaultVendorId,
                             std::uint16_t productId = kDefaultProductId);

    int id() const { return id_; }
    Mode mode() const { return mode_; }
    // The ids the keyboard enumerates with in its current mode.
    std::uint16_t vendorId() const;
    std::uint16_t productId() const;

    bool plugged() const { return plugged_; }
    // Every plug starts a new generation: handles opened in an earlier one stay dead, as a
    // hidraw file does after its device went away.
    std::uint32_t generation() const { return generation_; }
    // Plugs in the current mode; with a boot pending, completes the boot instead.
    void Plug();
    // Also cancels a pending boot: the keyboard comes back in normal mode.
    void Unplug();
    void Replug();  // unplug, then plug in normal mode

    // The switch to the boot loader. EnterBoot (report 5 SET, byte 1 'u', in a buffer of the
    // collection's feature length, on a normal-mode collection of usage page 0xFF00 that has
    // a feature report; collection 7 has none and refuses it) succeeds, and right after it
    // the keyboard is unplugged with a boot pending, as the real one drops off the bus. The
    // front end completes the switch after a short delay with CompleteBoot(): the keyboard is
    // plugged again as 0x0603/0x1020 in boot mode, in a new generation. Returns false, doing
    // nothing, when no boot is pending (for example Unplug cancelled it).
    bool bootPending() const { return bootPending_; }
    bool CompleteBoot();

    // The top-level collections of the current mode; empty while unplugged.
    std::vector<CollectionInfo> Collections() const;

    // Feature reports addressed to one collection; byte 0 is the report id and the length
    // includes it. Every call is logged. A transfer fails while unplugged, when the
    // collection does not carry that report id or length, or when a fault says so.
    bool SetFeature(int interfaceNumber, int collection, std::span<const std::uint8_t> report);
    // Same contract as HidDevice::getFeature: the reply's length, or -1 with `report` left as
    // it was.
    int GetFeature(int interfaceNumber, int collection, std::span<std::uint8_t> report);

    // Input report 7 with the given (row, column) matrix positions pressed, logged as INPUT.
    // The front end delivers it to every open reader of collection 7 of interface 1. While
    // unplugged nothing is sent: the report is still returned, logged with ok false.
    std::array<std::uint8_t, kInputReportSize> Press(
        std::span<const std::pair<int, int>> positions);

    void SetFirmwareVersion(std::uint8_t major, std::uint8_t minor);
    void FactoryReset();

    // Faults. n counts transfers (SET or GET) from the next one, which is 1; every call to
    // SetFeature or GetFeature counts, failed ones included. n < 1 is ignored. Faults set by
    // separate calls add up.
    void FailTransfer(int n);                     // the nth transfer fails
    void AnswerShort(int n, std::size_t length);  // the nth transfer, a GET, answers `length` bytes
    void UnplugAfterTransfers(int n);             // unplugged right after the nth transfer
    void SetTransferDelayMs(int ms);              // each transfer sleeps this long first
    // The next `count` successful DataBlockRead replies differ from the flash: their first
    // data byte is inverted. Counted in block reads, not transfers.
    void CorruptBlockReads(int count);
    void ClearFaults();  // pending faults, corruptions and the delay

    // State, for tests and dump.
    const std::array<std::uint8_t, kKeyTableReportSize>& keyTable() const { return keyTable_; }
    const std::array<std::uint8_t, kPageReportSize>& page(int n) const { return pages_.at(n); }
    std::uint8_t modeFlags() const { return modeFlags_; }
    int selectedPage() const { return selectedPage_; }
    std::pair<std::uint8_t, std::uint8_t> firmwareVersion() const;
    const std::vector<TransferRecord>& transfers() const { return transfers_; }
    void ClearTransfers() { transfers_.clear(); }

    // The flash and its blocks. The flash outlives re-plugs and mode changes, as a chip does.
    const std::array<std::uint8_t, kFlashSize>& flash() const { return flash_; }
    std::uint8_t burnMask() const { return flash_[kBurnCounterAddress + 3]; }
    // Finish was received since the boot loader came up.
    bool finished() const { return finished_; }
    // Test set-up: writes bytes straight into the flash (a worn-out counter, a missing
    // marker). Bytes past the end of the flash are dropped.
    void WriteFlash(std::size_t address, std::span<const std::uint8_t> bytes);

    // {"id":1,"plugged":true,"mode":"normal","vendorId":7247,"productId":23748,
    //  "keyTable":"06...","pages":["04...",...],"modeFlags":0,"transfers":[...]}
    // All hex in lower case, report ids included. With a boot pending, "bootPending":true
    // follows "plugged". In boot mode "burnMask":N,"finished":bool,"flash":"<64 KiB>" follow
    // "modeFlags".
    std::string DumpJson() const;

  private:
    struct Fault {
        enum Kind { FAIL, SHORT, UNPLUG };
        Kind kind = FAIL;
        std::uint64_t at = 0;  // transfer number, counted from the keyboard's creation
        std::size_t length = 0;
    };
    struct FaultsNow {
        bool fail = false;
        bool unplugAfter = false;
        bool answerShort = false;
        std::size_t shortLength = 0;
    };

    // One transfer's frame: delay, count, faults due now.
    FaultsNow BeginTransfer();
    void EndTransfer(const FaultsNow& faults);
    // The collection, when the current mode has it and it carries this feature report.
    const CollectionInfo* FeatureCollection(int interfaceNumber, int collection,
                                            std::span<const std::uint8_t> report) const;
    // A normal-mode vendor collection with a feature report takes report 5 (EnterBoot) in a
    // buffer of its own feature length, though it declares another id.
    const CollectionInfo* EnterBootCarrier(int interfaceNumber, int collection,
                                           std::span<const std::uint8_t> report) const;
    // reportId < 0: byte 0 of `bytes`, or 0 when there is none.
    void Log(TransferRecord::Direction dir, std::span<const std::uint8_t> bytes, bool ok,
             int reportId = -1);
    void AddFault(Fault::Kind kind, int n, std::size_t length);

    // Normal mode's answers; a boot-loader mode adds its own pair beside them.
    bool NormalSet(const CollectionInfo& target, std::span<const std::uint8_t> report);
    bool NormalGet(const CollectionInfo& target, std::span<std::uint8_t> reply);
    bool NormalCommand(std::span<const std::uint8_t> report);
    // The boot loader's answers.
    bool BootSet(std::span<const std::uint8_t> report);
    bool BootGet(std::span<std::uint8_t> reply);
    bool BootCommand(std::span<const std::uint8_t> report);
    void EraseChip();

    int id_;
    Mode mode_ = Mode::NORMAL;
    bool plugged_ = true;
    bool bootPending_ = false;
    bool leaveAfterTransfer_ = false;  // EnterBoot was taken; the keyboard drops off after it
    std::uint32_t generation_ = 1;
    std::array<std::uint8_t, kKeyTableReportSize> keyTable_{};
    std::array<std::array<std::uint8_t, kPageReportSize>, kPageCount> pages_{};
    std::uint8_t modeFlags_ = 0;
    int selectedPage_ = 0;
    std::vector<TransferRecord> transfers_;
    std::uint16_t normalVendorId_;
    std::uint16_t normalProductId_;
    std::uint8_t firmwareMajor_ = 1;
    std::uint8_t firmwareMinor_ = 0;
    std::uint64_t transferCount_ = 0;
    std::vector<Fault> faults_;
    int transferDelayMs_ = 0;
    int corruptBlockReads_ = 0;

    // Boot loader. A WriteRequest or ReadRequest opens a window [cursor, windowEnd) that the
    // following transfers of that direction walk through.
    enum class Window { NONE, READ, WRITE };
    std::array<std::uint8_t, kFlashSize> flash_{};
    Window window_ = Window::NONE;
    std::size_t cursor_ = 0;
    std::size_t windowEnd_ = 0;
    bool finished_ = false;
};

// The top-level collections of each mode, in descriptor order: the table a report-descriptor
// generator works from.
std::span<const CollectionInfo> CollectionTable(Mode mode);

// The factory key code of matrix position row * 32 + column (192 positions; 0 = no key).
extern const std::array<std::uint8_t, 192> kFactoryKeyCodes;

}  // namespace qv519::vkbd
