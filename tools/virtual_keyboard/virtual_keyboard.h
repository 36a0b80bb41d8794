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
    void Plug();
    void Unplug();
    void Replug();  // unplug, then plug in normal mode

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
    void ClearFaults();                           // pending faults and the delay

    // State, for tests and dump.
    const std::array<std::uint8_t, kKeyTableReportSize>& keyTable() const { return keyTable_; }
    const std::array<std::uint8_t, kPageReportSize>& page(int n) const { return pages_.at(n); }
    std::uint8_t modeFlags() const { return modeFlags_; }
    int selectedPage() const { return selectedPage_; }
    std::pair<std::uint8_t, std::uint8_t> firmwareVersion() const;
    const std::vector<TransferRecord>& transfers() const { return transfers_; }
    void ClearTransfers() { transfers_.clear(); }

    // {"id":1,"plugged":true,"mode":"normal","vendorId":7247,"productId":23748,
    //  "keyTable":"06...","pages":["04...",...],"modeFlags":0,"transfers":[...]}
    // All hex in lower case, report ids included.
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
    // reportId < 0: byte 0 of `bytes`, or 0 when there is none.
    void Log(TransferRecord::Direction dir, std::span<const std::uint8_t> bytes, bool ok,
             int reportId = -1);
    void AddFault(Fault::Kind kind, int n, std::size_t length);

    // Normal mode's answers; a boot-loader mode adds its own pair beside them.
    bool NormalSet(const CollectionInfo& target, std::span<const std::uint8_t> report);
    bool NormalGet(const CollectionInfo& target, std::span<std::uint8_t> reply);
    bool NormalCommand(std::span<const std::uint8_t> report);

    int id_;
    Mode mode_ = Mode::NORMAL;
    bool plugged_ = true;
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
};

// The top-level collections of each mode, in descriptor order: the table a report-descriptor
// generator works from. The boot loader's table is empty until that mode is emulated.
std::span<const CollectionInfo> CollectionTable(Mode mode);

// The factory key code of matrix position row * 32 + column (192 positions; 0 = no key).
extern const std::array<std::uint8_t, 192> kFactoryKeyCodes;

}  // namespace qv519::vkbd
