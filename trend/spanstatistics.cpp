#include "trend/spanstatistics.h"

#include "trend/trendsource.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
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
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, [this] {
        const Outcome outcome = watcher_.result();
        result_ = outcome.result;
        error_ = outcome.error;
        running_ = false;
        emit finished();
    });
}

QList<SpanStatistics::Run> SpanStatistics::runsOf(const TrendSource &source, qint64 from, qint64 to,
                                                  TrendChannels::ReadingsAs readings)
{
    QList<Run> runs;
    if (from > to)
        return runs;
    const bool values = readings == TrendChannels::ReadingsAs::Values;
    const auto settingsAt = [&](qint64 rowid) -> std::optional<ChannelSettingsSet> {
        const ChannelSettingsSet *settings = values ? source.settingsAtRowid(rowid) : nullptr;
        return settings ? std::optional(*settings) : std::nullopt;
    };
    qint64 start = from;
    for (const qint64 cut : source.settingsCuts()) {
        if (cut <= start || !values)
            continue;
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
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase db = addReadOnlyConnection(connection, path);
        // An empty text, a foreign writer's, is no reading, nor is a NULL.
        QStringList columns;
        for (const TrendChannels::Line &line : TrendChannels::lines) {
            const QString reading = LogFile::readingAsNumber(line.channel);
            columns << QStringLiteral("count(%1), min(%1), max(%1), avg(%1)").arg(reading);
        }
        const bool opened = db.open();
        QSqlQuery query(db);
        const bool prepared =
            opened && query.prepare(QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ?")
                                        .arg(columns.join(QStringLiteral(", "))));
        for (const Run &run : runs) {
            query.addBindValue(run.from);
            query.addBindValue(run.to);
            if (!prepared || !query.exec() || !query.next()) {
                *error = reasonOf(opened ? query.lastError() : db.lastError(), path);
                break;
            }
            for (const auto &[line, channel] : TrendChannels::lines) {
                const ChannelSettings *settings =
                    run.settings ? &(*run.settings)[channel] : nullptr;
                const qint64 count = query.value(4 * line).toLongLong();
                // An unticked channel's field holds 0 at every record, which is no reading.
                if (count == 0 || (settings && !settings->ticked))
                    continue;
                // A calibration is a straight line, so it maps the extremes to the extremes,
                // perhaps the other way round, and the mean to the mean.
                const double low = valueOf(query.value(4 * line + 1).toDouble(), settings);
                const double high = valueOf(query.value(4 * line + 2).toDouble(), settings);
                ChannelStatistics &each = result[line];
                each.min = each.count == 0 ? std::min(low, high) : std::min({each.min, low, high});
                each.max = each.count == 0 ? std::max(low, high) : std::max({each.max, low, high});
                each.count += count;
                sums[line] += valueOf(query.value(4 * line + 3).toDouble(), settings) * count;
            }
        }
    }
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
    watcher_.setFuture(QtConcurrent::run([path = path_, runs] {
        Outcome outcome;
        outcome.result = compute(path, runs, &outcome.error);
        return outcome;
    }));
}
