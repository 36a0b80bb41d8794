/*
 * Builds and runs the feature-report exchanges that burn a firmware image into a keyboard through
 * its boot loader, using a HidBackend. Encoders pack opcodes and arguments into command reports
 * (kCommandReportId) and data-block reports (kDataReportId), and BurnImage holds the file bytes
 * and cuts them into zero-padded blocks. ScanDevices sends the enter-boot command to normal
 * keyboards and pairs each boot data collection with a command collection of the same device, and
 * the operations below work on such pairs. BurnHooks lets the caller stop an operation, receive
 * progress and replace the sleeps.
 */
#include "update_app/burn_protocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace qv519::update {

namespace {

// Report 5 opcodes (byte 1).
constexpr std::uint8_t kOpEnterBoot = 0x75;     // 'u'
constexpr std::uint8_t kOpEraseChip = 0x45;     // 'E', arguments 0x45
constexpr std::uint8_t kOpWriteRequest = 0x57;  // 'W'
constexpr std::uint8_t kOpReadRequest = 0x52;   // 'R'
constexpr std::uint8_t kOpReadReply = 0x72;     // 'r'
constexpr std::uint8_t kOpWriteBytes = 0x77;    // 'w'
constexpr std::uint8_t kOpErasePage = 0x65;     // 'e'
constexpr std::uint8_t kOpFinish = 0x55;        // 'U', arguments 0x55
// Report 6, byte 1.
constexpr std::uint8_t kBlockWrite = 0x77;  // 'w'
constexpr std::uint8_t kBlockRead = 0x72;   // 'r'

// ReadBurnCounter reads this many bytes, checks byte 0 for the marker and decodes the mask in byte
// 3.
constexpr std::uint16_t kCounterReadLength = 4;
constexpr std::uint8_t kInfoPageArgument = 0xFF;  // ErasePage byte 2: the information page

// Fills the report id, the opcode and four argument bytes, in that order.
CommandReport Command(std::uint8_t opcode, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                      std::uint8_t b5) {
    return {kCommandReportId, opcode, b2, b3, b4, b5};
}

// Start and length are sent little-endian: start 0x1234 with length 0x0800 gives the bytes 34 12
// 00 08 after the opcode.
CommandReport AddressCommand(std::uint8_t opcode, std::uint16_t start, std::uint16_t length) {
    return Command(opcode, static_cast<std::uint8_t>(start & 0xFF),
                   static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(length & 0xFF),
                   static_cast<std::uint8_t>(length >> 8));
}

// When no stopRequested hook is set, no stop is ever requested.
bool StopRequested(const BurnHooks& hooks) {
    return hooks.stopRequested && hooks.stopRequested();
}

void ShowProgress(const BurnHooks& hooks, ProgressKind kind, std::size_t block,
                  std::size_t paddedLength) {
    if (hooks.progress) {
        hooks.progress(kind, ProgressPercent(block, paddedLength));
    }
}

// When a sleep hook is set it replaces the real wait, so the sequence can run without real delays.
void Pause(const BurnHooks& hooks, int ms) {
    if (hooks.sleep) {
        hooks.sleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The device behind a path: the path up to its collection tag. Paths without a tag name
// a device each.
std::string_view DeviceKey(std::string_view path) {
    // "vkbd:1#MI_01&COL07" gives "vkbd:1". rfind takes the last '#', so a path containing several
    // '#' keeps everything before the final one.
    const std::size_t hash = path.rfind('#');
    return hash == std::string_view::npos ? path : path.substr(0, hash);
}

// Only whether open succeeded is used; the returned handle is not kept.
bool CanOpen(HidBackend& backend, const HidInterfaceInfo& info) {
    return backend.open(info) != nullptr;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// --- Encoders -----------------------------------------------------------------------------

std::vector<std::uint8_t> EncodeEnterBoot(std::size_t featureLength) {
    // Sized to the collection's feature length, but at least two bytes so the id and opcode fit,
    // with the rest zero. A featureLength of 65 gives the id, 0x75 and 63 zeros.
    std::vector<std::uint8_t> report(std::max<std::size_t>(featureLength, 2), 0x00);
    report[0] = kCommandReportId;
    report[1] = kOpEnterBoot;
    return report;
}

CommandReport EncodeEraseChip() {
    return Command(kOpEraseChip, kOpEraseChip, kOpEraseChip, kOpEraseChip, kOpEraseChip);
}

CommandReport EncodeWriteRequest(std::uint16_t start, std::uint16_t length) {
    return AddressCommand(kOpWriteRequest, start, length);
}

CommandReport EncodeReadRequest(std::uint16_t start, std::uint16_t length) {
    return AddressCommand(kOpReadRequest, start, length);
}

CommandReport EncodeReadReplyRequest() {
    return Command(kOpReadReply, 0, 0, 0, 0);
}

// The four given bytes become the argument bytes, in order.
CommandReport EncodeWriteBytes(std::span<const std::uint8_t, 4> data) {
    return Command(kOpWriteBytes, data[0], data[1], data[2], data[3]);
}

CommandReport EncodeErasePage() {
    return Command(kOpErasePage, kInfoPageArgument, 0, 0, 0);
}

CommandReport EncodeFinish() {
    return Command(kOpFinish, kOpFinish, kOpFinish, kOpFinish, kOpFinish);
}

// Writes the report id, 'w', then the whole block from byte 2 onward, so DataReport must hold at
// least BURN_BLOCK_SIZE + 2 bytes. Any bytes after the block stay zero.
DataReport EncodeDataBlockWrite(std::span<const std::uint8_t, BURN_BLOCK_SIZE> block) {
    DataReport report{};
    report[0] = kDataReportId;
    report[1] = kBlockWrite;
    std::copy(block.begin(), block.end(), report.begin() + 2);
    return report;
}

// Only the id and the read marker are set. getFeature fills the rest, and VerifyImage compares it
// from byte 2.
DataReport EncodeDataBlockReadRequest() {
    DataReport report{};
    report[0] = kDataReportId;
    report[1] = kBlockRead;
    return report;
}

// The four data bytes follow the report id and the opcode, at bytes 2 to 5.
std::array<std::uint8_t, 4> DecodeReadReply(
    std::span<const std::uint8_t, kCommandReportSize> reply) {
    return {reply[2], reply[3], reply[4], reply[5]};
}

// 0x07 has three low bits set, so used is 3 and 5 burns remain. A mask that is not a run of low
// ones, such as 0x05, gives 0.
int DecodeTimesLeft(std::uint8_t mask) {
    // One more low bit per burn: 8 burns from 0x00, none left at 0xFF.
    for (int used = 0; used <= 8; ++used) {
        if (mask == static_cast<std::uint8_t>((1u << used) - 1u)) {
            return 8 - used;
        }
    }
    return 0;
}

// Gives the sensor code, a zero byte, then the low 16 bits of serial high byte first. Serial
// 0x12345 gives {code, 00, 23, 45}; bits above 16 are dropped.
std::array<std::uint8_t, 4> DeviceInfoTail(std::uint8_t sensorCode, std::uint32_t serial) {
    return {sensorCode, 0x00, static_cast<std::uint8_t>((serial >> 8) & 0xFF),
            static_cast<std::uint8_t>(serial & 0xFF)};
}

// --- Image --------------------------------------------------------------------------------

ImageFileResult BurnImage::Load(const std::string& binPath, std::optional<BurnImage>& out) {
    // FileCloser closes the file on every return path.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(binPath.c_str(), "rb"));
    if (!file) {
        return IMAGE_OPEN_FAIL;
    }
    // One byte more than fits tells a file that is too big without reading all of it.
    std::vector<std::uint8_t> bytes(MAX_IMAGE_SIZE + 1);
    // A short read is normal at end of file and only ferror counts as failure. got is then the
    // file size, capped at MAX_IMAGE_SIZE + 1.
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        return IMAGE_OPEN_FAIL;
    }
    if (got > MAX_IMAGE_SIZE) {
        return IMAGE_TOO_BIG;
    }
    // Too big is reported before empty, and out is left untouched on every failure.
    if (got == 0) {
        return IMAGE_EMPTY;
    }
    bytes.resize(got);
    out = BurnImage(std::move(bytes));
    return IMAGE_OK;
}

// Applies the same limits as Load without saying which one failed, and copies the bytes into the
// image.
std::optional<BurnImage> BurnImage::FromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > MAX_IMAGE_SIZE) {
        return std::nullopt;
    }
    return BurnImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Rounds the size up to whole blocks: data one byte longer than a block gives the length of two
// blocks.
std::size_t BurnImage::paddedLength() const {
    return (bytes_.size() + BURN_BLOCK_SIZE - 1) / BURN_BLOCK_SIZE * BURN_BLOCK_SIZE;
}

// The last block is zero-filled after the data, and any block past the data is all zero, matching
// the padding that paddedLength counts.
std::array<std::uint8_t, BURN_BLOCK_SIZE> BurnImage::Block(std::size_t i) const {
    std::array<std::uint8_t, BURN_BLOCK_SIZE> block{};
    const std::size_t start = i * BURN_BLOCK_SIZE;
    if (start < bytes_.size()) {
        const std::size_t count = std::min(BURN_BLOCK_SIZE, bytes_.size() - start);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), count, block.begin());
    }
    return block;
}

