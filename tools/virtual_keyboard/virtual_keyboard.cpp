/*
 * Emulates the keyboard in memory: a normal mode with vendor feature reports for commands,
 * selectable data pages and a key table, and a boot-loader mode that reads, writes and erases a
 * flash image through reports 5 and 6. Each SetFeature and GetFeature first runs BeginTransfer for
 * delays and scheduled faults, then finds the target collection in the current mode's table and
 * dispatches to the normal or boot handler. It then logs the transfer, and finally lets
 * EndTransfer carry out unplugs. EnterBoot leaves the keyboard unplugged with a boot pending;
 * CompleteBoot plugs it back as the boot loader, and Replug returns it to normal mode. Every plug
 * raises the generation, and DumpJson writes the state and the transfer log as JSON.
 */
#include "tools/virtual_keyboard/virtual_keyboard.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qv519::vkbd {

// clang-format off
const std::array<std::uint8_t, 192> kFactoryKeyCodes = {
    // row 0
    0x29, 0x00, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
    0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // row 1
    0x35, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x49, 0x4A,
    0x4B, 0x53, 0x54, 0x55, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // row 2
    0x2B, 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x31, 0x4C, 0x4D,
    0x4E, 0x5F, 0x60, 0x61, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // row 3
    0x39, 0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x89, 0x28, 0x00, 0x00,
    0x00, 0x5C, 0x5D, 0x5E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // row 4
    0xE1, 0x00, 0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0x00, 0xE5, 0x00, 0x52,
    0x00, 0x59, 0x5A, 0x5B, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // row 5
    0xE0, 0xE3, 0xE2, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0xE6, 0xE7, 0x65, 0xE4, 0x50, 0x51,
    0x4F, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// clang-format on

namespace {

// Interface 0 is the plain boot keyboard; interface 1 carries the media keys, a mouse and the
// vendor collections the programs talk to. Report ids are unique across interface 1.
constexpr std::array<CollectionInfo, 8> kNormalCollections = {{
    // interface, collection, usage page, usage, input length, feature length, input id, feature id
    {0, 1, 0x0001, 0x0006, 8, 0, 0, 0},     // boot keyboard: 8-byte report without id
    {1, 1, 0x000C, 0x0001, 3, 0, 1, 0},     // consumer control: id, 16-bit usage
    {1, 2, 0x0001, 0x0080, 2, 0, 2, 0},     // system control: id, 8-bit usage
    {1, 3, 0xFF00, 0x0001, 0, 8, 0, 3},     // commands and status
    {1, 4, 0xFF00, 0x0002, 0, 513, 0, 4},   // paged data
    {1, 5, 0x0001, 0x0002, 5, 0, 8, 0},     // mouse: id, buttons, x, y, wheel
    {1, 6, 0xFF00, 0x0003, 0, 1025, 0, 6},  // key table
    {1, 7, 0xFF00, 0x0004, 29, 0, 7, 0},    // key matrix events
}};

// Ties the lengths written in the normal table to the named sizes the handlers use, so a change to
// one without the other stops the build.
static_assert(kCommandReportSize == 8 && kPageReportSize == 513 && kKeyTableReportSize == 1025 &&
              kInputReportSize == 29);

// The boot loader's two collections share one interface: the data collection declares report 6 and
// the command collection report 5, the ids BootSet and BootGet switch on.
constexpr std::array<CollectionInfo, 2> kBootCollections = {{
    {kBootInterface, kBootDataCollection, 0xFF00, 0x0001, 0, kBootDataReportSize, 0, 6},
    {kBootInterface, kBootCommandCollection, 0xFF00, 0x0002, 0, kBootCommandReportSize, 0, 5},
}};

// A data report is id, opcode and one block, which BootSet copies from byte 2. A command report is
// id, opcode and four argument bytes, exactly the subspan(2, 4) BootCommand reads.
static_assert(kBootDataReportSize == kBootBlockSize + 2 && kBootCommandReportSize == 6);
// The burn counter and the information block lie past the firmware area, so EraseChip, which fills
// only below kFirmwareAreaEnd, leaves both in place.
static_assert(kBurnCounterAddress >= kFirmwareAreaEnd && kDeviceInfoAddress >= kFirmwareAreaEnd);
// The information page is aligned and is the last page of flash, so the fill done by kOpErasePage
// stays inside the array.
static_assert(kDeviceInfoAddress % kInfoPageSize == 0 &&
              kDeviceInfoAddress + kInfoPageSize == kFlashSize);
// The counter's four bytes end before the information block, so writing one never touches the
// other.
static_assert(kBurnCounterAddress + 4 <= kDeviceInfoAddress);

constexpr std::uint8_t kBootCommandReportId = 5;
constexpr std::uint8_t kBootDataReportId = 6;
constexpr std::uint16_t kVendorUsagePage = 0xFF00;

// Boot loader, report 5 opcodes (byte 1).
constexpr std::uint8_t kOpEraseChip = 0x45;     // 'E', arguments 45 45 45 45
// Both requests open the window that the following transfers walk through. The four arguments are
// a 16-bit start and a 16-bit length.
constexpr std::uint8_t kOpWriteRequest = 0x57;  // 'W', start and length, low byte first
constexpr std::uint8_t kOpReadRequest = 0x52;   // 'R', start and length, low byte first
constexpr std::uint8_t kOpReadReply = 0x72;     // 'r', the GET's reply carries 4 bytes
constexpr std::uint8_t kOpWriteBytes = 0x77;    // 'w', 4 bytes
constexpr std::uint8_t kOpErasePage = 0x65;     // 'e', arguments FF 00 00 00: the info page
constexpr std::uint8_t kOpFinish = 0x55;        // 'U', arguments 55 55 55 55
// Report 6, byte 1.
constexpr std::uint8_t kBlockWrite = 0x77;  // 'w'
constexpr std::uint8_t kBlockRead = 0x72;   // 'r'
// Flash bytes moved by one report-5 transfer in either direction: the data of a read reply and the
// arguments of kOpWriteBytes.
constexpr std::size_t kReplyBytes = 4;
// Keeps the factory lighting that FactoryKeyTable copies in within the first 1 + 2 * 256 bytes of
// the key table.
static_assert(kLightingOffset + kFactoryLighting.size() <= 1 + 2 * 256);

// Feature report ids of interface 1 in normal mode, matching kNormalCollections. Id 6 is reused by
// the boot loader's data report, which only exists in the other mode.
constexpr std::uint8_t kCommandReportId = 3;
constexpr std::uint8_t kPageReportId = 4;
constexpr std::uint8_t kKeyTableReportId = 6;

// Report 3 opcodes (byte 1).
constexpr std::uint8_t kOpModeFlags = 0x50;   // 'P': byte 3 = mode flags
constexpr std::uint8_t kOpSelectPage = 0x4D;  // 'M': byte 2 = page
constexpr std::uint8_t kOpReset = 0x52;       // 'R': with byte 2 'Z', factory reset
constexpr std::uint8_t kResetConfirm = 0x5A;

// A key-event report has one byte per column after the id, and the row picks the bit. So 8 rows
// fit a byte, 21 columns fill bytes 1 to 21 of the 29-byte report, and bytes 22 to 28 stay zero.
constexpr int kMatrixRows = 8;  // bits of one column byte
constexpr int kMatrixColumns = 21;

// The report id goes in byte 0, the factory key codes from byte 1 and the lighting at
// kLightingOffset; every other byte stays zero.
std::array<std::uint8_t, kKeyTableReportSize> FactoryKeyTable() {
    std::array<std::uint8_t, kKeyTableReportSize> table{};
    table[0] = kKeyTableReportId;
    std::copy(kFactoryKeyCodes.begin(), kFactoryKeyCodes.end(), table.begin() + 1);
    std::copy(kFactoryLighting.begin(), kFactoryLighting.end(), table.begin() + kLightingOffset);
    return table;
}

// What a keyboard leaves the factory with: a firmware-like pattern in the firmware area (so an
// erase shows), a fresh burn counter and the factory information block.
std::array<std::uint8_t, kFlashSize> FactoryFlash() {
    std::array<std::uint8_t, kFlashSize> flash;
    flash.fill(0xFF);
    // Byte a holds the low byte of a * 7 + 3, e.g. byte 2 holds 17 and byte 40 holds 283 - 256 =
    // 27. Bytes past the firmware area start erased at 0xFF.
    for (std::size_t a = 0; a < kFirmwareAreaEnd; ++a) {
        flash[a] = static_cast<std::uint8_t>(a * 7 + 3);
    }
    // The marker is followed by three zero bytes. Byte 3 is the one EraseChip rewrites on each
    // erase.
    const std::array<std::uint8_t, 4> counter = {kBurnCounterMarker, 0x00, 0x00, 0x00};
    std::copy(counter.begin(), counter.end(), flash.begin() + kBurnCounterAddress);
    std::copy(kFactoryDeviceInfo.begin(), kFactoryDeviceInfo.end(),
              flash.begin() + kDeviceInfoAddress);
    return flash;
}

bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// The low byte comes first: (0x34, 0x12) gives 0x1234.
std::size_t Le16(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::size_t>(low) | static_cast<std::size_t>(high) << 8;
}

// A page is its report id followed by zeros, 513 bytes in all, the whole report that NormalSet
// stores and NormalGet returns.
std::array<std::uint8_t, kPageReportSize> FactoryPage() {
    std::array<std::uint8_t, kPageReportSize> page{};
    page[0] = kPageReportId;
    return page;
}

// Writes two lowercase digits per byte, high nibble first: 0x3A appends "3a".
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * bytes.size());
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
}

