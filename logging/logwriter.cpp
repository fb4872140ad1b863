#include "logging/logwriter.h"

#include "logging/keptrecords.h"
#include "logging/logstore.h"

#include <QElapsedTimer>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <utility>
#include <vector>

// The writer's half on its own thread: the store's connection, made and used there only, and
// the records that wait for their commit.
class LogWriter::Worker : public QObject
{
public:
    Worker(LogWriter &owner, int busyTimeoutMs) : owner_(owner), store_(owner.path(), busyTimeoutMs)
    {
        gap_.setSingleShot(true);
        connect(&gap_, &QTimer::timeout, this, &Worker::commitOnItsOwn);
        catchUp_.setSingleShot(true);
        connect(&catchUp_, &QTimer::timeout, this, &Worker::catchUpStep);
        pruneLater_.setSingleShot(true);
        connect(&pruneLater_, &QTimer::timeout, this, [this] { prune(); });
    }

    void setBudget(const DiskBudget &budget)
    {
        budget_ = budget;
        if (store_.isOpen())
            prune();
    }

    void addCompanion(std::shared_ptr<CommitCompanion> companion)
    {
        store_.addCompanion(std::move(companion));
    }

    // Records have been handed over: they are committed together once the gap since the last
    // commit has passed, or at once when a whole group waits.
    void wake() { scheduleCommit(); }

    // A failed commit leaves the log open, its records kept and hasFailed() telling it.
    bool openAndCommit()
    {
        if (!reported(store_.openLog()))
            return false;
        reported(commit());
        prune();
        scheduleCatchUp();
        return true;
    }
    void commitCompanions()
    {
        takeHandedOver();
        // Records waiting take them along at their own commit; after a failed one, so does the
        // commit that saves them.
        if (waiting_.empty() && !owner_.failed_ && store_.isOpen())
            store_.saveRecs({});
    }

    // These take every record handed over before them first.
    bool commitWaiting() { return reported(commit()); }

    bool clear()
    {
        takeHandedOver();
        gap_.stop();
        std::vector<LogRecord> dropped = std::exchange(waiting_, {});
        if (!store_.clearLog()) {
            waiting_ = std::move(dropped);
            scheduleCommit();
            return reported(false);
        }
        owner_.waiting_ -= qint64(dropped.size());
        owner_.failed_ = false;
        afterBacklog();
        return true;
    }

    // A failed commit leaves the file open, so that the kept records may be committed again.
    bool close()
    {
        if (!commit())
            return reported(false);
        return reported(store_.closeLog());
    }

    bool dropWaiting()
    {
        gap_.stop();
        takeHandedOver();
        owner_.waiting_ -= qint64(waiting_.size());
        waiting_.clear();
        owner_.failed_ = false;
        return true;
    }

    bool saveElsewhere(const QString &path)
    {
        gap_.stop();
        takeHandedOver();
        QString error;
        if (!saveRecordsTo(path, waiting_, &error)) {
            owner_.lastError_ = error;
            owner_.lastFailureWasHeld_ = false;
            return false;
        }
        owner_.waiting_ -= qint64(waiting_.size());
        waiting_.clear();
        owner_.failed_ = false;
        return true;
    }

    // The writer's signals come from the owner's thread, in the order of the commits.
    template <typename Emit> void inOwnersThread(Emit emitSignal)
    {
        LogWriter *owner = &owner_;
        QMetaObject::invokeMethod(
            owner, [owner, emitSignal] { emitSignal(*owner); }, Qt::QueuedConnection);
    }

private:
    void scheduleCommit()
    {
        // The owner's count takes in the records handed over and not taken yet.
        if (owner_.failed_ || owner_.waiting_ == 0)
            return;
        if (owner_.waiting_ >= groupAtOnce)
            commitOnItsOwn();
        else if (!gap_.isActive())
            gap_.start(msUntilNextCommit());
    }

    int msUntilNextCommit() const
    {
        if (!sinceCommit_.isValid())
            return 0;
        return int(std::max<qint64>(0, commitGapMs - sinceCommit_.elapsed()));
    }

