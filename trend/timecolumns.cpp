#include "trend/timecolumns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
// A place in the log: the first record at or after a rowid, and its time.
struct Place {
    qint64 rowid;
    qint64 msecs;
};

// Searches the records from rowid `first` to before `end`, whose times run in order.
class BoundSearch
{
public:
    BoundSearch(TrendSource &source, qint64 first, qint64 end)
        : source_(source), first_(first), end_{end, std::numeric_limits<qint64>::max()}
    {
    }

    // The first record at or after `msecs`, the run's end when there is none.
    Place firstAtOrAfter(qint64 msecs)
    {
        if (!found_)
            found_ = placeFrom(first_);
        if (found_->msecs < msecs)
            found_ = after(msecs, *found_);
        return *found_;
    }

private:
    // The same after `low`, whose record is before it. The log's rate of records is nearly
    // even, so each guess is made where the time lies between the two ends, and a halving
    // every other guess bounds the searches of an uneven log.
    Place after(qint64 msecs, Place low)
    {
        const qint64 lastMsecs = lastMsecsOfRun();
        if (lastMsecs < msecs)
            return end_;
        Place high{end_.rowid, lastMsecs};
        bool halve = false;
        while (high.rowid - low.rowid > 1) {
            const double share =
                double(msecs - low.msecs) / double(std::max<qint64>(1, high.msecs - low.msecs));
            qint64 guess = halve ? low.rowid + (high.rowid - low.rowid) / 2
                                 : low.rowid + qint64(share * double(high.rowid - low.rowid));
            guess = std::clamp(guess, low.rowid + 1, high.rowid - 1);
            halve = !halve;
            const Place at = placeFrom(guess);
            if (at.rowid < high.rowid && at.msecs < msecs)
                low = at;
            else // at or after the time, or only missing rowids from the guess up to high
                high = {guess, std::min(at.msecs, high.msecs)};
        }
        return placeFrom(high.rowid);
    }

    // The time of the run's last record, read at the first search that needs it.
    qint64 lastMsecsOfRun()
    {
        if (lastMsecs_ == noneRead) {
            const std::optional<TrendRecord> last = source_.recordUpTo(end_.rowid - 1);
            lastMsecs_ = last ? source_.msecsOf(last->dateTime, last->rowid).value_or(0) : 0;
        }
        return lastMsecs_;
    }

    Place placeFrom(qint64 rowid)
    {
        const std::optional<TrendRecord> record = source_.recordFrom(rowid);
        if (!record || record->rowid >= end_.rowid)
            return end_;
        // A time of another form stops the search as a later one would.
        const std::optional<qint64> msecs = source_.msecsOf(record->dateTime, record->rowid);
        return {record->rowid, msecs.value_or(std::numeric_limits<qint64>::max())};
    }

    TrendSource &source_;
    const qint64 first_;
    const Place end_;
    static constexpr qint64 noneRead = std::numeric_limits<qint64>::min();
    qint64 lastMsecs_ = noneRead;
    // The last search's find: the next starts from it.
    std::optional<Place> found_;
};

// Takes `part`'s records into `column`, the records of the same time from another run.
void merge(TrendColumn &column, const TrendColumn &part)
{
    if (part.firstRowid < column.firstRowid) {
        column.firstRowid = part.firstRowid;
        column.firstDateTime = part.firstDateTime;
    }
    column.from = std::min(column.from, part.from);
    column.to = std::max(column.to, part.to);
    column.lastRowid = std::max(column.lastRowid, part.lastRowid);
    column.records += part.records;
    for (int line = 0; line < TrendChannels::count; ++line)
        column.spans[line].include(part.spans[line]);
}

// Adds `part` to the parts of a column: into one logged under the same settings, with no cut
// between their records, else as a part of its own.
void addPart(QList<TrendColumn> &parts, const TrendColumn &part, const QList<qint64> &cuts)
{
    for (TrendColumn &each : parts) {
        const qint64 low = std::min(each.from, part.from);
        const qint64 high = std::max(each.from, part.from);
        const bool cutBetween = std::any_of(cuts.cbegin(), cuts.cend(),
                                            [&](qint64 cut) { return low < cut && cut <= high; });
        if (!cutBetween) {
            merge(each, part);
            return;
        }
    }
    parts << part;
}
} // namespace