// The "?" fallback is reached only by a value outside the three enumerators.
const char* DirectionName(TransferRecord::Direction dir) {
    switch (dir) {
        case TransferRecord::SET:
            return "set";
        case TransferRecord::GET:
            return "get";
        case TransferRecord::INPUT:
            return "input";
    }
    return "?";
}

}  // namespace

// Returns an empty table for a mode outside the two, so every lookup in it finds nothing.
std::span<const CollectionInfo> CollectionTable(Mode mode) {
    switch (mode) {
        case Mode::NORMAL:
            return kNormalCollections;
        case Mode::BOOT:
            return kBootCollections;
    }
    return {};
}

// The flash is built only here. FactoryReset, which the reset command also calls, therefore leaves
// the flash and the firmware version alone.
VirtualKeyboard::VirtualKeyboard(int id, std::uint16_t vendorId, std::uint16_t productId)
    : id_(id), normalVendorId_(vendorId), normalProductId_(productId), flash_(FactoryFlash()) {
    FactoryReset();
}

std::uint16_t VirtualKeyboard::vendorId() const {
    return mode_ == Mode::BOOT ? kBootVendorId : normalVendorId_;
}

std::uint16_t VirtualKeyboard::productId() const {
    return mode_ == Mode::BOOT ? kBootProductId : normalProductId_;
}

