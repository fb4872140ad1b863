#include "trend/trendsource.h"

#include "logging/alarmtable.h"
#include "logging/datetimetext.h"
#include "logging/logfile.h"
#include "logging/summaryqueries.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {
TrendRecord trendRecordOf(const RecordQueries::StoredRecord &stored)
{
    TrendRecord record{stored.rowid, stored.serial, stored.dateTime, {}};
    for (const TrendChannels::Line &line : TrendChannels::lines)
        record.readings[line.index] = stored.readings[line.channel];
    return record;
}
} // namespace

TrendSource::TrendSource(const QString &path, QTimeZone zone)
    : path_(path), connection_(LogFile::connectionName("TrendSource")),
      times_(std::move(zone),
             [this](const QString &from, const QString &to) { return firstOfRepeat(from, to); })
{
}

TrendSource::~TrendSource()
{
    queries_.reset();
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

bool TrendSource::fail(const QString &reason)
{
    extent_.error =
        QCoreApplication::translate("TrendSource", "Cannot read \"%1\": %2.").arg(path_, reason);
    return false;
}

bool TrendSource::open()
{
    if (!QFileInfo(path_).isFile())
        return fail(QFileInfo::exists(path_)
                        ? QCoreApplication::translate("TrendSource", "it is not a file")
                        : QCoreApplication::translate("TrendSource", "there is no such file"));
    // Opened again after a failure, on a connection anew.
    queries_.reset();
    dataVersion_.reset();
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    QSqlDatabase db = addReadOnlyConnection(connection_, path_, windowBusyTimeoutMs);
    if (!db.open())
        return fail(LogFile::reasonOf(db.lastError(), path_));
    QSqlQuery query(db);
    QStringList fields;
    if (!LogFile::readTableFields(query, &fields))
        return query.lastError().nativeErrorCode() == QLatin1String("5")
                   ? fail(QCoreApplication::translate(
                         "TrendSource", "it is locked by another program's write; reading it "
                                        "again shortly"))
                   : fail(LogFile::reasonOf(query.lastError(), path_));
    if (fields.isEmpty())
        return fail(QCoreApplication::translate("TrendSource",
                                                "it is not a data log, it has no table daq"));
    for (const QString &field : LogFile::fieldNames()) {
        if (!fields.contains(field))
            return fail(
                QCoreApplication::translate(
                    "TrendSource", "it is not a data log, its table daq has no field \"%1\"")
                    .arg(field));
    }
    poll();
    return extent_.error.isEmpty();
}

RecordQueries &TrendSource::queries()
{
    if (!queries_)
        queries_.emplace(QSqlDatabase::database(connection_, false));
    return *queries_;
}

std::optional<QString> TrendSource::storedDateTime(qint64 rowid)
{
    return queries().storedTimeOf(rowid);
}

TrendSource::Change TrendSource::poll()
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // Another connection's commit changes the data version of this one: a poll that finds it
    // as it was, while nothing stood in the way of the last one, is done without a search.
    if (query.exec(QStringLiteral("PRAGMA data_version")) && query.next()) {
        const qint64 version = query.value(0).toLongLong();
        query.finish();
        if (version == dataVersion_ && extent_.error.isEmpty() && !extent_.locked)
            return Change::None;
        dataVersion_ = version;
    }
    const std::optional<RecordQueries::Extent> extent = queries().rowidExtent();
    if (!extent) {
        // SQLITE_BUSY: a writer in rollback-journal mode holds the file.
        extent_.locked = queries().lastError().nativeErrorCode() == QLatin1String("5");
        if (extent_.locked)
            extent_.error =
                QCoreApplication::translate(
                    "TrendSource", "\"%1\" is locked by another program's write; reading it "
                                   "again shortly.")
                    .arg(path_);
        else
            fail(LogFile::reasonOf(queries().lastError(), path_));
        return Change::None;
    }
    extent_.error.clear();
    extent_.locked = false;
    const std::optional<qint64> first =
        extent->isEmpty() ? std::nullopt : std::optional<qint64>(extent->first);
    const std::optional<qint64> last =
        extent->isEmpty() ? std::nullopt : std::optional<qint64>(extent->last);

    const bool seenStillThere =
        last && (!extent_.last ||
                 (*last >= *extent_.last && storedDateTime(*extent_.last) == extent_.lastDateTime));
    Change change = Change::Replaced;
    if (seenStillThere || (!last && !extent_.last))
        change = first == extent_.first && last == extent_.last ? Change::None : Change::Grown;
    extent_.first = first;
    extent_.last = last;
    // The last record's time tells, at the next poll, whether the log was emptied and written
    // again in between: a different one under the same rowid.
    extent_.firstDateTime = first ? storedDateTime(*first).value_or(QString()) : QString();
    extent_.lastDateTime = last ? storedDateTime(*last).value_or(QString()) : QString();
    if (change == Change::Replaced)
        times_.forget();
    const auto msecsAt = [this](const std::optional<qint64> &rowid, const QString &stored) {
        return rowid && !stored.isEmpty() ? times_.msecs(stored, *rowid) : std::nullopt;
    };
    extent_.firstMsecs = msecsAt(first, extent_.firstDateTime);
    extent_.lastMsecs = msecsAt(last, extent_.lastDateTime);
    // Settings change only with a record logged under them. A table that cannot be read now
    // leaves those read before: the next change of the records reads it again.
    QList<ChannelSettingsTable::Change> changes;
    if (change != Change::None && ChannelSettingsTable::readChanges(query, &changes))
        extent_.settingsChanges = changes;
    // A change from a record not logged yet starts after the last one, and moves with the log.
    if (change != Change::None) {
        extent_.settingsCuts.clear();
        for (const ChannelSettingsTable::Change &each : std::as_const(extent_.settingsChanges)) {
            extent_.settingsCuts << firstRowidWhere(
                [&](const Stamp &stamp) { return stamp.serial >= each.fromSerial; });
        }
        // An alarm starts and ends with a record, so it changes only with them too.
        readAlarmSpans(query);
    }
    return change;
}