TimeColumns::TimeColumns(TrendSource &source, TrendReducer &reducer)
    : source_(source), reducer_(reducer), turns_(source.path())
{
}

void TimeColumns::forget()
{
    kept_.clear();
    turns_.forget();
    columnMsecs_ = 0;
}

double TimeColumns::middleOf(double msecs) const
{
    return (std::floor(msecs / columnMsecs_) + 0.5) * columnMsecs_;
}

QList<TrendColumn> TimeColumns::reduce(double from, double to, int width, bool following)
{
    const double span = to - from;
    const bool near = std::abs(width * columnMsecs_ - span) <= 0.5 * columnMsecs_;
    // A clock set back brings records to columns that the log had passed.
    const qsizetype turnsBefore = turns_.turns().size();
    turns_.update(source_.lastRowid(), reducer_.reach());
    if ((span / width != columnMsecs_ && !(following && near)) ||
        turns_.turns().size() != turnsBefore) {
        columnMsecs_ = span / width;
        kept_.clear();
    }
    const auto first = qint64(std::floor(from / columnMsecs_));
    const auto last = qint64(std::floor(to / columnMsecs_));
    // Kept columns far from the range go, so that what is kept stays bounded.
    for (auto kept = kept_.begin(); kept != kept_.end();) {
        if (kept.key() < first - 2 * width || kept.key() > last + 2 * width)
            kept = kept_.erase(kept);
        else
            ++kept;
    }
    const auto startOf = [this](qint64 column) {
        return qint64(std::ceil(double(column) * columnMsecs_));
    };
    QList<std::pair<qint64, qint64>> missing;
    for (qint64 column = first; column <= last; ++column) {
        if (kept_.contains(column))
            continue;
        if (missing.isEmpty() || missing.back().second != column - 1)
            missing.append({column, column});
        else
            missing.back().second = column;
    }

    // Each run of records in time order is searched on its own, and the columns of runs that
    // overlap in time hold the records of each.
    QList<qint64> runStarts{source_.firstRowid()};
    runStarts << turns_.turns();
    QHash<qint64, QList<TrendColumn>> fresh;
    for (qsizetype run = 0; run < runStarts.size(); ++run) {
        const qint64 runEnd =
            run + 1 < runStarts.size() ? runStarts[run + 1] : source_.lastRowid() + 1;
        BoundSearch search(source_, runStarts[run], runEnd);
        for (const auto &[firstMissing, lastMissing] : std::as_const(missing)) {
            QList<qint64> bounds;
            for (qint64 column = firstMissing; column <= lastMissing + 1; ++column)
                bounds << search.firstAtOrAfter(startOf(column)).rowid;
            if (bounds.front() == bounds.back())
                continue;
            const QList<TrendColumn> reduced = reducer_.reduceBetween(bounds);
            if (reduced.isEmpty() && !reducer_.error().isEmpty())
                return {};
            for (const TrendColumn &part : reduced) {
                // Of columns with one bound, those before the last hold no record.
                const auto after = std::upper_bound(bounds.cbegin(), bounds.cend(), part.from);
                const qint64 column = firstMissing + (after - bounds.cbegin()) - 1;
                addPart(fresh[column], part, reducer_.cuts());
            }
        }
    }

    // Passed by the log's last record, a column gets no more records.
    const double passed = double(source_.lastMsecs().value_or(0));
    for (const auto &[firstMissing, lastMissing] : std::as_const(missing)) {
        for (qint64 column = firstMissing; column <= lastMissing; ++column) {
            if (double(startOf(column + 1)) <= passed)
                kept_.insert(column, fresh.value(column));
        }
    }
    QList<TrendColumn> columns;
    for (qint64 column = first; column <= last; ++column) {
        const auto found = fresh.constFind(column);
        columns << (found != fresh.cend() ? *found : kept_.value(column));
    }
    return columns;
}