// Plugging a keyboard that is already plugged changes nothing, not even the generation. A pending
// boot becomes boot mode only here, so the mode changes only across a plug.
void VirtualKeyboard::Plug() {
    if (plugged_) {
        return;
    }
    if (bootPending_) {
        bootPending_ = false;
        mode_ = Mode::BOOT;
    }
    // The boot loader starts afresh on every plug.
    window_ = Window::NONE;
    finished_ = false;
    plugged_ = true;
    // Each plug gets a new generation, so a uhid device made under an earlier one has its requests
    // refused.
    ++generation_;
}

// Clearing the pending boot makes a later CompleteBoot return false; the mode stays as it was
// until the next Replug.
void VirtualKeyboard::Unplug() {
    plugged_ = false;
    bootPending_ = false;
}

// True only after an EnterBoot left the keyboard off the bus with a boot pending; the Plug then
// brings it up in boot mode.
bool VirtualKeyboard::CompleteBoot() {
    if (!bootPending_) {
        return false;
    }
    Plug();
    return true;
}

// The Unplug first drops any pending boot, so the keyboard always comes back in normal mode with a
// new generation.
void VirtualKeyboard::Replug() {
    Unplug();
    mode_ = Mode::NORMAL;
    Plug();
}

// Returns an empty list while unplugged. Otherwise it returns a copy, which stays valid after the
// mode changes.
std::vector<CollectionInfo> VirtualKeyboard::Collections() const {
    if (!plugged_) {
        return {};
    }
    auto table = CollectionTable(mode_);
    return {table.begin(), table.end()};
}

