#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <functional>
#include <optional>

// The instants of the log's stored times. A record's time is stored as the local wall clock
// ("2026-10-25 02:30:00.000") with no offset from UTC, so the offset is the local zone's at that
// wall time. Where the clock was set back, one wall hour happens twice: the records are in the
// order they were logged, so a stamp of that hour belongs to its second pass from the record at
// which the clock went back, which the log itself tells (see FirstOfRepeat).
class StoredTimes
{
public:
    // The first rowid of the second pass through the repeated wall hour [from, to) (as stored
    // texts): the first record whose time is earlier than its predecessor's. A log not written
    // at the turn of the clock is taken to have run on in the pass it ran in before the hour,
    // or, begun in the hour, to have begun on its second pass.
    using FirstOfRepeat = std::function<qint64(const QString &from, const QString &to)>;

    StoredTimes(QTimeZone zone, FirstOfRepeat firstOfRepeat);

    // The wall clock of a stored text in milliseconds, counted as if it were UTC; none for a
    // text of another form.
    static std::optional<qint64> wallMsecs(QStringView stored);
    static QString storedText(qint64 wallMsecs);
    // The first and the last wall time, in the stored form, that start with a leading part of
    // one that a valid time has ("2026-02-2": 2026-02-20 00:00:00.000 to 2026-02-28
    // 23:59:59.999).
    static QString firstStartingWith(const QString &part);
    static QString lastStartingWith(const QString &part);

    // Milliseconds since the epoch of the record `rowid` stamped `stored`.
    std::optional<qint64> msecs(QStringView stored, qint64 rowid);
    // Forgets what the log told: it was emptied or replaced.
    void forget() { repeats_.clear(); }

private:
    struct Offsets {
        int early = 0; // seconds ahead of UTC on the first pass of a repeated hour, else the only
        int late = 0;  // on the second pass
    };
    Offsets offsetsAt(qint64 wall) const;
    Offsets offsetsOfHour(qint64 wall);

    QTimeZone zone_;
    FirstOfRepeat firstOfRepeat_;
    // Whole wall hours of one offset, by hour; most stamps are read from here.
    QHash<qint64, int> hourOffsets_;
    // The second pass's first rowid, by the UTC instant at which the clock went back.
    QHash<qint64, qint64> repeats_;
};
