// The firmware update program: its window, HEX loader and burn workers come with their own work.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("QV519 firmware update"));
    label.setWindowTitle(QStringLiteral("QV519_Update"));
    label.resize(320, 80);
    label.show();
    return QApplication::exec();
}
