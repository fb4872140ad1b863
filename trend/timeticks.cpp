#include "trend/timeticks.h"

#include <QDateTime>

#include <array>

namespace {
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

constexpr std::array<qint64, 34> steps = {
    1,           2,        5,          10,         20,          50,          100,
    200,         500,      second,     2 * second, 5 * second,  10 * second, 15 * second,
    30 * second, minute,   2 * minute, 5 * minute, 10 * minute, 15 * minute, 30 * minute,
    hour,        2 * hour, 3 * hour,   6 * hour,   12 * hour,   day,         2 * day,
    7 * day,     14 * day, 28 * day,   56 * day,   112 * day,   224 * day,
};

QString timeOfDay(qint64 step)
{
    if (step < second)
        return QStringLiteral("HH:mm:ss.zzz");
    if (step < minute)
        return QStringLiteral("HH:mm:ss");
    return QStringLiteral("HH:mm");
}
} // namespace

QList<TimeTick> timeTicks(qint64 from, qint64 to, int most, const QTimeZone &zone)
{
    QList<TimeTick> ticks;
    if (to < from || most < 1)
        return ticks;
    qint64 step = steps.back();
    for (const qint64 candidate : steps) {
        if ((to - from) / candidate + 1 <= most) {
            step = candidate;
            break;
        }
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(from, zone);
    QDate date = start.date();
    QDate shownDate;
    // Day by day on the clock, from the first round time of the step at or after `from`: a
    // step of days counts them from the first day of the epoch, so that a pan keeps them.
    while (true) {
        const QDateTime midnight = date.startOfDay(zone);
        if (midnight.toMSecsSinceEpoch() > to)
            break;
        if (step >= day) {
            if (date.toJulianDay() % (step / day) == 0 && midnight.toMSecsSinceEpoch() >= from)
                ticks.append(
                    {midnight.toMSecsSinceEpoch(), date.toString(QStringLiteral("yyyy-MM-dd"))});
        } else {
            // The first day starts at the first round time at or after `from`.
            const qint64 fromWall = date == start.date() ? start.time().msecsSinceStartOfDay() : 0;
            for (qint64 wall = (fromWall + step - 1) / step * step; wall < day; wall += step) {
                const QDateTime at(date, QTime::fromMSecsSinceStartOfDay(int(wall)), zone);
                // A wall time that the clock skipped has none of its own.
                if (!at.isValid() || at.time().msecsSinceStartOfDay() != wall)
                    continue;
                const qint64 msecs = at.toMSecsSinceEpoch();
                if (msecs > to)
                    break;
                if (msecs < from)
                    continue;
                const bool newDay = at.date() != shownDate;
                shownDate = at.date();
                ticks.append(
                    {msecs, at.toString((newDay ? QStringLiteral("yyyy-MM-dd ") : QString()) +
                                        timeOfDay(step))});
            }
        }
        date = date.addDays(1);
    }
    return ticks;
}