const ChannelSettingsSet *TrendExtent::settingsAtRowid(qint64 rowid) const
{
    if (settingsChanges.isEmpty())
        return nullptr;
    const auto after = std::upper_bound(settingsCuts.cbegin(), settingsCuts.cend(), rowid);
    const qsizetype change = after - settingsCuts.cbegin() - 1;
    return &ChannelSettingsTable::settingsAt(settingsChanges,
                                             change < 0 ? std::numeric_limits<qint64>::min()
                                                        : settingsChanges[change].fromSerial);
}

void TrendSource::readAlarmSpans(QSqlQuery &query)
{
    QList<Alarm> alarms;
    if (!AlarmTable::readAlarms(query, &alarms))
        return;
    extent_.alarmSpans.clear();
    // The stored times went in as the local wall clock; only within an hour that the clock
    // went back through could the record's own place tell them apart, and the last is taken.
    const auto msecsOf = [this](const QDateTime &at) -> std::optional<qint64> {
        return at.isValid() ? times_.msecs(::storedDateTime(at), lastRowid()) : std::nullopt;
    };
    for (const Alarm &alarm : alarms) {
        const std::optional<qint64> from = msecsOf(alarm.startedAt);
        if (from)
            extent_.alarmSpans.append({alarm.kind, alarm.channel, *from, msecsOf(alarm.endedAt)});
    }
}

const ChannelSettingsSet *TrendExtent::settingsAt(qint64 serial) const
{
    return settingsChanges.isEmpty() ? nullptr
                                     : &ChannelSettingsTable::settingsAt(settingsChanges, serial);
}

const ChannelSettingsSet *TrendExtent::latestSettings() const
{
    return settingsChanges.isEmpty() ? nullptr : &settingsChanges.last().settings;
}

std::optional<TrendRecord> TrendSource::recordFrom(qint64 rowid)
{
    // Nothing to find, and maybe no open connection to ask.
    if (isEmpty())
        return std::nullopt;
    const std::optional<RecordQueries::StoredRecord> stored = queries().storedFrom(rowid);
    return stored ? std::optional(trendRecordOf(*stored)) : std::nullopt;
}

std::optional<TrendRecord> TrendSource::recordUpTo(qint64 rowid)
{
    if (isEmpty())
        return std::nullopt;
    const std::optional<RecordQueries::StoredRecord> stored = queries().storedUpTo(rowid);
    return stored ? std::optional(trendRecordOf(*stored)) : std::nullopt;
}

QList<TrendRecord> TrendSource::records(qint64 from, qint64 to)
{
    if (isEmpty())
        return {};
    QList<TrendRecord> found;
    for (const RecordQueries::StoredRecord &stored :
         queries().storedBetween(from, to).value_or(std::vector<RecordQueries::StoredRecord>()))
        found << trendRecordOf(stored);
    return found;
}

std::optional<TrendSource::Stamp> TrendSource::stampFrom(qint64 rowid)
{
    return queries().stampFrom(rowid);
}

qint64 TrendSource::firstRowidWhere(const std::function<bool(const Stamp &)> &passes)
{
    // Over rowids, not records: a rowid stands for the first record at or after it.
    qint64 low = firstRowid();
    qint64 high = lastRowid() + 1;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        const std::optional<Stamp> stamp = stampFrom(middle);
        if (!stamp || passes(*stamp))
            high = middle;
        else
            low = stamp->rowid + 1;
    }
    const std::optional<Stamp> found = stampFrom(low);
    return found ? found->rowid : lastRowid() + 1;
}

qint64 TrendSource::rowidAt(qint64 msecs)
{
    if (isEmpty())
        return 1;
    // The ends of the log need no search: a followed view asks for them at every poll.
    if (extent_.lastMsecs && msecs > *extent_.lastMsecs)
        return lastRowid() + 1;
    if (extent_.firstMsecs && msecs <= *extent_.firstMsecs)
        return firstRowid();
    // A time of another form stops the search as a later one would.
    return firstRowidWhere([&](const Stamp &stamp) {
        const std::optional<qint64> at = times_.msecs(stamp.dateTime, stamp.rowid);
        return !at || *at >= msecs;
    });
}

qint64 TrendSource::firstOfRepeat(const QString &from, const QString &to)
{
    // Stamps before the repeated hour come before it in the log, and those after it after it.
    const qint64 start =
        firstRowidWhere([&](const Stamp &stamp) { return stamp.dateTime >= from; });
    const qint64 end = firstRowidWhere([&](const Stamp &stamp) { return stamp.dateTime >= to; });
    if (const std::optional<qint64> turn =
            SummaryQueries::firstTurn(QSqlDatabase::database(connection_, false), start, end - 1))
        return *turn;
    // No turn in the log: a log that ran into the hour goes on in the same pass; one that
    // began in it began on the second, the hour the clock showed last.
    return recordUpTo(start - 1) ? end : start;
}

qint64 TrendSource::recordsBetween(qint64 from, qint64 to)
{
    return SummaryQueries::recordCount(QSqlDatabase::database(connection_, false), from, to);
}
