#pragma once

#include "acquisition/channelreadings.h"
#include "session/dashboardsession.h"
#include "windows/mainwindow.h"
#include "tests/support/ptypair.h"

#include <QCommandLineOption>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QEventLoop;
class QLabel;
struct sqlite3;
struct sqlite3_stmt;

// What the benchmarks share: the whole program offscreen on a pseudo-terminal and a real log
// file, the far end of its line, and readings of this process's resources.
namespace bench {

// Before the QApplication: the benchmarks run the program without a display unless told
// otherwise.
void useOffscreenUnlessSet();

// --dir: the folder for the log files, on the disk to be measured; the temp folder by default.
QCommandLineOption folderOption();

// Nanoseconds on the monotonic clock, comparable between threads, and a sleep until such a time.
qint64 nowNs();
void sleepUntilNs(qint64 dueNs);

// The unit's stream: selector and value pairs over the eight channels in turn. Byte 2k is the
// selector of pair k, byte 2k + 1 its value: never 0, and never the value the channel had
// before, so every value changes its reading label.
char streamByte(qint64 index);
ChannelIndex channelOfPair(qint64 pair);
QString readingOfPair(qint64 pair);

// The far end of the line on a thread of its own: writes the first `bytes` bytes of the
// stream, either as fast as the line takes them or paced at a fixed byte rate. Destroying it
// stops it, even while the program has stopped reading.
class Feeder
{
public:
    static std::unique_ptr<Feeder> asFastAsTaken(PtyPair &line, qint64 bytes);
    // Keeps the time of each write, so that a reading can be traced back to its byte.
    static std::unique_ptr<Feeder> paced(PtyPair &line, qint64 bytes, double bytesPerSecond);
    ~Feeder();

    void start();
    bool isFinished() const { return finished_; }
    bool failed() const { return failed_; }
    qint64 firstWriteNs() const { return firstWriteNs_; }
    // Only when paced, and only for bytes already written.
    qint64 writeNs(qint64 index) const { return writeNs_[index].load(std::memory_order_acquire); }
    // The feeder thread's own CPU time, once finished: not the program's.
    double cpuSeconds() const { return cpuSeconds_; }

private:
    Feeder(PtyPair &line, qint64 bytes, double bytesPerSecond);
    void run();
    void runAsFastAsTaken();
    void runPaced();
    bool write(const QByteArray &bytes);

    PtyPair &line_;
    const qint64 bytes_;
    const double bytesPerSecond_;
    std::unique_ptr<std::atomic<qint64>[]> writeNs_;
    std::atomic<qint64> firstWriteNs_ = 0;
    std::atomic<bool> finished_ = false;
    std::atomic<bool> failed_ = false;
    std::atomic<bool> stopping_ = false;
    double cpuSeconds_ = 0;
    std::thread thread_;
};

// The program as the operator runs it, offscreen: the main window with the dashboard open,
// port 1 on a pseudo-terminal, a log file in a temporary folder (new, or a copy of
// `startingLog`), every channel ticked.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &folder, const QString &startingLog = {});
    ~RunningProgram();

    // False when the program could not start; error() says why.
    bool isRunning() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    PtyPair &line() { return line_; }
    QString logPath() const { return logPath_; }
    DashboardSession &session() { return *session_; }
    QLabel *readingLabel(ChannelIndex channel) const;
    // Where the log grid paints its rows.
    QWidget *gridViewport() const;

    // Records saved so far, counted at each change of the record count, and when the last one
    // was saved.
    qint64 committed() const { return committed_; }
    qint64 lastCommitNs() const { return lastCommitNs_; }
    // Runs the program until `count` records are saved. False when it fails or goes
    // `stallSeconds` without saving a record.
    bool waitForCommitted(qint64 count, int stallSeconds = 30);

private:
    QTemporaryDir dir_;
    QString logPath_;
    PtyPair line_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<MainWindow> frame_;
    qint64 committed_ = 0;
    qint64 lastCommitNs_ = 0;
    qint64 target_ = 0;
    QEventLoop *waiting_ = nullptr;
    QString error_;
};

// A log file written straight through SQLite's C API with LogStore's settings: the baseline the
// program's logging is measured against, in a folder of the same disk (new, or a copy of
// `startingLog`).
class RawLog
{
public:
    explicit RawLog(const QString &folder, const QString &startingLog = {});
    ~RawLog();
    RawLog(const RawLog &) = delete;
    RawLog &operator=(const RawLog &) = delete;

    bool isOpen() const { return insert_ != nullptr; }
    QString error() const { return error_; }
    // One full record (all ten fields) in an autocommit insert, synced when it returns.
    bool insert(qint64 serial);

private:
    bool fail(const char *step);

    QTemporaryDir dir_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    QString error_;
};

// A log file at `path`: a new one, or a copy of `startingLog` when one is given.
bool makeLog(const QString &path, const QString &startingLog, QString *error);
// Adds `records` records to the log file in one statement and one transaction, with the
// serials 1 to N, readings that vary and times 1/960 s apart, as the unit would send them.
bool fillLog(const QString &path, qint64 records, QString *error);
// Records in the log file's table, read on a connection of their own.
qint64 storedRecords(const QString &logPath);

// This process: resident memory, and CPU time (user + system) of all its threads.
double residentMB();
double processCpuSeconds();
double threadCpuSeconds();

// p50, p99 and max of a set of durations, in milliseconds.
struct Spread {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};
Spread spreadOfNs(std::vector<qint64> durations);

// One line of the report: a figure against its goal; true when the goal is met.
enum class Goal { AtLeast, Below };
bool reportGoal(const char *what, double figure, Goal relation, double goal, const char *unit);

} // namespace bench