std::pair<std::uint8_t, std::uint8_t> VirtualKeyboard::firmwareVersion() const {
    return {firmwareMajor_, firmwareMinor_};
}

void VirtualKeyboard::SetFirmwareVersion(std::uint8_t major, std::uint8_t minor) {
    firmwareMajor_ = major;
    firmwareMinor_ = minor;
}

// Resets the key table, every page, the mode flags and the page selection. The flash, firmware
// version, faults and transfer log stay as they are.
void VirtualKeyboard::FactoryReset() {
    keyTable_ = FactoryKeyTable();
    for (auto& page : pages_) {
        page = FactoryPage();
    }
    modeFlags_ = 0;
    selectedPage_ = 0;
}

// --- Transfers --------------------------------------------------------------------------

bool VirtualKeyboard::SetFeature(int interfaceNumber, int collection,
                                 std::span<const std::uint8_t> report) {
    // Runs first, so the delay and due faults apply even to requests refused below, and every call
    // counts as one transfer.
    const FaultsNow faults = BeginTransfer();
    bool ok = false;
    const CollectionInfo* target = FeatureCollection(interfaceNumber, collection, report);
    if (target == nullptr) {
        // EnterBoot's carrier is tried only when no collection declares the report itself.
        target = EnterBootCarrier(interfaceNumber, collection, report);
    }
    // A fail fault refuses the request without reaching the handlers, but the request is still
    // logged and EndTransfer still runs.
    if (target != nullptr && !faults.fail) {
        switch (mode_) {
            case Mode::NORMAL:
                ok = NormalSet(*target, report);
                break;
            case Mode::BOOT:
                ok = BootSet(report);
                break;
        }
    }
    // Logged before EndTransfer, so an accepted EnterBoot appears in the log as ok before the
    // keyboard leaves.
    Log(TransferRecord::SET, report, ok);
    EndTransfer(faults);
    return ok;
}

int VirtualKeyboard::GetFeature(int interfaceNumber, int collection,
                                std::span<std::uint8_t> report) {
    const FaultsNow faults = BeginTransfer();
    // GETs have no carrier fallback. In normal mode the addressed collection itself must declare
    // the id with the buffer's exact length; in boot mode any collection of the interface may.
    const CollectionInfo* target = FeatureCollection(interfaceNumber, collection, report);
    // The reply is built aside, so a refused request leaves the caller's buffer as it was.
    std::vector<std::uint8_t> reply(report.begin(), report.end());
    bool ok = false;
    if (target != nullptr && !faults.fail) {
        switch (mode_) {
            case Mode::NORMAL:
                ok = NormalGet(*target, reply);
                break;
            case Mode::BOOT:
                ok = BootGet(reply);
                break;
        }
    }
    // The result is -1 on refusal, otherwise the bytes delivered, which a short fault caps. For
    // example, a 513-byte page GET with a short length of 10 copies 10 bytes and returns 10.
    int result = -1;
    if (ok) {
        const std::size_t length =
            faults.answerShort ? std::min(faults.shortLength, reply.size()) : reply.size();
        std::copy_n(reply.begin(), length, report.begin());
        // The log keeps the request's id even when the reply is cut before it.
        Log(TransferRecord::GET, std::span(reply).first(length), true, report[0]);
        result = static_cast<int>(length);
    } else {
        Log(TransferRecord::GET, report, false);
    }
    EndTransfer(faults);
    return result;
}

