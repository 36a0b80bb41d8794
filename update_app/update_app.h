// CVT31K508_MP_TOOLApp: the update program's start. It runs the main window modally; the
// window's end is the program's end.
#pragma once

#include <memory>

#include "platform/hid/hid.h"
#include "update_app/update_ui_services.h"

class QWidget;

namespace qv519::update {

// Message boxes through QMessageBox.
class QtUpdateUiServices : public UpdateUiServices {
  public:
    explicit QtUpdateUiServices(QWidget* parent = nullptr) : parent_(parent) {}
    void ShowMessage(Icon icon, const std::string& caption, const std::string& text) override;

  private:
    QWidget* parent_;
};

class CVT31K508_MP_TOOLApp {
  public:
    // Needs a QApplication. Returns the program's exit code.
    int InitInstance();
};

}  // namespace qv519::update
