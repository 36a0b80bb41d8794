// The configuration program's main window, offscreen, against qv519-vkbd over its socket:
//
// - Save as the user triggers it (a click on Save: slider values into the image, wait cursor,
//   the 16-transfer upload, snapshot, keymap.bin), as a ratio to the 160 ms of pauses that the
//   protocol requires. Counter "ratio_to_pause_floor", target at most 1.10.
// - Start to window shown: the start-up sequence without the splash (which stays about one second
//   by design), up to the window's first paint.
// - Resident memory once the window is shown (counter "vm_rss_kib", from /proc/self/status).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config_app/main_window/orvale_dlg.h"
#include "platform/hid/virtual_backend.h"
#include "platform/hotplug/device_notifier.h"
#include "tests/paths/test_files.h"
#include "tests/support/vkbd_process.h"

namespace {

using Clock = std::chrono::steady_clock;

class SilentServices : public qv519::UiServices {
  public:
    void ShowMessage(const std::string&, const std::string&) override {}
    bool AskOkCancel(const std::string&, const std::string&) override { return false; }
};

class NoShell : public qv519::Shell {
  public:
    bool OpenPath(const std::string&) override { return false; }
    bool StartDetached(const std::string&, const std::vector<std::string>&) override {
        return false;
    }
};

// Counts paints, so a start is timed to the first one.
class PaintWatch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

struct Bench {
    qv519::testing::VkbdProcess server{QV519_VKBD, 1};
    qv519::test::TempDir dataDir;
    std::unique_ptr<qv519::HidBackend> backend;
    SilentServices services;
    NoShell shell;

    Bench() {
        if (server.ok()) {
            ::setenv("QV519_HID", server.hidSelector().c_str(), 1);
            backend = qv519::CreateVirtualBackend(server.socketPath());
        }
    }

    std::unique_ptr<qv519::COrvaleDlg> Make() {
        qv519::OrvaleDlgSetup setup;
        setup.backend = backend.get();
        setup.services = &services;
        setup.shell = &shell;
        setup.notifier = qv519::CreateDeviceNotifierFromEnvironment(qv519::DeviceClass::USB);
        setup.programDir = QV519_BIN_DIR;
        setup.dataDir = dataDir.path();
        setup.languageFile = dataDir / "QV519.conf";
        setup.showSplash = false;
        setup.trayAvailable = false;
        return std::make_unique<qv519::COrvaleDlg>(std::move(setup));
    }
};

// Runs the event loop until `done` or a 10-s guard.
template <class F>
bool Spin(F done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

long VmRssKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

void ClickSave(QWidget& window) {
    const QPointF point(950, 620);
    QMouseEvent press(QEvent::MouseButtonPress, point, window.mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, window.mapToGlobal(point),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
}

void BM_SaveThroughSocket(benchmark::State& state) {
    Bench bench;
    if (!bench.backend) {
        state.SkipWithError("qv519-vkbd did not start");
        return;
    }
    auto window = bench.Make();
    window->OnInitDialog();
    window->show();
    if (!Spin([&] { return window->state().lastStatusReply[0] != 0; })) {
        state.SkipWithError("the keyboard was not read");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ClickSave(*window);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    const double floor = 16 * qv519::kTransferPauseMs / 1000.0;
    state.counters["ratio_to_pause_floor"] =
        seconds / (static_cast<double>(state.iterations()) * floor);
    window->EndDialog(qv519::COrvaleDlg::END_EXIT);
}
BENCHMARK(BM_SaveThroughSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartToWindowShown(benchmark::State& state) {
    Bench bench;
    if (!bench.backend) {
        state.SkipWithError("qv519-vkbd did not start");
        return;
    }
    long rss = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = bench.Make();
        PaintWatch watch;
        window->installEventFilter(&watch);
        window->OnInitDialog();
        window->show();
        const bool painted = Spin([&] { return watch.paints > 0; });
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (!painted) {
            state.SkipWithError("the window never painted");
            break;
        }
        state.PauseTiming();
        // Memory with the keyboard's settings in the window, as after a real start.
        Spin([&] { return window->state().lastStatusReply[0] != 0; });
        rss = VmRssKib();
        window->removeEventFilter(&watch);
        window->EndDialog(qv519::COrvaleDlg::END_EXIT);
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["vm_rss_kib"] = static_cast<double>(rss);
}
BENCHMARK(BM_StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
