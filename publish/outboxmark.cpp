/*
 * Tracks two positions under one mutex: position_, what the broker has acknowledged, and written_,
 * what the log's table holds. Opening the log loads both, an acknowledgement moves only the first,
 * and store() and clear() bring the table up to it within the log writer's transaction. Both keep
 * copies from before their change, from which rolledBack() restores the state when that
 * transaction fails.
 */
#include "publish/outboxmark.h"

#include <sqlite3.h>

namespace {
bool exec(sqlite3 *log, const char *sql, QString *reason)
{
    if (sqlite3_exec(log, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *reason = QString::fromUtf8(sqlite3_errmsg(log));
    return false;
}
} // namespace

std::optional<OutboxMark::Position> OutboxMark::position() const
{
    const QMutexLocker locker(&lock_);
    return position_;
}

void OutboxMark::acknowledge(const Position &position)
{
    const QMutexLocker locker(&lock_);
    // Without a position there is nothing to compare with, so an acknowledgement that comes before
    // the log is opened or after closing() is dropped.
    if (position_ && position_->generation == position.generation)
        position_ = position;
}

bool OutboxMark::opened(sqlite3 *log, QString *reason)
{
    const QMutexLocker locker(&lock_);
    position_.reset();
    written_.reset();
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql =
        QByteArray("SELECT generation, up_to_rowid, up_to_serial FROM ") + tableName;
    if (sqlite3_prepare_v2(log, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        // No table: this log has never been published from.
        sqlite3_finalize(statement);
        return true;
    }
    // A table without a row is no error: the step gives SQLITE_DONE at once and both positions
    // stay empty. A row found is turned into SQLITE_DONE so that one check below serves both
    // cases.
    int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        position_ = Position{sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                             sqlite3_column_int64(statement, 2)};
        written_ = position_;
        result = SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) {
        *reason = QString::fromUtf8(sqlite3_errmsg(log));
        return false;
    }
    return true;
}

bool OutboxMark::store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
                       QString *reason)
{
    const QMutexLocker locker(&lock_);
    // Copied ahead of the early returns, so that rolledBack() never restores the state of an older
    // transaction.
    positionBefore_ = position_;
    writtenBefore_ = written_;
    if (!position_) {
        if (!publishing_ || records.empty())
            return true;
        const QByteArray create = QByteArray("CREATE TABLE IF NOT EXISTS ") + tableName +
                                  "(generation INTEGER NOT NULL, up_to_rowid INTEGER NOT NULL, "
                                  "up_to_serial INTEGER NOT NULL)";
        if (!exec(log, create.constData(), reason))
            return false;
        // Starts just before the first record of this commit: with rowid 501 and serial 480 the
        // position is {1, 500, 479}, and reading after rowid 500 begins with that record.
        position_ = Position{1, firstRowid - 1, records.front().serial.toLongLong() - 1};
    }
    // A position held back here stays in position_ and goes out with a later commit. Written at 0
    // ms and acknowledged at 300 ms, it is skipped by a commit at 400 ms and taken by one at 1020
    // ms.
    if (position_ == written_ || (writtenAt_.isValid() && writtenAt_.elapsed() < keepEveryMs))
        return true;
    return write(log, *position_, reason);
}

bool OutboxMark::clear(sqlite3 *log, QString *reason)
{
    const QMutexLocker locker(&lock_);
    positionBefore_ = position_;
    writtenBefore_ = written_;
    if (!position_)
        return true;
    // {1, 500, 479} becomes {2, 0, 0}. It is written without the keepEveryMs delay, so the new
    // generation is stored in the same transaction as the deletion, and late acknowledgements for
    // generation 1 no longer match.
    position_ = Position{position_->generation + 1, 0, 0};
    return write(log, *position_, reason);
}

void OutboxMark::rolledBack()
{
    const QMutexLocker locker(&lock_);
    // An acknowledgement that came meanwhile is kept: only the log's own state goes back.
    if (!positionBefore_ || !position_ || positionBefore_->generation != position_->generation)
        position_ = positionBefore_;
    // Goes back in every case, as it decides between INSERT and UPDATE in write() and must match
    // what the table really holds.
    written_ = writtenBefore_;
}

void OutboxMark::closing()
{
    const QMutexLocker locker(&lock_);
    position_.reset();
    written_.reset();
}

// Callers hold lock_ already; the mutex is not recursive, so locking it here again would deadlock.
bool OutboxMark::write(sqlite3 *log, const Position &position, QString *reason)
{
    // An empty written_ means the table has no row yet. Inserting only then keeps it at a single
    // row, which is why the UPDATE needs no WHERE.
    const QByteArray sql = written_
                               ? QByteArray("UPDATE ") + tableName +
                                     " SET generation = ?1, up_to_rowid = ?2, up_to_serial = ?3"
                               : QByteArray("INSERT INTO ") + tableName + " VALUES (?1, ?2, ?3)";
    sqlite3_stmt *statement = nullptr;
    bool done = sqlite3_prepare_v2(log, sql.constData(), -1, &statement, nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_bind_int64(statement, 1, position.generation);
        sqlite3_bind_int64(statement, 2, position.rowid);
        sqlite3_bind_int64(statement, 3, position.serial);
        done = sqlite3_step(statement) == SQLITE_DONE;
    }
    if (!done)
        *reason = QString::fromUtf8(sqlite3_errmsg(log));
    // Finalizing a null statement does nothing, so a failed prepare may come this way too. The
    // error text is fetched before this call.
    sqlite3_finalize(statement);
    if (done) {
        written_ = position;
        writtenAt_.start();
    }
    return done;
}
