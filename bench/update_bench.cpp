// The HEX loader's throughput in bytes of HEX text per second, on the HEX file of a full
// 60 KiB image in 16-byte records, as firmware files come.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "update_app/hex_image.h"

namespace {

// Builds one Intel HEX data record (type 00) as text: byte count, big-endian 16-bit address, type,
// the data, then a checksum, each byte as two uppercase hex digits, ending in CRLF. Addresses are
// cast to 16 bits, so the image must stay below 64 KiB.
std::string HexRecord(std::uint16_t address, const std::uint8_t* data, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(count),
                                       static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address & 0xFF), 0x00};
    bytes.insert(bytes.end(), data, data + count);
    unsigned sum = 0;
    std::string line = ":";
    for (std::uint8_t b : bytes) {
        sum += b;
        line += kDigits[b >> 4];
        line += kDigits[b & 0x0F];
    }
    // Two's complement of the low byte of the sum, so all record bytes plus the checksum add up to
    // 0 mod 256. Example: sum 0x1234 gives 0x100 - 0x34 = 0xCC; a low byte of 0 gives 0x100, which
    // the cast turns into 0.
    const auto checksum = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    line += kDigits[checksum >> 4];
    line += kDigits[checksum & 0x0F];
    line += "\r\n";
    return line;
}

std::string FullImageHex() {
    std::vector<std::uint8_t> image(qv519::update::MAX_IMAGE_SIZE);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Value i*131 + i/256, taken mod 256, so neighbouring records differ. Example: i = 1 gives
        // 131; i = 256 gives 33537, which is 1 mod 256.
        image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
    }
    std::string text;
    for (std::size_t a = 0; a < image.size(); a += 16) {
        text += HexRecord(static_cast<std::uint16_t>(a), image.data() + a, 16);
    }
    // The end-of-file record: count 0, address 0, type 01, checksum FF.
    text += ":00000001FF\r\n";
    return text;
}

void BM_LoadHexImage(benchmark::State& state) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer.
    std::string dir = (std::filesystem::temp_directory_path() / "qv519-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string path = dir + "/fw.hex";
    const std::string text = FullImageHex();
    // The file is written once, outside the timed loop. If fopen fails, there is no file, so the
    // first load fails and the benchmark is skipped.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::vector<std::uint8_t> image(qv519::update::MAX_IMAGE_SIZE);
    for (auto _ : state) {
        const auto load = qv519::update::LoadHexImage(
            path, std::span<std::uint8_t, qv519::update::MAX_IMAGE_SIZE>(image));
        // A load counts only when it succeeds and fills the whole buffer.
        if (load.result != qv519::update::HEX_OK || load.length != qv519::update::MAX_IMAGE_SIZE) {
            state.SkipWithError("the generated HEX file did not load");
            break;
        }
        benchmark::DoNotOptimize(image.data());
    }
    // The byte count is HEX text, not image bytes, so the reported rate is text throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["hex_bytes"] = static_cast<double>(text.size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadHexImage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
