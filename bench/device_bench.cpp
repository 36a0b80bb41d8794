// Save through the virtual keyboard's socket, against the 160 ms of pauses that the protocol
// requires (16 transfers, 10 ms after each). The counter "ratio_to_pause_floor" is the figure
// to watch; target at most 1.10.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "config_app/device/device_link.h"
#include "platform/hid/virtual_backend.h"
#include "tests/support/vkbd_process.h"

namespace {

void BM_WriteAllThroughSocket(benchmark::State& state) {
    qv519::testing::VkbdProcess server(QV519_VKBD, 1);
    if (!server.ok()) {
        state.SkipWithError("qv519-vkbd did not start");
        return;
    }
    auto backend = qv519::CreateVirtualBackend(server.socketPath());
    qv519::DeviceLink link(*backend);
    if (!link.OpenFeatureCollections()) {
        state.SkipWithError("no keyboard on the socket");
        return;
    }
    auto config = std::make_unique<qv519::ConfigState>();
    link.ReadDeviceSettings(*config, {});

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = link.WriteAll(config->image);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        if (!ok)
            state.SkipWithError("a transfer failed");
    }
    const double floor = 16 * qv519::kTransferPauseMs / 1000.0;
    state.counters["ratio_to_pause_floor"] =
        seconds / (static_cast<double>(state.iterations()) * floor);
}
BENCHMARK(BM_WriteAllThroughSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
