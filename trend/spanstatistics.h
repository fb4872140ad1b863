#pragma once

#include "logging/channelsettings.h"
#include "logging/summaryqueries.h"
#include "trend/channels.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

struct TrendExtent;

// One line's readings over a span of the log, in its channel's unit: how many, the lowest, the
// highest and their mean; count 0 when the span holds no reading of it. The same figures as the
// log's totals of a span, worked into the unit.
using ChannelStatistics = SummaryQueries::ChannelTotals;
using SpanStatisticsResult = std::array<ChannelStatistics, TrendChannels::count>;

// The statistics of the records of a span of rowids, per line, each reading told under the
// settings it was logged under (raw counts without any). SQL aggregates them on a thread of its
// own, on a connection of its own: a span may hold millions of records.
class SpanStatistics : public QObject
{
    Q_OBJECT

public:
    // Rowids from..to logged under one set of channel settings; none: raw counts.
    struct Run {
        qint64 from = 0;
        qint64 to = 0;
        std::optional<ChannelSettingsSet> settings;
    };

    explicit SpanStatistics(const QString &path, QObject *parent = nullptr);

    // The runs of from..to between the log's changes of settings.
    static QList<Run> runsOf(const TrendExtent &extent, qint64 from, qint64 to,
                             TrendChannels::ReadingsAs readings);
    // finished() tells when result() holds the runs' statistics.
    void start(const QList<Run> &runs);
    // Till finished() has told.
    bool isRunning() const { return running_; }
    const SpanStatisticsResult &result() const { return result_; }
    // Why the log could not be read; empty when it could.
    QString error() const { return error_; }

signals:
    void finished();

private:
    // On the calling thread, which start() leaves to one of the pool's.
    static SpanStatisticsResult compute(const QString &path, const QList<Run> &runs,
                                        QString *error);

    struct Outcome {
        SpanStatisticsResult result;
        QString error;
    };

    QString path_;
    QFutureWatcher<Outcome> watcher_;
    SpanStatisticsResult result_;
    QString error_;
    bool running_ = false;
};
