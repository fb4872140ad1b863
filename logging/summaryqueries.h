#pragma once

#include "acquisition/channelreadings.h"
#include "logging/blocksummaries.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The statements by which the trend reads spans of the table daq and the block summaries beside
// it: how far the summaries reach, each channel's extremes over records or whole blocks, a
// span's first record and its statistics, and the times in the order of rowids that tell where
// the clock went back; and the one by which the writer sums up a block of records. On a
// connection that the caller opens; readings by channel. An empty text (a foreign writer's) is
// no reading, nor is a NULL.
namespace SummaryQueries {

// The summary of a block of the finest level from its records, for the writer to store: ?1..?2
// its rowids, ?3 the block. One row, of level, block, records, the first and the last rowid, the
// first and the last time, whether the times run in order, then each channel's lowest and
// highest in the order of Channel::all(); none for a block without records.
QString blockOfRecords();

// A channel's lowest and highest reading.
struct Extremes {
    int min = 0;
    int max = 0;
};
using ChannelExtremes = PerChannel<std::optional<Extremes>>;

// What some records hold: the first and last rowid stored, how many, each channel's extremes.
struct SpanExtremes {
    qint64 firstRowid = 0;
    qint64 lastRowid = 0;
    qint64 records = 0;
    ChannelExtremes channels;
};

// At each level, the rowids up to the one given lie in summarized blocks; all zero for a log
// without summaries.
std::array<qint64, BlockSummaries::levels> summarizedReach(const QSqlDatabase &db);

// The extremes of spans, prepared once for the many columns of a plot.
class ExtremesQueries
{
public:
    explicit ExtremesQueries(const QSqlDatabase &db);

    // withBlocks: the summaries are read too. False with error() when the log cannot be read.
    bool prepare(bool withBlocks);
    // The records from..to.
    std::optional<SpanExtremes> ofRecords(qint64 from, qint64 to);
    // The summarized blocks firstBlock..lastBlock of `level`.
    std::optional<SpanExtremes> ofBlocks(int level, qint64 firstBlock, qint64 lastBlock);
    // The time stored of the record `rowid`; empty for none.
    QString timeOf(qint64 rowid);
    QSqlError error() const { return error_; }

private:
    std::optional<SpanExtremes> read(QSqlQuery &query);

    QSqlQuery blocks_;
    QSqlQuery records_;
    QSqlQuery time_;
    QSqlError error_;
};

// The first record of a span: its rowid, its time as stored and its readings.
struct FirstRecord {
    qint64 rowid = 0;
    QString dateTime;
    ChannelExtremes readings;
};

// The first records of spans, prepared once.
class FirstRecordQuery
{
public:
    explicit FirstRecordQuery(const QSqlDatabase &db);
    bool prepare();
    // None when from..to holds no record, or it cannot be read.
    std::optional<FirstRecord> of(qint64 from, qint64 to);

private:
    QSqlQuery query_;
};

// A channel's readings over a span: how many, the lowest, the highest and their mean.
struct ChannelTotals {
    qint64 count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
};
using SpanTotals = PerChannel<ChannelTotals>;

// The statistics of spans, prepared once; SQL aggregates a span of millions of records.
class TotalsQuery
{
public:
    explicit TotalsQuery(const QSqlDatabase &db);
    bool prepare();
    // None, with error(), when the log cannot be read.
    std::optional<SpanTotals> of(qint64 from, qint64 to);
    QSqlError error() const { return query_.lastError(); }

private:
    QSqlQuery query_;
};

// The times of the summarized blocks firstBlock..lastBlock of `level`, in their order.
struct BlockTimes {
    qint64 block = 0;
    qint64 firstRowid = 0;
    QString firstTime;
    QString lastTime;
    // Their records' times run in order, none earlier than the one before.
    bool ordered = false;
};
std::optional<QList<BlockTimes>> blockTimes(const QSqlDatabase &db, int level, qint64 firstBlock,
                                            qint64 lastBlock);

// How many records from..to.
qint64 recordCount(const QSqlDatabase &db, qint64 from, qint64 to);

// The first record from..to stamped earlier than the record before it: where the clock went
// back. None when the times run in order, or they cannot be read.
std::optional<qint64> firstTurn(const QSqlDatabase &db, qint64 from, qint64 to);

// Each record from..to in the order of rowids, told to `each` with its time as stored; false
// when the log cannot be read.
bool recordTimes(const QSqlDatabase &db, qint64 from, qint64 to,
                 const std::function<void(qint64 rowid, const QString &time)> &each);

} // namespace SummaryQueries