// --- Progress -----------------------------------------------------------------------------

float ProgressPercent(std::size_t block, std::size_t paddedLength) {
    // block is 0-based, so the first block already reports progress: block 0 with paddedLength
    // 8192 gives 1 * 2048 / 8192 * 100 = 25.
    if (paddedLength == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(block + 1) * 2048.0 /
                              static_cast<double>(paddedLength) * 100.0);
}

// Only the exact sequence %.2f is replaced, by the percent with two decimals, and %% becomes one
// '%'. Any other '%' is copied as it is, so the caller's text is never used as a snprintf format.
// "Sending %.2f%%" with 25 gives "Sending 25.00%".
std::string FormatProgressText(std::string_view format, float percent) {
    constexpr std::string_view kNumber = "%.2f";
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", static_cast<double>(percent));
    std::string text;
    for (std::size_t i = 0; i < format.size();) {
        if (format.substr(i).starts_with(kNumber)) {
            text += number;
            i += kNumber.size();
        } else if (format.substr(i).starts_with("%%")) {
            text += '%';
            i += 2;
        } else {
            text += format[i];
            ++i;
        }
    }
    return text;
}

// --- Operations ---------------------------------------------------------------------------

ScanResult ScanDevices(HidBackend& backend, std::uint16_t normalVid, std::uint16_t normalPid) {
    // Only collections on the vendor usage page count. Boot-loader collections are sorted by
    // feature length into data (kDataReportSize) and command (kCommandReportSize) collections,
    // each kept only if it opens and while fewer than kMaxBootDevices are held. Collections
    // matching normalVid and normalPid get the enter-boot command and are counted but not listed.
    ScanResult result;
    std::vector<std::string> commandPaths;
    for (const HidInterfaceInfo& info : backend.enumerate()) {
        if (info.usagePage != kVendorUsagePage) {
            continue;
        }
        const bool boot = info.vendorId == kBootVendorId && info.productId == kBootProductId;
        if (boot && info.featureReportLength == static_cast<int>(kDataReportSize)) {
            if (result.bootDataPaths.size() < kMaxBootDevices && CanOpen(backend, info)) {
                result.bootDataPaths.push_back(info.path);
            }
        } else if (boot && info.featureReportLength == static_cast<int>(kCommandReportSize)) {
            if (commandPaths.size() < kMaxBootDevices && CanOpen(backend, info)) {
                commandPaths.push_back(info.path);
            }
        } else if (info.vendorId == normalVid && info.productId == normalPid) {
            // A collection without a feature report (the key-event one) has nothing to carry
            // the command in.
            if (info.featureReportLength < 2) {
                continue;
            }
            // The setFeature result is ignored, so enterBootSent counts collections that opened,
            // not commands that succeeded.
            if (auto device = backend.open(info)) {
                (void)device->setFeature(
                    EncodeEnterBoot(static_cast<std::size_t>(info.featureReportLength)));
                ++result.enterBootSent;
            }
        }
    }

    // Pair each data collection with the command collection of its own device.
    std::vector<bool> taken(commandPaths.size(), false);
    // Each command path is paired at most once, and the first match wins. A data path with no
    // command path of its own device gets an empty string, which keeps bootCmdPaths index-aligned
    // with bootDataPaths.
    for (const std::string& dataPath : result.bootDataPaths) {
        std::string partner;
        for (std::size_t k = 0; k < commandPaths.size(); ++k) {
            if (!taken[k] && DeviceKey(commandPaths[k]) == DeviceKey(dataPath)) {
                taken[k] = true;
                partner = commandPaths[k];
                break;
            }
        }
        result.bootCmdPaths.push_back(partner);
    }
    // deviceCount counts data collections, whether or not a command partner was found.
    result.deviceCount = static_cast<int>(result.bootDataPaths.size());
    return result;
}

