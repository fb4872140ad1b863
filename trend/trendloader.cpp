/*
 * Reads the log on a thread of its own and hands the results back to the loader's thread. Each
 * public request is posted to the Reader as a queued call, and the Reader posts its answer back to
 * the loader the same way, so the log is not touched on the caller's side. Requests of columns are
 * numbered by latestColumns_, which the Reader compares to skip or repeat work. That number and
 * ending_ are the state both threads use while running, and so are atomic.
 */
#include "trend/trendloader.h"

#include "trend/timecolumns.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// Pixel columns of time are reduced from the block summaries and, where the log has none yet,
// from at most so many records (a moment's work); beyond, columns of equal records are drawn
// as their blocks come in on other threads.
constexpr qint64 mostUnsummarized = 100'000;
} // namespace

// The loader's side on its thread: the source, reducer and columns of time, made there on
// their first use, so that their connections and timers belong to it.
class TrendLoader::Reader : public QObject
{
public:
    Reader(TrendLoader *loader, TrendChannels::ReadingsAs readings, QTimeZone zone)
        : loader_(loader), readings_(readings), zone_(std::move(zone))
    {
    }

    void poll();
    void readColumns(const ColumnsRequest &request, quint64 generation);
    void findRecords(const QList<Place> &places, QPointer<QObject> context,
                     const std::function<void(const Found &)> &answer);
    // On its thread, last: what it made goes there, and the thread's loop ends.
    void end()
    {
        parts_.reset();
        QThread::currentThread()->quit();
    }

private:
    // The columns are built from the source and the reducer, so they are declared last: members
    // are made in this order and destroyed in reverse.
    struct Parts {
        Parts(const QString &path, QTimeZone zone)
            : source(path, std::move(zone)), reducer(path), columns(source, reducer)
        {
        }
        TrendSource source;
        TrendReducer reducer;
        TimeColumns columns;
    };

    Parts &parts();
    void answerColumns(const ColumnsRequest &request, quint64 generation);
    void readRecords(TrendPlotColumns &plot);
    void readColumns(TrendPlotColumns &plot, const QList<TrendColumn> &columns);

    // On the reader's thread only its constant path and its atomics are read directly; all else
    // goes through calls queued to it.
    TrendLoader *loader_;
    const TrendChannels::ReadingsAs readings_;
    const QTimeZone zone_;
    std::unique_ptr<Parts> parts_;
    // The reader's own state; the loader's open_ follows when it takes the poll's answer.
    bool open_ = false;
    // The last request of columns read: read again as the reducer refines it.
    std::optional<std::pair<ColumnsRequest, quint64>> lastColumns_;
};

TrendLoader::Reader::Parts &TrendLoader::Reader::parts()
{
    if (!parts_) {
        parts_ = std::make_unique<Parts>(loader_->path_, zone_);
        // Newly reduced blocks answer the last request again under its old generation, which
        // takeColumns() still accepts. Once a later request is out, the repeat would be dropped,
        // so it is not read at all.
        connect(&parts_->reducer, &TrendReducer::refined, this, [this] {
            if (lastColumns_ && lastColumns_->second == loader_->latestColumns_)
                answerColumns(lastColumns_->first, lastColumns_->second);
        });
    }
    return *parts_;
}

void TrendLoader::Reader::poll()
{
    if (loader_->ending_)
        return;
    Parts &own = parts();
    TrendSource::Change change = TrendSource::Change::None;
    // Each poll tries again until the log opens. The first success counts as Replaced, so the
    // listeners start from nothing, as with a new log; from then on open_ stays true.
    if (!open_) {
        open_ = own.source.open();
        if (open_)
            change = TrendSource::Change::Replaced;
    } else {
        change = own.source.poll();
    }
    if (open_) {
        own.reducer.setExtent(own.source.firstRowid(), own.source.lastRowid());
        // No pixel column mixes records told under different settings.
        own.reducer.setCuts(readings_ == TrendChannels::ReadingsAs::Values
                                ? own.source.settingsCuts()
                                : QList<qint64>());
        // What was reduced from the former log tells nothing of the records now under the same
        // rowids.
        if (change == TrendSource::Change::Replaced) {
            own.reducer.forget();
            own.columns.forget();
        }
    }
    // Sent even if the log did not open, since the loader asks for no further poll until this
    // answer clears polling_. The extent and reach go as copies, so the loader's thread never
    // reads the source or the reducer.
    QMetaObject::invokeMethod(
        loader_,
        [loader = loader_, open = open_, change, extent = own.source.extent(),
         reach = own.reducer.reach()] { loader->takePoll(open, change, extent, reach); },
        Qt::QueuedConnection);
}

