// Burns through the burn slots and workers on qv519-vkbd keyboards, with the real pauses.
//
// BM_OneBurn60K: one 60 KiB burn; "ratio_to_protocol_waits" compares it with the 2.4 s the
// burn has to wait anyway (2000 ms after the erase, 200 + 100 ms in the information block,
// 100 ms after the read-back). Close to 1 means the transfers cost little.
// BM_SixteenBurnsVsOne: 16 keyboards burned at once; "ratio_to_one_burn" compares that with a
// single burn measured in the same iteration. Target at most 1.15.
//
// Each iteration starts a fresh server (outside the timing): every erase uses up one of a
// keyboard's eight burns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/virtual_backend.h"
#include "platform/paths/atomic_file.h"
#include "tests/support/vkbd_process.h"
#include "update_app/burn_slots.h"
#include "update_app/hex_image.h"

namespace {

using qv519::update::BurnSlots;
using qv519::update::SlotStatus;

constexpr double kProtocolWaitSeconds = 2.4;

class IdleWaiter : public qv519::update::BurnUi {
  public:
    void SlotStatusChanged(int, const SlotStatus&, std::uint64_t) override {}
    void CountersChanged(int successCount, int failCount) override {
        std::lock_guard lock(mutex_);
        success_ = successCount;
        fail_ = failCount;
    }
    void BurnsIdle(bool) override {
        std::lock_guard lock(mutex_);
        idle_ = true;
        cv_.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(120), [&] { return idle_; });
    }
    int success() const {
        std::lock_guard lock(mutex_);
        return success_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool idle_ = false;
    int success_ = 0;
    int fail_ = 0;
};

// A 60 KiB image file in a scratch directory; firmwarePath names its HEX twin.
class ImageFile {
  public:
    ImageFile() {
        dir_ =
            std::filesystem::temp_directory_path() / ("qv519-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::vector<std::uint8_t> image(60 * 1024);
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9) + 1);
        }
        ok_ = static_cast<bool>(qv519::WriteFileAtomic(dir_ / "fw.bin", image));
    }
    ~ImageFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    std::string firmwarePath() const { return (dir_ / "fw.hex").string(); }

  private:
    std::filesystem::path dir_;
    bool ok_ = false;
};

// Seconds that Update takes to burn `keyboards` fresh keyboards, or nullopt with `error` set.
std::optional<double> TimeBurns(int keyboards, const ImageFile& image, std::string& error) {
    qv519::testing::VkbdProcess server(QV519_VKBD, keyboards, {"--boot-delay", "0"});
    if (!server.ok()) {
        error = "qv519-vkbd did not start";
        return std::nullopt;
    }
    auto backend = qv519::CreateVirtualBackend(server.socketPath());
    IdleWaiter ui;
    BurnSlots slots(*backend, ui);
    qv519::update::BurnSettings settings;
    settings.firmwarePath = image.firmwarePath();
    slots.SetSettings(settings);
    slots.FillSerialTable(1);
    slots.StartWorkers();

    // Send them into their boot loader and wait until all are attached.
    for (int attempt = 0; attempt < 100; ++attempt) {
        slots.ScanDevices();
        slots.AttachNewDevices();
        if (slots.Slot(keyboards - 1).slotInUse) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!slots.Slot(keyboards - 1).slotInUse) {
        error = "the keyboards did not come back as boot loaders";
        return std::nullopt;
    }

    const auto start = std::chrono::steady_clock::now();
    slots.StartReadySlots();
    if (!ui.Wait()) {
        error = "the burns did not end";
        return std::nullopt;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (ui.success() != keyboards) {
        error = "a burn failed";
        return std::nullopt;
    }
    return elapsed.count();
}

void BM_OneBurn60K(benchmark::State& state) {
    ImageFile image;
    if (!image.ok()) {
        state.SkipWithError("cannot write the image file");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        std::string error;
        const std::optional<double> seconds = TimeBurns(1, image, error);
        if (!seconds) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
    }
    state.counters["ratio_to_protocol_waits"] =
        total / (static_cast<double>(state.iterations()) * kProtocolWaitSeconds);
}
BENCHMARK(BM_OneBurn60K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SixteenBurnsVsOne(benchmark::State& state) {
    ImageFile image;
    if (!image.ok()) {
        state.SkipWithError("cannot write the image file");
        return;
    }
    double one = 0;
    double sixteen = 0;
    for (auto _ : state) {
        std::string error;
        const std::optional<double> single = TimeBurns(1, image, error);
        const std::optional<double> all = single ? TimeBurns(16, image, error) : std::nullopt;
        if (!all) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*all);
        one += *single;
        sixteen += *all;
    }
    state.counters["ratio_to_one_burn"] = sixteen / one;
}
BENCHMARK(BM_SixteenBurnsVsOne)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