// Each in-matrix position ORs bit `row` into byte column + 1: (2, 5) sets 0x04 in byte 6.
// Out-of-matrix positions are skipped, and a repeated position sets the same bit again. The report
// is returned even when it is logged as not sent.
std::array<std::uint8_t, kInputReportSize> VirtualKeyboard::Press(
    std::span<const std::pair<int, int>> positions) {
    std::array<std::uint8_t, kInputReportSize> report{};
    report[0] = kInputReportId;
    for (const auto& [row, column] : positions) {
        if (row < 0 || row >= kMatrixRows || column < 0 || column >= kMatrixColumns) {
            continue;
        }
        report[static_cast<std::size_t>(column) + 1] |= static_cast<std::uint8_t>(1u << row);
    }
    // A keyboard that is not there, or not in a mode with the key-event collection, sends
    // nothing: logged as failed so the front end knows not to deliver it.
    const auto table = CollectionTable(mode_);
    // In boot mode the table lacks the key-event collection, so presses are logged as failed there
    // as well as while unplugged.
    const bool sent =
        plugged_ && std::any_of(table.begin(), table.end(), [](const auto& c) {
            return c.interfaceNumber == kInputInterface && c.collection == kInputCollection;
        });
    Log(TransferRecord::INPUT, report, sent);
    return report;
}

// Every call raises the transfer count by one. Faults scheduled for exactly that count take
// effect, and all faults due by then are removed, so each fires once. Several faults may fall on
// one transfer.
VirtualKeyboard::FaultsNow VirtualKeyboard::BeginTransfer() {
    if (transferDelayMs_ > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(transferDelayMs_));
    }
    const std::uint64_t now = ++transferCount_;
    FaultsNow due;
    for (const Fault& fault : faults_) {
        if (fault.at != now) {
            continue;
        }
        switch (fault.kind) {
            case Fault::FAIL:
                due.fail = true;
                break;
            case Fault::SHORT:
                due.answerShort = true;
                due.shortLength = fault.length;
                break;
            case Fault::UNPLUG:
                due.unplugAfter = true;
                break;
        }
    }
    std::erase_if(faults_, [now](const Fault& fault) { return fault.at <= now; });
    return due;
}

// An unplug fault wins over EnterBoot in the same transfer: the keyboard goes away with no boot
// pending and will not come back as the boot loader.
void VirtualKeyboard::EndTransfer(const FaultsNow& faults) {
    if (faults.unplugAfter) {
        Unplug();
        leaveAfterTransfer_ = false;
    }
    if (leaveAfterTransfer_) {
        // Dropping off the bus to come back as the boot loader.
        leaveAfterTransfer_ = false;
        plugged_ = false;
        bootPending_ = true;
    }
}

// Returns null when unplugged, for an empty report or for a collection the mode does not have. In
// normal mode only the addressed collection counts, and it must declare the report's id with its
// exact length.
const CollectionInfo* VirtualKeyboard::FeatureCollection(
    int interfaceNumber, int collection, std::span<const std::uint8_t> report) const {
    if (!plugged_ || report.empty()) {
        return nullptr;
    }
    const auto table = CollectionTable(mode_);
    const auto addressed = std::find_if(table.begin(), table.end(), [&](const CollectionInfo& c) {
        return c.interfaceNumber == interfaceNumber && c.collection == collection;
    });
    if (addressed == table.end()) {
        return nullptr;
    }
    const auto carries = [&](const CollectionInfo& info) {
        return info.featureReportLength > 0 && info.featureReportId == report[0] &&
               report.size() == static_cast<std::size_t>(info.featureReportLength);
    };
    if (mode_ == Mode::BOOT) {
        // The boot loader's collections share one report channel: a report reaches the
        // collection that declares its id, whichever handle it came through.
        for (const CollectionInfo& info : table) {
            if (info.interfaceNumber == interfaceNumber && carries(info)) {
                return &info;
            }
        }
        return nullptr;
    }
    return carries(*addressed) ? &*addressed : nullptr;
}

// In normal mode EnterBoot's report is taken through any addressed vendor collection with a
// feature report of the same length. For example, it goes through the command collection at 8
// bytes or the key table at 1025.
const CollectionInfo* VirtualKeyboard::EnterBootCarrier(
    int interfaceNumber, int collection, std::span<const std::uint8_t> report) const {
    if (!plugged_ || mode_ != Mode::NORMAL || report.empty() || report[0] != kEnterBootReportId) {
        return nullptr;
    }
    for (const CollectionInfo& info : CollectionTable(mode_)) {
        if (info.interfaceNumber == interfaceNumber && info.collection == collection) {
            const bool carries =
                info.usagePage == kVendorUsagePage && info.featureReportLength > 0 &&
                report.size() == static_cast<std::size_t>(info.featureReportLength);
            return carries ? &info : nullptr;
        }
    }
    return nullptr;
}