void TrendLoader::Reader::readColumns(const ColumnsRequest &request, quint64 generation)
{
    // Superseded before its turn came.
    if (loader_->ending_ || generation != loader_->latestColumns_)
        return;
    lastColumns_ = std::pair(request, generation);
    answerColumns(request, generation);
}

// Runs for a new request and again for each refinement, and decides anew each time how to draw. A
// plot first drawn in columns of equal records can thus turn to columns of time once enough blocks
// are summarized.
void TrendLoader::Reader::answerColumns(const ColumnsRequest &request, quint64 generation)
{
    Parts &own = parts();
    TrendSource &source = own.source;
    TrendPlotColumns plot;
    plot.generation = generation;
    plot.fromMsecs = request.fromMsecs;
    plot.toMsecs = request.toMsecs;
    // While another program locks the log, nothing is read: the last picture stays.
    plot.locked = source.isLocked();
    // If this fails, shownFrom stays 1 and shownTo 0, the mark of an empty range, and the answer
    // goes out without strokes.
    if (!plot.locked && open_ && source.firstMsecs() && source.lastMsecs()) {
        // Times are whole milliseconds, so the range is narrowed to those inside it: 1000.4 to
        // 2000.6 takes 1001 to 2000. The end is the rowid before the first one at 2001, which
        // keeps every record of a shared last millisecond; recordUpTo() then settles on a record
        // that exists.
        plot.shownFrom = source.rowidAt(qint64(std::ceil(request.fromMsecs)));
        const std::optional<TrendRecord> last =
            source.recordUpTo(source.rowidAt(qint64(std::floor(request.toMsecs)) + 1) - 1);
        plot.shownTo = last ? last->rowid : 0;
        plot.shownToDateTime = last ? last->dateTime : QString();
    }
    if (plot.shownFrom <= plot.shownTo) {
        plot.shownFromDateTime = source.recordFrom(plot.shownFrom).value_or(TrendRecord{}).dateTime;
        const int width = std::max(1, request.width);
        // This counts rowids, not records, so with gaps in the rowids there may be fewer points
        // than it tells. At a width of 800, rowids 101 to 900 are still drawn one by one, and 101
        // to 901 are not.
        plot.pointsVisible = plot.shownTo - plot.shownFrom + 1 <= width;
        plot.byTime = !plot.pointsVisible &&
                      own.reducer.unsummarized(plot.shownFrom, plot.shownTo) <= mostUnsummarized;
        if (plot.pointsVisible)
            readRecords(plot);
        else
            // On the time axis's own range, whose every pixel is a column.
            readColumns(plot, plot.byTime
                                  ? own.columns.reduce(std::floor(request.fromMsecs),
                                                       std::ceil(request.toMsecs), width,
                                                       request.following)
                                  : own.reducer.reduce(plot.shownFrom, plot.shownTo, width));
        plot.columnMsecs = plot.byTime ? own.columns.columnMsecs() : 0;
        plot.refining = own.reducer.isRefining();
        plot.error = plot.pointsVisible ? QString() : own.reducer.error();
    }
    // Posted for locked and empty ranges too, as isBusy() stays true until the latest generation
    // is answered.
    QMetaObject::invokeMethod(
        loader_, [loader = loader_, plot] { loader->takeColumns(plot); }, Qt::QueuedConnection);
}

void TrendLoader::Reader::readRecords(TrendPlotColumns &plot)
{
    TrendSource &source = parts().source;
    for (const TrendRecord &record : source.records(plot.shownFrom, plot.shownTo)) {
        // Counted before its time is looked at: a record whose time cannot be told has no stroke
        // but is still among those shown.
        ++plot.shownRecords;
        const std::optional<qint64> time = source.msecsOf(record.dateTime, record.rowid);
        if (!time)
            continue;
        TrendPlotColumns::Stroke stroke{{double(*time), record.rowid, record.rowid, 1}, {}};
        for (int line = 0; line < TrendChannels::count; ++line) {
            bool isNumber = false;
            const int reading = record.readings[line].toInt(&isNumber);
            if (isNumber)
                stroke.spans[line] = {reading, reading};
        }
        plot.strokes << stroke;
    }
}

void TrendLoader::Reader::readColumns(TrendPlotColumns &plot, const QList<TrendColumn> &columns)
{
    if (columns.isEmpty())
        return;
    TrendSource &source = parts().source;
    bool complete = true;
    // The columns at either end may reach past the records shown.
    plot.shownRecords = -source.recordsBetween(columns.front().from, plot.shownFrom - 1) -
                        source.recordsBetween(plot.shownTo + 1, columns.back().to);
    for (const TrendColumn &column : columns) {
        plot.shownRecords += column.records;
        complete &= column.complete;
        // A column without a first record gets no stroke, though its count has been added above.
        if (!column.firstRowid)
            continue;
        const std::optional<qint64> time = source.msecsOf(column.firstDateTime, *column.firstRowid);
        if (time) {
            plot.strokes << TrendPlotColumns::Stroke{
                {double(*time), *column.firstRowid, column.lastRowid, column.records},
                column.spans};
        }
    }
    // One column still being reduced makes the sum unreliable, so the whole count is given as
    // unknown.
    if (!complete)
        plot.shownRecords = -1;
}

