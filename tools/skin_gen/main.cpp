// skin_gen: renders every skin image of the configuration program, in English and Chinese,
// below the given program directory (png/english/..., png/chinese/...).
#include <QGuiApplication>
#include <cstdio>

#include "tools/skin_gen/skin_art.h"

int main(int argc, char** argv) {
    // A build step: no display is needed or wanted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_gen PROGRAM_DIR\n");
        return 2;
    }
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    for (const int languageId : {qv519::kLanguageEnglish, qv519::kLanguageChinese}) {
        QString error;
        if (!qv519::RenderSkins(programDir, languageId, &error)) {
            std::fprintf(stderr, "skin_gen: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