// The logged id is reportId when given, otherwise the first byte, and 0 for an empty report.
void VirtualKeyboard::Log(TransferRecord::Direction dir, std::span<const std::uint8_t> bytes,
                          bool ok, int reportId) {
    TransferRecord record;
    record.dir = dir;
    record.report =
        reportId >= 0 ? static_cast<std::uint8_t>(reportId) : (bytes.empty() ? 0 : bytes[0]);
    record.bytes.assign(bytes.begin(), bytes.end());
    record.ok = ok;
    transfers_.push_back(std::move(record));
}

// --- Normal mode ------------------------------------------------------------------------

bool VirtualKeyboard::NormalSet(const CollectionInfo& target,
                                std::span<const std::uint8_t> report) {
    // Checked before the switch because the carrier collection declares a different id. Accepting
    // only sets the flag, and EndTransfer does the leaving once the transfer is logged.
    if (report[0] == kEnterBootReportId) {
        // Reaches here only as EnterBoot's carrier (see SetFeature).
        if (report.size() < 2 || report[1] != kEnterBootOpcode) {
            return false;
        }
        leaveAfterTransfer_ = true;
        return true;
    }
    switch (target.featureReportId) {
        case kCommandReportId:
            return NormalCommand(report);
        case kPageReportId:
            // Stores the whole report, id included, into the page chosen by the last select
            // command. The length already equals the page size.
            std::copy(report.begin(), report.end(), pages_.at(selectedPage_).begin());
            return true;
        case kKeyTableReportId:
            std::copy(report.begin(), report.end(), keyTable_.begin());
            return true;
        default:
            return false;
    }
}

// Reports reaching here are 8 bytes long, so bytes 1 to 3 always exist.
bool VirtualKeyboard::NormalCommand(std::span<const std::uint8_t> report) {
    switch (report[1]) {
        case kOpModeFlags:
            modeFlags_ = report[3];
            return true;
        case kOpSelectPage:
            // An out-of-range page is refused and the earlier selection stays.
            if (report[2] >= kPageCount) {
                return false;
            }
            selectedPage_ = report[2];
            return true;
        case kOpReset:
            // Without the confirm byte the reset command is still accepted but changes nothing.
            if (report[2] == kResetConfirm) {
                FactoryReset();
            }
            return true;
        default:
            // Unknown commands are taken and ignored, as the firmware does with anything it
            // has no use for.
            return true;
    }
}

// The reply buffer has the collection's exact feature length, so each copy fills it completely.
// The status carries the firmware version in bytes 4 and 5 and the mode flags in byte 7.
bool VirtualKeyboard::NormalGet(const CollectionInfo& target, std::span<std::uint8_t> reply) {
    switch (target.featureReportId) {
        case kCommandReportId: {
            const std::array<std::uint8_t, kCommandReportSize> status = {
                kCommandReportId, 0x00,           kStatusByte2, kStatusByte3,
                firmwareMajor_,   firmwareMinor_, kStatusByte6, modeFlags_};
            std::copy(status.begin(), status.end(), reply.begin());
            return true;
        }
        case kPageReportId:
            std::copy(pages_.at(selectedPage_).begin(), pages_.at(selectedPage_).end(),
                      reply.begin());
            return true;
        case kKeyTableReportId:
            std::copy(keyTable_.begin(), keyTable_.end(), reply.begin());
            return true;
        default:
            return false;
    }
}

// --- Boot loader ------------------------------------------------------------------------

bool VirtualKeyboard::BootSet(std::span<const std::uint8_t> report) {
    // Report 5 carries commands; any other report reaching here is the data report 6.
    if (report[0] == kBootCommandReportId) {
        return BootCommand(report);
    }
    // DataBlockWrite: the next 2048 bytes of the write window.
    if (report[1] != kBlockWrite || window_ != Window::WRITE ||
        cursor_ + kBootBlockSize > windowEnd_) {
        return false;
    }
    // Each accepted block advances the cursor, so a 4096-byte window takes two blocks and refuses
    // a third.
    std::copy(report.begin() + 2, report.end(), flash_.begin() + cursor_);
    cursor_ += kBootBlockSize;
    return true;
}

