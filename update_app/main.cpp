// QV519_Update: burns the keyboard's firmware into up to 16 keyboards at once.
#include <QApplication>

#include "update_app/update_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qv519::update::CVT31K508_MP_TOOLApp program;
    return program.InitInstance();
}
