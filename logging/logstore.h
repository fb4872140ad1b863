#pragma once

#include "logging/channelsettings.h"
#include "logging/commitcompanion.h"
#include "logging/diskbudget.h"
#include "logging/logfile.h"
#include "logging/logrecord.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The permanent log: the table daq of daq.mdb beside the program, and beside it the channel
// settings each record holds under. Opens an existing file only; it never creates the file, the
// table daq or a field, and makes the table channel_settings only for the first settings other
// than the defaults, adding its column ticked to a table from before it. Ticks alone are no
// settings made: they are kept only along with settings.
class LogStore
{
public:
    // A lock that another program holds on the file is waited out for busyTimeoutMs before
    // the call that meets it fails.
    explicit LogStore(const QString &path = defaultPath(),
                      int busyTimeoutMs = LogFile::busyTimeoutMs);
    ~LogStore();
    LogStore(const LogStore &) = delete;
    LogStore &operator=(const LogStore &) = delete;

    // The program's folder followed by "/daq.mdb".
    static QString defaultPath();

    // Companions write their tables in the store's own transactions from the next open on.
    void addCompanion(std::shared_ptr<CommitCompanion> companion);

    // Each call replaces the handles of the one before. All return false on failure, with
    // lastError() naming the file and the engine's reason; nothing stored is touched then.
    bool openLog();
    bool clearLog();
    // Saves the records in one transaction, in their order: all of them or, on failure, none.
    // With no records, it commits the companions' rows of their own, if they have any.
    // Their rowids then run on without a gap up to lastRowid(): the transaction holds the
    // write lock, so no other writer's record comes between them.
    bool saveRecs(std::span<const LogRecord> records);
    // A companion's table lags behind the records (CommitCompanion::isBehind()).
    bool companionsBehind() const;
    // One step of each lagging companion's catching up, in one transaction: all or nothing.
    bool catchUpCompanions();
    // Folds the write-ahead log into the file and lets go of it, so that the file alone holds
    // every record, in rollback-journal mode unless another connection holds it; the next
    // openLog() opens it again. Nothing to do while closed. False when the fold could not run
    // to its end (the disk full, a lock held): the file is then whole only together with its
    // -wal, and lastError() says so.
    bool closeLog();
    // Deletes one batch of the oldest records that lie beyond the budget, with room made for
    // `incoming` records about to be stored (at most DiskBudget::pruneBatch or `incoming`,
    // whichever is more, never the newest record), in a transaction of its own together
    // with the companions' rows for them. *pruned tells how many went, none when the log is
    // within its budget, and *firstKeptRowid the rowid below which no record is left. Pages freed
    // so are taken by the records stored next, so the file stops growing at the budget. False on
    // failure, with lastError() telling why; nothing is deleted then.
    bool pruneOldest(const DiskBudget &budget, qint64 incoming, qint64 *pruned,
                     qint64 *firstKeptRowid);
    // The bytes of the file that hold records and tables, the free pages not counted.
    qint64 usedBytes();

    bool isOpen() const;
    // The channel settings of the last record stored: the defaults in a log without the table
    // channel_settings, which the store makes only once settings other than these come.
    const ChannelSettingsSet &settingsInForce() const { return settingsInForce_; }
    qint64 lastRowid() const { return lastRowid_; }
    QString lastError() const { return lastError_; }
    // The last failure was another program's lock, held past the busy timeout.
    bool lastFailureWasHeld() const { return lastFailureWasHeld_; }
    QString path() const { return path_; }

private:
    struct Finalize {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;
    // Where a text of the record being appended lies in texts_; null binds NULL.
    struct TextSpan {
        std::size_t offset = 0;
        std::size_t size = 0;
        bool isNull = true;
    };

    // failure: the message, untranslated, with the log file's path for %1 and the reason for %2.
    bool fail(const char *failure, const QString &reason);
    // Each companion in turn, stopping at the first that fails, whose reason then is the store's.
    bool allCompanions(const char *failure,
                       const std::function<bool(CommitCompanion &, QString *)> &step);
    void rollBack();
    bool failSaving();
    void releaseHandles();
    bool prepare(Statement &statement, const char *sql);
    // Steps the statement, prepared from `sql` at its first use.
    bool run(Statement &statement, const char *sql);
    bool step(sqlite3_stmt *statement);
    bool append(const LogRecord &record);
    // Stores settings that differ from those in force, making the table for the first.
    bool saveSettings(qint64 fromSerial, const ChannelSettingsSet &settings);
    bool readSettings();
    // The rowids of the oldest and the newest record, 0 in an empty table.
    bool readExtent(qint64 *first, qint64 *last);
    // The end (excluded) of the oldest records that lie beyond the budget with `incoming` more
    // records, at most a batch; 0 when none do.
    bool pruneEnd(const DiskBudget &budget, qint64 incoming, qint64 *end);
    // Deletes the records with rowids below end, with the companions' rows for them, in one
    // transaction.
    bool deleteBefore(qint64 end, qint64 *deleted);
    TextSpan putTime(const QDateTime &dateTime);
    TextSpan put(const QString &text);
    void bind(sqlite3_stmt *statement, int parameter, const TextSpan &text);

    QString path_;
    int busyTimeoutMs_;
    // The system's logDb: the connection name of the open database, empty while closed.
    QString logDb_;
    // Its SQLite handle. The save steps its statements on it directly: binding and stepping
    // through QSqlQuery cost Qt more than SQLite's own work for a record.
    sqlite3 *handle_ = nullptr;
    Statement begin_;
    Statement commit_;
    // The system's logRs: the prepared append, one for each set of filled readings met so far
    // (bit i for the channel of index i), since an empty reading leaves its field out of the
    // insert.
    std::array<Statement, std::size_t(1) << Channel::count> logRs_;
    // The UTF-8 texts of the record being appended, read in place by its statement: first its
    // Date/Time, made whole once a second and only its milliseconds rewritten within it.
    std::string texts_;
    std::size_t timeSize_ = 0;
    qint64 timeSecond_ = 0; // the local second that texts_ starts with, while timeSize_ > 0
    qint64 lastRowid_ = 0;
    bool hasSettingsTable_ = false;
    bool hasTickedColumn_ = false; // a table from before the ticks were kept has none
    ChannelSettingsSet settingsInForce_ = defaultChannelSettings();
    std::vector<std::shared_ptr<CommitCompanion>> companions_;
    QString lastError_;
    bool lastFailureWasHeld_ = false;
};
