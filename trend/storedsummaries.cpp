/*
 * Reduces a range of rowids to one column's extremes, record count and first time. reduce() clears
 * the column and calls include(), which splits the range recursively from the coarsest level of
 * blocks down to single records. What each query finds is merged by includeSpan(), and a failed
 * query ends the recursion with error_ set.
 */
#include "trend/storedsummaries.h"

#include "logging/logfile.h"
#include "trend/channels.h"
#include "trend/trendreducer.h"

#include <algorithm>

namespace {
// Adds what a span's records hold to the column, each channel's extremes on its line.
void includeSpan(TrendColumn &column, const SummaryQueries::SpanExtremes &span)
{
    // An empty span has no rowids of its own to enter into the first and last.
    if (span.records == 0)
        return;
    if (!column.firstRowid || span.firstRowid < *column.firstRowid)
        column.firstRowid = span.firstRowid;
    for (const auto &[line, channel] : TrendChannels::lines) {
        if (const std::optional<SummaryQueries::Extremes> &extremes = span.channels[channel])
            column.spans[line].include({extremes->min, extremes->max});
    }
    column.lastRowid = std::max(column.lastRowid, span.lastRowid);
    column.records += span.records;
}
} // namespace

SummaryReach SummaryReach::readFrom(const QSqlDatabase &db)
{
    return {SummaryQueries::summarizedReach(db)};
}

qint64 SummaryReach::unsummarized(qint64 from, qint64 to) const
{
    // With reach[0] at 64, the range 11..100 gives 100 - max(10, 64) = 36 rows, 65..100. A range
    // wholly within the reach would go negative, hence the floor of 0.
    return std::max<qint64>(0, to - std::max(from - 1, reach[0]));
}

SummaryReader::SummaryReader(const QSqlDatabase &db, const QString &path, SummaryReach reach)
    : path_(path), reach_(reach), queries_(db)
{
}

void SummaryReader::setReach(SummaryReach reach)
{
    // The statements depend only on whether there are summaries at all, so a reach that merely
    // grows keeps them prepared.
    if ((reach.reach[0] > 0) != (reach_.reach[0] > 0))
        prepared_ = false;
    reach_ = reach;
}

bool SummaryReader::fail()
{
    // Returns false so that callers can pass the failure on in one statement.
    error_ = LogFile::reasonOf(queries_.error(), path_);
    return false;
}

bool SummaryReader::reduce(TrendColumn &column)
{
    if (!prepared_) {
        if (!queries_.prepare(reach_.reach[0] > 0))
            return fail();
        prepared_ = true;
    }
    // include() only widens and adds, so anything left from an earlier reduction would be counted
    // again.
    column.firstRowid.reset();
    column.spans = {};
    column.lastRowid = 0;
    column.records = 0;
    column.firstDateTime.clear();
    if (!include(column, column.from, column.to, BlockSummaries::levels - 1))
        return false;
    // Looked up once the whole range is merged, when the lowest rowid is known; an empty range
    // leaves the time cleared.
    if (column.firstRowid)
        column.firstDateTime = queries_.timeOf(*column.firstRowid);
    return true;
}

bool SummaryReader::include(TrendColumn &column, qint64 from, qint64 to, int level)
{
    if (from > to)
        return true;
    // Below the finest level only records are left. Blocks are counted from rowid 1, so a range
    // that starts lower is read from records too.
    if (level < 0 || from < 1)
        return includeRecords(column, from, to);
    // The blocks of this level that lie wholly inside from..to and inside the summaries.
    const qint64 size = BlockSummaries::recordsAt(level);
    // Block b holds the rowids b * size + 1 to (b + 1) * size. If size were 1000, 1500..4200 would
    // give blocks 2 to 3, that is 2001..4000, leaving 1500..2000 and 4001..4200 to finer levels.
    const qint64 firstBlock = (from - 1 + size - 1) / size;
    // A reach of 0 gives -1, below any first block, so the level is passed over.
    const qint64 lastBlock = std::min(to, reach_.reach[level]) / size - 1;
    if (firstBlock > lastBlock)
        return include(column, from, to, level - 1);
    // The three ranges don't overlap, so each record is counted once.
    return include(column, from, firstBlock * size, level - 1) &&
           includeBlocks(column, level, firstBlock, lastBlock) &&
           include(column, (lastBlock + 1) * size + 1, to, level - 1);
}

bool SummaryReader::includeBlocks(TrendColumn &column, int level, qint64 firstBlock,
                                  qint64 lastBlock)
{
    const std::optional<SummaryQueries::SpanExtremes> blocks =
        queries_.ofBlocks(level, firstBlock, lastBlock);
    if (!blocks)
        return fail();
    includeSpan(column, *blocks);
    return true;
}

bool SummaryReader::includeRecords(TrendColumn &column, qint64 from, qint64 to)
{
    const std::optional<SummaryQueries::SpanExtremes> records = queries_.ofRecords(from, to);
    if (!records)
        return fail();
    includeSpan(column, *records);
    return true;
}
