/*
 * Keeps a pyramid of summaries beside the records: the finest blocks are built from the records,
 * each coarser one from the blocks below it. Stored records and catchUp() both lead to build(),
 * which makes the blocks that have become complete, a limited number of records at a time. next_
 * holds the first block not yet built at each level and is only good while nextKnown_ is set; a
 * rollback or closing clears that, and readNext() restores it from the table. Statements are
 * prepared once for each level and have to be dropped before the log closes.
 */
#include "logging/blocksummaries.h"

#include "logging/logfile.h"
#include "logging/recordqueries.h"
#include "logging/summaryqueries.h"

#include <QCoreApplication>
#include <QStringList>

#include <sqlite3.h>

namespace {
// The fields every level has, in the order the builders fill them.
QString summaryFields()
{
    QStringList fields{QStringLiteral("level"),      QStringLiteral("block"),
                       QStringLiteral("records"),    QStringLiteral("first_rowid"),
                       QStringLiteral("last_rowid"), QStringLiteral("first_time"),
                       QStringLiteral("last_time"),  QStringLiteral("ordered")};
    for (Channel channel : Channel::all())
        fields << BlockSummaries::minField(channel) << BlockSummaries::maxField(channel);
    return fields.join(u", ");
}

// The builders name their columns, so the order here need not match summaryFields(), but the set
// of names must. Without a rowid the rows lie in the order of level and block, so a parent's
// blocks are read as one run.
QString createTable()
{
    QStringList fields{
        QStringLiteral("level INTEGER NOT NULL"), QStringLiteral("block INTEGER NOT NULL"),
        QStringLiteral("records INTEGER NOT NULL"), QStringLiteral("first_rowid INTEGER NOT NULL"),
        QStringLiteral("last_rowid INTEGER NOT NULL"), QStringLiteral("first_time TEXT"),
        QStringLiteral("last_time TEXT"),
        // No record's time is earlier than the one before it in the block.
        QStringLiteral("ordered INTEGER NOT NULL")};
    for (Channel channel : Channel::all()) {
        fields << BlockSummaries::minField(channel) + QStringLiteral(" INTEGER")
               << BlockSummaries::maxField(channel) + QStringLiteral(" INTEGER");
    }
    fields << QStringLiteral("PRIMARY KEY (level, block)");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2) WITHOUT ROWID")
        .arg(BlockSummaries::tableName(), fields.join(u", "));
}

// A block of the finest level from the records themselves: ?1..?2 the rowids, ?3 the block.
QString recordsBuilder()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) %3")
        .arg(BlockSummaries::tableName(), summaryFields(), SummaryQueries::blockOfRecords());
}

// A block of a coarser level from the sixteen below it: ?1 the level below, ?2..?3 its blocks,
// ?4 the level, ?5 the block.
QString blocksBuilder()
{
    QStringList spans;
    for (Channel channel : Channel::all()) {
        spans << QStringLiteral("min(%1), max(%2)")
                     .arg(BlockSummaries::minField(channel), BlockSummaries::maxField(channel));
    }
    // The first and last times come from the first and last block, not from a minimum and maximum,
    // as the clock may have been set back. The parent is ordered if all its blocks are and none
    // starts before the previous one ended: a block ending 10:05 followed by one starting 10:03
    // gives 0. coalesce() covers the case with nothing to compare. An aggregate over no rows still
    // yields one row, with a NULL count, which n > 0 drops when no block is left below.
    return QStringLiteral(
               "WITH s AS (SELECT *, lag(last_time) OVER (ORDER BY block) AS p FROM %1 "
               "WHERE level = ?1 AND block BETWEEN ?2 AND ?3) "
               "INSERT OR REPLACE INTO %1 (%2) SELECT * FROM (SELECT ?4, ?5, sum(records) AS n, "
               "min(first_rowid), max(last_rowid), "
               "(SELECT first_time FROM s ORDER BY block LIMIT 1), "
               "(SELECT last_time FROM s ORDER BY block DESC LIMIT 1), "
               "min(ordered) AND coalesce(max(first_time < p), 0) = 0, %3 FROM s) WHERE n > 0")
        .arg(BlockSummaries::tableName(), summaryFields(), spans.join(u", "));
}

bool fail(sqlite3 *log, QString *reason)
{
    *reason = QCoreApplication::translate("BlockSummaries", "its table %1 cannot be written: %2")
                  .arg(BlockSummaries::tableName(), QString::fromUtf8(sqlite3_errmsg(log)));
    return false;
}

