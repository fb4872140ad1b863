#pragma once

#include "logging/channelsettingstable.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class QSqlQuery;

// The statements that read the records of the table daq, over a connection that the caller
// opened on its own thread: the table's fields, the extent of its rowids, counts, pages of
// records, a time's first record, the channel settings in force and the export's cursor. It
// has no thread of its own; the log reader runs it on its thread, the export on its worker.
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

    explicit RecordQueries(QSqlDatabase db);

    // Reads the table's fields; false when it lacks one of the ten or cannot be read. Every
    // other statement needs them.
    bool readFields();
    // The ten fields in the table's own order.
    const QStringList &fieldNames() const { return fieldNames_; }

    std::optional<Extent> extent();
    // The records with rowids first to last.
    std::optional<qint64> countBetween(qint64 first, qint64 last);
    // Up to limit records with rowid >= from, in rowid order.
    std::optional<std::vector<Record>> fromRowid(qint64 from, int limit);
    // Up to limit records from position offset (0 is the first stored record), in rowid order.
    std::optional<std::vector<Record>> fromPosition(qint64 offset, int limit);
    // The rowid of the first record stored at or after a time as stored (or a leading part of
    // one); 0 when none is.
    std::optional<qint64> rowidAt(const QString &time);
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

private:
    std::optional<QVariant> valueOf(const QString &statement, const QVariantList &values = {});
    std::optional<std::vector<Record>> records(const QString &statement, qint64 first, int limit);
    Record recordOf(const QSqlQuery &query) const;

    QSqlDatabase db_;
    QStringList fieldNames_;
    QString selectedFields_; // fieldNames_ quoted, for the SELECT list
    int dateTimeField_ = -1; // index of Date/Time in fieldNames_
    QSqlError lastError_;
};
