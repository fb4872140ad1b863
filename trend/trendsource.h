#pragma once

#include "logging/alarmevent.h"
#include "logging/channelsettingstable.h"
#include "logging/logfile.h"
#include "logging/recordqueries.h"
#include "trend/channels.h"
#include "trend/storedtimes.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>

// One stored record with every field as the log holds it; an empty reading is an empty text.
struct TrendRecord {
    qint64 rowid = 0;
    QString serial;
    QString dateTime;
    std::array<QString, TrendChannels::count> readings;
};

// An alarm's time in the log, for the plot to shade.
struct AlarmSpan {
    AlarmEvent::Kind kind = AlarmEvent::Kind::High;
    std::optional<Channel> channel;
    qint64 fromMsecs = 0;
    std::optional<qint64> toMsecs; // none while it is active
    bool operator==(const AlarmSpan &) const = default;
};

// The viewer opens the log read-only, so that it can never change a log that the program
// writes, and says why it cannot as the program does.
using LogFile::addReadOnlyConnection;
using LogFile::reasonOf;

// How long the window's thread waits for another program's write lock on the log: it answers
// the operator meanwhile, and reads the log again at its next poll.
inline constexpr int windowBusyTimeoutMs = 100;

// The log as the viewer reads it: a read-only connection to the table daq, the range of rowids
// it holds and the times of its ends, read anew by poll(). The program only appends to the table
// or empties it, so rowids grow with time; the times are the local zone's (`zone`).
class TrendSource
{
public:
    explicit TrendSource(const QString &path, QTimeZone zone = QTimeZone::systemTimeZone());
    ~TrendSource();
    TrendSource(const TrendSource &) = delete;
    TrendSource &operator=(const TrendSource &) = delete;

    // False with error() naming the file and the reason when it is missing, not a database or
    // has no table daq with the log's fields.
    bool open();
    QString error() const { return error_; }
    // The last poll found the log locked by another program's write.
    bool isLocked() const { return locked_; }
    QString path() const { return path_; }

    enum class Change { None, Grown, Replaced };
    // Reads the range of rowids again. Replaced: the records seen before are gone (the log was
    // emptied, and maybe written anew); the range is then the new one, perhaps empty.
    Change poll();

    bool isEmpty() const { return !last_; }
    qint64 firstRowid() const { return first_.value_or(0); }
    qint64 lastRowid() const { return last_.value_or(0); }
    // The times of the first and last records, in milliseconds since the epoch; none when the
    // log is empty or a time is not in the stored form.
    std::optional<qint64> firstMsecs() const { return firstMsecs_; }
    std::optional<qint64> lastMsecs() const { return lastMsecs_; }

    // The instant of the record `rowid` stamped `stored`.
    std::optional<qint64> msecsOf(QStringView stored, qint64 rowid)
    {
        return times_.msecs(stored, rowid);
    }
    // The first rowid whose record is at or after `msecs`, else lastRowid() + 1; a search of a
    // few dozen records, for times grow with rowids.
    qint64 rowidAt(qint64 msecs);
    // The records with rowids from..to, both included.
    qint64 recordsBetween(qint64 from, qint64 to);

    // The channel settings the record with Serial `serial` was logged under, as read with the
    // records' range; none for a log without channel settings, whose readings are raw counts.
    const ChannelSettingsSet *settingsAt(qint64 serial) const;
    // Those of the latest record, the last change; none as above.
    const ChannelSettingsSet *latestSettings() const;
    // Those of the record `rowid`, found by its place among the changes' first records; none as
    // above.
    const ChannelSettingsSet *settingsAtRowid(qint64 rowid) const;
    // The rowid of the first record of each change, in their order: a reading before one and a
    // reading from it on are told under different settings. Serials grow with rowids.
    const QList<qint64> &settingsCuts() const { return settingsCuts_; }
    // The alarms of the log in the order they started, as read with the records' range.
    const QList<AlarmSpan> &alarmSpans() const { return alarmSpans_; }

    // The first record at or after rowid, if any.
    std::optional<TrendRecord> recordFrom(qint64 rowid);
    // The last record at or before rowid, if any.
    std::optional<TrendRecord> recordUpTo(qint64 rowid);
    // The records with rowids from..to, both included, in their order.
    QList<TrendRecord> records(qint64 from, qint64 to);

private:
    bool fail(const QString &reason);
    // The statements over the connection, made anew with it.
    RecordQueries &queries();
    std::optional<QString> storedDateTime(qint64 rowid);
    using Stamp = RecordQueries::Stamp;
    std::optional<Stamp> stampFrom(qint64 rowid);
    void readAlarmSpans(QSqlQuery &query);
    // The first rowid of those whose record's stamp passes `passes`, which holds for a rowid
    // and all after it.
    qint64 firstRowidWhere(const std::function<bool(const Stamp &)> &passes);
    qint64 firstOfRepeat(const QString &from, const QString &to);

    QString path_;
    QString connection_;
    QString error_;
    bool locked_ = false;
    // The connection's data version at the last poll that read the log.
    std::optional<qint64> dataVersion_;
    std::optional<qint64> first_;
    std::optional<qint64> last_;
    // The last record's time when last seen: a different one under the same rowid means the
    // log was emptied and written again in between.
    QString lastDateTime_;
    std::optional<RecordQueries> queries_;
    StoredTimes times_;
    std::optional<qint64> firstMsecs_;
    std::optional<qint64> lastMsecs_;
    QList<ChannelSettingsTable::Change> settingsChanges_;
    QList<qint64> settingsCuts_;
    QList<AlarmSpan> alarmSpans_;
};