bool exec(sqlite3 *log, const QString &sql, QString *reason)
{
    return sqlite3_exec(log, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK ||
           fail(log, reason);
}

// The single value of a query, or -1 for none.
bool valueOf(sqlite3 *log, const QString &sql, qint64 *value, QString *reason)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(log, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(log, reason);
    // max() over no rows still returns a row, holding NULL; it becomes -1 like a missing row, so
    // that readNext() can add one and start at block 0.
    const int stepped = sqlite3_step(statement);
    *value = stepped == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL
                 ? sqlite3_column_int64(statement, 0)
                 : -1;
    sqlite3_finalize(statement);
    return stepped == SQLITE_ROW || stepped == SQLITE_DONE || fail(log, reason);
}
} // namespace

void BlockSummaries::Finalize::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

const QString &BlockSummaries::tableName()
{
    static const QString name = QStringLiteral("daq_blocks");
    return name;
}

QString BlockSummaries::minField(Channel channel)
{
    return QStringLiteral("min_%1").arg(channel.screenNumber());
}

QString BlockSummaries::maxField(Channel channel)
{
    return QStringLiteral("max_%1").arg(channel.screenNumber());
}

BlockSummaries::~BlockSummaries() = default;

// Takes up where the table ends. It builds nothing itself: behind_ tells whether a whole block of
// records already waits.
bool BlockSummaries::opened(sqlite3 *log, QString *reason)
{
    forgetStatements();
    if (!readNext(log, reason))
        return false;
    const std::optional<qint64> lastRowid = RecordQueries::lastRowid(log);
    if (!lastRowid)
        return fail(log, reason);
    // A log emptied by another program leaves blocks of records that are no more.
    qint64 summarizedTo = -1;
    if (hasTable_ &&
        !valueOf(log,
                 QStringLiteral("SELECT max(last_rowid) FROM %1 WHERE level = 0").arg(tableName()),
                 &summarizedTo, reason))
        return false;
    // The newest block reaches past the last record, so none of the blocks can be relied on and
    // all are built again from 0. The table itself stays, hence hasTable_ is not changed.
    if (summarizedTo > *lastRowid) {
        if (!exec(log, QStringLiteral("DELETE FROM %1").arg(tableName()), reason))
            return false;
        next_.fill(0);
        summarized_ = 0;
    }
    logged_ = *lastRowid;
    behind_ = (next_[0] + 1) * recordsAt(0) <= *lastRowid;
    return true;
}

bool BlockSummaries::readNext(sqlite3 *log, QString *reason)
{
    qint64 tables = 0;
    if (!valueOf(log,
                 QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                "name = '%1'")
                     .arg(tableName()),
                 &tables, reason))
        return false;
    hasTable_ = tables > 0;
    next_.fill(0);
    for (int level = 0; level < levels && hasTable_; ++level) {
        qint64 last = -1;
        if (!valueOf(log,
                     QStringLiteral("SELECT max(block) FROM %1 WHERE level = %2")
                         .arg(tableName())
                         .arg(level),
                     &last, reason))
            return false;
        // Blocks are numbered from 0: if the highest is 7, the next is 8; an empty level gives -1
        // and so 0.
        next_[level] = last + 1;
    }
    nextKnown_ = true;
    summarized_ = next_[0] * recordsAt(0);
    return true;
}

bool BlockSummaries::store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
                           QString *reason)
{
    // The records take consecutive rowids: 20 records from rowid 101 end at 120.
    return build(log, firstRowid + qint64(records.size()) - 1, reason);
}

bool BlockSummaries::catchUp(sqlite3 *log, QString *reason)
{
    const std::optional<qint64> lastRowid = RecordQueries::lastRowid(log);
    return lastRowid ? build(log, *lastRowid, reason) : fail(log, reason);
}

