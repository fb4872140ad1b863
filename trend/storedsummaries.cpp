#include "trend/storedsummaries.h"

#include "logging/logfile.h"
#include "trend/channels.h"
#include "trend/trendreducer.h"

#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {
// Each aggregate reads: first rowid, the lines' lowest and highest, last rowid, records.
QString blocksQuery()
{
    QStringList aggregates{QStringLiteral("min(first_rowid)")};
    for (const auto &[line, channel] : TrendChannels::lines) {
        aggregates << QStringLiteral("min(%1)").arg(BlockSummaries::minField(channel))
                   << QStringLiteral("max(%1)").arg(BlockSummaries::maxField(channel));
    }
    aggregates << QStringLiteral("max(last_rowid)") << QStringLiteral("coalesce(sum(records), 0)");
    return QStringLiteral("SELECT %1 FROM %2 WHERE level = ? AND block BETWEEN ? AND ?")
        .arg(aggregates.join(u", "), BlockSummaries::tableName());
}

QString recordsQuery()
{
    QStringList aggregates{QStringLiteral("min(rowid)")};
    for (const TrendChannels::Line &line : TrendChannels::lines) {
        const QString reading = LogFile::readingAsNumber(line.channel);
        aggregates << QStringLiteral("min(%1)").arg(reading)
                   << QStringLiteral("max(%1)").arg(reading);
    }
    // A range of rowids is a search in the table's own tree: only its rows are read.
    aggregates << QStringLiteral("max(rowid)") << QStringLiteral("count(*)");
    return QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ?")
        .arg(aggregates.join(u", "));
}

// Adds what an aggregate of blocksQuery()'s or recordsQuery()'s form read.
void includeAggregate(TrendColumn &column, const QSqlQuery &query)
{
    const qint64 records = query.value(2 + 2 * TrendChannels::count).toLongLong();
    if (records == 0)
        return;
    const qint64 first = query.value(0).toLongLong();
    if (!column.firstRowid || first < *column.firstRowid)
        column.firstRowid = first;
    for (int line = 0; line < TrendChannels::count; ++line) {
        const QVariant min = query.value(1 + 2 * line);
        if (!min.isNull())
            column.spans[line].include({min.toInt(), query.value(2 + 2 * line).toInt()});
    }
    column.lastRowid =
        std::max(column.lastRowid, query.value(1 + 2 * TrendChannels::count).toLongLong());
    column.records += records;
}
} // namespace

SummaryReach SummaryReach::readFrom(const QSqlDatabase &db)
{
    SummaryReach found;
    QSqlQuery query(db);
    // Each is one step down the table's key; a log without the table fails here and has none.
    if (!query.prepare(QStringLiteral("SELECT max(block) FROM %1 WHERE level = ?")
                           .arg(BlockSummaries::tableName())))
        return found;
    for (int level = 0; level < BlockSummaries::levels; ++level) {
        query.bindValue(0, level);
        if (query.exec() && query.next() && !query.value(0).isNull())
            found.reach[level] =
                (query.value(0).toLongLong() + 1) * BlockSummaries::recordsAt(level);
        query.finish();
    }
    return found;
}

qint64 SummaryReach::unsummarized(qint64 from, qint64 to) const
{
    return std::max<qint64>(0, to - std::max(from - 1, reach[0]));
}

SummaryReader::SummaryReader(const QSqlDatabase &db, const QString &path, SummaryReach reach)
    : path_(path), reach_(reach), blocks_(db), records_(db), time_(db)
{
    blocks_.setForwardOnly(true);
    records_.setForwardOnly(true);
    time_.setForwardOnly(true);
}

bool SummaryReader::fail(const QSqlQuery &query)
{
    error_ = LogFile::reasonOf(query.lastError(), path_);
    return false;
}

bool SummaryReader::reduce(TrendColumn &column)
{
    if (!prepared_) {
        if (reach_.reach[0] > 0 && !blocks_.prepare(blocksQuery()))
            return fail(blocks_);
        if (!records_.prepare(recordsQuery()))
            return fail(records_);
        if (!time_.prepare(QStringLiteral("SELECT %1 FROM daq WHERE rowid = ?")
                               .arg(LogFile::quoted(QStringLiteral("Date/Time")))))
            return fail(time_);
        prepared_ = true;
    }
    column.firstRowid.reset();
    column.spans = {};
    column.lastRowid = 0;
    column.records = 0;
    column.firstDateTime.clear();
    if (!include(column, column.from, column.to, BlockSummaries::levels - 1))
        return false;
    if (column.firstRowid) {
        time_.bindValue(0, *column.firstRowid);
        if (time_.exec() && time_.next())
            column.firstDateTime = time_.value(0).toString();
        time_.finish();
    }
    return true;
}

bool SummaryReader::include(TrendColumn &column, qint64 from, qint64 to, int level)
{
    if (from > to)
        return true;
    if (level < 0 || from < 1)
        return includeRecords(column, from, to);
    // The blocks of this level that lie wholly inside from..to and inside the summaries.
    const qint64 size = BlockSummaries::recordsAt(level);
    const qint64 firstBlock = (from - 1 + size - 1) / size;
    const qint64 lastBlock = std::min(to, reach_.reach[level]) / size - 1;
    if (firstBlock > lastBlock)
        return include(column, from, to, level - 1);
    return include(column, from, firstBlock * size, level - 1) &&
           includeBlocks(column, level, firstBlock, lastBlock) &&
           include(column, (lastBlock + 1) * size + 1, to, level - 1);
}

bool SummaryReader::includeBlocks(TrendColumn &column, int level, qint64 firstBlock,
                                  qint64 lastBlock)
{
    blocks_.bindValue(0, level);
    blocks_.bindValue(1, firstBlock);
    blocks_.bindValue(2, lastBlock);
    if (!blocks_.exec() || !blocks_.next())
        return fail(blocks_);
    includeAggregate(column, blocks_);
    blocks_.finish();
    return true;
}

bool SummaryReader::includeRecords(TrendColumn &column, qint64 from, qint64 to)
{
    records_.bindValue(0, from);
    records_.bindValue(1, to);
    if (!records_.exec() || !records_.next())
        return fail(records_);
    includeAggregate(column, records_);
    records_.finish();
    return true;
}
