// The firmware's Intel HEX file turned into the flat image that the burn sends, and the image
// file ("kb.hex" → "kb.bin") stored beside it. Plain C++, no Qt.
//
// The parser's rules are those the shipped firmware files were made for, kept on purpose:
// - every line but the exact end record ":00000001FF" + LF is a data record at its own 16-bit
//   address; the record type (characters 7-8) is never examined, so extended-address and
//   start-address records store their data bytes like any other record;
// - checksums are neither read nor verified; character 0 (normally ':') is not checked;
// - fields are read as strtol reads base 16 (either letter case);
// - records may come in any order, a later one overwrites an earlier one, and the length runs
//   up to the highest address written plus one; gaps below it stay 0x00;
// - an address at or above 0xF000 fails the load, checked before every store, so a record
//   crossing 0xF000 fails on its first byte past the end;
// - lines after the end record are never read; CR LF line ends count as LF.
// Lines are read whole, whatever their length. A line too short to hold its count and address
// fields, or the data bytes its count asks for, is refused (HEX_BAD_RECORD): nothing is read
// past the end of a line. An empty line is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qv519::update {

// The image covers flash addresses 0x0000-0xEFFF.
inline constexpr std::size_t MAX_IMAGE_SIZE = 0xF000;
static_assert(MAX_IMAGE_SIZE == 61440);

// Results of LoadHexImage and ConvertHexToBin.
enum HexResult : int {
    HEX_FILE_MISSING = 1,     // the HEX file cannot be opened or read
    HEX_OK = 2,               // the image and its length are filled
    HEX_TOO_BIG = 3,          // an address is outside the image
    HEX_BAD_RECORD = 4,       // a line is cut short: its count asks for more than it holds
    HEX_BIN_NOT_WRITTEN = 5,  // ConvertHexToBin only: the image file could not be written
};

struct HexLoad {
    int result = HEX_FILE_MISSING;
    std::size_t length = 0;  // image length on HEX_OK: highest address written plus one
    int line = 0;            // 1-based line of the refused record (HEX_TOO_BIG, HEX_BAD_RECORD)
    // What the user is shown in a message box captioned "Error" with the error icon; empty on
    // HEX_OK and HEX_BIN_NOT_WRITTEN. UTF-8. The texts of HEX_FILE_MISSING ("<path>不存在！")
    // and HEX_TOO_BIG ("<path>對應目標文件超過60K！") are fixed and do not follow the program's
    // language.
    std::string message;
};

// Converts the HEX file at `path` into `image`. On HEX_OK the first `length` bytes of `image`
// are the image; on any other result `image` is left exactly as it was (no partial image).
// A single pass over the file; no allocation per record.
HexLoad LoadHexImage(const std::string& path, std::span<std::uint8_t, MAX_IMAGE_SIZE> image);

// The image file's path: `firmwarePath` cut after its last '.', followed by "bin"
// ("dir/kb.hex" → "dir/kb.bin"). A path without any '.' gives just "bin".
std::string BinPathFor(const std::string& firmwarePath);

// Converts `firmwarePath` and stores the image at BinPathFor(firmwarePath), replacing any file
// there. The file is written to a temporary file in the same folder and renamed over the
// target, so it is never half-written. When the conversion fails, any image file at the target
// is removed, so neither an empty file nor an image of an older HEX file is left to be burned.
// An end-record-only HEX file gives HEX_OK with length 0 and an empty image file, which the
// burn refuses (see BurnImage in burn_protocol.h).
// HEX_BIN_NOT_WRITTEN when the image file cannot be created or written, or when it would be
// the HEX file itself ("kb.bin" chosen as firmware), which is then left untouched. No message:
// the caller stays silent, as it does when the folder is read-only.
HexLoad ConvertHexToBin(const std::string& firmwarePath);

}  // namespace qv519::update
