// skin_viewer: renders each skinned window from the generated images into PNG files, for
// screenshots and for looking at the skins without a keyboard or a display.
// Usage: skin_viewer OUT_DIR [PROGRAM_DIR]   (PROGRAM_DIR holds png/; default: the build's bin/)
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "config_app/skin/skin_button.h"
#include "config_app/skin/skin_images.h"
#include "tools/skin_viewer/skin_preview.h"

namespace {

// Reports a failed write on stderr and returns false, so main can go on rendering the other images
// and still exit with 1.
bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "png"))
        return true;
    std::fprintf(stderr, "skin_viewer: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Uses Qt's offscreen platform unless the caller picked one, so the tool runs without a
    // display. This has to happen before QGuiApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 means wrong usage; 1 means a folder or image could not be written.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: skin_viewer OUT_DIR [PROGRAM_DIR]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString programDir =
        argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QV519_SKIN_PROGRAM_DIR);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "skin_viewer: cannot create %s\n", argv[1]);
        return 1;
    }

    // Each save is combined with &=, so one failure does not stop the rest but still makes the
    // exit code 1.
    bool ok = true;
    for (const int languageId : {qv519::kLanguageEnglish, qv519::kLanguageChinese}) {
        const QString language = languageId == qv519::kLanguageChinese ? QStringLiteral("chinese")
                                                                       : QStringLiteral("english");
        // Maps a window to its folder for the current language under programDir.
        const auto dir = [&](qv519::SkinWindow window) {
            return QDir(programDir)
                .filePath(QString::fromStdString(qv519::SkinSubdirectory(window, languageId)));
        };
        const QString mainDir = dir(qv519::SkinWindow::MAIN);
        const QSize size =
            qv519::SkinBackgroundSize(mainDir, QStringLiteral("main.png"), QSize(1000, 645));

        // Breathing in red, a few reassigned keys (W, A, S, D), the pointer over Save.
        qv519::MainPreviewState state;
        state.languageId = languageId;
        state.panel.effect = 1;
        state.colour = 1;
        for (const int key : {39, 59, 60, 61})
            state.keyMarks[key] = 1;
        state.hoveredKey = 94;
        state.hoveredRegion = qv519::MAIN_REGION_SAVE;
        // The canvas is reused for all three main-window previews and is refilled with black
        // before each one, so nothing from the previous preview stays where the images leave gaps.
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        qv519::ComposeMainWindow(canvas, mainDir, state);
        ok &= Save(canvas, QDir(outDir).filePath(QStringLiteral("main-%1.png").arg(language)));

        // Wave with the help pop-up and the Game Mode section collapsed.
        qv519::MainPreviewState wave;
        wave.languageId = languageId;
        wave.panel.effect = 3;
        wave.direction = 2;
        wave.panel.gameModeCollapsed = true;
        wave.helpOpen = true;
        wave.hoveredRegion = qv519::MAIN_REGION_HELP;
        canvas.fill(Qt::black);
        qv519::ComposeMainWindow(canvas, mainDir, wave);
        ok &= Save(canvas, QDir(outDir).filePath(QStringLiteral("main-wave-%1.png").arg(language)));

        // DIY2 in DIY view: a rainbow across the rows, the effect list open.
        qv519::MainPreviewState diy;
        diy.languageId = languageId;
        diy.panel.effect = 12;
        diy.diyView = true;
        diy.effectListOpen = true;
        diy.highlightedRow = 8;
        // Colours cycle through 1 to 7 across the keys: key 0 is 1 (red), key 6 is 7 (white), key
        // 7 is red again.
        for (std::size_t i = 0; i < diy.diyColours.size(); ++i)
            diy.diyColours[i] = static_cast<std::uint8_t>(1 + i % 7);
        diy.hoveredKey = 40;
        canvas.fill(Qt::black);
        qv519::ComposeMainWindow(canvas, mainDir, diy);
        ok &= Save(canvas, QDir(outDir).filePath(QStringLiteral("main-diy-%1.png").arg(language)));

        const struct {
            qv519::SkinWindow window;
            const char* file;
        } dialogs[] = {
            {qv519::SkinWindow::CUSTOM, "custom"},
            {qv519::SkinWindow::DIY, "diy"},
            {qv519::SkinWindow::CONFIG, "config"},
            {qv519::SkinWindow::MACRO_MANAGER, "macro-manager"},
            {qv519::SkinWindow::SPLASH, "splash"},
        };
        for (const auto& dialog : dialogs) {
            const QImage image =
                qv519::ComposeDialog(dialog.window, dir(dialog.window), languageId);
            ok &= Save(image,
                       QDir(outDir).filePath(
                           QStringLiteral("%1-%2.png").arg(QLatin1String(dialog.file), language)));
        }
    }
    return ok ? 0 : 1;
}
