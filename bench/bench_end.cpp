// bench-end: the program's end, by the frame's close box, on a disk that makes it slow: each
// sync 2 s slower (libdaqslowsync), or the log's write lock held by another connection past the
// busy timeout. The window goes on answering all the while: the longest handling of one event
// on the UI thread from the close to the end.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/runningprogram.h"
#include "bench/uistalls.h"
#include "logging/logfile.h"
#include "windows/mainwindow.h"
#include "windows/messagebox.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <sqlite3.h>

#include <cstdio>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace {
const char *const slowSyncVariable = "DAQ_SLOW_SYNC_MS";

// The slow disk's switch, when libdaqslowsync was put before the C library.
using SetSlowSync = void (*)(long);
SetSlowSync slowSyncSwitch()
{
    return reinterpret_cast<SetSlowSync>(::dlsym(RTLD_DEFAULT, "daqSetSlowSyncMs"));
}

// Runs this program again with libdaqslowsync before the C library, its syncs as fast as the
// disk's until the benchmark slows them; returns its exit status.
int againOnTheSlowDisk(char *argv[])
{
    const QByteArray library = QFile::encodeName(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libdaqslowsync.so")));
    ::setenv("LD_PRELOAD", library.constData(), 1);
    ::setenv(slowSyncVariable, "0", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("bench-end: cannot run itself again");
    return 1;
}

// Another connection that takes the log's write lock (BEGIN IMMEDIATE) and holds it for
// `holdNs`, on a thread of its own.
class LockHolder
{
public:
    LockHolder(const QString &logPath, qint64 holdNs)
        : thread_([=, this] { hold(logPath, holdNs); })
    {
        while (!taken_ && !failed_)
            std::this_thread::yield();
    }
    ~LockHolder() { thread_.join(); }
    bool isHeld() const { return taken_; }
    qint64 releasedNs() const { return releasedNs_; }

private:
    void hold(const QString &logPath, qint64 holdNs)
    {
        sqlite3 *db = nullptr;
        const QByteArray uri = LogFile::openUri(logPath).toUtf8();
        if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, LogFile::busyTimeoutMs);
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                const qint64 taken = bench::nowNs();
                taken_ = true;
                bench::sleepUntilNs(taken + holdNs);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                releasedNs_ = bench::nowNs();
            }
        }
        failed_ = !taken_;
        sqlite3_close(db);
    }

    std::atomic<bool> taken_ = false;
    std::atomic<bool> failed_ = false;
    std::atomic<qint64> releasedNs_ = 0;
    std::thread thread_;
};
} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    bench::StallTimingApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The program's end on a slow disk or a locked log."));
    parser.addHelpOption();
    const QCommandLineOption disk(QStringLiteral("disk"),
                                  QStringLiteral("slow (each sync slower) or locked."),
                                  QStringLiteral("kind"), QStringLiteral("slow"));
    const QCommandLineOption syncMs(
        QStringLiteral("sync-ms"),
        QStringLiteral("Milliseconds more for each sync of the slow disk (default 2000)."),
        QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption hold(
        QStringLiteral("hold"),
        QStringLiteral("Seconds the lock is held from the close on (default 8)."),
        QStringLiteral("s"), QStringLiteral("8"));
    const QCommandLineOption seconds(
        QStringLiteral("seconds"),
        QStringLiteral("Seconds of the line at 960 receipts/s before the close (default 3)."),
        QStringLiteral("s"), QStringLiteral("3"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({disk, syncMs, hold, seconds, folder});
    parser.process(app);
    const bool slow = parser.value(disk) == u"slow";
    if (!slow && parser.value(disk) != u"locked")
        parser.showHelp(2);
    if (slow && !slowSyncSwitch())
        return againOnTheSlowDisk(argv);

    constexpr double bytesPerSecond = 960;
    const auto receipts = qint64(parser.value(seconds).toDouble() * bytesPerSecond);
    bench::RunningProgram program(parser.value(folder));
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return 1;
    }
    // The end's question about records not saved is answered "Try Again" until the lock goes.
    int asked = 0;
    Messages::setHandler([&asked](const Messages::Request &request) {
        if (request.choices.isEmpty())
            return int(Messages::Ok);
        ++asked;
        return 0;
    });
    const auto feeder = bench::Feeder::paced(program.line(), receipts, bytesPerSecond);
    feeder->start();
    if (!program.waitForCommitted(receipts))
        std::fprintf(stderr, "program: not every record saved before the close\n");
    while (!feeder->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The last second of records still waits for the disk when the operator closes.
    const auto lastSecond =
        bench::Feeder::paced(program.line(), qint64(bytesPerSecond), bytesPerSecond);
    lastSecond->start();
    while (!lastSecond->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::unique_ptr<LockHolder> lock;
    if (slow)
        slowSyncSwitch()(parser.value(syncMs).toLong());
    else
        lock = std::make_unique<LockHolder>(program.logPath(),
                                            qint64(parser.value(hold).toDouble() * 1e9));
    if (lock && !lock->isHeld()) {
        std::fprintf(stderr, "lock: not held\n");
        return 1;
    }
    QMainWindow *frame = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<MainWindow *>(widget))
            frame = main;
    QEventLoop ending;
    QObject::connect(&program.session(), &DashboardSession::ended, &ending, &QEventLoop::quit);
    app.resetStalls();
    const qint64 closedNs = bench::nowNs();
    QTimer::singleShot(0, frame, [frame] { frame->windowHandle()->close(); });
    ending.exec();
    const qint64 endedNs = bench::nowNs();
    if (slow)
        slowSyncSwitch()(0);
    lock.reset();

    const qint64 received = program.session().recording().receivedCount();
    const qint64 stored = bench::storedRecords(program.logPath());
    std::printf(
        "end: the close box after %lld receipts at 960/s, on a %s\n", qlonglong(received),
        slow ? qPrintable(
                   QStringLiteral("disk whose syncs take %1 ms more").arg(parser.value(syncMs)))
             : qPrintable(QStringLiteral("log whose write lock another connection "
                                         "holds for %1 s")
                              .arg(parser.value(hold))));
    std::printf("  the end took %.3f s; the operator was asked %d times about records not "
                "saved\n",
                (endedNs - closedNs) / 1e9, asked);
    std::printf("  longest stall of the UI thread: %.3f ms, %s\n", app.longestStallMs(),
                qPrintable(app.longestStallEvent()));
    std::printf("  records received %lld, stored %lld\n", qlonglong(received), qlonglong(stored));
    bool met = bench::reportGoal("longest stall of the UI thread", app.longestStallMs(),
                                 bench::Goal::AtMost, 50, "ms");
    met &= bench::reportGoal("records lost", double(received - stored), bench::Goal::AtMost, 0, "");
    return met ? 0 : 1;
}
