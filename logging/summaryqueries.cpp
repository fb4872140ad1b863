/*
 * Reads extremes, totals, times and counts over spans of rowids, either from the records in daq or
 * from the table of block summaries. The query classes are prepared once and then run repeatedly
 * with new bounds, so prepare() must succeed before the first read, and finished queries let go of
 * their read between runs. ExtremesQueries decodes blocks and records with the same read(), which
 * works because both statements give their columns in one order. The free functions prepare a
 * query of their own at each call. Bounds of rowids and blocks include both ends.
 */
#include "logging/summaryqueries.h"

#include "logging/logfile.h"

#include <QStringList>
#include <QVariant>

namespace SummaryQueries {

namespace {
QString dateTimeField()
{
    return LogFile::quoted(QStringLiteral("Date/Time"));
}

// Each aggregate reads: first rowid, each channel's lowest and highest, last rowid, records.
QString blocksQuery()
{
    // The order is shared with recordsQuery() and decoded by read(): column 0, then two per
    // channel, then two more. With 4 channels the last rowid is column 9 and the count column 10;
    // a change here has to be made in all three.
    QStringList aggregates{QStringLiteral("min(first_rowid)")};
    for (const Channel channel : Channel::all()) {
        aggregates << QStringLiteral("min(%1)").arg(BlockSummaries::minField(channel))
                   << QStringLiteral("max(%1)").arg(BlockSummaries::maxField(channel));
    }
    // sum() over no blocks is NULL; as 0 it tells read() that the span holds nothing.
    aggregates << QStringLiteral("max(last_rowid)") << QStringLiteral("coalesce(sum(records), 0)");
    return QStringLiteral("SELECT %1 FROM %2 WHERE level = ? AND block BETWEEN ? AND ?")
        .arg(aggregates.join(u", "), BlockSummaries::tableName());
}

QString recordsQuery()
{
    QStringList aggregates{QStringLiteral("min(rowid)")};
    for (const Channel channel : Channel::all()) {
        const QString reading = LogFile::readingAsNumber(channel);
        aggregates << QStringLiteral("min(%1)").arg(reading)
                   << QStringLiteral("max(%1)").arg(reading);
    }
    // A range of rowids is a search in the table's own tree: only its rows are read.
    aggregates << QStringLiteral("max(rowid)") << QStringLiteral("count(*)");
    return QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ?")
        .arg(aggregates.join(u", "));
}

QSqlQuery forwardOnly(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    return query;
}
} // namespace

// One row summarizing the rowids ?1 to ?2, with a literal 0 and ?3 in front: count, first and last
// rowid, their times, whether the times are in order, then each channel's lowest and highest.
// Times 10, 12, 11 compare with their predecessors as NULL, 0, 1, so the maximum is 1 and the flag
// 0; a single record has only the NULL and counts as ordered. The outer WHERE drops the row that
// the aggregates would give for an empty range.
QString blockOfRecords()
{
    QStringList readings;
    QStringList spans;
    for (Channel channel : Channel::all()) {
        readings << QStringLiteral("%1 AS v%2")
                        .arg(LogFile::readingAsNumber(channel))
                        .arg(channel.index());
        // Both places of %1 take the same index, so the names match the aliases v0, v1 and so on
        // given above.
        spans << QStringLiteral("min(v%1), max(v%1)").arg(channel.index());
    }
    return QStringLiteral(
               "WITH r AS (SELECT rowid AS id, %1 AS t, lag(%1) OVER (ORDER BY rowid) AS p, %2 "
               "FROM daq WHERE rowid BETWEEN ?1 AND ?2) "
               "SELECT * FROM (SELECT 0, ?3, count(*) AS n, "
               "min(id), max(id), (SELECT t FROM r ORDER BY id LIMIT 1), "
               "(SELECT t FROM r ORDER BY id DESC LIMIT 1), coalesce(max(t < p), 0) = 0, %3 "
               "FROM r) WHERE n > 0")
        .arg(dateTimeField(), readings.join(u", "), spans.join(u", "));
}

std::array<qint64, BlockSummaries::levels> summarizedReach(const QSqlDatabase &db)
{
    std::array<qint64, BlockSummaries::levels> reach{};
    QSqlQuery query(db);
    // Each is one step down the table's key; a log without the table fails here and has none.
    if (!query.prepare(QStringLiteral("SELECT max(block) FROM %1 WHERE level = ?")
                           .arg(BlockSummaries::tableName())))
        return reach;
    for (int level = 0; level < BlockSummaries::levels; ++level) {
        query.bindValue(0, level);
        // Blocks are numbered from 0, so the highest one plus one is their count: with 100 records
        // to a block, a highest block of 4 gives 500. A level without blocks has a NULL maximum
        // and stays at 0.
        if (query.exec() && query.next() && !query.value(0).isNull())
            reach[level] = (query.value(0).toLongLong() + 1) * BlockSummaries::recordsAt(level);
        query.finish();
    }
    return reach;
}

ExtremesQueries::ExtremesQueries(const QSqlDatabase &db)
    : blocks_(forwardOnly(db)), records_(forwardOnly(db)), time_(forwardOnly(db))
{
}

// Stops at the first statement that cannot be prepared, whose error is kept. Without blocks, the
// summary table need not exist, but ofBlocks() must then not be called.
bool ExtremesQueries::prepare(bool withBlocks)
{
    const auto prepared = [this](QSqlQuery &query, const QString &statement) {
        if (query.prepare(statement))
            return true;
        error_ = query.lastError();
        return false;
    };
    return (!withBlocks || prepared(blocks_, blocksQuery())) &&
           prepared(records_, recordsQuery()) &&
           prepared(time_,
                    QStringLiteral("SELECT %1 FROM daq WHERE rowid = ?").arg(dateTimeField()));
}

std::optional<SpanExtremes> ExtremesQueries::read(QSqlQuery &query)
{
    if (!query.exec() || !query.next()) {
        error_ = query.lastError();
        // A statement left open would hold its read, and the log's checkpoints, while the
        // queries are kept between polls.
        query.finish();
        return std::nullopt;
    }
    SpanExtremes found;
    // The count is looked at first, because over no rows the other aggregates are NULL. An empty
    // span is a successful answer with 0 records, distinct from the none of a failed read.
    found.records = query.value(2 + 2 * Channel::count).toLongLong();
    if (found.records > 0) {
        found.firstRowid = query.value(0).toLongLong();
        int column = 1;
        for (const Channel channel : Channel::all()) {
            // The minimum is NULL when the channel has no reading in the span; its entry then
            // stays as it was created, instead of showing a false 0. The column moves on by two
            // all the same, so the next channel stays aligned.
            const QVariant min = query.value(column);
            if (!min.isNull())
                found.channels[channel] = {min.toInt(), query.value(column + 1).toInt()};
            column += 2;
        }
        found.lastRowid = query.value(1 + 2 * Channel::count).toLongLong();
    }
    query.finish();
    return found;
}

std::optional<SpanExtremes> ExtremesQueries::ofRecords(qint64 from, qint64 to)
{
    records_.bindValue(0, from);
    records_.bindValue(1, to);
    return read(records_);
}

std::optional<SpanExtremes> ExtremesQueries::ofBlocks(int level, qint64 firstBlock,
                                                      qint64 lastBlock)
{
    blocks_.bindValue(0, level);
    blocks_.bindValue(1, firstBlock);
    blocks_.bindValue(2, lastBlock);
    return read(blocks_);
}

QString ExtremesQueries::timeOf(qint64 rowid)
{
    QString time;
    time_.bindValue(0, rowid);
    // A missing record and a failed read both give an empty text.
    if (time_.exec() && time_.next())
        time = time_.value(0).toString();
    time_.finish();
    return time;
}

FirstRecordQuery::FirstRecordQuery(const QSqlDatabase &db) : query_(forwardOnly(db)) {}

bool FirstRecordQuery::prepare()
{
    QStringList fields{QStringLiteral("rowid"), dateTimeField()};
    for (const Channel channel : Channel::all())
        fields << LogFile::readingAsNumber(channel);
    return query_.prepare(
        QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ? ORDER BY rowid LIMIT 1")
            .arg(fields.join(u", ")));
}

std::optional<FirstRecord> FirstRecordQuery::of(qint64 from, qint64 to)
{
    query_.bindValue(0, from);
    query_.bindValue(1, to);
    std::optional<FirstRecord> found;
    if (query_.exec() && query_.next()) {
        found.emplace();
        found->rowid = query_.value(0).toLongLong();
        found->dateTime = query_.value(1).toString();
        int column = 2;
        for (const Channel channel : Channel::all()) {
            const QVariant value = query_.value(column++);
            // One record is its own lowest and highest, so a reading of 7 is stored as the pair 7
            // and 7. A missing reading leaves the channel's entry untouched.
            if (!value.isNull())
                found->readings[channel] = {value.toInt(), value.toInt()};
        }
    }
    query_.finish();
    return found;
}

TotalsQuery::TotalsQuery(const QSqlDatabase &db) : query_(forwardOnly(db)) {}

bool TotalsQuery::prepare()
{
    QStringList columns;
    for (const Channel channel : Channel::all()) {
        // These aggregates skip NULL, so the count is that of the channel's readings, not of the
        // records, and the average is taken over the same readings.
        columns << QStringLiteral("count(%1), min(%1), max(%1), avg(%1)")
                       .arg(LogFile::readingAsNumber(channel));
    }
    return query_.prepare(QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ?")
                              .arg(columns.join(QStringLiteral(", "))));
}

std::optional<SpanTotals> TotalsQuery::of(qint64 from, qint64 to)
{
    query_.addBindValue(from);
    query_.addBindValue(to);
    if (!query_.exec() || !query_.next())
        return std::nullopt;
    SpanTotals totals;
    int column = 0;
    for (const Channel channel : Channel::all()) {
        // Four columns per channel. Without a reading the last three are NULL and read as 0, so
        // only the count tells that from real zeros.
        totals[channel] = {query_.value(column).toLongLong(), query_.value(column + 1).toDouble(),
                           query_.value(column + 2).toDouble(), query_.value(column + 3).toDouble()};
        column += 4;
    }
    query_.finish();
    return totals;
}

std::optional<QList<BlockTimes>> blockTimes(const QSqlDatabase &db, int level, qint64 firstBlock,
                                            qint64 lastBlock)
{
    QSqlQuery query = forwardOnly(db);
    if (!query.prepare(QStringLiteral("SELECT block, first_rowid, first_time, last_time, ordered "
                                      "FROM %1 WHERE level = ? AND block BETWEEN ? AND ? ORDER "
                                      "BY block")
                           .arg(BlockSummaries::tableName())))
        return std::nullopt;
    query.addBindValue(level);
    query.addBindValue(firstBlock);
    query.addBindValue(lastBlock);
    if (!query.exec())
        return std::nullopt;
    QList<BlockTimes> blocks;
    // Blocks that are not in the table are simply absent, so the list can be shorter than the
    // range asked for; the block number in each entry says which one it is.
    while (query.next()) {
        blocks.append({query.value(0).toLongLong(), query.value(1).toLongLong(),
                       query.value(2).toString(), query.value(3).toString(),
                       query.value(4).toBool()});
    }
    return blocks;
}

qint64 recordCount(const QSqlDatabase &db, qint64 from, qint64 to)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT count(*) FROM daq WHERE rowid BETWEEN ? AND ?"));
    query.addBindValue(from);
    query.addBindValue(to);
    // A failed read counts as 0, as an empty range does.
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

std::optional<qint64> firstTurn(const QSqlDatabase &db, qint64 from, qint64 to)
{
    QSqlQuery query = forwardOnly(db);
    // Finds where the time steps back: with times 10, 12, 11 at rowids 5, 6, 7 the answer is 7.
    // The first record of the range has no predecessor in it, so a step back from the record
    // before the range goes unnoticed; equal times are no step back.
    query.prepare(QStringLiteral("SELECT rowid FROM (SELECT rowid, %1 AS time, lag(%1) OVER "
                                 "(ORDER BY rowid) AS before FROM daq WHERE rowid BETWEEN ? AND ?) "
                                 "WHERE time < before LIMIT 1")
                      .arg(dateTimeField()));
    query.addBindValue(from);
    query.addBindValue(to);
    if (query.exec() && query.next())
        return query.value(0).toLongLong();
    return std::nullopt;
}

bool recordTimes(const QSqlDatabase &db, qint64 from, qint64 to,
                 const std::function<void(qint64 rowid, const QString &time)> &each)
{
    QSqlQuery query = forwardOnly(db);
    if (!query.prepare(QStringLiteral("SELECT rowid, %1 FROM daq WHERE rowid BETWEEN ? AND ? "
                                      "ORDER BY rowid")
                           .arg(dateTimeField())))
        return false;
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        return false;
    // The rows are handed over as they are read, without a list in memory. The read stays open
    // while the callback runs, so a slow callback prolongs it.
    while (query.next())
        each(query.value(0).toLongLong(), query.value(1).toString());
    return true;
}

} // namespace SummaryQueries
