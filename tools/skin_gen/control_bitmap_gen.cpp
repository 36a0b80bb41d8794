// Build tool: control_bitmap_gen OUT_DIR draws the control bitmaps and the application icon.
#include <QGuiApplication>
#include <QString>
#include <cstdio>

#include "tools/skin_gen/control_bitmaps.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: control_bitmap_gen OUT_DIR\n");
        return 2;
    }
    if (!qv519::RenderControlBitmaps(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "control_bitmap_gen: cannot write every file into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
