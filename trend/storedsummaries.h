#pragma once

#include "logging/blocksummaries.h"
#include "logging/summaryqueries.h"

#include <QSqlDatabase>
#include <QString>

#include <array>

struct TrendColumn;

// How far the log's block summaries (BlockSummaries) reach: at each level, the rowids up to
// reach[level] lie in summarized blocks. All zero for a log without them.
struct SummaryReach {
    std::array<qint64, BlockSummaries::levels> reach{};

    // Read on the open connection `db`; a log without the table has none.
    static SummaryReach readFrom(const QSqlDatabase &db);
    // The rows of from..to that no summary holds, to be read record by record.
    qint64 unsummarized(qint64 from, qint64 to) const;
};

// Reduces ranges of rowids on one open connection: whole blocks from the fewest summaries that
// cover them, coarsest first, and the rest from the records themselves, so that a range costs
// a few dozen rows whatever its length.
class SummaryReader
{
public:
    SummaryReader(const QSqlDatabase &db, const QString &path, SummaryReach reach);

    // The reach of the summaries as the log grows; a log that gains its first summaries or
    // loses them is read with other statements.
    void setReach(SummaryReach reach);
    // Fills in the column's spans, first and last rowid, records and first time over its rows
    // from..to; false with error() when the log cannot be read.
    bool reduce(TrendColumn &column);
    QString error() const { return error_; }

private:
    bool includeBlocks(TrendColumn &column, int level, qint64 firstBlock, qint64 lastBlock);
    bool includeRecords(TrendColumn &column, qint64 from, qint64 to);
    bool include(TrendColumn &column, qint64 from, qint64 to, int level);
    bool fail();

    QString path_;
    SummaryReach reach_;
    SummaryQueries::ExtremesQueries queries_;
    bool prepared_ = false;
    QString error_;
};
