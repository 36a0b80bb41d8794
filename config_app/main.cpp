// The configuration program. Until its skinned main window lands, it finds the keyboard, reads
// its settings and shows what it found, following unplug and re-plug.
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "config_app/device/device_link.h"
#include "config_app/image/config_image.h"
#include "platform/hid/hid.h"
#include "platform/hotplug/device_notifier.h"

namespace {

QString Describe(qv519::DeviceLink& link, qv519::ConfigState& state) {
    link.CloseAll();
    if (!link.OpenFeatureCollections())
        return QStringLiteral("No Gaming Keyboard Detected!");
    link.OpenInput();
    link.ReadDeviceSettings(state, {});
    return QStringLiteral("Keyboard found: %1\nFirmware %2.%3\nEffect %4, brightness %5, speed %6")
        .arg(QString::fromStdString(link.devicePath()))
        .arg(state.firmwareVersion[0])
        .arg(state.firmwareVersion[1])
        .arg(state.image.effect())
        .arg(state.image.brightness())
        .arg(state.image.speed());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QV519"));

    auto backend = qv519::CreateHidBackendFromEnvironment();
    qv519::DeviceLink link(*backend);
    auto state = std::make_unique<qv519::ConfigState>();

    // --probe: print what was found and exit (scripts and smoke tests).
    if (QApplication::arguments().contains(QStringLiteral("--probe"))) {
        const QString text = Describe(link, *state);
        std::printf("%s\n", text.toUtf8().constData());
        return link.commandValid() ? 0 : 1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("QV519"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(&window);
    layout->addWidget(label);
    label->setText(Describe(link, *state));
    window.resize(460, 140);
    window.show();

    auto notifier = qv519::CreateDeviceNotifierFromEnvironment(qv519::DeviceClass::USB);
    if (notifier) {
        notifier->start([&](qv519::DeviceEvent event) {
            if (event == qv519::DeviceEvent::REMOVAL_COMPLETE) {
                link.CloseAll();
                label->setText(QStringLiteral("No Gaming Keyboard Detected!"));
            }
            // The keyboard needs a moment after it appears before it answers.
            QTimer::singleShot(event == qv519::DeviceEvent::ARRIVAL ? 2000 : 200, label,
                               [&] { label->setText(Describe(link, *state)); });
        });
    }
    return QApplication::exec();
}
