/*
 * Supplies message boxes through QMessageBox and runs the program's start. InitInstance claims the
 * single-instance slot, and a later start returns 0 at once after the running copy has been asked
 * to show its window. Otherwise it builds the HID backend, shell, UI services, device notifier and
 * paths into an OrvaleDlgSetup, then runs the dialog until it ends.
 */
#include "config_app/main_window/orvale_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "config_app/main_window/orvale_dlg.h"
#include "platform/hid/hid.h"
#include "platform/hotplug/device_notifier.h"
#include "platform/instance/single_instance.h"
#include "platform/paths/paths.h"
#include "platform/shell/shell.h"

namespace qv519 {

void QtUiServices::ShowMessage(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtUiServices::AskOkCancel(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok | QMessageBox::Cancel, parent_);
    return box.exec() == QMessageBox::Ok;
}

int COrvaleApp::InitInstance() {
    // The window hides to the tray; only the dialog's end ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The QPointer turns null once the dialog is destroyed, so a hand-over arriving after
    // InitInstance has left shows nothing.
    QPointer<COrvaleDlg> window;
    SingleInstance instance(instanceDirectory_);
    const SingleInstance::Outcome outcome = instance.Claim([&window] {
        // A start that arrives while the window is still being built finds none and is dropped.
        if (window)
            window->ShowFromOtherStart();
    });
    if (outcome == SingleInstance::INSTANCE_SECOND)
        return 0;

    std::unique_ptr<HidBackend> backend = CreateHidBackendFromEnvironment();
    std::unique_ptr<Shell> shell = CreateDesktopShell();
    QtUiServices services;

    OrvaleDlgSetup setup;
    setup.backend = backend.get();
    setup.services = &services;
    setup.shell = shell.get();
    setup.notifier = CreateDeviceNotifierFromEnvironment(DeviceClass::USB);
    setup.programDir = ProgramDirectory();
    setup.dataDir = DataDirectory();
    setup.languageFile = LanguageSettingsFile();

    COrvaleDlg dialog(std::move(setup));
    // Set only after the dialog exists, so later message boxes are owned by the main window.
    services.setParent(&dialog);
    window = &dialog;
    // OnInitDialog must run before exec, because exec reads state that start-up sets, such as
    // whether the window starts hidden.
    dialog.OnInitDialog();
    dialog.exec();
    return 0;
}

}  // namespace qv519
