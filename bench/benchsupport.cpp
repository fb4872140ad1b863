/*
 * Runs the real dashboard on a pseudo-terminal and bare SQLite on a log of its own, and supplies
 * the clocks, log files and figures to compare them with. A Feeder's thread writes a computed byte
 * stream to the master end of the line; the RunningProgram's dashboard reads the slave end, and
 * its record count signal updates the counters and ends waitForCommitted(). Both sides get their
 * log from makeLog(), so they can start from the same records. Times come from the one steady
 * clock behind nowNs(), so those of different threads can be subtracted. A Feeder keeps a
 * reference to the line, so it must be destroyed before the line's owner.
 */
#include "bench/benchsupport.h"

#include "logging/logschema.h"
#include "windows/messagebox.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

// Call it before the QApplication is constructed, which is when Qt picks its platform plugin. A
// variable that is set but empty counts as unset.
void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QCommandLineOption folderOption()
{
    return QCommandLineOption(
        QStringLiteral("dir"),
        QStringLiteral("Folder for the log files (default: %1).").arg(QDir::tempPath()),
        QStringLiteral("path"), QDir::tempPath());
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes a time on nowNs()'s clock, which on Linux is CLOCK_MONOTONIC. As the time is absolute, a
// sleep cut short by a signal is just started again with the same argument, and a time already
// past returns at once. 2,500,000,000 splits into 2 s and 500,000,000 ns.
void sleepUntilNs(qint64 dueNs)
{
    const timespec due{time_t(dueNs / 1000000000), long(dueNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

ChannelIndex channelOfPair(qint64 pair)
{
    return static_cast<ChannelIndex>(pair % channelCount);
}

namespace {
// Pairs 0 to 7 carry 1, pairs 8 to 15 carry 2, and so on to 255 in pairs 2032 to 2039; pair 2040
// starts again at 1.
int valueOfPair(qint64 pair)
{
    // One step per round over the eight channels, through 1 to 255, so each value differs from
    // the channel's last one (a 0 would read like an unticked channel's "0").
    return 1 + static_cast<int>((pair / channelCount) % 255);
}
} // namespace

QString readingOfPair(qint64 pair)
{
    return QString::number(valueOfPair(pair));
}

// Each pair is two bytes: the channel as an ASCII digit, then the value as one raw byte. Byte 16
// opens pair 8 and is '0'; byte 17 is the value 2. The stream depends on the index alone, so a
// reading can be checked against readingOfPair() without storing what was sent.
char streamByte(qint64 index)
{
    const qint64 pair = index / 2;
    return index % 2 == 0 ? char('0' + channelOfPair(pair)) : char(valueOfPair(pair));
}

// ---- Feeder

Feeder::Feeder(PtyPair &line, qint64 bytes, double bytesPerSecond)
    : line_(line), bytes_(bytes), bytesPerSecond_(bytesPerSecond)
{
}

// A rate of 0 is what makes run() choose the unpaced loop. That loop keeps no time for each byte,
// so writeNs_ is not allocated here.
std::unique_ptr<Feeder> Feeder::asFastAsTaken(PtyPair &line, qint64 bytes)
{
    return std::unique_ptr<Feeder>(new Feeder(line, bytes, 0));
}

std::unique_ptr<Feeder> Feeder::paced(PtyPair &line, qint64 bytes, double bytesPerSecond)
{
    auto feeder = std::unique_ptr<Feeder>(new Feeder(line, bytes, bytesPerSecond));
    // One slot for each byte, allocated before start() so that the thread never sees the array
    // change.
    feeder->writeNs_ = std::make_unique<std::atomic<qint64>[]>(bytes);
    return feeder;
}

// The flag must be set before the join, or a feeder on a full line would go on until all its bytes
// were taken. A Feeder that was never started has no thread to join.
Feeder::~Feeder()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Feeder::start()
{
    // Non-blocking, so that a full line never keeps the feeder from seeing it is to stop.
    const int fd = line_.masterFd();
    // The flags already set are kept; only O_NONBLOCK is added.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Start a Feeder once only: assigning over a thread that is still joinable ends the process.
    thread_ = std::thread([this] { run(); });
}

// Returns true once all the bytes are written, and false on an error as well as on a stop. Both
// loops store the result in failed_, so a feeder stopped in the middle of a write counts as failed
// too.
bool Feeder::write(const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        if (stopping_)
            return false;
        // The line may take only part: if 1000 of 4096 bytes go in, the next turn offers the
        // remaining 3096.
        const ssize_t n = ::write(line_.masterFd(), bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Waits for room, but 100 ms at most, so that stopping_ is looked at again even when
            // nobody reads the line.
            pollfd room{line_.masterFd(), POLLOUT, 0};
            ::poll(&room, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void Feeder::run()
{
    if (bytesPerSecond_ > 0)
        runPaced();
    else
        runAsFastAsTaken();
    // Read on this thread, as the figure is that of the calling thread, and before finished_ is
    // set, which marks the results as complete.
    cpuSeconds_ = threadCpuSeconds();
    finished_ = true;
}

void Feeder::runAsFastAsTaken()
{
    // Chunks as large as a pseudo-terminal's buffer: the write blocks whenever the program is
    // behind, so the line runs exactly as fast as the program takes it.
    constexpr qint64 chunkSize = 4096;
    QByteArray chunk;
    chunk.reserve(chunkSize);
    // The inner loop advances `sent`, and the last chunk is whatever remains: 10,000 bytes go as
    // 4096, 4096 and 1808. The descriptor is non-blocking, so the waiting for the program takes
    // place in write()'s poll.
    for (qint64 sent = 0; sent < bytes_ && !failed_ && !stopping_;) {
        chunk.clear();
        for (const qint64 end = std::min(bytes_, sent + chunkSize); sent < end; ++sent)
            chunk.append(streamByte(sent));
        // Taken before the write, so that a rate counted from it includes the first chunk; 0 means
        // not yet taken.
        if (firstWriteNs_ == 0)
            firstWriteNs_ = nowNs();
        failed_ = !write(chunk);
    }
}

void Feeder::runPaced()
{
    // Each byte on its own at its due time, as the unit's UART sends them; the due times are
    // absolute, so a late wake-up never slows the rate down.
    const qint64 startNs = nowNs();
    for (qint64 index = 0; index < bytes_ && !failed_ && !stopping_; ++index) {
        // Computed from the index each time, so rounding does not add up: at 1920 bytes/s, byte
        // 1920 is due exactly 1 s after the start.
        sleepUntilNs(startNs + qint64(std::llround(index * 1e9 / bytesPerSecond_)));
        const qint64 writtenNs = nowNs();
        if (index == 0)
            firstWriteNs_ = writtenNs;
        // Stored before the byte goes out, so that whoever sees the byte's effect finds its time
        // already there.
        writeNs_[index].store(writtenNs, std::memory_order_release);
        failed_ = !write(QByteArray(1, streamByte(index)));
    }
}

// ---- RunningProgram

RunningProgram::RunningProgram(const QString &folder, const QString &startingLog)
    : dir_(QDir(folder).filePath(QStringLiteral("daq-bench-XXXXXX"))),
      logPath_(dir_.filePath(QStringLiteral("daq.mdb")))
{
    // A box would wait for a person; the benchmark reports its text and stops instead.
    Messages::setHandler([this](const Messages::Request &request) {
        error_ = request.prompt;
        return int(Messages::Ok);
    });
    QString why;
    if (!dir_.isValid())
        error_ = QStringLiteral("cannot make a folder in %1").arg(folder);
    else if (!makeLog(logPath_, startingLog, &why))
        error_ = why;
    else if (!line_.isValid())
        error_ = QStringLiteral("cannot open a pseudo-terminal");
    // session_ and frame_ are still null here, so callers must check isRunning() before they ask
    // for a label or the grid.
    if (!error_.isEmpty())
        return;

    DashboardOptions options;
    options.port1Device = line_.slavePath();
    options.logPath = logPath_;
    session_ = std::make_unique<DashboardSession>(options);
    // Connected before startUp(), so that errors while loading are caught too. Ending the wait at
    // once spares the caller the whole stall limit.
    QObject::connect(session_.get(), &DashboardSession::errorOccurred, [this](const QString &m) {
        error_ = m;
        if (waiting_)
            waiting_->quit();
    });
    frame_ = std::make_unique<MainWindow>(*session_);
    frame_->startUp();
    if (!session_->isLoaded()) {
        // A message from the session or a box says more than this general one, so it is kept.
        if (error_.isEmpty())
            error_ = QStringLiteral("the dashboard did not load");
        return;
    }

    // gridViewport() uses the grid without a check and relies on this one.
    if (!frame_->findChild<QAbstractItemView *>(QStringLiteral("fg"))) {
        error_ = QStringLiteral("the dashboard lacks its grid fg");
        return;
    }
    // Ticked as an operator ticks them, so every value shows on its label.
    for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
        auto *box = frame_->findChild<QCheckBox *>(QStringLiteral("Check1_%1").arg(channel));
        if (!box || !readingLabel(channel)) {
            error_ = QStringLiteral("the dashboard lacks Check1_%1 or Label2_%1").arg(channel);
            return;
        }
        box->setChecked(true);
    }
    // Connected only now, after loading, so that changes of the count's text during startup are
    // not taken for records.
    QObject::connect(session_->readings(), &ChannelReadings::recordCountTextChanged, [this] {
        ++committed_;
        lastCommitNs_ = nowNs();
        if (committed_ >= target_ && waiting_)
            waiting_->quit();
    });

    // The first show and paint are over before anything is measured.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

RunningProgram::~RunningProgram()
{
    // The window was built on *session_, so it goes first. The message handler captures `this` and
    // is removed last, as a box raised while the two are closing must still find it.
    frame_.reset();
    session_.reset();
    Messages::setHandler({});
}

QLabel *RunningProgram::readingLabel(ChannelIndex channel) const
{
    return frame_->findChild<QLabel *>(QStringLiteral("Label2_%1").arg(channel));
}

QWidget *RunningProgram::gridViewport() const
{
    return frame_->findChild<QAbstractItemView *>(QStringLiteral("fg"))->viewport();
}

// Waits until `count` records have been saved since the program started, not since this call.
// Returns false on a stall or on any error, even one reported after the count was reached.
bool RunningProgram::waitForCommitted(qint64 count, int stallSeconds)
{
    QEventLoop loop;
    const qint64 stallNs = qint64(stallSeconds) * 1000000000;
    const qint64 waitStartNs = nowNs();
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        // Before the first commit of this wait the stall is counted from the wait's start, as the
        // last commit may be long past. The check runs once a second, so a 10 s limit takes effect
        // after 10 to 11 s.
        if (nowNs() - std::max(lastCommitNs_, waitStartNs) > stallNs) {
            error_ = QStringLiteral("no record saved for %1 s, after %2 of %3")
                         .arg(stallSeconds)
                         .arg(committed_)
                         .arg(count);
            loop.quit();
        }
    });
    watchdog.start(1000);
    target_ = count;
    waiting_ = &loop;
    // If the count is already reached, no further signal may come to end the loop, so it must not
    // be entered.
    if (committed_ < count && isRunning())
        loop.exec();
    // The loop is a local variable; a signal that comes after this return must not reach it.
    waiting_ = nullptr;
    return committed_ >= count && isRunning();
}

// ---- RawLog

namespace {
// LogStore's settings: each commit synced to the write-ahead log, the log cut back after
// checkpoints, a busy timeout. Kept the same by hand: logging/logstore.cpp.
const char *const storePragmas[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    "PRAGMA journal_size_limit=67108864",
};
constexpr int busyTimeoutMs = 5000;
// What Qt's SQLite driver passes for a read-write connection.
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;

// The placeholders are bound by position in RawLog::insert(): 1 the serial, 2 the time, 3 to 10
// the sensors. The order here and there must agree.
const char *const insertFullRecord =
    R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3", "Sensor4",)"
    R"( "Sensor5", "Sensor6", "Sensor7", "Sensor8") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
} // namespace

RawLog::RawLog(const QString &folder, const QString &startingLog)
    : dir_(QDir(folder).filePath(QStringLiteral("daq-bench-raw-XXXXXX")))
{
    const QString path = dir_.filePath(QStringLiteral("daq.mdb"));
    if (!dir_.isValid()) {
        error_ = QStringLiteral("cannot make a folder in %1").arg(folder);
        return;
    }
    if (!makeLog(path, startingLog, &error_))
        return;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, openFlags, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails; it holds the error text
        // for fail() and is closed by the destructor.
        fail("open");
        return;
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    for (const char *pragma : storePragmas) {
        if (sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(pragma);
            return;
        }
    }
    if (sqlite3_prepare_v2(db_, insertFullRecord, -1, &insert_, nullptr) != SQLITE_OK)
        fail("prepare");
}

RawLog::~RawLog()
{
    // The statement must go first, as sqlite3_close() refuses a connection that still has one.
    // Both calls accept null.
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

bool RawLog::insert(qint64 serial)
{
    static const std::string dateTime = "2026-01-01 12:00:00.000";
    const std::string serialText = std::to_string(serial);
    // Cycles through 1 to 255: serial 254 gives 255 and serial 255 gives 1.
    const std::string reading = std::to_string(1 + serial % 255);
    // SQLITE_TRANSIENT has SQLite copy the text, as these strings end with this call while the
    // bindings stay on the statement. dateTime is static and outlives it, so it needs no copy.
    sqlite3_bind_text(insert_, 1, serialText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 2, dateTime.c_str(), -1, SQLITE_STATIC);
    for (int field = 3; field <= 10; ++field)
        sqlite3_bind_text(insert_, field, reading.c_str(), -1, SQLITE_TRANSIENT);
    const bool done = sqlite3_step(insert_) == SQLITE_DONE;
    // Without the reset the next call's binds would be refused. The result of the step is kept
    // before it.
    sqlite3_reset(insert_);
    return done || fail("insert");
}

// Always returns false, so that a caller can return it directly. Call it right after the failing
// step, since SQLite keeps the message of the latest call only.
bool RawLog::fail(const char *step)
{
    error_ =
        QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(sqlite3_errmsg(db_)));
    return false;
}

// ---- resources

bool makeLog(const QString &path, const QString &startingLog, QString *error)
{
    if (startingLog.isEmpty())
        return createLogFile(path, error);
    // QFile::copy() never overwrites, so an existing file at `path` is a failure. Only the main
    // file is copied; records still in a write-ahead log beside it would be left behind.
    if (QFile::copy(startingLog, path))
        return true;
    *error = QStringLiteral("cannot copy %1 to %2").arg(startingLog, path);
    return false;
}

bool fillLog(const QString &path, qint64 records, QString *error)
{
    const QString connection = QStringLiteral("bench-fill");
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // The synchronous setting cannot change inside a transaction, so it comes first. The
        // recursion counts from 0 up to :records and the final WHERE drops the 0: 3 records get
        // the serials 1, 2 and 3, and 0 records insert nothing.
        filled = db.open() && query.exec(QStringLiteral("PRAGMA synchronous=OFF")) &&
                 db.transaction() && query.prepare(QStringLiteral(R"sql(
                     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < :records)
                     INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3",
                                      "Sensor4", "Sensor5", "Sensor6", "Sensor7", "Sensor8")
                     SELECT i, strftime('%Y-%m-%d %H:%M:%f', :start, printf('+%.3f seconds', i / 960.0)),
                            i % 256, (i + 1) % 256, (i + 2) % 256, (i + 3) % 256, (i + 4) % 256,
                            (i + 5) % 256, (i + 6) % 256, (i + 7) % 256
                     FROM n WHERE i > 0)sql"));
        if (filled) {
            query.bindValue(QStringLiteral(":records"), records);
            query.bindValue(QStringLiteral(":start"), QStringLiteral("2026-01-01 00:00:00"));
            // The whole log in the main file, so that a copy of it needs no write-ahead log.
            filled = query.exec() && db.commit() &&
                     query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        if (!filled) {
            // A failed statement leaves its error on the query; a failed open or commit leaves it
            // on the database.
            const QSqlError why = query.lastError().isValid() ? query.lastError() : db.lastError();
            *error = QStringLiteral("cannot fill %1: %2").arg(path, why.text());
        }
    }
    // Qt requires that no database or query object still uses a connection when it is removed,
    // hence the inner block above.
    QSqlDatabase::removeDatabase(connection);
    return filled;
}

// Returns -1 when the log cannot be read, which a caller can tell from the 0 of an empty log.
qint64 storedRecords(const QString &logPath)
{
    const QString connection = QStringLiteral("bench-count");
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(logPath);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next())
            count = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(connection);
    return count;
}

// Takes the number from the VmRSS line: "VmRSS: 51200 kB" gives 51200 * 1024 / 10^6 = 52.4 MB.
// Returns -1 when the file or the line is not there.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // The kernel counts in KiB; the goals are in MB of 10^6 bytes.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() * 1024 / 1e6;
    }
    return -1;
}

namespace {
double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

// User and system time of all the process's threads, a Feeder's included, but not of child
// processes still running.
double processCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_SELF);
}

double threadCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_THREAD);
}

// Takes its own copy, as sorting reorders it. An empty list gives an empty Spread, since there is
// no last element to read.
Spread spreadOfNs(std::vector<qint64> durations)
{
    if (durations.empty())
        return {};
    std::sort(durations.begin(), durations.end());
    // Nearest rank: the smallest duration that at least p of all durations do not exceed.
    const auto at = [&](double p) {
        // Of 40 durations p50 has rank 20, and p99 has rank 40, as 39.6 rounds up, which is the
        // longest one. Ranks count from 1, hence the subtraction.
        const auto rank = static_cast<size_t>(std::ceil(p * double(durations.size())));
        return durations[std::max<size_t>(rank, 1) - 1] / 1e6;
    };
    return {at(0.50), at(0.99), durations.back() / 1e6};
}

// A figure equal to its goal meets AtLeast but not Below: 0.85 passes ">= 0.85", and 300 fails "<
// 300". The result is returned so that callers can gather it into their exit code.
bool reportGoal(const char *what, double figure, Goal relation, double goal, const char *unit)
{
    const bool met = relation == Goal::AtLeast ? figure >= goal : figure < goal;
    std::printf("  %-40s %12.3f %-10s goal %s %g: %s\n", what, figure, unit,
                relation == Goal::AtLeast ? ">=" : "<", goal, met ? "met" : "NOT MET");
    return met;
}

} // namespace bench
