// What the update program's window asks of the desktop besides its own widgets: message boxes.
// Behind an interface so that tests script them. Plain C++; texts are UTF-8.
#pragma once

#include <string>

namespace qv519::update {

class UpdateUiServices {
  public:
    enum Icon { ICON_WARNING, ICON_ERROR };

    virtual ~UpdateUiServices() = default;
    // A modal message box with one OK button.
    virtual void ShowMessage(Icon icon, const std::string& caption, const std::string& text) = 0;
};

}  // namespace qv519::update
