#pragma once

#include "logging/commitcompanion.h"
#include "logging/diskbudget.h"
#include "logging/logfile.h"
#include "logging/logrecord.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The log store on a thread of its own: the records of a read of the port are handed over
// together and committed together, so that a receipt costs the line a fraction of one sync
// instead of a whole one. The owner's thread never waits for the disk except in the calls below
// that say they block.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    // Records handed over within this long of the previous commit wait for it to pass and are
    // committed together: reads that follow each other closely (a burst read as fast as it
    // comes) share a sync. The port's reads at the line rate lie 100 ms apart, a commit each.
    static constexpr int commitGapMs = 20;
    // So many waiting records are committed at once, gap or not: a backlog, after the file was
    // locked for a while, is worked off in a few large commits.
    static constexpr int groupAtOnce = 256;
    // At so many waiting records the writer asks for the input to be held back (backlogFull()),
    // and below half of them it lets it go on (backlogEased()). A minute of the line's 960
    // receipts a second: far above the 4,800 that a lock held for the whole busy timeout lets
    // build up, so that only a sender faster than the line and a disk slower than it meet the
    // bound, and small enough (about 20 MB of records) that memory stays bounded whatever comes.
    static constexpr qint64 backlogBound = 57600;
    static constexpr qint64 backlogLowWater = backlogBound / 2;

    // A lock that another program holds on the file is waited out for busyTimeoutMs before
    // the job that meets it fails.
    explicit LogWriter(const QString &path, int busyTimeoutMs = LogFile::busyTimeoutMs,
                       QObject *parent = nullptr);
    // Lets go of the file; records still waiting are not saved (closeLog() saves them first).
    ~LogWriter() override;
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    QString path() const { return path_; }

    // The companion writes its table in the log's own transactions (LogStore::addCompanion())
    // from the next open on, and is used on the writer's thread from now on.
    void addCompanion(std::shared_ptr<CommitCompanion> companion);

    // From now on the oldest records beyond the budget go, a batch between two commits (and
    // while no record comes, a batch every commitGapMs), on the writer's thread; pruned()
    // tells each batch. The default keeps every record.
    void setBudget(const DiskBudget &budget);

    // A companion has rows that no record brings: they are committed soon, with the records
    // waiting then, or alone when none waits. One that fails alone waits for the next commit.
    void commitCompanions();

    // Hands over the records of one read, in their order: they are committed together, in one
    // transaction with any others waiting then, never split over two commits (unless a failed
    // commit keeps them for the next).
    void addRecs(std::vector<LogRecord> records);

    // These block until the writer has done them, after every record handed over before. False
    // on failure, with lastError() telling why.
    // Commits every waiting record now, those kept after a failed commit included.
    bool commitWaiting();
    // Commits what waits, then lets go of the file, its -wal folded in (LogStore::closeLog()).
    // False when the commit failed (the file then stays open and its records kept, for another
    // try) or when the fold did not run to its end.
    bool closeLog();
    // Saves every waiting record into the file at path instead of the log (saveRecordsTo()),
    // and lets go of them once they are there.
    bool saveWaitingTo(const QString &path);
    QString lastError() const { return lastError_; }
    // The failure that lastError() tells was another program's lock
    // (LogStore::lastFailureWasHeld()).
    bool lastFailureWasHeld() const { return lastFailureWasHeld_; }

    // The same jobs without waiting, for a thread that must go on answering meanwhile: each
    // returns at once, and finished() tells its outcome once it has run, after every record
    // handed over before it.
    enum class Job { Open, Commit, Close, SaveElsewhere, DropWaiting, Clear };
    // Opens the log, replacing the handles of the open before (LogStore::openLog()), then
    // commits the records waiting (those kept after a failed commit): finished(Open) tells
    // whether the open succeeded, and hasFailed() then whether the commit did, lastError()
    // telling why it did not.
    void requestOpen();
    void requestCommit();
    void requestClose();
    // Saves every waiting record into the file at path instead of the log (saveRecordsTo()),
    // and lets go of them once they are there.
    void requestSaveElsewhere(const QString &path);
    // Lets go of every waiting record unsaved: the operator's word that they are to be lost.
    void requestDropWaiting();
    // Drops every waiting record, then deletes every stored one: the log is then empty,
    // whatever was handed over before. Nothing is dropped when the delete fails. A delete may
    // wait out another program's lock for the whole busy timeout.
    void requestClear();

    // A commit failed and its records, with all handed over since, are kept until
    // commitWaiting() saves them; the writer makes no attempt of its own meanwhile.
    bool hasFailed() const { return failed_; }
    // Records handed over and not yet committed.
    qint64 waitingCount() const { return waiting_; }
    // Records committed since the writer was made, ever growing: a "committed" report up to a
    // count the owner has already seen is an old one.
    qint64 committedCount() const { return committed_; }

signals:
    // Both come on the owner's thread, a little after the commit they tell of.
    // One commit: `records` records, with the rowids firstRowid on, are stored; committedCount
    // is the total after it.
    void committed(qint64 committedCount, qint64 firstRowid, qint64 records);
    // `records` of the oldest records are deleted to keep the budget, all those with rowids
    // below firstKeptRowid.
    void pruned(qint64 firstKeptRowid, qint64 records);
    // A prune failed; the records stay, and the writer tries again at its next commit. Told
    // once until a prune succeeds again.
    void pruneFailed(const QString &message);
    // A commit the writer made on its own failed; the records are kept (hasFailed()).
    void commitFailed(const QString &message);
    // backlogBound records wait: whoever hands records over is to hold back until
    // backlogEased(). Records handed over meanwhile are still taken, none is ever dropped.
    void backlogFull();
    // After backlogFull(), fewer than backlogLowWater records wait again.
    void backlogEased();
    // A requested job has run; on failure lastError() tells why, as after a blocking call.
    void finished(LogWriter::Job job, bool done);

private:
    class Worker;
    // Runs job on the writer's thread, after everything handed over before, and waits for it.
    bool runBlocking(std::function<bool(Worker &)> job);
    // Runs work there after everything handed over before; finished(job) tells its outcome.
    void runLater(Job job, std::function<bool(Worker &)> work);

    const QString path_;
    QThread thread_;
    Worker *worker_ = nullptr; // lives on thread_
    // Records handed over and not yet taken by the worker; it is woken once for all of them,
    // not once a read.
    QMutex handedOverLock_;
    std::vector<LogRecord> handedOver_;
    // The writer has been told that records wait and has not taken them yet: further reads
    // join them without waking it again, so it wakes once a group, not once a read.
    bool wakePending_ = false;
    QString lastError_;
    std::atomic<bool> lastFailureWasHeld_ = false;
    std::atomic<bool> failed_ = false;
    // backlogFull() has been emitted and backlogEased() not yet.
    std::atomic<bool> backlogFull_ = false;
    std::atomic<qint64> waiting_ = 0;
    std::atomic<qint64> committed_ = 0;
};
