/*
 * Tests SingleInstance across real processes. The test holds the first copy in its own process and
 * starts instance_client as a second process, whose exit code tells which copy it became. The
 * client is driven while this thread's event loop keeps running, so the first copy can accept the
 * second copy's connection and run its show callback. Cases cover repeated second starts,
 * leftovers of a crashed run, a lock holder that does not listen, the line protocol on the socket,
 * and cleanup when the first copy is destroyed.
 */
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/instance/single_instance.h"

namespace qv519 {

namespace {

// These must match the exit codes instance_client returns.
constexpr int kFirstCopy = 10;
constexpr int kSecondCopy = 20;
constexpr int kCrashed = 3;
// Upper bound on one client run; past it the client is killed and RunClient reports -1.
constexpr int kProcessGuardMs = 15000;

// Runs the client while this thread's event loop keeps serving the first copy.
int RunClient(const QString& dir, const QString& mode = QStringLiteral("normal")) {
    QProcess client;
    client.start(QStringLiteral(QV519_INSTANCE_CLIENT), {dir, mode});
    if (!client.waitForStarted())
        return -1;
    QElapsedTimer guard;
    guard.start();
    // Alternates short event processing with short waits, so the first copy, served by this
    // thread's event loop, keeps answering while the client runs.
    while (client.state() != QProcess::NotRunning && guard.elapsed() < kProcessGuardMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        client.waitForFinished(20);
    }
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
        return -1;
    }
    // A crash or kill gives -1, which matches none of the expected exit codes.
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

}  // namespace

class InstanceTest : public QObject {
    Q_OBJECT

  private slots:
    void secondStartAsksTheFirstToShowAndEnds() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SingleInstance first(dir.path().toStdString());
        int shows = 0;
        QCOMPARE(first.Claim([&] { ++shows; }), SingleInstance::INSTANCE_FIRST);
        QCOMPARE(RunClient(dir.path()), kSecondCopy);
        // The show request may be handled after the client has already exited, so the count is
        // polled rather than read at once.
        QTRY_COMPARE(shows, 1);
        // A second start is handled every time, not only once.
        QCOMPARE(RunClient(dir.path()), kSecondCopy);
        QTRY_COMPARE(shows, 2);
    }

    void leftoversOfACrashedRunDoNotBlockStartUp() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The crashed client leaves its lock file and socket in place; the checks below confirm
        // this before the next copy claims.
        QCOMPARE(RunClient(dir.path(), QStringLiteral("crash")), kCrashed);
        SingleInstance next(dir.path().toStdString());
        QVERIFY(QFile::exists(QString::fromStdString(next.lockPath())));
        QVERIFY(QFile::exists(QString::fromStdString(next.socketPath())));

        int shows = 0;
        // Despite the stale files, the next copy becomes first and serves later starts.
        QCOMPARE(next.Claim([&] { ++shows; }), SingleInstance::INSTANCE_FIRST);
        QCOMPARE(RunClient(dir.path()), kSecondCopy);
        QTRY_COMPARE(shows, 1);
    }

    void anUnreachableFirstCopyStillEndsTheSecond() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A first copy that holds the lock but does not listen (yet, or any more).
        QLockFile held(dir.filePath(QStringLiteral("QV519.lock")));
        // Holds the lock under the name SingleInstance uses, with no server behind it, so the
        // client reaches no first copy; it must still end as the second copy rather than take
        // over.
        QVERIFY(held.tryLock(0));
        QCOMPARE(RunClient(dir.path()), kSecondCopy);
    }

    void onlyTheShowLineCounts() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SingleInstance first(dir.path().toStdString());
        int shows = 0;
        QCOMPARE(first.Claim([&] { ++shows; }), SingleInstance::INSTANCE_FIRST);

        // Talks to the first copy's socket directly: of the three lines sent, only the exact line
        // show triggers the callback.
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(first.socketPath()));
        QVERIFY(socket.waitForConnected(1000));
        socket.write("hello\nshow\nshowing\n");
        QVERIFY(socket.waitForBytesWritten(1000));
        QTRY_COMPARE(shows, 1);
        socket.write(QByteArray(200, 'x'));  // no line end: dropped, connection closed
        QVERIFY(socket.waitForBytesWritten(1000));
        // Polling the socket state shows the first copy closed its end; shows staying at 1 shows
        // the unterminated data did not count.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(shows, 1);
    }

    void theFirstCopyLeavesNothingBehind() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The inner block ends the first copy's lifetime, so the checks after it see what its
        // destructor left behind.
        std::string lock, socket;
        {
            SingleInstance first(dir.path().toStdString());
            QCOMPARE(first.Claim([] {}), SingleInstance::INSTANCE_FIRST);
            lock = first.lockPath();
            socket = first.socketPath();
            QVERIFY(QFile::exists(QString::fromStdString(socket)));
        }
        QVERIFY(!QFile::exists(QString::fromStdString(lock)));
        QVERIFY(!QFile::exists(QString::fromStdString(socket)));
        // With nothing left behind, the next client becomes first again.
        QCOMPARE(RunClient(dir.path()), kFirstCopy);
    }
};

}  // namespace qv519

// No GUI is needed; QProcess and QLocalSocket only need the core event loop.
QTEST_GUILESS_MAIN(qv519::InstanceTest)
#include "instance_test.moc"
