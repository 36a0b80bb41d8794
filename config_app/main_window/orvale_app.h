// COrvaleApp: the configuration program's start. One copy per user session: a later start
// brings the running copy's window forward, even from the tray, and exits. Otherwise it runs
// the main window; the window's end is the program's end.
#pragma once

#include <string>

#include "config_app/main_window/ui_services.h"

class QWidget;

namespace qv519 {

// Message boxes and questions through QMessageBox.
class QtUiServices : public UiServices {
  public:
    explicit QtUiServices(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void ShowMessage(const std::string& caption, const std::string& text) override;
    bool AskOkCancel(const std::string& caption, const std::string& text) override;

  private:
    QWidget* parent_;
};

class COrvaleApp {
  public:
    // `instanceDirectory`: where the single-instance lock and socket live; empty = the user's
    // runtime directory.
    explicit COrvaleApp(std::string instanceDirectory = {})
        : instanceDirectory_(std::move(instanceDirectory)) {}

    // Needs a QApplication. Returns the program's exit code: 0 also for a later start that
    // handed over to the running copy.
    int InitInstance();

  private:
    std::string instanceDirectory_;
};

}  // namespace qv519
