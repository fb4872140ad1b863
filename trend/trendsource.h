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

// How long the trend's reader waits for another program's write lock on the log: the plot keeps
// its last picture meanwhile, and the log is read again at the next poll.
inline constexpr int windowBusyTimeoutMs = 100;

// What a poll of the log found: the range of rowids it holds and the times of its ends, the
// channel settings and alarms read with them, and why it could not be read. A value: the window
// keeps the last one that the trend's reader on its own thread found.
struct TrendExtent {
    QString error;
    // Locked by another program's write at the last poll.
    bool locked = false;
    std::optional<qint64> first;
    std::optional<qint64> last;
    // The times of the first and last records, in milliseconds since the epoch; none when the
    // log is empty or a time is not in the stored form.
    std::optional<qint64> firstMsecs;
    std::optional<qint64> lastMsecs;
    // Their times as stored; empty when the log is empty.
    QString firstDateTime;
    QString lastDateTime;
    QList<ChannelSettingsTable::Change> settingsChanges;
    // The rowid of the first record of each change, in their order: a reading before one and a
    // reading from it on are told under different settings. Serials grow with rowids.
    QList<qint64> settingsCuts;
    // The alarms of the log in the order they started.
    QList<AlarmSpan> alarmSpans;

    bool isEmpty() const { return !last; }
    qint64 firstRowid() const { return first.value_or(0); }
    qint64 lastRowid() const { return last.value_or(0); }
    // The channel settings the record with Serial `serial` was logged under; none for a log
    // without channel settings, whose readings are raw counts.
    const ChannelSettingsSet *settingsAt(qint64 serial) const;
    // Those of the latest record, the last change; none as above.
    const ChannelSettingsSet *latestSettings() const;
    // Those of the record `rowid`, found by its place among the changes' first records; none as
    // above.
    const ChannelSettingsSet *settingsAtRowid(qint64 rowid) const;
};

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
    QString error() const { return extent_.error; }
    // The last poll found the log locked by another program's write.
    bool isLocked() const { return extent_.locked; }
    QString path() const { return path_; }

    enum class Change { None, Grown, Replaced };
    // Reads the range of rowids again. Replaced: the records seen before are gone (the log was
    // emptied, and maybe written anew); the range is then the new one, perhaps empty.
    Change poll();

    // All that the last poll found.
    const TrendExtent &extent() const { return extent_; }
    bool isEmpty() const { return extent_.isEmpty(); }
    qint64 firstRowid() const { return extent_.firstRowid(); }
    qint64 lastRowid() const { return extent_.lastRowid(); }
    std::optional<qint64> firstMsecs() const { return extent_.firstMsecs; }
    std::optional<qint64> lastMsecs() const { return extent_.lastMsecs; }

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

    const ChannelSettingsSet *settingsAt(qint64 serial) const { return extent_.settingsAt(serial); }
    const ChannelSettingsSet *latestSettings() const { return extent_.latestSettings(); }
    const ChannelSettingsSet *settingsAtRowid(qint64 rowid) const
    {
        return extent_.settingsAtRowid(rowid);
    }
    const QList<qint64> &settingsCuts() const { return extent_.settingsCuts; }
    const QList<AlarmSpan> &alarmSpans() const { return extent_.alarmSpans; }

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
    TrendExtent extent_;
    // The connection's data version at the last poll that read the log.
    std::optional<qint64> dataVersion_;
    std::optional<RecordQueries> queries_;
    StoredTimes times_;
};
