/*
 * Implements Shell with Qt: OpenPath gives a file URL to QDesktopServices, and StartDetached
 * starts the program through QProcess::startDetached. Paths and arguments come in as raw bytes and
 * are decoded with the file system's encoding before they reach Qt.
 */
#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/shell/shell.h"

namespace qv519 {

namespace {

QString LocalPath(const std::string& path) {
    // decodeName reads the bytes in the local file system encoding, so names that are not valid
    // UTF-8 still come out as the same file.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

class DesktopShell : public Shell {
  public:
    bool OpenPath(const std::string& path) override {
        // An empty path is refused without asking the desktop.
        if (path.empty())
            return false;
        // A file URL percent-encodes spaces and other characters, so the whole path arrives.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(LocalPath(path)));
    }

    bool StartDetached(const std::string& program,
                       const std::vector<std::string>& arguments) override {
        if (program.empty())
            return false;
        QStringList args;
        // Each argument is decoded the same way as a path.
        for (const std::string& argument : arguments)
            args << LocalPath(argument);
        return QProcess::startDetached(LocalPath(program), args);
    }
};

}  // namespace

std::unique_ptr<Shell> CreateDesktopShell() {
    return std::make_unique<DesktopShell>();
}

}  // namespace qv519
