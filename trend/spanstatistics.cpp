/*
 * Works out each trend line's count, minimum, maximum and mean over a span of rowids, away from
 * the calling thread. runsOf() cuts the span where the channel settings change, and start() hands
 * those runs to compute() on a pool thread. When that ends, the watcher stores the result and
 * error in the object and emits finished(), so both belong to the latest computation only from
 * then on.
 */
#include "trend/spanstatistics.h"

#include "logging/summaryqueries.h"
#include "trend/trendsource.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// A reading's value under its channel's settings; a raw count without any.
double valueOf(double raw, const ChannelSettings *settings)
{
    return settings && settings->isCalibrated() ? settings->calibration->valueOf(raw) : raw;
}

} // namespace

SpanStatistics::SpanStatistics(const QString &path, QObject *parent) : QObject(parent), path_(path)
{
    // With this object as context the lambda runs in its thread, so the members need no lock. They
    // are set before the signal, for its handlers to read.
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, [this] {
        const Outcome outcome = watcher_.result();
        result_ = outcome.result;
        error_ = outcome.error;
        running_ = false;
        emit finished();
    });
}

// For 10..100 with cuts at 40 and 150 the runs are 10..39 and 40..100, each under the settings at
// its first rowid. Raw counts give one run without settings.
QList<SpanStatistics::Run> SpanStatistics::runsOf(const TrendExtent &extent, qint64 from, qint64 to,
                                                  TrendChannels::ReadingsAs readings)
{
    QList<Run> runs;
    if (from > to)
        return runs;
    const bool values = readings == TrendChannels::ReadingsAs::Values;
    const auto settingsAt = [&](qint64 rowid) -> std::optional<ChannelSettingsSet> {
        // The settings are copied into the run, which therefore holds no pointer into the extent
        // while the worker uses it.
        const ChannelSettingsSet *settings = values ? extent.settingsAtRowid(rowid) : nullptr;
        return settings ? std::optional(*settings) : std::nullopt;
    };
    qint64 start = from;
    for (const qint64 cut : extent.settingsCuts) {
        // A cut at or before the start is already covered by settingsAt(start), and would make an
        // empty run.
        if (cut <= start || !values)
            continue;
        // Stopping here relies on the cuts being in ascending order.
        if (cut > to)
            break;
        runs.append({start, cut - 1, settingsAt(start)});
        start = cut;
    }
    runs.append({start, to, settingsAt(start)});
    return runs;
}

SpanStatisticsResult SpanStatistics::compute(const QString &path, const QList<Run> &runs,
                                             QString *error)
{
    SpanStatisticsResult result;
    std::array<double, TrendChannels::count> sums{};
    const QString connection = LogFile::connectionName("SpanStatistics");
    {
        QSqlDatabase db = addReadOnlyConnection(connection, path);
        const bool opened = db.open();
        SummaryQueries::TotalsQuery query(db);
        const bool prepared = opened && query.prepare();
        for (const Run &run : runs) {
            const std::optional<SummaryQueries::SpanTotals> totals =
                prepared ? query.of(run.from, run.to) : std::nullopt;
            // The first failure ends the loop; the totals of the runs before it stay in the
            // result, so *error has to be looked at too.
            if (!totals) {
                *error = reasonOf(opened ? query.error() : db.lastError(), path);
                break;
            }
            for (const auto &[line, channel] : TrendChannels::lines) {
                const ChannelSettings *settings =
                    run.settings ? &(*run.settings)[channel] : nullptr;
                const SummaryQueries::ChannelTotals &read = (*totals)[channel];
                // An unticked channel's field holds 0 at every record, which is no reading.
                if (read.count == 0 || (settings && !settings->ticked))
                    continue;
                // A calibration is a straight line, so it maps the extremes to the extremes,
                // perhaps the other way round, and the mean to the mean.
                const double low = valueOf(read.min, settings);
                const double high = valueOf(read.max, settings);
                ChannelStatistics &each = result[line];
                // A count of 0 marks the line's first readings, whose extremes replace the initial
                // ones; the count must therefore grow only after both lines. Under 100 - 2 * raw,
                // readings 10 to 20 give low 80 and high 60, hence min and max over both.
                each.min = each.count == 0 ? std::min(low, high) : std::min({each.min, low, high});
                each.max = each.count == 0 ? std::max(low, high) : std::max({each.max, low, high});
                each.count += read.count;
                // Weighted by count: means of 10 over 3 records and 20 over 1 give 50 / 4 = 12.5,
                // not 15.
                sums[line] += valueOf(read.mean, settings) * read.count;
            }
        }
    }
    // The block above has ended, so the query and database handle are gone, as removeDatabase()
    // requires.
    QSqlDatabase::removeDatabase(connection);
    for (int line = 0; line < TrendChannels::count; ++line) {
        if (result[line].count > 0)
            result[line].mean = sums[line] / result[line].count;
    }
    return result;
}

void SpanStatistics::start(const QList<Run> &runs)
{
    running_ = true;
    // The worker gets copies of the path and runs and never touches this object.
    watcher_.setFuture(QtConcurrent::run([path = path_, runs] {
        Outcome outcome;
        outcome.result = compute(path, runs, &outcome.error);
        return outcome;
    }));
}
