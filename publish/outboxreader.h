#pragma once

#include "logging/channelsettingstable.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <array>

struct sqlite3_stmt;

// The committed records of the log read in rowid order, as the messages that carry them, on a
// read-only connection of the publisher's thread: it takes no write lock and never holds up the
// writer. The connection is opened at the first read and let go of by close().
class OutboxReader
{
public:
    // What one read found: its records joined for the records message, where it ends, and the
    // latest reading of each channel among them (empty where none had one).
    struct Batch {
        qint64 records = 0;
        qint64 lastRowid = 0;
        qint64 lastSerial = 0;
        QByteArray joinedRecords;
        PerChannel<QByteArray> channelMessages;
    };

    explicit OutboxReader(const QString &logPath);
    ~OutboxReader();
    OutboxReader(const OutboxReader &) = delete;
    OutboxReader &operator=(const OutboxReader &) = delete;

    // Up to `limit` records after the rowid, each under the channel settings in force at it.
    // False with lastError() when the log cannot be read.
    bool read(qint64 afterRowid, int limit, qint64 generation, Batch *batch);
    // The rowid of the last committed record, 0 for an empty log; -1 when it cannot be read.
    qint64 lastRowid();
    void close();
    QString lastError() const { return lastError_; }

private:
    bool ensureOpen();
    bool fail(const QString &reason);
    // The stored time as ISO 8601 with the zone's offset; a second's texts are made once.
    QByteArray isoTime(const char *stored, int size);

    const QString path_;
    const QString connection_;
    QSqlDatabase db_;
    QList<ChannelSettingsTable::Change> changes_;
    QString lastError_;
    sqlite3_stmt *records_ = nullptr; // prepared at the first read of a connection
    QByteArray cachedSecond_;         // "2027-01-04 07:07:53" of the last time made
    QByteArray cachedIsoStart_;       // its "2027-01-04T07:07:53"
    QByteArray cachedOffset_;         // its "+01:00"
};
