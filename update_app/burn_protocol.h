// The keyboard's boot loader over HID feature reports: finding boot-loader devices, switching
// keyboards in normal mode into their boot loader, the byte layout of every report, and the
// transfer steps that one burn strings together. Plain C++ over qv519::HidBackend/HidDevice;
// the caller supplies the stop check, the progress display and the pauses.
//
// Report 5 (commands, 6 bytes): byte 0 = 5, byte 1 = ASCII opcode, bytes 2-5 = arguments.
// Addresses and lengths are 16-bit, low byte first. Every command goes out as the 6-byte
// report the command collection declares, never padded to the data report's length.
// Report 6 (image data, 2050 bytes): byte 0 = 6, byte 1 = 'w' (write) or 'r' (read),
// bytes 2-2049 = one 2048-byte block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/hid.h"
#include "update_app/hex_image.h"

namespace qv519::update {

// --- Identities ---------------------------------------------------------------------------

inline constexpr std::uint16_t kBootVendorId = 0x0603;
inline constexpr std::uint16_t kBootProductId = 0x1020;
inline constexpr std::uint16_t kVendorUsagePage = 0xFF00;
// Where the configuration program finds the keyboard; the settings dialog may change them.
inline constexpr std::uint16_t kDefaultNormalVid = 0x1C4F;
inline constexpr std::uint16_t kDefaultNormalPid = 0x5CC4;

inline constexpr std::size_t kCommandReportSize = 6;  // report 5, id included
inline constexpr std::size_t kDataReportSize = 2050;  // report 6, id included
inline constexpr std::uint8_t kCommandReportId = 5;
inline constexpr std::uint8_t kDataReportId = 6;
inline constexpr std::size_t BURN_BLOCK_SIZE = 2048;
static_assert(kDataReportSize == BURN_BLOCK_SIZE + 2);
static_assert(MAX_IMAGE_SIZE % BURN_BLOCK_SIZE == 0);

inline constexpr std::size_t kMaxBootDevices = 16;

// Flash layout named by the protocol.
inline constexpr std::uint16_t kBurnCounterAddress = 0xFCF0;  // 4 bytes
inline constexpr std::uint8_t kBurnCounterMarker = 0x61;      // 'a' at byte 0; mask at byte 3
inline constexpr std::uint16_t kDeviceInfoAddress = 0xFF80;   // deviceInfoBlock, 8 bytes
inline constexpr std::size_t kDeviceInfoSize = 8;
// deviceInfoBlock: bytes 0-3 kept as found; byte 4 sensorCode; byte 5 0x00; bytes 6-7 serial
// number, high byte first.

// Fixed pauses of the protocol, in milliseconds.
inline constexpr int kErasePageWaitMs = 200;   // after ErasePage in WriteDeviceInfo
inline constexpr int kWriteBytesWaitMs = 100;  // between the two WriteBytes
inline constexpr int kVerifyEndWaitMs = 100;   // at the end of a successful VerifyImage

// --- Pure encoders ------------------------------------------------------------------------

using CommandReport = std::array<std::uint8_t, kCommandReportSize>;
using DataReport = std::array<std::uint8_t, kDataReportSize>;

// 05 75 00 00 00 00, zero-extended to `featureLength` (the normal-mode collection's own
// feature length, id included; at least 2).
std::vector<std::uint8_t> EncodeEnterBoot(std::size_t featureLength);
CommandReport EncodeEraseChip();                                              // 05 45 45 45 45 45
CommandReport EncodeWriteRequest(std::uint16_t start, std::uint16_t length);  // 05 57 a a l l
CommandReport EncodeReadRequest(std::uint16_t start, std::uint16_t length);   // 05 52 a a l l
CommandReport EncodeReadReplyRequest();                                       // 05 72 00 00 00 00
CommandReport EncodeWriteBytes(std::span<const std::uint8_t, 4> data);        // 05 77 d0 d1 d2 d3
CommandReport EncodeErasePage();                                              // 05 65 FF 00 00 00
CommandReport EncodeFinish();                                                 // 05 55 55 55 55 55
DataReport EncodeDataBlockWrite(std::span<const std::uint8_t, BURN_BLOCK_SIZE> block);  // 06 77
DataReport EncodeDataBlockReadRequest();  // 06 72, the rest 0x00

// The 4 bytes a ReadReply carries (reply bytes 2-5).
std::array<std::uint8_t, 4> DecodeReadReply(
    std::span<const std::uint8_t, kCommandReportSize> reply);
// Burn mask to timesLeft: 0x00 → 8, 0x01 → 7, 0x03 → 6 ... 0x7F → 1, 0xFF → 0, any other → 0.
int DecodeTimesLeft(std::uint8_t mask);
// The second WriteBytes of WriteDeviceInfo: sensorCode 00 serial-high serial-low.
std::array<std::uint8_t, 4> DeviceInfoTail(std::uint8_t sensorCode, std::uint32_t serial);

// --- The image to burn --------------------------------------------------------------------

enum ImageFileResult : int {
    IMAGE_OK = 0,
    IMAGE_OPEN_FAIL = 1,  // missing or unreadable
    IMAGE_TOO_BIG = 2,    // more than MAX_IMAGE_SIZE bytes
    IMAGE_EMPTY = 3,      // 0 bytes: never burned
};

// The image file's bytes, read once, with its padded length n. It always holds 1 to
// MAX_IMAGE_SIZE bytes, so an empty image cannot reach SendImage or VerifyImage.
class BurnImage {
  public:
    // Reads the whole file. On anything but IMAGE_OK, `out` is left as it was.
    static ImageFileResult Load(const std::string& binPath, std::optional<BurnImage>& out);
    // nullopt when `bytes` is empty or longer than MAX_IMAGE_SIZE.
    static std::optional<BurnImage> FromBytes(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // n: the size rounded up to a multiple of BURN_BLOCK_SIZE (2048 ... MAX_IMAGE_SIZE).
    std::size_t paddedLength() const;
    std::size_t blockCount() const { return paddedLength() / BURN_BLOCK_SIZE; }
    // Block i of the padded image: up to 2048 image bytes, the tail 0x00.
    std::array<std::uint8_t, BURN_BLOCK_SIZE> Block(std::size_t i) const;

  private:
    explicit BurnImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes_;
};

// --- What the caller supplies -------------------------------------------------------------

enum ProgressKind { PROGRESS_SEND, PROGRESS_READ };

struct BurnHooks {
    // The stop check: true when the burn must stop (its slot was taken away). SendImage and
    // VerifyImage then return true at once without another transfer; the caller's own next
    // check reports the stop. Unset: never stop.
    std::function<bool()> stopRequested;
    // Called after each block with the percentage of ProgressPercent; the caller formats its
    // language's "Send data--%.2f%%" or "Read data--%.2f%%" (see FormatProgressText). Unset:
    // nothing shown.
    std::function<void(ProgressKind kind, float percent)> progress;
    // The protocol's pauses. Unset: std::this_thread::sleep_for.
    std::function<void(int ms)> sleep;
};

// p = (float)((i + 1) * 2048.0 / n * 100) for block i: 25.00 after the first of 4 blocks.
float ProgressPercent(std::size_t block, std::size_t paddedLength);
// `format` with its "%.2f" replaced by `percent` to two decimals and "%%" by '%'. Anything
// else is copied as it stands (the text is never used as a printf format).
std::string FormatProgressText(std::string_view format, float percent);

// --- Operations ---------------------------------------------------------------------------

struct ScanResult {
    int deviceCount = 0;                     // boot-loader data collections found (at most 16)
    std::vector<std::string> bootDataPaths;  // at most 16, in enumeration order
    // Entry i is the command collection of the same device as bootDataPaths[i], or empty when
    // that device showed none: an empty command path fails to open, and the burn then fails
    // at its erase. Same size as bootDataPaths.
    std::vector<std::string> bootCmdPaths;
    int enterBootSent = 0;  // EnterBoot reports sent to keyboards in normal mode (results ignored)
};

// Enumerates every collection:
// - 0x0603/0x1020, usage page 0xFF00, feature length 2050: a boot-loader data collection;
// - 0x0603/0x1020, usage page 0xFF00, feature length 6: a boot-loader command collection;
// - normalVid/normalPid, usage page 0xFF00, with a feature report: EnterBoot is sent on it in
//   a buffer of its feature length (result ignored). A collection without a feature report
//   has nothing to send it in and is passed over.
// A collection that cannot be opened is skipped. Command collections are paired with data
// collections of the same device (same path up to the collection tag '#'), so a device whose
// command collection is missing can never be paired with another device's.
ScanResult ScanDevices(HidBackend& backend, std::uint16_t normalVid, std::uint16_t normalPid);

struct BurnCounter {
    bool infoValid = false;  // marker 'a' read at 0xFCF0
    int timesLeft = 0;       // meaningful only when infoValid
};

// On a freshly opened data collection with feature length `featureLength` (id included):
// ReadRequest 05 52 F0 FC 04 00 on it, then ReadReply. Nothing is sent when featureLength is
// 0. Any failure, a short reply or a missing marker gives infoValid false.
BurnCounter ReadBurnCounter(HidDevice& bootData, int featureLength);

// One SET of 05 45 45 45 45 45 on the command collection. The chip's wait afterwards belongs
// to the burn sequence.
bool EraseChip(HidDevice& bootCmd);

// WriteRequest (0, n); the blocks in order, block 0 first with its byte 0 cleared; then the
// same WriteRequest again and block 0 with its true byte 0, so that a transfer that breaks off
// leaves 0x00 at address 0. False when the first WriteRequest or any block fails; the final
// WriteRequest and block 0 rewrite are sent without examining their results. Progress after
// each block; stop checks after the first WriteRequest, after each block's SET and after its
// progress.
bool SendImage(HidDevice& bootData, HidDevice& bootCmd, const BurnImage& image,
               const BurnHooks& hooks);

// ReadRequest (0, n); each block read back and compared with the image (padding 0x00
// included). False when the ReadRequest or a read fails, a reply is short, or a block differs.
// A stop check after the ReadRequest and before each block; progress after each block; a
// 100-ms pause before answering true.
bool VerifyImage(HidDevice& bootData, HidDevice& bootCmd, const BurnImage& image,
                 const BurnHooks& hooks);

// Reads the 8-byte deviceInfoBlock, erases its page, writes back its first four bytes and then
// sensorCode, 00 and the serial number's low 16 bits (high byte first). Pauses 200 ms after
// ErasePage and 100 ms between the two WriteBytes. False as soon as a step fails (the second,
// dropped ReadReply excepted); in particular the page is never erased unless its first four
// bytes were read, since they exist nowhere else.
bool WriteDeviceInfo(HidDevice& bootCmd, std::uint8_t sensorCode, std::uint32_t serial,
                     const BurnHooks& hooks);

// One SET of 05 55 55 55 55 55: completes a burn.
bool Finish(HidDevice& bootCmd);

}  // namespace qv519::update