    void takeHandedOver()
    {
        QMutexLocker lock(&owner_.handedOverLock_);
        owner_.wakePending_ = false;
        // Mostly nothing waits here: the two buffers then trade places, each keeping the
        // room it has grown to, and no record is moved.
        if (waiting_.empty()) {
            std::swap(waiting_, owner_.handedOver_);
        } else {
            waiting_.insert(waiting_.end(), std::make_move_iterator(owner_.handedOver_.begin()),
                            std::make_move_iterator(owner_.handedOver_.end()));
            owner_.handedOver_.clear();
        }
    }

    bool commit()
    {
        gap_.stop();
        takeHandedOver();
        if (waiting_.empty()) {
            owner_.failed_ = false;
            // A companion's rows of its own go alone; should that fail, they wait for the next.
            if (store_.isOpen())
                store_.saveRecs({});
            return true;
        }
        sinceCommit_.start();
        prune(qint64(waiting_.size()));
        if (!store_.saveRecs(waiting_)) {
            owner_.failed_ = true;
            return false;
        }
        const auto records = qint64(waiting_.size());
        const qint64 firstRowid = store_.lastRowid() - records + 1;
        waiting_.clear();
        owner_.waiting_ -= records;
        const qint64 committed = owner_.committed_ += records;
        owner_.failed_ = false;
        inOwnersThread([committed, firstRowid, records](LogWriter &owner) {
            emit owner.committed(committed, firstRowid, records);
        });
        afterBacklog();
        prune();
        scheduleCatchUp();
        return true;
    }

    // The oldest records beyond the budget, in batches, each a transaction of its own: before
    // a commit of `incoming` records what makes room for them, so that the file stays within
    // its budget even while a backlog is worked off in large commits; after it, one batch. While
    // more lie beyond it, the next batches follow before the next commit or after a commit's gap,
    // whichever comes first.
    void prune(qint64 incoming = 0)
    {
        pruneLater_.stop();
        if (budget_.keepsEverything() || !store_.isOpen())
            return;
        qint64 total = 0;
        qint64 pruned = 0;
        do {
            qint64 firstKept = 0;
            if (!store_.pruneOldest(budget_, incoming, &pruned, &firstKept)) {
                // Told once until a prune succeeds again, not at every commit meanwhile.
                if (!std::exchange(pruneFailing_, true))
                    inOwnersThread([message = store_.lastError()](LogWriter &owner) {
                        emit owner.pruneFailed(message);
                    });
                return;
            }
            pruneFailing_ = false;
            if (pruned > 0)
                inOwnersThread([firstKept, pruned](LogWriter &owner) {
                    emit owner.pruned(firstKept, pruned);
                });
            total += pruned;
        } while (pruned > 0 && total < incoming);
        if (pruned > 0)
            pruneLater_.start(commitGapMs);
    }

    // Companions that lag behind the records catch up a step at a time while no records wait,
    // each step a short transaction of its own, so that the line's commits come first.
    void scheduleCatchUp()
    {
        if (store_.companionsBehind() && !catchUp_.isActive())
            catchUp_.start(0);
    }

    void catchUpStep()
    {
        // The commit of the waiting records comes first, and asks again after it.
        if (owner_.waiting_ > 0 && !owner_.failed_)
            return;
        // A step that fails is tried again after the next commit, which may find the disk
        // with room again; the records themselves never wait for it.
        if (store_.catchUpCompanions())
            scheduleCatchUp();
    }

    // Once the records are gone: the room that a backlog made the buffer grow to is given back
    // (the owner's buffer, which trades places with this one, is given back at the next
    // commit), and the owner hears when it may hand records over again.
    void afterBacklog()
    {
        if (waiting_.capacity() > keptCapacity) {
            waiting_.shrink_to_fit(); // empty by now: its whole buffer goes
#ifdef __GLIBC__
            // The records were many small blocks, freed here and made on the owner's thread:
            // glibc keeps freed room inside its heaps, and hands it back to the system only
            // when told.
            malloc_trim(0);
#endif
        }
        if (owner_.backlogFull_ && owner_.waiting_ < backlogLowWater) {
            inOwnersThread([](LogWriter &owner) {
                // Records handed over since may have filled it again.
                if (owner.waiting_ < backlogLowWater && owner.backlogFull_.exchange(false))
                    emit owner.backlogEased();
            });
        }
    }

    void commitOnItsOwn()
    {
        if (commit())
            return;
        inOwnersThread(
            [message = store_.lastError()](LogWriter &owner) { emit owner.commitFailed(message); });
    }