bool VirtualKeyboard::BootCommand(std::span<const std::uint8_t> report) {
    // The four argument bytes, 2 to 5, of the 6-byte report.
    const auto args = report.subspan(2, 4);
    switch (report[1]) {
        case kOpEraseChip:
            if (!AllBytesAre(args, kOpEraseChip)) {
                return false;
            }
            // No burns left: the loader keeps the firmware it has.
            if (flash_[kBurnCounterAddress] == kBurnCounterMarker && burnMask() == 0xFF) {
                return false;
            }
            EraseChip();
            return true;
        case kOpWriteRequest:
        case kOpReadRequest: {
            // For example, arguments 00 10 00 08 give start 0x1000, length 0x0800 and end 0x1800.
            const std::size_t start = Le16(args[0], args[1]);
            const std::size_t end = start + Le16(args[2], args[3]);
            // Closed first, so a refused request leaves no window open.
            window_ = Window::NONE;
            // Writes reach the firmware area and the information block only: the loader's
            // own code and the burn counter are not the program's to change.
            const bool inFirmware = end <= kFirmwareAreaEnd;
            const bool inInfo =
                start >= kDeviceInfoAddress && end <= kDeviceInfoAddress + kDeviceInfoSize;
            // Writes must lie wholly in the firmware area or wholly in the information block;
            // reads need only end inside flash. A zero length opens an empty window in which every
            // transfer is refused.
            if (report[1] == kOpWriteRequest ? !(inFirmware || inInfo) : end > kFlashSize) {
                return false;
            }
            window_ = report[1] == kOpWriteRequest ? Window::WRITE : Window::READ;
            cursor_ = start;
            windowEnd_ = end;
            return true;
        }
        case kOpWriteBytes:
            // Writes the four argument bytes at the cursor, inside the open write window only.
            if (window_ != Window::WRITE || cursor_ + kReplyBytes > windowEnd_) {
                return false;
            }
            std::copy(args.begin(), args.end(), flash_.begin() + cursor_);
            cursor_ += kReplyBytes;
            return true;
        case kOpErasePage: {
            const std::array<std::uint8_t, 4> infoPage = {0xFF, 0x00, 0x00, 0x00};
            if (!std::equal(args.begin(), args.end(), infoPage.begin())) {
                return false;
            }
            // Fills the whole information page, to the end of flash.
            std::fill_n(flash_.begin() + kDeviceInfoAddress, kInfoPageSize, 0xFF);
            window_ = Window::NONE;
            return true;
        }
        case kOpFinish:
            if (!AllBytesAre(args, kOpFinish)) {
                return false;
            }
            // Shown in the dump and cleared by the next plug.
            finished_ = true;
            window_ = Window::NONE;
            return true;
        default:
            // ReadReply is a GET; anything else is no command of the loader.
            return false;
    }
}

// Report 5 replies in 6 bytes (id, 'r' and four flash bytes), and report 6 in the id, 'r' and one
// block. An 8-byte window therefore answers two report-5 GETs and then refuses.
bool VirtualKeyboard::BootGet(std::span<std::uint8_t> reply) {
    // Only the report id reaches the device with a GET: the answer depends on the state alone.
    const std::size_t size = reply[0] == kBootCommandReportId ? kReplyBytes : kBootBlockSize;
    if (window_ != Window::READ || cursor_ + size > windowEnd_) {
        return false;
    }
    reply[1] = reply[0] == kBootCommandReportId ? kOpReadReply : kBlockRead;
    std::copy_n(flash_.begin() + cursor_, size, reply.begin() + 2);
    cursor_ += size;
    // Only block reads are corrupted: the first data byte is inverted, once per counted read.
    if (reply[0] == kBootDataReportId && corruptBlockReads_ > 0) {
        --corruptBlockReads_;
        reply[2] ^= 0xFF;
    }
    return true;
}

