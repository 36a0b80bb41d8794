// What the configuration program's windows ask of the desktop besides their own drawing:
// message boxes and questions. Behind an interface so that tests script them; launching goes
// through Shell (platform/shell/shell.h). Plain C++; texts are UTF-8.
#pragma once

#include <string>

namespace qv519 {

class UiServices {
  public:
    virtual ~UiServices() = default;
    // A modal message box with one OK button.
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
    // A modal OK/Cancel question; true only for OK.
    virtual bool AskOkCancel(const std::string& caption, const std::string& text) = 0;
};

}  // namespace qv519
