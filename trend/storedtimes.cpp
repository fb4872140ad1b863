#include "trend/storedtimes.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace {
constexpr qint64 hourMs = 3'600'000;
constexpr qint64 dayMs = 24 * hourMs;

qint64 floorDiv(qint64 value, qint64 divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}
} // namespace

StoredTimes::StoredTimes(QTimeZone zone, FirstOfRepeat firstOfRepeat)
    : zone_(std::move(zone)), firstOfRepeat_(std::move(firstOfRepeat))
{
}

std::optional<qint64> StoredTimes::wallMsecs(QStringView stored)
{
    // By hand: QDateTime's parser took most of a redraw.
    static constexpr std::array<int, 7> at = {0, 5, 8, 11, 14, 17, 20};
    static constexpr std::array<int, 7> width = {4, 2, 2, 2, 2, 2, 3};
    if (stored.size() != 23)
        return std::nullopt;
    std::array<int, 7> fields{};
    for (size_t field = 0; field < at.size(); ++field) {
        for (int i = at[field]; i < at[field] + width[field]; ++i) {
            if (!stored[i].isDigit())
                return std::nullopt;
            fields[field] = fields[field] * 10 + stored[i].digitValue();
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    constexpr qint64 unixEpochJulianDay = 2440588;
    return (date.toJulianDay() - unixEpochJulianDay) * dayMs + time.msecsSinceStartOfDay();
}

QString StoredTimes::storedText(qint64 wallMsecs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMsecs, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

namespace {
// The part completed with `filler`'s digits, then each field brought into its range.
QString completed(const QString &part, char filler)
{
    static const QString form = QStringLiteral("0000-00-00 00:00:00.000");
    QString text = part + form.mid(part.size());
    for (qsizetype i = part.size(); i < text.size(); ++i) {
        if (text[i].isDigit())
            text[i] = QLatin1Char(filler);
    }
    const auto field = [&](int at, int width) { return text.mid(at, width).toInt(); };
    const auto set = [&](int at, int width, int value) {
        text.replace(at, width, QString::number(value).rightJustified(width, u'0'));
    };
    set(5, 2, std::clamp(field(5, 2), 1, 12));
    set(8, 2, std::clamp(field(8, 2), 1, QDate(field(0, 4), field(5, 2), 1).daysInMonth()));
    set(11, 2, std::min(field(11, 2), 23));
    set(14, 2, std::min(field(14, 2), 59));
    set(17, 2, std::min(field(17, 2), 59));
    return text;
}
} // namespace

QString StoredTimes::firstStartingWith(const QString &part)
{
    return completed(part, '0');
}

QString StoredTimes::lastStartingWith(const QString &part)
{
    return completed(part, '9');
}

StoredTimes::Offsets StoredTimes::offsetsAt(qint64 wall) const
{
    // A zone changes its offset at most once in two days: the offsets a day before and after
    // are every one that this wall time can have.
    const auto offsetAt = [this](qint64 utc) {
        return zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC));
    };
    const int before = offsetAt(wall - dayMs);
    const int after = offsetAt(wall + dayMs);
    const bool beforeHolds = offsetAt(wall - qint64(before) * 1000) == before;
    const bool afterHolds = offsetAt(wall - qint64(after) * 1000) == after;
    if (beforeHolds && afterHolds) // both, or one offset all along
        return {std::max(before, after), std::min(before, after)};
    // In the hour skipped when the clock went forward no stamp is made; one read there is
    // taken at the offset before.
    const int only = afterHolds ? after : before;
    return {only, only};
}

StoredTimes::Offsets StoredTimes::offsetsOfHour(qint64 wall)
{
    const qint64 hour = floorDiv(wall, hourMs);
    if (const auto found = hourOffsets_.constFind(hour); found != hourOffsets_.cend())
        return {*found, *found};
    const Offsets start = offsetsAt(hour * hourMs);
    const Offsets end = offsetsAt(hour * hourMs + hourMs - 1);
    if (start.early == start.late && end.early == end.late && start.early == end.early) {
        hourOffsets_.insert(hour, start.early);
        return start;
    }
    return offsetsAt(wall);
}

std::optional<qint64> StoredTimes::msecs(QStringView stored, qint64 rowid)
{
    const std::optional<qint64> wall = wallMsecs(stored);
    if (!wall)
        return std::nullopt;
    const Offsets offsets = offsetsOfHour(*wall);
    const qint64 early = *wall - qint64(offsets.early) * 1000;
    if (offsets.early == offsets.late)
        return early;
    const qint64 late = *wall - qint64(offsets.late) * 1000;
    // The repeated hour runs from the turn of the clock, at the later offset, to where the
    // earlier offset would have reached.
    const qint64 turn = zone_.nextTransition(QDateTime::fromMSecsSinceEpoch(early, Qt::UTC))
                            .atUtc.toMSecsSinceEpoch();
    auto repeat = repeats_.constFind(turn);
    if (repeat == repeats_.cend()) {
        repeat =
            repeats_.insert(turn, firstOfRepeat_(storedText(turn + qint64(offsets.late) * 1000),
                                                 storedText(turn + qint64(offsets.early) * 1000)));
    }
    return rowid >= *repeat ? late : early;
}
