#pragma once

#include <QList>
#include <QString>
#include <QTimeZone>

// A tick of the time axis: where it stands (milliseconds since the epoch) and what it says.
struct TimeTick {
    qint64 msecs;
    QString label;
    bool operator==(const TimeTick &) const = default;
};

// The ticks over from..to at round times of the clock in `zone`, at most `most` of them: the
// smallest step of 1, 2, 5, 10, 20, 50, 100, 200 or 500 ms; 1, 2, 5, 10, 15 or 30 s; 1, 2, 5,
// 10, 15 or 30 min; 1, 2, 3, 6 or 12 h; or 1, 2, 7 or 14 days that gives no more. Each tells the
// time of day as finely as its step needs ("14:30", "14:30:05", "14:30:05.250"), the first one
// and each where the day changes its date too ("2026-12-22 14:30"); a step of days tells the
// date alone. Hours and days are counted on the clock: across a change of daylight saving,
// ticks stay on the round hours and midnights.
QList<TimeTick> timeTicks(qint64 from, qint64 to, int most, const QTimeZone &zone);