// Builds only blocks whose records are all there; the tail that fills no block is left for a later
// call. Runs inside the caller's transaction, which rolledBack() has to follow if it fails,
// because next_ may have advanced by then.
bool BlockSummaries::build(sqlite3 *log, qint64 lastRowid, QString *reason)
{
    if (!nextKnown_ && !readNext(log, reason))
        return false;
    // Another program emptied the log: its rowids start again inside blocks built before.
    if (lastRowid < next_[0] * recordsAt(0) && !clear(log, reason))
        return false;
    logged_ = std::max<qint64>(lastRowid, 0);
    // Bounds the records summarized in one call, so that a long log without summaries does not
    // hold up a commit; behind_ reports that more is left for catchUp(). The check comes before
    // each block, so the last one may go over the budget.
    qint64 budget = recordsPerStep;
    while ((next_[0] + 1) * recordsAt(0) <= lastRowid && budget > 0) {
        if (!buildBlock(log, 0, next_[0], reason))
            return false;
        ++next_[0];
        budget -= recordsAt(0);
    }
    // From fine to coarse, since each level counts on the blocks the one below has just finished.
    // With sixteen blocks to a parent, block 2 of level 1 is built once next_[0] reaches 48, from
    // blocks 32 to 47.
    for (int level = 1; level < levels; ++level) {
        while ((next_[level] + 1) * blocksPerParent <= next_[level - 1]) {
            if (!buildBlock(log, level, next_[level], reason))
                return false;
            ++next_[level];
        }
    }
    summarized_ = next_[0] * recordsAt(0);
    behind_ = (next_[0] + 1) * recordsAt(0) <= lastRowid;
    return true;
}

bool BlockSummaries::buildBlock(sqlite3 *log, int level, qint64 block, QString *reason)
{
    // Made with the first block, so that a log too short for one stays as it was.
    if (!hasTable_) {
        if (!exec(log, createTable(), reason))
            return false;
        hasTable_ = true;
    }
    // Prepared at the first use, after the table exists, as SQLite cannot prepare a statement on a
    // missing table.
    Statement &builder = builders_[level];
    if (!builder) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = (level == 0 ? recordsBuilder() : blocksBuilder()).toUtf8();
        if (sqlite3_prepare_v2(log, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return fail(log, reason);
        builder.reset(statement);
    }
    sqlite3_stmt *statement = builder.get();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(statement);
    if (level == 0) {
        // Rowids start at 1 and blocks at 0. If a block held 100 records, block 2 would span
        // rowids 201 to 300, both ends included.
        sqlite3_bind_int64(statement, 1, block * recordsAt(0) + 1);
        sqlite3_bind_int64(statement, 2, (block + 1) * recordsAt(0));
        sqlite3_bind_int64(statement, 3, block);
    } else {
        sqlite3_bind_int(statement, 1, level - 1);
        sqlite3_bind_int64(statement, 2, block * blocksPerParent);
        sqlite3_bind_int64(statement, 3, (block + 1) * blocksPerParent - 1);
        sqlite3_bind_int(statement, 4, level);
        sqlite3_bind_int64(statement, 5, block);
    }
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    // Reset at once, so that the cached statement does not stay active after its step.
    sqlite3_reset(statement);
    return done || fail(log, reason);
}

// Applies to all levels: with 150 the first rowid kept, a block starting at 101 goes although some
// of its records remain. next_ stays, so this session goes on with new blocks and does not build
// the deleted ones again.
bool BlockSummaries::pruned(sqlite3 *log, qint64 firstKeptRowid, QString *reason)
{
    // A block that held a record gone tells of it no more: its readers take the records left.
    return !hasTable_ ||
           exec(log,
                QStringLiteral("DELETE FROM %1 WHERE first_rowid < %2")
                    .arg(tableName())
                    .arg(firstKeptRowid),
                reason);
}

bool BlockSummaries::clear(sqlite3 *log, QString *reason)
{
    if (hasTable_ && !exec(log, QStringLiteral("DELETE FROM %1").arg(tableName()), reason))
        return false;
    // An empty log needs no reading: every level starts at block 0, and nextKnown_ can be set
    // directly.
    next_.fill(0);
    nextKnown_ = true;
    behind_ = false;
    summarized_ = 0;
    logged_ = 0;
    return true;
}

// next_ may count blocks that the rollback has removed; building on from it would leave gaps in
// the table.
void BlockSummaries::rolledBack()
{
    // Read again from what the log holds, in the next transaction: the table too may be gone.
    nextKnown_ = false;
    builders_ = {};
}

// SQLite does not close a connection that still has prepared statements, so they are finalized
// before it.
void BlockSummaries::closing()
{
    forgetStatements();
}

// Used at opening as well: statements belong to one connection, and next_ to one log.
void BlockSummaries::forgetStatements()
{
    for (Statement &builder : builders_)
        builder.reset();
    nextKnown_ = false;
}