    // The owner reads lastError() only once the blocking call that set it has returned.
    bool reported(bool done)
    {
        if (!done) {
            owner_.lastError_ = store_.lastError();
            owner_.lastFailureWasHeld_ = store_.lastFailureWasHeld();
        }
        return done;
    }

    // Room for this many records is kept between commits: far more than the line's groups of
    // about 20, far less than a backlog.
    static constexpr std::size_t keptCapacity = 4 * groupAtOnce;

    LogWriter &owner_;
    LogStore store_;
    std::vector<LogRecord> waiting_;
    QTimer gap_{this};
    DiskBudget budget_;
    QTimer pruneLater_{this};
    bool pruneFailing_ = false;
    QTimer catchUp_{this};
    QElapsedTimer sinceCommit_;
};

LogWriter::LogWriter(const QString &path, int busyTimeoutMs, QObject *parent)
    : QObject(parent), path_(path)
{
    worker_ = new Worker(*this, busyTimeoutMs);
    worker_->moveToThread(&thread_);
    // The worker, and with it the store's connection, goes on its own thread as that ends.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("LogWriter"));
    thread_.start();
}

LogWriter::~LogWriter()
{
    thread_.quit();
    thread_.wait();
}

void LogWriter::addRecs(std::vector<LogRecord> records)
{
    if (records.empty())
        return;
    if ((waiting_ += qint64(records.size())) >= backlogBound && !backlogFull_.exchange(true))
        emit backlogFull();
    bool wake = false;
    {
        QMutexLocker lock(&handedOverLock_);
        const std::size_t before = handedOver_.size();
        // Mostly nothing waits here: the read's buffer is taken as it is, and no record moves.
        if (handedOver_.empty())
            std::swap(handedOver_, records);
        else
            handedOver_.insert(handedOver_.end(), std::make_move_iterator(records.begin()),
                               std::make_move_iterator(records.end()));
        // Once for the first read of a group, and again when a whole group waits.
        wake = !std::exchange(wakePending_, true) ||
               (before < groupAtOnce && handedOver_.size() >= groupAtOnce);
    }
    if (wake)
        QMetaObject::invokeMethod(
            worker_, [worker = worker_] { worker->wake(); }, Qt::QueuedConnection);
}

void LogWriter::setBudget(const DiskBudget &budget)
{
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, budget] { worker->setBudget(budget); }, Qt::QueuedConnection);
}

void LogWriter::addCompanion(std::shared_ptr<CommitCompanion> companion)
{
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, companion = std::move(companion)] { worker->addCompanion(companion); },
        Qt::QueuedConnection);
}

void LogWriter::commitCompanions()
{
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->commitCompanions(); }, Qt::QueuedConnection);
}

bool LogWriter::commitWaiting()
{
    return runBlocking(&Worker::commitWaiting);
}

bool LogWriter::closeLog()
{
    return runBlocking(&Worker::close);
}

bool LogWriter::saveWaitingTo(const QString &path)
{
    return runBlocking([path](Worker &worker) { return worker.saveElsewhere(path); });
}

void LogWriter::requestOpen()
{
    runLater(Job::Open, &Worker::openAndCommit);
}

void LogWriter::requestCommit()
{
    runLater(Job::Commit, &Worker::commitWaiting);
}

void LogWriter::requestClose()
{
    runLater(Job::Close, &Worker::close);
}

void LogWriter::requestSaveElsewhere(const QString &path)
{
    runLater(Job::SaveElsewhere, [path](Worker &worker) { return worker.saveElsewhere(path); });
}

void LogWriter::requestDropWaiting()
{
    runLater(Job::DropWaiting, &Worker::dropWaiting);
}

void LogWriter::requestClear()
{
    runLater(Job::Clear, &Worker::clear);
}

void LogWriter::runLater(Job job, std::function<bool(Worker &)> work)
{
    // Queued behind every record handed over before, like a blocking job.
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, job, work = std::move(work)] {
            const bool done = work(*worker);
            worker->inOwnersThread(
                [job, done](LogWriter &owner) { emit owner.finished(job, done); });
        },
        Qt::QueuedConnection);
}

bool LogWriter::runBlocking(std::function<bool(Worker &)> job)
{
    // Queued behind every record handed over before, so a job sees them all.
    bool done = false;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, &job, &done] { done = job(*worker); },
        Qt::BlockingQueuedConnection);
    return done;
}
