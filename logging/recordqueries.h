#pragma once

#include "acquisition/channel.h"
#include "logging/channelsettingstable.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The statements that read the records of the table daq, over a connection that the caller
// opened on its own thread: the table's fields, the extent of its rowids, counts, pages of
// records, a time's first record, records and stamps as stored, the channel settings in force
// and the export's cursor; and, on SQLite's own API, the few that the writer's companions and
// the publisher step themselves. It has no thread of its own; the log reader runs it on its
// thread, the export on its worker, the trend's source and the store on theirs.
class RecordQueries
{
public:
    // The rowids of the oldest and the newest record, and the newest record's texts (in
    // fieldNames() order): a viewer shows its readings, the logger numbers on from its Serial.
    // All 0 and none for an empty table.
    struct Extent {
        qint64 first = 0;
        qint64 last = 0;
        QStringList newest;
        bool isEmpty() const { return last == 0; }
        // Records from first to last, were there no gaps between them.
        qint64 span() const { return isEmpty() ? 0 : last - first + 1; }
    };
    // A stored record: its rowid and one text per field, in fieldNames() order, a stored
    // date-time shown as the record logger writes it.
    struct Record {
        qint64 rowid = 0;
        QStringList texts;
    };

    // A record as the log holds it, for a reader that reckons with its values: its Serial and
    // its time as stored, and each channel's reading, empty for none.
    struct StoredRecord {
        qint64 rowid = 0;
        QString serial;
        QString dateTime;
        PerChannel<QString> readings;
    };
    // Where a record lies in time: its rowid, its time as stored and its Serial.
    struct Stamp {
        qint64 rowid = 0;
        QString dateTime;
        qint64 serial = 0;
    };

    explicit RecordQueries(QSqlDatabase db);

    // Reads the table's fields; false when it lacks one of the ten or cannot be read. Every
    // other statement needs them.
    bool readFields();
    // The ten fields in the table's own order.
    const QStringList &fieldNames() const { return fieldNames_; }

    std::optional<Extent> extent();
    // The extent's rowids alone, without the newest record's texts, and without readFields().
    std::optional<Extent> rowidExtent();
    // The records with rowids first to last.
    std::optional<qint64> countBetween(qint64 first, qint64 last);
    // Up to limit records with rowid >= from, in rowid order.
    std::optional<std::vector<Record>> fromRowid(qint64 from, int limit);
    // Up to limit records from position offset (0 is the first stored record), in rowid order.
    std::optional<std::vector<Record>> fromPosition(qint64 offset, int limit);
    // The rowid of the first record stored at or after a time as stored (or a leading part of
    // one); 0 when none is.
    std::optional<qint64> rowidAt(const QString &time);
    // The end (excluded) of the records with rowids from..to - 1 stamped before a time as
    // stored: the rowid after the last of them; 0 when none is.
    std::optional<qint64> endOfStampedBefore(qint64 from, qint64 to, const QString &time);

    // The time stored in the record `rowid`; none when there is no such record, or it cannot
    // be read (lastError()); so too for storedFrom(), storedUpTo() and stampFrom().
    std::optional<QString> storedTimeOf(qint64 rowid);
    // The first record at or after rowid, and the last at or before it. Both, and stampFrom(),
    // are prepared once for the many steps of a search.
    std::optional<StoredRecord> storedFrom(qint64 rowid);
    std::optional<StoredRecord> storedUpTo(qint64 rowid);
    // The records with rowids from..to, both included, in their order.
    std::optional<std::vector<StoredRecord>> storedBetween(qint64 from, qint64 to);
    // The stamp of the first record at or after rowid.
    std::optional<Stamp> stampFrom(qint64 rowid);

    // The channel settings that the log keeps, as ChannelSettingsTable::readChanges() gives
    // them.
    std::optional<QList<ChannelSettingsTable::Change>> settingsChanges();

    // Runs on `query` (of this connection) the export's selection: every field of the records
    // whose time lies from `from` to `to` in rowid order, an empty end open; `to` a leading part
    // takes every time that starts with it. Row by row, so that its memory does not grow with
    // the log.
    bool selectTimeRange(QSqlQuery &query, const QString &from, const QString &to);

    // Why the last statement failed.
    QSqlError lastError() const { return lastError_; }

    // On SQLite's own API, for what steps its statements on a handle of its own: the store's
    // companions in the store's transaction, the publisher in its reader's. None when the table
    // cannot be read, the handle's error telling why.
    // The newest record's rowid, 0 for an empty table.
    static std::optional<qint64> lastRowid(sqlite3 *log);
    // The highest Serial stored, 0 for an empty table.
    static std::optional<qint64> highestSerial(sqlite3 *log);
    // Prepares the read of at most ?2 records after the rowid ?1, in rowid order: the rowid,
    // then the ten fields in LogFile::fieldNames() order. SQLite's result code.
    static int prepareRecordsAfter(sqlite3 *log, sqlite3_stmt **statement);

private:
    std::optional<QVariant> valueOf(const QString &statement, const QVariantList &values = {});
    // The query of `slot`, prepared from `statement` at its first use; null when it cannot be.
    QSqlQuery *preparedOnce(std::optional<QSqlQuery> &slot, const QString &statement);
    std::optional<StoredRecord> storedRecord(std::optional<QSqlQuery> &slot,
                                             const QString &condition, qint64 rowid);
    std::optional<std::vector<Record>> records(const QString &statement, qint64 first, int limit);
    Record recordOf(const QSqlQuery &query) const;

    QSqlDatabase db_;
    QStringList fieldNames_;
    QString selectedFields_; // fieldNames_ quoted, for the SELECT list
    int dateTimeField_ = -1; // index of Date/Time in fieldNames_
    QSqlError lastError_;
    std::optional<QSqlQuery> storedFrom_;
    std::optional<QSqlQuery> storedUpTo_;
    std::optional<QSqlQuery> stampFrom_;
};
