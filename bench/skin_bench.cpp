// Composing the main window's canvas from its skin images at 1000 x 645, the whole drawing list
// of one paint (background, title and bottom buttons, keyboard picture with highlighted keys,
// lighting panel, texts). Run: build/bench/skin_bench (medians over ten repetitions).
//   BM_BackgroundCopy    the floor: one plain copy of the background
//   BM_ComposeMainCached what a paint costs with the process-wide image cache
//   BM_ComposeMainDecode the same paint decoding every image again, as without a cache
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "config_app/skin/skin_images.h"
#include "tools/skin_viewer/skin_preview.h"

namespace {

QString MainSkinDir() {
    return QDir(QStringLiteral(QV519_SKIN_PROGRAM_DIR))
        .filePath(QString::fromStdString(
            qv519::SkinSubdirectory(qv519::SkinWindow::MAIN, qv519::kLanguageEnglish)));
}

qv519::MainPreviewState TypicalState() {
    qv519::MainPreviewState state;
    state.panel.effect = 1;  // Breathing: swatches, both sliders
    state.colour = 1;
    for (const int key : {39, 59, 60, 61})
        state.keyMarks[key] = 1;
    state.hoveredKey = 94;
    state.hoveredRegion = qv519::MAIN_REGION_SAVE;
    return state;
}

bool SkinPresent(benchmark::State& state) {
    if (qv519::LoadSkinImage(MainSkinDir(), QStringLiteral("main.png")).isNull()) {
        state.SkipWithError("main.png not found: build the skin_images target first");
        return false;
    }
    return true;
}

void BM_BackgroundCopy(benchmark::State& state) {
    if (!SkinPresent(state))
        return;
    const QString dir = MainSkinDir();
    QImage canvas(1000, 645, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&canvas);
        qv519::DrawSkinImage(painter, dir, QStringLiteral("main.png"), 0, 0);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_ComposeMainCached(benchmark::State& state) {
    if (!SkinPresent(state))
        return;
    const QString dir = MainSkinDir();
    const qv519::MainPreviewState view = TypicalState();
    QImage canvas(1000, 645, QImage::Format_RGB32);
    qv519::ComposeMainWindow(canvas, dir, view);  // fills the cache
    for (auto _ : state) {
        qv519::ComposeMainWindow(canvas, dir, view);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_ComposeMainDecode(benchmark::State& state) {
    if (!SkinPresent(state))
        return;
    const QString dir = MainSkinDir();
    const qv519::MainPreviewState view = TypicalState();
    QImage canvas(1000, 645, QImage::Format_RGB32);
    for (auto _ : state) {
        qv519::ClearSkinImageCache();
        qv519::ComposeMainWindow(canvas, dir, view);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

BENCHMARK(BM_BackgroundCopy)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeMainCached)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeMainDecode)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
