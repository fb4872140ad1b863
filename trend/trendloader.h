#pragma once

#include "trend/channels.h"
#include "trend/plotgaps.h"
#include "trend/storedsummaries.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimeZone>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

// The columns of a span of the log as the plot draws them, as TrendLoader reads them.
struct TrendPlotColumns {
    // A stroke for each record, or for each column with a time, in order: its time (a column's
    // first record's), the rowids it stands for and each line's span over them.
    struct Stroke {
        PlotStep step;
        std::array<ReadingSpan, TrendChannels::count> spans;
    };

    // The request answered, and the range it asked for.
    quint64 generation = 0;
    double fromMsecs = 0;
    double toMsecs = 0;
    // The first and last rowids of the records in the range, and how many records the columns
    // hold (-1 while they are being counted); from is after to when the range holds none.
    qint64 shownFrom = 1;
    qint64 shownTo = 0;
    qint64 shownRecords = 0;
    // The times of those two records as stored.
    QString shownFromDateTime;
    QString shownToDateTime;
    // No more records than pixel columns: one stroke a record, drawn as points.
    bool pointsVisible = false;
    // Pixel columns of time (TimeColumns), columnMsecs wide; else columns of equal records.
    bool byTime = false;
    double columnMsecs = 0;
    QList<Stroke> strokes;
    // Blocks are still being reduced: answers of the same generation follow as they come in.
    bool refining = false;
    // Another program's write locked the log: nothing was read, the last picture stays.
    bool locked = false;
    // Why the columns could not be read; empty when they could.
    QString error;
};

// The trend's reader of the log: on a thread of its own, with read-only connections of its own,
// it opens and polls the log, reads the columns of a span and finds the few records that the
// readouts tell, and answers each request on the window's thread, which never waits for the
// disk. Requests are taken in the order they come. Each request of columns carries a
// generation: one that a later request has superseded is not read, and its answer, if already
// on its way, is dropped.
class TrendLoader : public QObject
{
    Q_OBJECT

public:
    // Raw counts draw no cut between records logged under other settings.
    explicit TrendLoader(const QString &path,
                         TrendChannels::ReadingsAs readings = TrendChannels::ReadingsAs::Values,
                         QTimeZone zone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);
    // Waits for the request being read, never more than a moment's work.
    ~TrendLoader() override;
    TrendLoader(const TrendLoader &) = delete;
    TrendLoader &operator=(const TrendLoader &) = delete;

    QString path() const { return path_; }
    // Opens the log until it opens, then reads its range again; polled() tells what was found.
    // A poll asked for while one is under way is left out.
    void poll();
    bool isOpen() const { return open_; }
    // What the last poll found.
    const TrendExtent &extent() const { return extent_; }
    const SummaryReach &reach() const { return reach_; }

    struct ColumnsRequest {
        double fromMsecs = 0;
        double toMsecs = 0;
        // The plot's pixel columns.
        int width = 1;
        // The range has moved on with a growing log (TimeColumns::reduce()).
        bool following = false;
    };
    // columnsRead() answers with the generation returned, and again as blocks come in while it
    // refines, till a later request supersedes it.
    quint64 readColumns(const ColumnsRequest &request);

    // A record to find: the first at or after a rowid, the last at or before one, the first at
    // or after a time, or the last at or before a time (milliseconds since the epoch).
    enum class Find { FromRowid, UpToRowid, FromTime, UpToTime };
    struct Place {
        Find find;
        qint64 at;
    };
    using Found = QList<std::optional<TrendRecord>>;
    // Calls `answer` on the window's thread with the record at each place, in their order,
    // unless `context` is gone by then.
    void findRecords(const QList<Place> &places, QObject *context,
                     std::function<void(const Found &)> answer);

    // A poll, columns or records asked for and not answered yet.
    bool isBusy() const;

signals:
    // After each poll: the change since the last one; extent() and reach() as found now.
    void polled(TrendSource::Change change);
    void columnsRead(const TrendPlotColumns &columns);

private:
    class Reader;

    void takePoll(bool open, TrendSource::Change change, const TrendExtent &extent,
                  const SummaryReach &reach);
    void takeColumns(const TrendPlotColumns &columns);

    const QString path_;
    QThread thread_;
    Reader *reader_;
    bool open_ = false;
    TrendExtent extent_;
    SummaryReach reach_;
    bool polling_ = false;
    // The generation of the latest request of columns, read by the reader to skip older ones.
    std::atomic<quint64> latestColumns_ = 0;
    // The loader is going: what is still asked for is left unread.
    std::atomic<bool> ending_ = false;
    quint64 answeredColumns_ = 0;
    int findsUnanswered_ = 0;
};
