#include "trend/trendreducer.h"

#include "logging/logfile.h"
#include "logging/summaryqueries.h"
#include "trend/channels.h"
#include "trend/storedsummaries.h"
#include "trend/trendsource.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <mutex>

namespace {
// Enough rows for a thread to be worth its own connection, and more than the window waits for.
constexpr qint64 rowsPerTask = 20'000;
// Blocks that a thread reduces between two hand-overs: a few milliseconds of work.
constexpr qsizetype blocksPerHandOver = 16;
// The plot is redrawn at most this often while blocks come in.
constexpr int refineIntervalMs = 250;

TrendColumn rowRange(qint64 from, qint64 to)
{
    TrendColumn column;
    column.from = from;
    column.to = to;
    return column;
}

// The first record of a range and its readings, for a column not reduced yet.
// Every part of the range before any part is filled in: each stride's blocks before those
// between them.
QList<TrendColumn> coarseFirst(const QList<TrendColumn> &blocks)
{
    QList<TrendColumn> ordered;
    std::vector<bool> taken(blocks.size());
    // The stride starts at the largest power of two below the number of blocks and halves down to
    // 1. Five blocks begin at stride 4 and come out as 0, 4, then 2, then 1, 3; the flags keep a
    // block from being listed again at a finer stride.
    qsizetype stride = 1;
    while (stride * 2 < blocks.size())
        stride *= 2;
    for (; stride >= 1; stride /= 2) {
        for (qsizetype i = 0; i < blocks.size(); i += stride) {
            if (!taken[i]) {
                taken[i] = true;
                ordered << blocks[i];
            }
        }
    }
    return ordered;
}

// A scan reads each page once: a small page cache is enough, and no thread keeps one of SQLite's
// default 2 MB once it is done.
bool openForScans(QSqlDatabase &db)
{
    // A negative cache_size counts KiB instead of pages, so this is 64 KiB. The setting belongs to
    // the connection and is lost when it closes, so it is made at each opening.
    return db.open() && QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -64"));
}

// Fills the spans and the first record of each range with `reader`.
QString summarizeWith(SummaryReader &reader, TrendColumn *begin, TrendColumn *end)
{
    for (TrendColumn *column = begin; column != end; ++column) {
        if (!reader.reduce(*column))
            return reader.error();
    }
    return {};
}

// The same on the open connection `db`.
QString summarizeOn(const QSqlDatabase &db, const QString &path, const SummaryReach &reach,
                    TrendColumn *begin, TrendColumn *end)
{
    SummaryReader reader(db, path, reach);
    return summarizeWith(reader, begin, end);
}

// The same on a connection of the calling thread's own, made for the purpose: a connection
// serves only the thread that opened it.
QString summarizeOnOwnConnection(const QString &path, const SummaryReach &reach,
                                 TrendColumn *begin, TrendColumn *end)
{
    const QString connection = LogFile::connectionName("TrendReducer-scan");
    QString error;
    {
        QSqlDatabase db = LogFile::addReadOnlyConnection(connection, path);
        error = openForScans(db) ? summarizeOn(db, path, reach, begin, end)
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
    // An empty span has -1 for both ends, which std::min would keep as the lowest reading, so the
    // other's minimum is taken over instead. The maximum needs no such case, as -1 is below any
    // reading: empty with 3..7 gives 3..7, and 3..7 with 1..5 gives 1..7.
    min = isEmpty() ? other.min : std::min(min, other.min);
    max = std::max(max, other.max);
}

TrendReducer::TrendReducer(const QString &path, qint64 blockRecords, QObject *parent)
    : QObject(parent), path_(path), blockRecords_(blockRecords),
      connection_(LogFile::connectionName("TrendReducer"))
{
    addReadOnlyConnection(connection_, path_, windowBusyTimeoutMs);
    refinedLater_.setSingleShot(true);
    refinedLater_.setInterval(refineIntervalMs);
    connect(&refinedLater_, &QTimer::timeout, this, &TrendReducer::refined);
}

TrendReducer::~TrendReducer()
{
    stopRefining();
    ownReader_.reset();
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

void TrendReducer::setExtent(qint64 first, qint64 last)
{
    if (first != first_)
        forget();
    first_ = first;
    last_ = last;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    reach_ = db.isOpen() || openForScans(db) ? SummaryReach::readFrom(db) : SummaryReach{};
}

void TrendReducer::forget()
{
    stopRefining();
    blocks_.clear();
    keptColumns_.clear();
}

void TrendReducer::stopRefining()
{
    // The round's threads stop at their next hand-over, into the round's own results, which
    // nobody takes any more: nothing waits for them here (the pool does as the reducer goes).
    if (refinement_)
        refinement_->cancelled = true;
    refinement_.reset();
    pendingBlocks_ = 0;
    refinedLater_.stop();
}

void TrendReducer::keep(const TrendColumn &summary)
{
    Block &block = blocks_[blockIndex(summary.from)];
    block.summary = summary;
    // Set even for a block that stays Missing, so that its records so far are shown. With first_
    // 1, last_ 300 and blocks of 256, the second block covers 257..512: it is summarized, yet read
    // again at the next reduction.
    block.summarized = true;
    // A block that the log has not filled yet is read again next time.
    block.state = summary.to <= last_ ? BlockState::Kept : BlockState::Missing;
}

void TrendReducer::refine(const QList<TrendColumn> &blocks)
{
    if (!refinement_)
        refinement_ = std::make_shared<Refinement>();
    pendingBlocks_ += blocks.size();
    const QList<TrendColumn> ordered = coarseFirst(blocks);
    const qsizetype threads = std::max(1, QThread::idealThreadCount());
    for (qsizetype thread = 0; thread < std::min(threads, ordered.size()); ++thread) {
        QList<TrendColumn> share;
        for (qsizetype i = thread; i < ordered.size(); i += threads)
            share << ordered[i];
        pool_.start([this, job = refinement_, path = path_, reach = reach_, share] {
            const QString connection = LogFile::connectionName("TrendReducer-refine");
            {
                QSqlDatabase db = addReadOnlyConnection(connection, path);
                const bool opened = openForScans(db);
                for (qsizetype at = 0; at < share.size() && !job->cancelled;
                     at += blocksPerHandOver) {
                    QList<TrendColumn> batch = share.mid(at, blocksPerHandOver);
                    const QString error = opened ? summarizeOn(db, path, reach, batch.data(),
                                                               batch.data() + batch.size())
                                                 : LogFile::reasonOf(db.lastError(), path);
                    {
                        const std::lock_guard lock(job->lock);
                        (error.isEmpty() ? job->done : job->failed) << batch;
                        if (!error.isEmpty())
                            job->error = error;
                    }
                    // Queued to this object, whose pool waits for its threads before it goes.
                    QMetaObject::invokeMethod(this, &TrendReducer::takeRefined,
                                              Qt::QueuedConnection);
                }
            }
            QSqlDatabase::removeDatabase(connection);
        });
    }
}

void TrendReducer::takeRefined()
{
    if (!refinement_)
        return;
    QList<TrendColumn> done;
    QList<TrendColumn> failed;
    {
        // Swapping takes all batches handed over so far and holds the lock only briefly; a call
        // queued for a later batch may then find the lists empty.
        const std::lock_guard lock(refinement_->lock);
        done.swap(refinement_->done);
        failed.swap(refinement_->failed);
        if (!refinement_->error.isEmpty())
            error_ = refinement_->error;
    }
    for (const TrendColumn &summary : std::as_const(done))
        keep(summary);
    // Failed blocks are asked for again by the next reduction.
    for (const TrendColumn &block : std::as_const(failed))
        blocks_[blockIndex(block.from)].state = BlockState::Missing;
    pendingBlocks_ -= done.size() + failed.size();
    if (pendingBlocks_ == 0) {
        refinedLater_.stop();
        // The timer is started only when idle: restarting it at each batch would put the redraw
        // off for as long as batches keep coming.
        emit refined();
    } else if (!refinedLater_.isActive()) {
        refinedLater_.start();
    }
}

void TrendReducer::sample(QList<TrendColumn *> columns)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (columns.isEmpty() || (!db.isOpen() && !openForScans(db)))
        return;
    SummaryQueries::FirstRecordQuery query(db);
    if (!query.prepare())
        return;
    for (TrendColumn *column : columns) {
        const std::optional<SummaryQueries::FirstRecord> first =
            query.of(column->from, std::min(column->to, last_));
        if (!first)
            continue;
        column->firstRowid = first->rowid;
        column->firstDateTime = first->dateTime;
        for (const auto &[line, channel] : TrendChannels::lines) {
            const std::optional<SummaryQueries::Extremes> &reading = first->readings[channel];
            column->spans[line] = reading ? ReadingSpan{reading->min, reading->max} : ReadingSpan{};
        }
    }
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
        if (!db.isOpen() && !openForScans(db)) {
            error_ = LogFile::reasonOf(db.lastError(), path_);
            return false;
        }
        if (!ownReader_)
            ownReader_ = std::make_unique<SummaryReader>(db, path_, reach_);
        ownReader_->setReach(reach_);
        error_ = summarizeWith(*ownReader_, all, all + count);
        return error_.isEmpty();
    }

    QList<std::pair<TrendColumn *, TrendColumn *>> slices;
    for (qsizetype task = 0; task < tasks; ++task)
        slices.append(std::pair(all + task * count / tasks, all + (task + 1) * count / tasks));
    std::mutex errorLock;
    QtConcurrent::blockingMap(slices, [&](const std::pair<TrendColumn *, TrendColumn *> &slice) {
        const QString error =
            summarizeOnOwnConnection(path_, reach_, slice.first, slice.second);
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
        reduced.append(rowRange(start, start + rowsPerColumn - 1));
    }
    const bool reducedAll = ofBlocks ? fromBlocks(reduced) : byColumns(rowsPerColumn, reduced);
    return reducedAll && splitAtCuts(reduced) ? reduced : QList<TrendColumn>();
}

bool TrendReducer::splitAtCuts(QList<TrendColumn> &columns)
{
    // Few columns hold a cut, one a change of settings: their parts are read at once.
    QList<TrendColumn> parts;
    QList<qsizetype> split;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        qint64 from = columns[i].from;
        for (const qint64 cut : std::as_const(cuts_)) {
            if (from < cut && cut <= columns[i].to && cut <= last_) {
                parts << rowRange(from, cut - 1);
                from = cut;
            }
        }
        if (from != columns[i].from) {
            parts << rowRange(from, columns[i].to);
            split << i;
        }
    }
    if (parts.isEmpty())
        return true;
    if (!summarize(parts))
        return false;
    QList<TrendColumn> whole;
    qsizetype part = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!split.contains(i)) {
            whole << columns[i];
            continue;
        }
        for (; part < parts.size() && parts[part].from <= columns[i].to; ++part) {
            if (parts[part].firstRowid)
                whole << parts[part];
        }
    }
    columns = std::move(whole);
    return true;
}

