/*
 * Tests the desktop shell without a real desktop. A UrlRecorder is installed as the handler for
 * file URLs before each test and removed after it, so OpenPath's requests land in a list instead
 * of launching anything. The path cases check that spaces, URL-special characters and non-ASCII
 * names survive the trip through a local file URL. StartDetached is checked with a shell script
 * that waits on a file, which shows the call returns before the program ends.
 */
#include <QDesktopServices>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "platform/shell/shell.h"

namespace qv519 {

// Takes the desktop's place for file URLs.
class UrlRecorder : public QObject {
    Q_OBJECT

  public slots:
    // Named open to match the slot name passed to setUrlHandler; each URL the shell hands over is
    // appended.
    void open(const QUrl& url) { urls << url; }

  public:
    QList<QUrl> urls;
};

class ShellTest : public QObject {
    Q_OBJECT

  private slots:
    // init and cleanup run around every test function, so each test starts with an empty list and
    // the handler never outlives the fixture.
    void init() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "open"); }
    void cleanup() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        recorder_.urls.clear();
    }

    void openPathHandsTheWholePathToTheDesktop_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/home/user/song.wav");
        QTest::newRow("spaces") << QStringLiteral("/home/user/My Music/a b.mp3");
        QTest::newRow("folder") << QStringLiteral("/home/user/Documents");
        // Percent, hash and question mark carry special meaning inside a URL; toLocalFile must
        // still return them unchanged.
        QTest::newRow("url characters") << QStringLiteral("/tmp/50% #1?.txt");
        QTest::newRow("non-ascii") << QStringLiteral("/home/user/\u00E9t\u00E9 \u4E2D.txt");
    }
    void openPathHandsTheWholePathToTheDesktop() {
        QFETCH(QString, path);
        const auto shell = CreateDesktopShell();
        QVERIFY(shell->OpenPath(path.toStdString()));
        QCOMPARE(recorder_.urls.size(), 1);
        QVERIFY(recorder_.urls[0].isLocalFile());
        QCOMPARE(recorder_.urls[0].toLocalFile(), path);
    }

    // Both entry points refuse an empty name, and nothing reaches the desktop.
    void emptyNamesAreRefused() {
        const auto shell = CreateDesktopShell();
        QVERIFY(!shell->OpenPath(""));
        QVERIFY(!shell->StartDetached("", {}));
        QVERIFY(recorder_.urls.isEmpty());
    }

    void startDetachedReturnsWhileTheProgramRuns() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString go = dir.filePath(QStringLiteral("go"));
        const QString done = dir.filePath(QStringLiteral("done"));
        // Waits for "go" (at most about 10 s), then leaves "done".
        const std::string script =
            "i=0; while [ ! -e \"$0\" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done; "
            "touch \"$1\"";
        const auto shell = CreateDesktopShell();
        // After -c, the script receives go as $0 and done as $1.
        QVERIFY(
            shell->StartDetached("/bin/sh", {"-c", script, go.toStdString(), done.toStdString()}));
        QVERIFY(!QFile::exists(done));  // returned without waiting for it
        QFile(go).open(QIODevice::WriteOnly);
        // Creating go releases the script; the 15 s timeout leaves room above the script's own
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 15000);
    }

    // A path inside a fresh, empty directory cannot exist, so StartDetached must report failure.
    void aMissingProgramIsNotStarted() {
        QTemporaryDir dir;
        const auto shell = CreateDesktopShell();
        QVERIFY(!shell->StartDetached(dir.filePath(QStringLiteral("none")).toStdString(), {}));
    }

  private:
    UrlRecorder recorder_;
};

}  // namespace qv519

QTEST_MAIN(qv519::ShellTest)
#include "shell_test.moc"