// featureLength 0 and every failure return a default BurnCounter. Both the read request and the
// reply go over the data collection. Only a full-size reply with the marker in its first byte
// marks the info valid.
BurnCounter ReadBurnCounter(HidDevice& bootData, int featureLength) {
    BurnCounter counter;
    if (featureLength == 0) {
        return counter;
    }
    if (!bootData.setFeature(EncodeReadRequest(kBurnCounterAddress, kCounterReadLength))) {
        return counter;
    }
    // The reply buffer is set up as the read-reply command before getFeature receives into it.
    CommandReport reply = EncodeReadReplyRequest();
    if (bootData.getFeature(reply) != static_cast<int>(kCommandReportSize)) {
        return counter;
    }
    const auto block = DecodeReadReply(reply);
    if (block[0] == kBurnCounterMarker) {
        counter.infoValid = true;
        counter.timesLeft = DecodeTimesLeft(block[3]);
    }
    return counter;
}

bool EraseChip(HidDevice& bootCmd) {
    return bootCmd.setFeature(EncodeEraseChip());
}

bool SendImage(HidDevice& bootData, HidDevice& bootCmd, const BurnImage& image,
               const BurnHooks& hooks) {
    // The write request on the command collection announces the padded length from address 0, and
    // the blocks then follow in order over the data collection.
    const std::size_t n = image.paddedLength();
    // The length is narrowed to 16 bits, so paddedLength has to fit in uint16_t.
    const CommandReport request = EncodeWriteRequest(0, static_cast<std::uint16_t>(n));
    if (!bootCmd.setFeature(request)) {
        return false;
    }
    // A stop request ends the transfer with true, the same result as completion; only a failed
    // transfer gives false.
    if (StopRequested(hooks)) {
        return true;
    }
    for (std::size_t i = 0; i < image.blockCount(); ++i) {
        auto block = image.Block(i);
        if (i == 0) {
            // Address 0 is written last, so a transfer that breaks off leaves 0x00 there.
            block[0] = 0x00;
        }
        // Stop is checked before the send result, so a stop during a failed block still returns
        // true.
        const bool sent = bootData.setFeature(EncodeDataBlockWrite(block));
        if (StopRequested(hooks)) {
            return true;
        }
        if (!sent) {
            return false;
        }
        ShowProgress(hooks, PROGRESS_SEND, i, n);
        if (StopRequested(hooks)) {
            return true;
        }
    }
    // A failure here shows as a difference in block 0 when the image is read back.
    (void)bootCmd.setFeature(request);
    (void)bootData.setFeature(EncodeDataBlockWrite(image.Block(0)));
    // Reaching this point means every block was sent and the repeated request plus the real block
    // 0 were attempted, whatever their result.
    return true;
}