QList<TrendColumn> TrendReducer::reduceBetween(const QList<qint64> &bounds)
{
    error_.clear();
    QList<TrendColumn> columns;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        if (bounds[i] < bounds[i + 1])
            columns << rowRange(bounds[i], bounds[i + 1] - 1);
    }
    if (!summarize(columns) || !splitAtCuts(columns))
        return {};
    columns.removeIf([](const TrendColumn &column) { return column.records == 0; });
    return columns;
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
    // Only columns of this reduction that end within the log are carried over. Those scrolled out
    // of view are dropped, which bounds the cache, and one reaching past last_ is read again next
    // time.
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
        if (blocks_[index].state == BlockState::Missing)
            missing.append(rowRange(blockStart(index), blockStart(index + 1) - 1));
    }
    // A moment's work, as each poll of a followed log brings, is done at once.
    if (qint64(missing.size()) * blockRecords_ <= rowsPerTask) {
        if (!summarize(missing))
            return false;
        for (const TrendColumn &summary : std::as_const(missing))
            keep(summary);
    } else {
        for (const TrendColumn &block : std::as_const(missing))
            blocks_[blockIndex(block.from)].state = BlockState::Pending;
        refine(missing);
    }

    QList<TrendColumn *> unread;
    for (TrendColumn &column : columns) {
        for (qint64 index = blockIndex(column.from); index <= blockIndex(column.to); ++index) {
            if (!blocks_[index].summarized) {
                column.complete = false;
                continue;
            }
            column.complete &= blocks_[index].state != BlockState::Pending;
            const TrendColumn &block = blocks_[index].summary;
            if (!column.firstRowid && block.firstRowid) {
                column.firstRowid = block.firstRowid;
                column.firstDateTime = block.firstDateTime;
            }
            for (int line = 0; line < TrendChannels::count; ++line)
                column.spans[line].include(block.spans[line]);
            if (block.records > 0)
                column.lastRowid = block.lastRowid;
            column.records += block.records;
        }
        if (!column.complete && !column.firstRowid)
            unread << &column;
    }
    sample(unread);
    for (TrendColumn &column : columns) {
        if (!column.complete) {
            column.lastRowid = std::min(column.to, last_);
            column.records = column.firstRowid ? column.lastRowid - *column.firstRowid + 1 : 0;
        }
    }
    return true;
}
