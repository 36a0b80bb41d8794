/*
 * Drives the keyboard through HID feature reports. It finds the command, page, key-table and input
 * interfaces by matching uppercased enumerated paths against suffixes, and keeps each open handle
 * as a shared_ptr guarded by handleLock_, so another thread can take a copy while CloseAll or a
 * re-open swaps them. Every Set and Get ends with the kTransferPauseMs pause. Transfers are
 * serialized under transferLock_. WriteAll and ReadDeviceSettings hold it across the whole
 * sequence they issue, so no other transfer runs between their steps.
 */
#include "config_app/device/device_link.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

namespace qv519 {

namespace {

// Each char goes to toupper as unsigned char, so bytes above 0x7F never reach it as negative
// values.
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// "MI_01&COL03" → collection 3. 0 when the suffix does not end in a collection number.
int SuffixCollection(std::string_view suffix) {
    // Takes the last "COL"; every character after it must be a digit. Example: "MI_01&COL03" gives
    // 0, then 3. "COL" followed by nothing also yields 0.
    const auto pos = suffix.rfind("COL");
    if (pos == std::string_view::npos)
        return 0;
    int collection = 0;
    for (char c : suffix.substr(pos + 3)) {
        if (c < '0' || c > '9')
            return 0;
        collection = collection * 10 + (c - '0');
    }
    return collection;
}

bool MatchesSuffix(const HidInterfaceInfo& info, const std::string& upperPath,
                   std::string_view suffix) {
    if (upperPath.find(suffix) != std::string::npos)
        return true;
    // A device without a USB parent (uhid) does not know its interface number: the
    // collection decides.
    return info.interfaceNumber < 0 && info.collection == SuffixCollection(suffix);
}

void DefaultSleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint16_t ReadBigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

bool IsKeyboardProduct(std::uint16_t vendorId, std::uint16_t productId) {
    return (vendorId == kKeyboardVendorId && productId == kKeyboardProductId) ||
           (vendorId == kKeyboardAltVendorId && productId == kKeyboardAltProductId);
}

// Bit 0 is set only when winLock is exactly 1. Bit 1 is set when gameMode is anything but 1.
// Example: gameMode 1 and winLock 1 give 0x01; 0 and 0 give 0x02. ApplyStatusReply decodes the
// same bits.
CommandReport EncodeModeFlags(std::uint8_t gameMode, std::uint8_t winLock) {
    std::uint8_t flags = 0;
    if (winLock == 1)
        flags |= 0x01;
    if (gameMode != 1)
        flags |= 0x02;
    return {kCommandReportId, 'P', 0x00, flags, 0, 0, 0, 0};
}

CommandReport EncodeSelectPage(std::uint8_t page) {
    return {kCommandReportId, 'M', page, 0, 0, 0, 0, 0};
}

CommandReport EncodeResetToFactory() {
    return {kCommandReportId, 'R', 'Z', 0, 0, 0, 0, 0};
}

// The slot holds 4-byte entries from offset 3, each with a big-endian delay at offsets 4 and 5.
// The loop stops at the first entry whose byte at offset 3 is 0, or where the delay would run past
// the slot.
void ScaleMacroDelays(std::span<std::uint8_t, kMacroSlotSize> slot) {
    for (std::size_t i = 0; 5 + 4 * i < slot.size() && slot[3 + 4 * i] != 0; ++i) {
        std::uint8_t* delay = slot.data() + 4 + 4 * i;
        const std::uint16_t v = ReadBigEndian16(delay);
        // Delay v becomes v/8 + 1, and 0 stays 0. Example: 100 gives 13; 7 gives 1; 0xFFFF gives
        // 8192, which still fits.
        const std::uint16_t scaled = v == 0 ? 0 : static_cast<std::uint16_t>((v >> 3) + 1);
        delay[0] = static_cast<std::uint8_t>(scaled >> 8);
        delay[1] = static_cast<std::uint8_t>(scaled & 0xFF);
    }
}

// Reply bytes 2 to 6 go to the image's status offsets. Byte 7 carries the mode flags in
// EncodeModeFlags' encoding, where bit 1 set means gameMode 0.
void ApplyStatusReply(ConfigState& state, const CommandReport& reply) {
    state.lastStatusReply = reply;
    ConfigImage& image = state.image;
    image.at(kStatusByte2Offset) = reply[2];
    image.at(kStatusByte3Offset) = reply[3];
    image.at(kStatusByte4Offset) = reply[4];
    image.at(kStatusByte5Offset) = reply[5];
    image.at(kStatusByte6Offset) = reply[6];
    image.winLock() = reply[7] & 0x01;
    image.gameMode() = (reply[7] & 0x02) ? 0 : 1;
}

// Uses the stored reply, so after a failed ReadStatus it reflects the previous reply.
void UpdateFirmwareVersion(ConfigState& state) {
    state.firmwareVersion = {state.lastStatusReply[4], state.lastStatusReply[5], 0, 0};
}

// A null sleeper is replaced by DefaultSleep, so Pause always has something to call.
DeviceLink::DeviceLink(HidBackend& backend, Sleeper sleeper)
    : backend_(backend), sleeper_(sleeper ? std::move(sleeper) : Sleeper(DefaultSleep)) {}

DeviceLink::~DeviceLink() {
    CloseAll();
}

// Takes the first match in enumeration order. Clearing haveFound_ first makes OpenFound return
// null after a failed search, instead of re-opening an earlier match. Paths longer than
// kDevicePathCapacity are skipped.
bool DeviceLink::FindDevicePath(std::string_view suffix) {
    haveFound_ = false;
    for (const HidInterfaceInfo& info : backend_.enumerate()) {
        if (!IsKeyboardProduct(info.vendorId, info.productId))
            continue;
        std::string upper = UpperCase(info.path);
        if (!MatchesSuffix(info, upper, suffix))
            continue;
        if (upper.size() > kDevicePathCapacity)
            continue;
        devicePath_ = std::move(upper);
        found_ = info;
        haveFound_ = true;
        return true;
    }
    return false;
}

std::shared_ptr<HidDevice> DeviceLink::OpenFound() {
    if (!haveFound_)
        return nullptr;
    return std::shared_ptr<HidDevice>(backend_.open(found_));
}

bool DeviceLink::OpenFeatureCollections() {
    // The opens happen before handleLock_ is taken, so Handle readers are not blocked by them. All
    // three slots are then replaced together: a collection not found becomes null, and the earlier
    // handles lose this link's reference.
    std::shared_ptr<HidDevice> command = FindDevicePath(kCommandSuffix) ? OpenFound() : nullptr;
    std::shared_ptr<HidDevice> page = FindDevicePath(kPageSuffix) ? OpenFound() : nullptr;
    std::shared_ptr<HidDevice> keyTable = FindDevicePath(kKeyTableSuffix) ? OpenFound() : nullptr;
    std::lock_guard lock(handleLock_);
    hCommand_ = std::move(command);
    hPage_ = std::move(page);
    hKeyTable_ = std::move(keyTable);
    return hCommand_ != nullptr;
}

bool DeviceLink::OpenInput() {
    std::shared_ptr<HidDevice> input = FindDevicePath(kInputSuffix) ? OpenFound() : nullptr;
    std::lock_guard lock(handleLock_);
    hInput_ = std::move(input);
    return hInput_ != nullptr;
}

// This drops only the link's references. A thread still holding a copy from Handle keeps that
// device open until it lets go.
void DeviceLink::CloseAll() {
    std::lock_guard lock(handleLock_);
    hCommand_.reset();
    hPage_.reset();
    hKeyTable_.reset();
    hInput_.reset();
}

bool DeviceLink::commandValid() const {
    return Handle(hCommand_) != nullptr;
}
bool DeviceLink::inputValid() const {
    return Handle(hInput_) != nullptr;
}
std::shared_ptr<HidDevice> DeviceLink::input() const {
    return Handle(hInput_);
}

// Copying under the lock hands out a reference that stays valid even if CloseAll runs right after.
std::shared_ptr<HidDevice> DeviceLink::Handle(const std::shared_ptr<HidDevice>& slot) const {
    std::lock_guard lock(handleLock_);
    return slot;
}

void DeviceLink::Pause(int ms) {
    sleeper_(ms);
}

bool DeviceLink::Set(const std::shared_ptr<HidDevice>& device,
                     std::span<const std::uint8_t> report) {
    // The pause follows even when there is no device or setFeature fails, so every transfer costs
    // at least one pause.
    const bool ok = device && device->setFeature(report);
    Pause(kTransferPauseMs);
    return ok;
}

bool DeviceLink::Get(const std::shared_ptr<HidDevice>& device, std::uint8_t reportId,
                     std::span<std::uint8_t> target) {
    std::vector<std::uint8_t> buffer(target.size(), 0);
    buffer[0] = reportId;
    // Byte 0 of the buffer carries the report id. Without a device the count is -1, which fails
    // the size check below, leaving the target unchanged.
    const int got = device ? device->getFeature(buffer) : -1;
    Pause(kTransferPauseMs);
    // A short or failed reply must not bring stale or undefined bytes into the image.
    if (got != static_cast<int>(target.size()))
        return false;
    std::copy(buffer.begin(), buffer.end(), target.begin());
    return true;
}

bool DeviceLink::SendModeFlags(const ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    return Set(Handle(hCommand_), EncodeModeFlags(image.gameMode(), image.winLock()));
}

bool DeviceLink::SelectPage(std::uint8_t page) {
    std::lock_guard lock(transferLock_);
    return SelectPageLocked(page);
}

bool DeviceLink::SelectPageLocked(std::uint8_t page) {
    return Set(Handle(hCommand_), EncodeSelectPage(page));
}

bool DeviceLink::ResetToFactory() {
    std::lock_guard lock(transferLock_);
    return Set(Handle(hCommand_), EncodeResetToFactory());
}

bool DeviceLink::ReadStatus(ConfigState& state) {
    std::lock_guard lock(transferLock_);
    CommandReport reply{};
    if (!Get(Handle(hCommand_), kCommandReportId, reply))
        return false;
    ApplyStatusReply(state, reply);
    return true;
}

bool DeviceLink::ReadKeyTable(ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    return Get(Handle(hKeyTable_), kKeyTableReportId,
               std::span(image.keyTableReport(), kKeyTableReportSize));
}

bool DeviceLink::WriteKeyTable(const ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    // A local copy lets the report id be set without touching the const image.
    std::array<std::uint8_t, kKeyTableReportSize> report;
    std::copy_n(image.keyTableReport(), kKeyTableReportSize, report.begin());
    // An image that never saw a keyboard read (a new keymap.bin) holds 0 there.
    report[0] = kKeyTableReportId;
    return Set(Handle(hKeyTable_), report);
}

bool DeviceLink::ReadMacroPages(ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    bool ok = true;
    for (std::uint8_t page = 0; page < kMacroPageCount; ++page) {
        // With &=, one failed transfer does not stop the later pages, but it makes the result
        // false.
        ok &= SelectPageLocked(page);
        ok &= Get(Handle(hPage_), kPageReportId,
                  std::span(image.macroPageReport(page), kPageReportSize));
    }
    Pause(kTransferPauseMs);
    return ok;
}

bool DeviceLink::WriteMacroPages(ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    bool ok = true;
    for (std::uint8_t page = 0; page < kMacroPageCount; ++page) {
        ok &= SelectPageLocked(page);
        // Each page report packs two macro slots, page and page + kMacroPageCount. Example: page 0
        // carries slots 0 and kMacroPageCount. The delays are scaled only in the report area, not
        // in the slots.
        std::uint8_t* report = image.macroPageReport(page);
        report[0] = kPageReportId;
        std::copy_n(image.macroSlot(page), kMacroSlotSize, report + 1);
        ScaleMacroDelays(std::span<std::uint8_t, kMacroSlotSize>(report + 1, kMacroSlotSize));
        std::copy_n(image.macroSlot(page + kMacroPageCount), kMacroSlotSize,
                    report + 1 + kMacroSlotSize);
        ScaleMacroDelays(
            std::span<std::uint8_t, kMacroSlotSize>(report + 1 + kMacroSlotSize, kMacroSlotSize));
        ok &= Set(Handle(hPage_), std::span<const std::uint8_t>(report, kPageReportSize));
    }
    return ok;
}

bool DeviceLink::ReadDiyPage(ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    bool ok = SelectPageLocked(kDiyPage);
    ok &= Get(Handle(hPage_), kPageReportId, std::span(image.diyPageReport(), kPageReportSize));
    return ok;
}

bool DeviceLink::WriteDiyPage(const ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    std::array<std::uint8_t, kPageReportSize> report;
    std::copy_n(image.diyPageReport(), kPageReportSize, report.begin());
    report[0] = kPageReportId;
    bool ok = SelectPageLocked(kDiyPage);
    ok &= Set(Handle(hPage_), report);
    return ok;
}

bool DeviceLink::WriteAll(ConfigImage& image) {
    std::lock_guard lock(transferLock_);
    // The order is mode flags, key table, macro pages, DIY page. Every step is attempted even
    // after a failure.
    bool ok = SendModeFlags(image);
    ok &= WriteKeyTable(image);
    ok &= WriteMacroPages(image);
    ok &= WriteDiyPage(image);
    return ok;
}

void DeviceLink::ReadDeviceSettings(ConfigState& state, const std::function<void()>& settingsRead) {
    {
        std::lock_guard lock(transferLock_);
        // Results are not checked: a failed read leaves its area as it was.
        ReadStatus(state);
        UpdateFirmwareVersion(state);
        ReadKeyTable(state.image);
        // Forced to 1 after ReadStatus, so the game-mode bit from the status reply does not stay
        // in the image.
        state.image.gameMode() = 1;
        ApplyStaticColourRule(state.image);
        ReadMacroPages(state.image);
        ReadDiyPage(state.image);
    }
    // Runs after transferLock_ is released, so the callback may start transfers of its own.
    if (settingsRead)
        settingsRead();
}

}  // namespace qv519
