// Launching through the desktop: files and folders in their default application, programs
// started detached. Neither waits for what it started. Plain C++; the desktop implementation
// (QDesktopServices, QProcess) is the Qt target qv519_shell, and tests script a fake.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv519 {

class Shell {
  public:
    virtual ~Shell() = default;
    // Opens a local file or folder (an absolute path, in the file system's encoding) with the
    // desktop's default application. False when the request could not be handed over; what
    // the application then does is not reported.
    virtual bool OpenPath(const std::string& path) = 0;
    // Starts a program with these arguments, detached from this process, in this process's
    // working directory. False when it could not be started.
    virtual bool StartDetached(const std::string& program,
                               const std::vector<std::string>& arguments) = 0;
};

// The desktop's shell (qv519_shell). Needs a QGuiApplication for OpenPath.
std::unique_ptr<Shell> CreateDesktopShell();

}  // namespace qv519
