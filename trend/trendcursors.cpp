/*
 * Keeps up to two cursor times and writes the readout for them. times_ holds them in the order
 * they were placed, not in order of time, and both the numbering and the signs of the differences
 * in text() follow that order; span() alone sorts them. The caller looks up the records and passes
 * them in the same order as times().
 */
#include "trend/trendcursors.h"

#include "trend/trendsource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace {

// A line's reading in the record, in its unit under the settings it was logged with, or its
// raw count without any; none for no reading.
std::optional<double> readingOf(const TrendRecord &record, const TrendChannels::Line &line,
                                const ChannelSettingsSet *settings)
{
    const QString &text = record.readings[line.index];
    // Without settings the text is taken as a plain number. Text that is no reading gives none in
    // either case, never zero.
    if (settings) {
        const ChannelSettings &channel = (*settings)[line.channel];
        return channel.isReading(text) ? channel.valueOf(text) : std::nullopt;
    }
    bool ok = false;
    const double raw = text.toDouble(&ok);
    return ok ? std::optional(raw) : std::nullopt;
}

} // namespace

void TrendCursors::place(double msecs)
{
    if (times_.size() < 2) {
        times_.append(msecs);
        return;
    }
    // A tie moves the first: with cursors at 1000 and 5000, 3000 moves the first and 4000 the
    // second.
    const bool firstIsNearer = std::abs(times_[0] - msecs) <= std::abs(times_[1] - msecs);
    times_[firstIsNearer ? 0 : 1] = msecs;
}

std::optional<std::pair<double, double>> TrendCursors::span() const
{
    if (times_.size() < 2)
        return std::nullopt;
    return std::pair(std::min(times_[0], times_[1]), std::max(times_[0], times_[1]));
}

QString TrendCursors::text(const QList<std::optional<TrendRecord>> &records,
                           const TrendExtent &extent, TrendChannels::ReadingsAs readings,
                           const std::array<bool, TrendChannels::count> &shown) const
{
    // Records found for another number of cursors are not used, which also keeps records[i] below
    // in range.
    if (times_.isEmpty() || records.size() != times_.size())
        return {};
    const bool values = readings == TrendChannels::ReadingsAs::Values;
    QStringList lines;
    for (qsizetype i = 0; i < times_.size(); ++i) {
        lines << QCoreApplication::translate("TrendCursors", "Cursor %1: %2")
                     .arg(i + 1)
                     .arg(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(times_[i])))
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    // Second minus first, so negative when the second cursor stands earlier: 5000 then 3000 gives
    // -2.000 s.
    if (times_.size() == 2)
        lines << QCoreApplication::translate("TrendCursors", "\u0394t: %1 s")
                     .arg((times_[1] - times_[0]) / 1000, 0, 'f', 3);
    // Names, units and decimals come from the latest settings, while each reading is converted
    // with those in force at its own record.
    const ChannelSettingsSet *latest = values ? extent.latestSettings() : nullptr;
    for (const TrendChannels::Line &line : TrendChannels::lines) {
        if (!shown[line.index])
            continue;
        const ChannelSettings *named = latest ? &(*latest)[line.channel] : nullptr;
        const int decimals = named && named->isCalibrated() ? named->decimals : 0;
        // The second stays empty while one cursor stands, which leaves out the difference below.
        std::array<std::optional<double>, 2> at;
        QStringList texts;
        for (qsizetype i = 0; i < times_.size(); ++i) {
            if (records[i]) {
                at[i] = readingOf(*records[i], line,
                                  values ? extent.settingsAtRowid(records[i]->rowid) : nullptr);
            }
            texts << (at[i] ? roundedText(*at[i], decimals)
                            : QCoreApplication::translate("TrendCursors", "none"));
        }
        // Both texts go in with one call, so a percent sign and digit in a channel's name is not
        // taken for a place to fill.
        QString text = QStringLiteral("%1: %2").arg(
            named ? named->name : TrendChannels::name(line.index),
            texts.join(QCoreApplication::translate("TrendCursors", " to ")));
        if (at[0] && at[1]) {
            const QString unit = named ? TrendChannels::valueUnit(*named) : QString();
            // Taken from the unrounded readings, so it may differ from the rounded ones in the
            // last digit: 3.94 and 11.76 read 3.9 to 11.8, yet differ by 7.8.
            text += QStringLiteral(", \u0394 %1").arg(roundedText(*at[1] - *at[0], decimals));
            if (!unit.isEmpty())
                text += u' ' + unit;
        }
        lines << text;
    }
    return lines.join(u'\n');
}
