#pragma once

#include "trend/channels.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

struct TrendExtent;
struct TrendRecord;

// The two cursors the operator sets on the trend and what they read: each one's time, the
// record at or before it, the difference in time and, per shown line, in value in its unit.
class TrendCursors
{
public:
    // The first, then the second; once both stand, the nearer one moves to `msecs`.
    void place(double msecs);
    void clear() { times_.clear(); }
    // Their times, in the order they were placed, in milliseconds since the epoch.
    const QList<double> &times() const { return times_; }
    // From the earlier to the later, once both stand.
    std::optional<std::pair<double, double>> span() const;
    // "Cursor 1: <time>", "Cursor 2: <time>", "Δt: 2.000 s", then each shown line's readings
    // at the two and their difference: "Boiler: 3.9 to 11.8, Δ 7.8 °C"; empty with no cursor.
    // `records` holds, for each cursor in turn, the record that the line shows at it: the last
    // one at or before its time.
    QString text(const QList<std::optional<TrendRecord>> &records, const TrendExtent &extent,
                 TrendChannels::ReadingsAs readings,
                 const std::array<bool, TrendChannels::count> &shown) const;

private:
    QList<double> times_;
};
