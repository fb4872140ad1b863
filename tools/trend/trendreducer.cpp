#include "tools/trend/trendreducer.h"

#include "logging/logfile.h"
#include "tools/trend/channels.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <mutex>

namespace {
// Enough rows for a thread to be worth its own connection.
constexpr qint64 rowsPerTask = 20'000;

QString spanQuery()
{
    QStringList aggregates{QStringLiteral("min(rowid)")};
    for (int line = 0; line < TrendChannels::count; ++line) {
        const QString reading = LogFile::readingAsNumber(TrendChannels::channelOf(line));
        aggregates << QStringLiteral("min(%1)").arg(reading)
                   << QStringLiteral("max(%1)").arg(reading);
    }
    // A range of rowids is a search in the table's own tree: only its rows are read.
    return QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ?")
        .arg(aggregates.join(u", "));
}

// A scan reads each page once: a small page cache is enough, and no thread keeps one of SQLite's
// default 2 MB once it is done.
bool openForScans(QSqlDatabase &db)
{
    return db.open() && QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -64"));
}

// Fills the spans and the first record of each range, on the open connection `db`.
QString summarizeOn(const QSqlDatabase &db, const QString &path, TrendColumn *begin,
                    TrendColumn *end)
{
    QSqlQuery spans(db);
    QSqlQuery time(db);
    if (!spans.prepare(spanQuery()) ||
        !time.prepare(QStringLiteral("SELECT %1 FROM daq WHERE rowid = ?")
                          .arg(LogFile::quoted(QStringLiteral("Date/Time")))))
        return LogFile::reasonOf(spans.lastError().isValid() ? spans.lastError() : time.lastError(),
                                 path);
    for (TrendColumn *column = begin; column != end; ++column) {
        spans.bindValue(0, column->from);
        spans.bindValue(1, column->to);
        if (!spans.exec() || !spans.next())
            return LogFile::reasonOf(spans.lastError(), path);
        column->firstRowid.reset();
        if (!spans.value(0).isNull())
            column->firstRowid = spans.value(0).toLongLong();
        for (int channel = 0; channel < TrendChannels::count; ++channel) {
            const QVariant min = spans.value(1 + 2 * channel);
            const QVariant max = spans.value(2 + 2 * channel);
            column->spans[channel] =
                min.isNull() ? ReadingSpan{} : ReadingSpan{min.toInt(), max.toInt()};
        }
        spans.finish();
        if (column->firstRowid) {
            time.bindValue(0, *column->firstRowid);
            if (time.exec() && time.next())
                column->firstDateTime = time.value(0).toString();
            time.finish();
        }
    }
    return {};
}

// The same on a connection of the calling thread's own, made for the purpose: a connection
// serves only the thread that opened it.
QString summarizeOnOwnConnection(const QString &path, TrendColumn *begin, TrendColumn *end)
{
    const QString connection = LogFile::connectionName("TrendReducer-scan");
    QString error;
    {
        QSqlDatabase db = LogFile::addReadOnlyConnection(connection, path);
        error = openForScans(db) ? summarizeOn(db, path, begin, end)
                                 : LogFile::reasonOf(db.lastError(), path);
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}
} // namespace

void ReadingSpan::include(const ReadingSpan &other)
{
    if (other.isEmpty())
        return;
    min = isEmpty() ? other.min : std::min(min, other.min);
    max = std::max(max, other.max);
}

TrendReducer::TrendReducer(const QString &path, qint64 blockRecords)
    : path_(path), blockRecords_(blockRecords), connection_(LogFile::connectionName("TrendReducer"))
{
    LogFile::addReadOnlyConnection(connection_, path_);
}

TrendReducer::~TrendReducer()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

void TrendReducer::setExtent(qint64 first, qint64 last)
{
    if (first != first_)
        forget();
    first_ = first;
    last_ = last;
}

void TrendReducer::forget()
{
    blocks_.clear();
    keptColumns_.clear();
}

bool TrendReducer::summarize(QList<TrendColumn> &ranges)
{
    if (ranges.isEmpty())
        return true;
    TrendColumn *const all = ranges.data();
    const qsizetype count = ranges.size();
    const qint64 rows = ranges.back().to - ranges.front().from + 1;
    const qsizetype tasks = std::clamp<qsizetype>(
        rows / rowsPerTask, 1, std::min<qsizetype>(QThread::idealThreadCount(), count));
    error_.clear();
    // A little work, as each poll of a followed log brings, stays on this thread's connection.
    if (tasks == 1) {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        error_ = db.isOpen() || openForScans(db) ? summarizeOn(db, path_, all, all + count)
                                                 : LogFile::reasonOf(db.lastError(), path_);
        return error_.isEmpty();
    }

    QList<std::pair<TrendColumn *, TrendColumn *>> slices;
    for (qsizetype task = 0; task < tasks; ++task)
        slices.append(std::pair(all + task * count / tasks, all + (task + 1) * count / tasks));
    std::mutex errorLock;
    QtConcurrent::blockingMap(slices, [&](const std::pair<TrendColumn *, TrendColumn *> &slice) {
        const QString error = summarizeOnOwnConnection(path_, slice.first, slice.second);
        if (!error.isEmpty()) {
            const std::lock_guard lock(errorLock);
            error_ = error;
        }
    });
    return error_.isEmpty();
}

QList<TrendColumn> TrendReducer::reduce(qint64 from, qint64 to, int columns)
{
    from = std::max(from, first_);
    to = std::min(to, last_);
    if (to < from || columns < 1)
        return {};
    // The columns stand on a grid of whole rows per column counted from the log's first row, so
    // that panning and a growing log leave their bounds, and what they show, where they were.
    const qint64 rows = to - from + 1;
    qint64 rowsPerColumn = (rows + columns - 1) / columns;
    const bool ofBlocks = rowsPerColumn >= blockRecords_;
    if (ofBlocks)
        rowsPerColumn = (rowsPerColumn + blockRecords_ - 1) / blockRecords_ * blockRecords_;
    QList<TrendColumn> reduced;
    for (qint64 column = (from - first_) / rowsPerColumn; column <= (to - first_) / rowsPerColumn;
         ++column) {
        const qint64 start = first_ + column * rowsPerColumn;
        reduced.append(TrendColumn{start, start + rowsPerColumn - 1, {}, {}, {}});
    }
    const bool reducedAll = ofBlocks ? fromBlocks(reduced) : byColumns(rowsPerColumn, reduced);
    return reducedAll ? reduced : QList<TrendColumn>();
}

bool TrendReducer::byColumns(qint64 rowsPerColumn, QList<TrendColumn> &columns)
{
    // While the end of the log is followed, only the columns of new records are read again.
    if (rowsPerColumn != keptRowsPerColumn_)
        keptColumns_.clear();
    QList<TrendColumn> missing;
    for (const TrendColumn &column : std::as_const(columns)) {
        if (!keptColumns_.contains(column.from))
            missing.append(column);
    }
    if (!summarize(missing))
        return false;
    QHash<qint64, TrendColumn> kept;
    for (const TrendColumn &summary : std::as_const(missing))
        keptColumns_.insert(summary.from, summary);
    for (TrendColumn &column : columns) {
        column = keptColumns_.value(column.from);
        if (column.to <= last_)
            kept.insert(column.from, column);
    }
    keptRowsPerColumn_ = rowsPerColumn;
    keptColumns_ = std::move(kept);
    return true;
}

bool TrendReducer::fromBlocks(QList<TrendColumn> &columns)
{
    const qint64 lastBlock = blockIndex(columns.back().to);
    if (qint64(blocks_.size()) <= lastBlock)
        blocks_.resize(lastBlock + 1);

    QList<TrendColumn> missing;
    for (qint64 index = blockIndex(columns.front().from); index <= lastBlock; ++index) {
        if (!blocks_[index].kept)
            missing.append(TrendColumn{blockStart(index), blockStart(index + 1) - 1, {}, {}, {}});
    }
    if (!summarize(missing))
        return false;
    for (const TrendColumn &summary : missing) {
        Block &block = blocks_[blockIndex(summary.from)];
        block.summary = summary;
        // A block that the log has not filled yet is read again next time.
        block.kept = summary.to <= last_;
    }

    for (TrendColumn &column : columns) {
        for (qint64 index = blockIndex(column.from); index <= blockIndex(column.to); ++index) {
            const TrendColumn &block = blocks_[index].summary;
            if (!column.firstRowid && block.firstRowid) {
                column.firstRowid = block.firstRowid;
                column.firstDateTime = block.firstDateTime;
            }
            for (int channel = 0; channel < TrendChannels::count; ++channel)
                column.spans[channel].include(block.spans[channel]);
        }
    }
    return true;
}