// When the counter has its marker, byte 3 becomes the mask shifted left with the low bit set, e.g.
// 0x03 becomes 0x07. Any open window closes.
void VirtualKeyboard::EraseChip() {
    std::fill_n(flash_.begin(), kFirmwareAreaEnd, 0xFF);
    if (flash_[kBurnCounterAddress] == kBurnCounterMarker) {
        flash_[kBurnCounterAddress + 3] = static_cast<std::uint8_t>(burnMask() << 1 | 1);
    }
    window_ = Window::NONE;
}

// The write is clamped to the flash: 4 bytes at kFlashSize - 2 write 2, and an address at or past
// the end writes nothing. It is neither a transfer nor logged.
void VirtualKeyboard::WriteFlash(std::size_t address, std::span<const std::uint8_t> bytes) {
    if (address >= kFlashSize) {
        return;
    }
    const std::size_t count = std::min(bytes.size(), kFlashSize - address);
    std::copy_n(bytes.begin(), count, flash_.begin() + address);
}

// --- Faults -----------------------------------------------------------------------------

void VirtualKeyboard::AddFault(Fault::Kind kind, int n, std::size_t length) {
    // n counts from the next transfer: at count 10, n = 2 fires at transfer 12. A value below 1
    // schedules nothing.
    if (n < 1) {
        return;
    }
    faults_.push_back({kind, transferCount_ + static_cast<std::uint64_t>(n), length});
}

void VirtualKeyboard::FailTransfer(int n) {
    AddFault(Fault::FAIL, n, 0);
}

void VirtualKeyboard::AnswerShort(int n, std::size_t length) {
    AddFault(Fault::SHORT, n, length);
}

void VirtualKeyboard::UnplugAfterTransfers(int n) {
    AddFault(Fault::UNPLUG, n, 0);
}

void VirtualKeyboard::SetTransferDelayMs(int ms) {
    // A negative value turns the delay off.
    transferDelayMs_ = std::max(ms, 0);
}

void VirtualKeyboard::CorruptBlockReads(int count) {
    // Adds to any corruption still pending; negatives add nothing.
    corruptBlockReads_ += std::max(count, 0);
}

void VirtualKeyboard::ClearFaults() {
    // Leaves the transfer count and the log as they are.
    faults_.clear();
    transferDelayMs_ = 0;
    corruptBlockReads_ = 0;
}

// --- Dump -------------------------------------------------------------------------------

std::string VirtualKeyboard::DumpJson() const {
    // Strings go out without escaping; every one is a fixed word or hex. bootPending appears only
    // when true.
    std::string out = "{\"id\":" + std::to_string(id_);
    out += ",\"plugged\":";
    out += plugged_ ? "true" : "false";
    if (bootPending_) {
        out += ",\"bootPending\":true";
    }
    out += ",\"mode\":";
    out += mode_ == Mode::NORMAL ? "\"normal\"" : "\"boot\"";
    out += ",\"vendorId\":" + std::to_string(vendorId());
    out += ",\"productId\":" + std::to_string(productId());
    out += ",\"keyTable\":\"";
    AppendHex(out, keyTable_);
    out += "\",\"pages\":[";
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        out += i == 0 ? "\"" : ",\"";
        AppendHex(out, pages_[i]);
        out += '"';
    }
    out += "],\"modeFlags\":" + std::to_string(modeFlags_);
    // The burn mask, finished flag and whole flash appear only in boot mode.
    if (mode_ == Mode::BOOT) {
        out += ",\"burnMask\":" + std::to_string(burnMask());
        out += ",\"finished\":";
        out += finished_ ? "true" : "false";
        out += ",\"flash\":\"";
        AppendHex(out, flash_);
        out += '"';
    }
    // Transfers appear in the order they happened, each with its direction, id, bytes in hex and
    // outcome.
    out += ",\"transfers\":[";
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        const TransferRecord& t = transfers_[i];
        out += i == 0 ? "{" : ",{";
        out += "\"dir\":\"";
        out += DirectionName(t.dir);
        out += "\",\"report\":" + std::to_string(t.report);
        out += ",\"hex\":\"";
        AppendHex(out, t.bytes);
        out += "\",\"ok\":";
        out += t.ok ? "true" : "false";
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace qv519::vkbd