void TrendLoader::Reader::findRecords(const QList<Place> &places, QPointer<QObject> context,
                                      const std::function<void(const Found &)> &answer)
{
    Found found;
    if (!loader_->ending_) {
        TrendSource &source = parts().source;
        for (const Place &place : places) {
            switch (place.find) {
            case Find::FromRowid:
                found << source.recordFrom(place.at);
                break;
            case Find::UpToRowid:
                found << source.recordUpTo(place.at);
                break;
            case Find::FromTime:
                found << source.recordFrom(source.rowidAt(place.at));
                break;
            case Find::UpToTime:
                // One before the first rowid of the next millisecond, so of several records at the
                // same time the last is found.
                found << source.recordUpTo(source.rowidAt(place.at + 1) - 1);
                break;
            }
        }
    }
    QMetaObject::invokeMethod(
        loader_,
        [loader = loader_, context, answer, found] {
            // The count falls even if the context is gone, or isBusy() would stay true for good;
            // it falls before the answer runs, so the answer sees this search as done. The context
            // is checked here, on the loader's thread, and should live there.
            --loader->findsUnanswered_;
            if (context)
                answer(found);
        },
        Qt::QueuedConnection);
}

TrendLoader::TrendLoader(const QString &path, TrendChannels::ReadingsAs readings, QTimeZone zone,
                         QObject *parent)
    : QObject(parent), path_(path), reader_(new Reader(this, readings, std::move(zone)))
{
    // Moved before the thread starts, and made without a parent, since an object with a parent
    // cannot change threads.
    reader_->moveToThread(&thread_);
    thread_.start();
}

TrendLoader::~TrendLoader()
{
    // The order matters: the flag makes requests still queued return unread, end() is queued
    // behind them, and the reader is deleted only when its thread has stopped. By then end() has
    // already destroyed its parts on the thread that made them.
    ending_ = true;
    QMetaObject::invokeMethod(
        reader_, [reader = reader_] { reader->end(); }, Qt::QueuedConnection);
    thread_.wait();
    delete reader_;
}

void TrendLoader::poll()
{
    if (polling_)
        return;
    polling_ = true;
    QMetaObject::invokeMethod(
        reader_, [reader = reader_] { reader->poll(); }, Qt::QueuedConnection);
}

void TrendLoader::takePoll(bool open, TrendSource::Change change, const TrendExtent &extent,
                           const SummaryReach &reach)
{
    // All is stored before the signal, so its receivers see the new state and may ask for the next
    // poll at once.
    polling_ = false;
    open_ = open;
    extent_ = extent;
    reach_ = reach;
    emit polled(change);
}

quint64 TrendLoader::readColumns(const ColumnsRequest &request)
{
    // Raised before the call is queued, so older requests still waiting see that they are
    // superseded: with 7 and 8 both queued, 7 finds the latest is 8 and returns unread.
    const quint64 generation = ++latestColumns_;
    QMetaObject::invokeMethod(
        reader_,
        [reader = reader_, request, generation] { reader->readColumns(request, generation); },
        Qt::QueuedConnection);
    return generation;
}

void TrendLoader::takeColumns(const TrendPlotColumns &columns)
{
    // The reader may have been at work on this one when a later request came. Repeated answers of
    // the latest generation pass, and each is emitted.
    if (columns.generation != latestColumns_)
        return;
    answeredColumns_ = columns.generation;
    emit columnsRead(columns);
}

void TrendLoader::findRecords(const QList<Place> &places, QObject *context,
                              std::function<void(const Found &)> answer)
{
    ++findsUnanswered_;
    // The context is wrapped here, while it still exists, so that its end is noticed however long
    // the search waits.
    QMetaObject::invokeMethod(
        reader_,
        [reader = reader_, places, context = QPointer<QObject>(context),
         answer = std::move(answer)] { reader->findRecords(places, context, answer); },
        Qt::QueuedConnection);
}

bool TrendLoader::isBusy() const
{
    // The first answer to the latest request ends the wait, even if refinements are still to
    // follow. Before any request both generations are 0, so nothing is pending.
    return polling_ || answeredColumns_ != latestColumns_ || findsUnanswered_ > 0;
}