bool VerifyImage(HidDevice& bootData, HidDevice& bootCmd, const BurnImage& image,
                 const BurnHooks& hooks) {
    const std::size_t n = image.paddedLength();
    // The stop check comes before the request result, so a stop returns true even when the request
    // failed.
    const bool requested = bootCmd.setFeature(EncodeReadRequest(0, static_cast<std::uint16_t>(n)));
    if (StopRequested(hooks)) {
        return true;
    }
    if (!requested) {
        return false;
    }
    for (std::size_t i = 0; i < image.blockCount(); ++i) {
        if (StopRequested(hooks)) {
            return true;
        }
        // A fresh buffer per block, and only a whole reply counts: a short one must not be
        // compared against what an earlier block left behind.
        DataReport reply = EncodeDataBlockReadRequest();
        if (bootData.getFeature(reply) != static_cast<int>(kDataReportSize)) {
            return false;
        }
        // Progress is reported before the comparison, so a mismatching block still shows as read.
        ShowProgress(hooks, PROGRESS_READ, i, n);
        // The expected block has the image's real byte 0, not the zero SendImage writes first, so
        // block 0 fails here when that final write did not take.
        const auto expected = image.Block(i);
        if (!std::equal(expected.begin(), expected.end(), reply.begin() + 2)) {
            return false;
        }
    }
    // The wait happens only after every block matched; failures and stops return without it.
    Pause(hooks, kVerifyEndWaitMs);
    return true;
}

