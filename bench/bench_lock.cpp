// bench-lock: the program receiving at the unit's line rate while another connection to its log
// (an operator's sqlite3 shell, a backup) holds the write lock for a few seconds. The operator
// should not notice: no stall of the UI thread, no receipt lost, and every record that waited
// saved soon after the lock is released.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/runningprogram.h"
#include "bench/uistalls.h"
#include "logging/logfile.h"

#include <QCommandLineParser>
#include <QDir>

#include <sqlite3.h>

#include <cstdio>
#include <thread>

namespace {

// Another writer on a thread and a connection of its own: from `fromNs` on, it holds the log's
// write lock (BEGIN IMMEDIATE) for `holdNs`, then commits.
class LockHolder
{
public:
    // The lambda captures by value, so the thread has its own copy of the path and of both times
    // after the constructor returns. It also captures `this`, so the object must stay in place
    // until the thread is joined.
    LockHolder(const QString &logPath, qint64 fromNs, qint64 holdNs)
        : thread_([=, this] { hold(logPath, fromNs, holdNs); })
    {
    }
    // Destroying a std::thread that is still joinable ends the process, so the early return paths
    // rely on this join.
    ~LockHolder() { finish(); }

    // Blocks until the hold is over. The join also makes the thread's writes to the result fields
    // visible to the caller, so the getters are only meaningful after it. A second call does
    // nothing, which lets main() call it before the destructor does.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // After finish(): when the lock was taken and released, or why it was not.
    qint64 takenNs() const { return takenNs_; }
    qint64 releasedNs() const { return releasedNs_; }
    QString error() const { return error_; }

private:
    // Runs on the thread. It leaves its outcome in the fields: both times set on success, or
    // `releasedNs_` still 0 and `error_` filled if any step failed.
    void hold(const QString &logPath, qint64 fromNs, qint64 holdNs)
    {
        sqlite3 *db = nullptr;
        // Kept in a named variable so that the pointer passed to sqlite3_open_v2 stays valid
        // during the call.
        const QByteArray uri = LogFile::openUri(logPath).toUtf8();
        bench::sleepUntilNs(fromNs);
        // Without SQLITE_OPEN_CREATE a missing log is an error here, not a new empty file.
        if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                            nullptr) == SQLITE_OK) {
            // The program may be in the middle of a commit when the lock is asked for; the timeout
            // makes BEGIN IMMEDIATE wait for it instead of failing at once.
            sqlite3_busy_timeout(db, LogFile::busyTimeoutMs);
            // A plain BEGIN would take no lock until the first write, and this transaction writes
            // nothing.
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                // Read once the lock is granted, so time spent waiting for it does not shorten the
                // hold: asked for at 3.0 s and granted at 3.2 s, a 3 s hold ends at 6.2 s.
                takenNs_ = bench::nowNs();
                bench::sleepUntilNs(takenNs_ + holdNs);
                if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                    releasedNs_ = bench::nowNs();
            }
        }
        // The message has to be read before the handle is closed.
        if (releasedNs_ == 0)
            error_ = QString::fromUtf8(sqlite3_errmsg(db));
        // SQLite hands back a handle even when opening fails, so the close is needed on every
        // path; it also rolls back a transaction left open.
        sqlite3_close(db);
    }

    // In both times 0 means that the event has not happened.
    qint64 takenNs_ = 0;
    qint64 releasedNs_ = 0;
    QString error_;
    // Declared last so that the fields above are initialised before the thread starts writing to
    // them.
    std::thread thread_;
};

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    bench::StallTimingApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The program at the line rate while another connection holds the lock."));
    parser.addHelpOption();
    const QCommandLineOption before(
        QStringLiteral("before"),
        QStringLiteral("Seconds of the line before the lock (default 3)."), QStringLiteral("s"),
        QStringLiteral("3"));
    const QCommandLineOption hold(QStringLiteral("hold"),
                                  QStringLiteral("Seconds the lock is held (default 3)."),
                                  QStringLiteral("s"), QStringLiteral("3"));
    const QCommandLineOption after(
        QStringLiteral("after"), QStringLiteral("Seconds of the line after the lock (default 4)."),
        QStringLiteral("s"), QStringLiteral("4"));
    const QCommandLineOption rate(
        QStringLiteral("pairs-per-second"),
        QStringLiteral("Selector and value pairs a second (default 480)."), QStringLiteral("n"),
        QStringLiteral("480"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({before, hold, after, rate, folder});
    parser.process(app);
    const double beforeSeconds = parser.value(before).toDouble();
    const double holdSeconds = parser.value(hold).toDouble();
    const double afterSeconds = parser.value(after).toDouble();
    // A pair is two bytes, so the default 480 pairs give 960 bytes a second.
    const double bytesPerSecond = 2 * parser.value(rate).toDouble();
    if (beforeSeconds < 0 || holdSeconds <= 0 || afterSeconds < 0 || bytesPerSecond <= 0)
        parser.showHelp(2);
    // One receipt is expected per byte: by default (3 + 3 + 4) s at 960 bytes a second makes 9600.
    const auto receipts = qint64((beforeSeconds + holdSeconds + afterSeconds) * bytesPerSecond);

    bench::RunningProgram program(parser.value(folder));
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return 1;
    }
    std::printf("lock: %g bytes/s for %g s, the write lock held by another connection for %g s "
                "from %g s on; log file in %s\n",
                bytesPerSecond, beforeSeconds + holdSeconds + afterSeconds, holdSeconds,
                beforeSeconds, qPrintable(QDir(parser.value(folder)).absolutePath()));
    // Has to come before the feeder starts, because the figures below are worked out from the list
    // of commits.
    program.keepCommits();
    const auto feeder = bench::Feeder::paced(program.line(), receipts, bytesPerSecond);
    // Drops the stalls of the program's start, leaving those that occur while the line is running.
    app.resetStalls();
    feeder->start();
    LockHolder lock(program.logPath(), bench::nowNs() + qint64(beforeSeconds * 1e9),
                    qint64(holdSeconds * 1e9));
    // A failed wait does not end the run: the figures are still printed, and `saved` makes the
    // exit status 1.
    const bool saved = program.waitForCommitted(receipts, int(holdSeconds) + 10);
    // The wait can give up while bytes are still being sent. Events go on being processed until
    // the feeder ends, and its write times are read only after that.
    while (!feeder->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    lock.finish();
    if (!lock.error().isEmpty() || lock.takenNs() == 0) {
        std::fprintf(stderr, "lock: not held: %s\n", qPrintable(lock.error()));
        return 1;
    }
    const qint64 released = lock.releasedNs();
    // The records of every byte written before the release, and when the count caption
    // first counted them all.
    qint64 waiting = 0;
    // The bound is tested first, so writeNs() is never asked for a byte past the last one. By
    // default the release comes about 6 s in, so `waiting` ends near 5760.
    while (waiting < receipts && feeder->writeNs(waiting) <= released)
        ++waiting;
    qint64 counted = 0;
    qint64 countedDuringLock = 0;
    qint64 caughtUpNs = -1;
    // `counted` is a running total over the commits in order. The catch-up time is that of the
    // first commit at or after the release whose total reaches `waiting`; it stays -1 if there is
    // none.
    for (const bench::RunningProgram::Commit &commit : program.commits()) {
        counted += commit.records;
        if (commit.ns > lock.takenNs() && commit.ns < released)
            countedDuringLock += commit.records;
        if (caughtUpNs < 0 && counted >= waiting && commit.ns >= released)
            caughtUpNs = commit.ns;
    }
    std::printf("  lock held %.3f s; records counted while it was held %lld\n",
                (released - lock.takenNs()) / 1e9, qlonglong(countedDuringLock));
    // The last figure is negative when the stall ended before the release.
    std::printf("  longest stall of the UI thread: %.3f ms, %s, ended %.3f s after the "
                "release\n",
                app.longestStallMs(), qPrintable(app.longestStallEvent()),
                (app.longestStallEndNs() - released) / 1e9);
    if (!program.isRunning())
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
    const qint64 stored = bench::storedRecords(program.logPath());
    std::printf("  receipts sent %lld, records counted %lld, stored %lld\n", qlonglong(receipts),
                qlonglong(program.committed()), qlonglong(stored));
    bool met = bench::reportGoal("longest stall of the UI thread", app.longestStallMs(),
                                 bench::Goal::AtMost, 50, "ms");
    met &=
        bench::reportGoal("receipts lost", double(receipts - stored), bench::Goal::AtMost, 0, "");
    // Records that never caught up count as an infinite delay, which misses the goal. Using &=
    // rather than && has every goal reported even after one is missed.
    met &= bench::reportGoal("release -> every waiting record counted",
                             caughtUpNs < 0 ? qInf() : (caughtUpNs - released) / 1e9,
                             bench::Goal::AtMost, 1, "s");
    return met && saved ? 0 : 1;
}
