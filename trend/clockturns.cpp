/*
 * Finds the records stamped earlier than the one before them, going on from where the last
 * successful update ended. update() starts scan() at the coarsest summary level, and scan() and
 * scanBlocks() call each other on ever finer levels, down to single records. What they read goes
 * to passed(), which compares it with the shared lastTime_, so ranges must be gone through in
 * ascending rowid order.
 */
#include "trend/clockturns.h"

#include "logging/blocksummaries.h"
#include "logging/logfile.h"
#include "logging/summaryqueries.h"
#include "trend/trendsource.h"

#include <QSqlDatabase>

#include <algorithm>

ClockTurns::ClockTurns(const QString &path) : connection_(LogFile::connectionName("ClockTurns"))
{
    addReadOnlyConnection(connection_, path, windowBusyTimeoutMs);
}

ClockTurns::~ClockTurns()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

void ClockTurns::forget()
{
    readTo_ = 0;
    lastTime_.clear();
    turns_.clear();
}

bool ClockTurns::update(qint64 last, const SummaryReach &reach)
{
    if (last <= readTo_)
        return true;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() && !db.open())
        return false;
    reach_ = reach;
    const QList<qint64> before = turns_;
    const QString lastTime = lastTime_;
    if (!scan(readTo_ + 1, last, BlockSummaries::levels - 1)) {
        // Put back because the next try starts from the same readTo_ and would enter the turns
        // found so far twice.
        turns_ = before;
        lastTime_ = lastTime;
        return false;
    }
    readTo_ = last;
    return true;
}

void ClockTurns::passed(qint64 firstRowid, const QString &firstTime, const QString &lastTime)
{
    // A null lastTime_ means no record came before, so the first is no turn; nor is an equal time.
    if (!lastTime_.isNull() && firstTime < lastTime_)
        turns_ << firstRowid;
    lastTime_ = lastTime;
}

bool ClockTurns::scan(qint64 from, qint64 to, int level)
{
    if (from > to)
        return true;
    if (level < 0 || from < 1)
        return scanRecords(from, to);
    const qint64 size = BlockSummaries::recordsAt(level);
    // Only blocks wholly inside the range and the reach count. With 100 records a block, 151 to
    // 420 and a reach past 420 give blocks 2 and 3, rows 201 to 400; rows 151 to 200 and 401 to
    // 420 go a level finer.
    const qint64 firstBlock = (from - 1 + size - 1) / size;
    const qint64 lastBlock = std::min(to, reach_.reach[level]) / size - 1;
    if (firstBlock > lastBlock)
        return scan(from, to, level - 1);
    return scan(from, firstBlock * size, level - 1) && scanBlocks(level, firstBlock, lastBlock) &&
           scan((lastBlock + 1) * size + 1, to, level - 1);
}

bool ClockTurns::scanBlocks(int level, qint64 firstBlock, qint64 lastBlock)
{
    // The blocks whose times are not in order are read finer, after the others are.
    const std::optional<QList<SummaryQueries::BlockTimes>> blocks = SummaryQueries::blockTimes(
        QSqlDatabase::database(connection_, false), level, firstBlock, lastBlock);
    if (!blocks)
        return false;
    const qint64 size = BlockSummaries::recordsAt(level);
    for (const SummaryQueries::BlockTimes &block : *blocks) {
        // An ordered block holds no turn inside, so just its first time needs comparing with the
        // record before it.
        if (block.ordered) {
            passed(block.firstRowid, block.firstTime, block.lastTime);
        } else if (!scan(block.block * size + 1, (block.block + 1) * size, level - 1)) {
            return false;
        }
    }
    return true;
}

bool ClockTurns::scanRecords(qint64 from, qint64 to)
{
    return SummaryQueries::recordTimes(
        QSqlDatabase::database(connection_, false), from, to,
        [this](qint64 rowid, const QString &time) { passed(rowid, time, time); });
}
