/*
 * Starts the program. It sets the application identity, builds the HID backend, the message
 * services, the device notifier, the config path and the locale into one UpdateDialogSetup, and
 * runs the main dialog modally until it closes.
 */
#include "update_app/update_app.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include "platform/paths/paths.h"
#include "update_app/languages.h"
#include "update_app/update_config.h"
#include "update_app/update_dialog.h"

namespace qv519::update {

void QtUpdateUiServices::ShowMessage(Icon icon, const std::string& caption,
                                     const std::string& text) {
    // ICON_ERROR maps to Critical; any other icon shows as Warning.
    QMessageBox box(icon == ICON_ERROR ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

int CVT31K508_MP_TOOLApp::InitInstance() {
    // The profile name the program has always carried; nothing is stored under it.
    QCoreApplication::setOrganizationName(QStringLiteral("QM52R290系列MAINCHIP"));
    QCoreApplication::setApplicationName(QStringLiteral("QV519_Update"));

    // Only the raw pointer goes into the setup. The backend must outlive the dialog, which holds
    // because it is declared before the dialog.
    std::unique_ptr<HidBackend> backend = CreateHidBackendFromEnvironment();
    QtUpdateUiServices services;

    UpdateDialogSetup setup;
    setup.backend = backend.get();
    setup.services = &services;
    setup.notifier = CreateDeviceNotifierFromEnvironment(DeviceClass::HIDRAW);
    setup.configFile = ResolveReadPath(DataDirectory(), ProgramDirectory(), kConfigFileName);
    setup.locale = MessagesLocaleFromEnvironment();

    CVT31K508_MP_TOOLDlg dialog(std::move(setup));
    // OnInitDialog must run before exec, so the notifier, texts, config and workers are ready
    // before the window appears.
    dialog.OnInitDialog();
    dialog.exec();
    // The exit code is 0 however the dialog closed.
    return 0;
}

}  // namespace qv519::update