// All steps use the command collection in this order: read request, two read replies, erase page,
// wait, write request, kept bytes, wait, new tail.
bool WriteDeviceInfo(HidDevice& bootCmd, std::uint8_t sensorCode, std::uint32_t serial,
                     const BurnHooks& hooks) {
    // Bytes 0-3 are the device's own and survive only through this read: without it the page
    // is not erased, or they would be lost.
    if (!bootCmd.setFeature(EncodeReadRequest(kDeviceInfoAddress, kDeviceInfoSize))) {
        return false;
    }
    CommandReport reply = EncodeReadReplyRequest();
    // A short first reply stops before the erase, so the page is erased only once its first four
    // bytes are in hand.
    if (bootCmd.getFeature(reply) != static_cast<int>(kCommandReportSize)) {
        return false;
    }
    const auto kept = DecodeReadReply(reply);
    CommandReport rest = EncodeReadReplyRequest();  // the block's last four bytes, rewritten below
    (void)bootCmd.getFeature(rest);

    // From here on, a failure leaves the page erased with none or only some of the bytes written
    // back.
    if (!bootCmd.setFeature(EncodeErasePage())) {
        return false;
    }
    Pause(hooks, kErasePageWaitMs);
    if (!bootCmd.setFeature(EncodeWriteRequest(kDeviceInfoAddress, kDeviceInfoSize)) ||
        !bootCmd.setFeature(EncodeWriteBytes(kept))) {
        return false;
    }
    Pause(hooks, kWriteBytesWaitMs);
    // The result reflects only this last write, the tail with sensor code and serial from
    // DeviceInfoTail.
    return bootCmd.setFeature(EncodeWriteBytes(DeviceInfoTail(sensorCode, serial)));
}

// Sends the finish opcode, which EncodeFinish repeats in every argument byte.
bool Finish(HidDevice& bootCmd) {
    return bootCmd.setFeature(EncodeFinish());
}

}  // namespace qv519::update
