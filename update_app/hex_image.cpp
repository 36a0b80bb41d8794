#include "update_app/hex_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/paths/atomic_file.h"

namespace qv519::update {

namespace {

constexpr std::string_view kEndRecord = ":00000001FF";  // followed by exactly one LF
constexpr std::size_t kCountAt = 1;
constexpr std::size_t kAddressAt = 3;
constexpr std::size_t kDataAt = 9;
constexpr std::size_t kFieldsEnd = 7;  // count and address; the type is never read
constexpr std::size_t kReadChunk = 64 * 1024;
// No record reaches past character 9 + 2 * 255, so only this much of a line is ever looked at;
// the rest of an overlong line is dropped unread and memory stays bounded.
constexpr std::size_t kLineKept = 1024;

// strtol in base 16 over exactly `field` (whitespace, sign and "0x" as strtol takes them).
long ReadHexField(std::string_view field) {
    char text[8] = {};
    std::copy_n(field.begin(), std::min(field.size(), sizeof text - 1), text);
    return std::strtol(text, nullptr, 16);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// One data byte: two plain hex digits on the fast path, anything else as strtol reads it.
std::uint8_t ReadHexByte(const char* at) {
    const int high = HexDigit(at[0]);
    const int low = HexDigit(at[1]);
    if (high >= 0 && low >= 0) {
        return static_cast<std::uint8_t>(high << 4 | low);
    }
    return static_cast<std::uint8_t>(ReadHexField(std::string_view(at, 2)));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Builds the image line by line.
class HexParser {
  public:
    HexParser() : image_(MAX_IMAGE_SIZE, 0x00) {}

    // `line` without its line end. False once the load has failed.
    bool Feed(std::string_view line, int lineNumber) {
        if (line.empty()) {
            return true;
        }
        if (line.size() < kFieldsEnd) {
            return Fail(HEX_BAD_RECORD, lineNumber);
        }
        const long count = ReadHexField(line.substr(kCountAt, 2));
        long address = ReadHexField(line.substr(kAddressAt, 4));
        // Checked before any byte is stored, even for a record without data. A negative
        // address (a '-' in the field) is outside the image as well.
        if (address < 0 || address >= static_cast<long>(MAX_IMAGE_SIZE)) {
            return Fail(HEX_TOO_BIG, lineNumber);
        }
        if (count > 0 && line.size() < kDataAt + 2 * static_cast<std::size_t>(count)) {
            return Fail(HEX_BAD_RECORD, lineNumber);
        }
        for (long i = 0; i < count; ++i) {
            if (address >= static_cast<long>(MAX_IMAGE_SIZE)) {
                return Fail(HEX_TOO_BIG, lineNumber);
            }
            image_[static_cast<std::size_t>(address)] =
                ReadHexByte(line.data() + kDataAt + 2 * static_cast<std::size_t>(i));
            ++address;
            end_ = std::max(end_, static_cast<std::size_t>(address));
        }
        return true;
    }

    int result() const { return result_; }
    int failedLine() const { return failedLine_; }
    std::size_t end() const { return end_; }
    const std::vector<std::uint8_t>& image() const { return image_; }

  private:
    bool Fail(int result, int lineNumber) {
        result_ = result;
        failedLine_ = lineNumber;
        return false;
    }

    std::vector<std::uint8_t> image_;
    std::size_t end_ = 0;
    int result_ = HEX_OK;
    int failedLine_ = 0;
};

HexLoad Failure(int result, const std::string& path, int line) {
    HexLoad load;
    load.result = result;
    load.line = line;
    switch (result) {
        case HEX_FILE_MISSING:
            load.message = path + "不存在！";
            break;
        case HEX_TOO_BIG:
            load.message = path + "對應目標文件超過60K！";
            break;
        case HEX_BAD_RECORD:
            load.message = path + ": line " + std::to_string(line) +
                           " is incomplete: its byte count asks for more data than the line holds.";
            break;
        default:
            break;
    }
    return load;
}

}  // namespace

HexLoad LoadHexImage(const std::string& path, std::span<std::uint8_t, MAX_IMAGE_SIZE> image) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return Failure(HEX_FILE_MISSING, path, 0);
    }

    HexParser parser;
    std::vector<char> chunk(kReadChunk);
    std::string carried;  // a line cut by the chunk boundary; reused, so no allocation per line
    int lineNumber = 0;
    bool done = false;

    // A line as the reader sees it in text mode: CR LF arrives as LF. `terminated` tells
    // whether an LF ended it (the end record must have one).
    const auto takeLine = [&](std::string_view line, bool terminated) {
        ++lineNumber;
        if (terminated && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (terminated && line == kEndRecord) {
            done = true;
            return;
        }
        if (!parser.Feed(line, lineNumber)) {
            done = true;
        }
    };

    while (!done) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (got == 0) {
            break;
        }
        std::string_view rest(chunk.data(), got);
        while (!done && !rest.empty()) {
            const std::size_t lf = rest.find('\n');
            const auto keep = [&](std::string_view piece) {
                carried.append(piece.substr(0, kLineKept - std::min(kLineKept, carried.size())));
            };
            if (lf == std::string_view::npos) {
                keep(rest);
                break;
            }
            if (carried.empty()) {
                takeLine(rest.substr(0, lf), true);
            } else {
                keep(rest.substr(0, lf));
                takeLine(carried, true);
                carried.clear();
            }
            rest.remove_prefix(lf + 1);
        }
    }
    if (std::ferror(file.get())) {
        return Failure(HEX_FILE_MISSING, path, 0);
    }
    if (!done && !carried.empty()) {
        takeLine(carried, false);
    }
    if (parser.result() != HEX_OK) {
        return Failure(parser.result(), path, parser.failedLine());
    }

    std::copy_n(parser.image().begin(), parser.end(), image.begin());
    HexLoad load;
    load.result = HEX_OK;
    load.length = parser.end();
    return load;
}

std::string BinPathFor(const std::string& firmwarePath) {
    const std::size_t dot = firmwarePath.rfind('.');
    if (dot == std::string::npos) {
        return "bin";
    }
    return firmwarePath.substr(0, dot + 1) + "bin";
}

HexLoad ConvertHexToBin(const std::string& firmwarePath) {
    const std::string binPath = BinPathFor(firmwarePath);
    // A firmware file named "*.bin" is its own image path: converting would destroy it.
    std::error_code sameError;
    if (binPath == firmwarePath || std::filesystem::equivalent(firmwarePath, binPath, sameError)) {
        HexLoad refused;
        refused.result = HEX_BIN_NOT_WRITTEN;
        return refused;
    }
    std::vector<std::uint8_t> image(MAX_IMAGE_SIZE);
    HexLoad load = LoadHexImage(firmwarePath, std::span<std::uint8_t, MAX_IMAGE_SIZE>(image));
    if (load.result != HEX_OK) {
        // Neither an empty file nor the image of an earlier HEX file may stay to be burned.
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(binPath, ec);
        if (!ec && !std::filesystem::is_directory(status)) {
            std::filesystem::remove(binPath, ec);
        }
        return load;
    }
    if (!WriteFileAtomic(binPath, std::span<const std::uint8_t>(image.data(), load.length))) {
        HexLoad failed;
        failed.result = HEX_BIN_NOT_WRITTEN;
        return failed;
    }
    return load;
}

}  // namespace qv519::update
