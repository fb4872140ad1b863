/*
 * Turns stored log records into JSON for the publisher. read() opens the connection when needed,
 * takes the channel settings and the records from one snapshot, and steps through the rows once,
 * joining them into one text while noting each channel's latest reading. A failure goes through
 * fail(), which keeps the reason and closes the connection, so the next call starts with a new
 * one. The prepared statement and the cached time texts are kept between reads.
 */
#include "publish/outboxreader.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"
#include "logging/recordqueries.h"
#include "publish/recordmessages.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <deque>
#include <sqlite3.h>

OutboxReader::OutboxReader(const QString &logPath)
    : path_(logPath), connection_(LogFile::connectionName("OutboxReader"))
{
}

OutboxReader::~OutboxReader()
{
    close();
}

void OutboxReader::close()
{
    // The statement goes first, since SQLite does not close a connection that still has one.
    // Calling close() twice is harmless: finalizing null does nothing and an invalid db_ returns
    // early.
    sqlite3_finalize(records_);
    records_ = nullptr;
    if (!db_.isValid())
        return;
    db_.close();
    // Drops this object's hold on the connection, as removeDatabase() expects no QSqlDatabase to
    // be using it any more.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

// Returns false so that callers can report and leave in one statement. Any query on db_ must be
// gone by then, because the connection is closed and removed here.
bool OutboxReader::fail(const QString &reason)
{
    lastError_ = reason;
    close();
    return false;
}

bool OutboxReader::ensureOpen()
{
    if (db_.isValid() && db_.isOpen())
        return true;
    db_ = LogFile::addReadOnlyConnection(connection_, path_);
    if (!db_.open())
        return fail(LogFile::reasonOf(db_.lastError(), path_));
    return true;
}

qint64 OutboxReader::lastRowid()
{
    if (!ensureOpen())
        return -1;
    QString reason;
    {
        RecordQueries queries(db_);
        if (const std::optional<RecordQueries::Extent> extent = queries.rowidExtent())
            return extent->last;
        reason = LogFile::reasonOf(queries.lastError(), path_);
    }
    // Closed once nothing holds the connection.
    fail(reason);
    return -1;
}

QByteArray OutboxReader::isoTime(const char *stored, int size)
{
    // "2027-01-04 07:07:53.125": the second's texts are made once, for all its milliseconds.
    const QByteArray text = QByteArray::fromRawData(stored, size);
    // Every byte array starts with an empty one, so the isEmpty() test keeps an unfilled cache
    // from matching. Texts of another length are converted whole and not cached, because the cuts
    // at 19 and 23 fit only the form with milliseconds.
    if (size != 23 || !text.startsWith(cachedSecond_) || cachedSecond_.isEmpty()) {
        const QDateTime local = fromStoredDateTime(QString::fromUtf8(text));
        // A time that cannot be parsed is passed on as it is stored.
        if (!local.isValid())
            return QByteArray(stored, size);
        const QByteArray whole = RecordMessages::isoTime(local).toUtf8();
        if (size != 23)
            return whole;
        // "2027-01-04T07:07:53" and "+01:00" around the milliseconds.
        cachedSecond_ = QByteArray(stored, 19);
        cachedIsoStart_ = whole.left(19);
        cachedOffset_ = whole.mid(23);
    }
    // For the example above this joins "2027-01-04T07:07:53", ".125" and "+01:00".
    return cachedIsoStart_ + text.mid(19) + cachedOffset_;
}

// With no record after the rowid it returns true with records and lastRowid both 0, so check
// records before moving on to lastRowid. After false the batch may hold the records stepped so
// far, but no channel messages.
bool OutboxReader::read(qint64 afterRowid, int limit, qint64 generation, Batch *batch)
{
    *batch = Batch{};
    if (!ensureOpen())
        return false;
    // The settings and the records are read in one read transaction, so both are of one
    // commit; the records are stepped on SQLite's own API, as the store writes them, since Qt's
    // values would cost more than the rest of the record.
    sqlite3 *handle = *static_cast<sqlite3 *const *>(db_.driver()->handle().constData());
    const auto sqliteFailed = [this, handle] {
        // The error is read before ROLLBACK, which would replace it on the connection. The handle
        // is no longer valid once fail() has closed the connection.
        const QString reason = LogFile::reasonOf(sqlite3_extended_errcode(handle),
                                                 QString::fromUtf8(sqlite3_errmsg(handle)), path_);
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(reason);
    };
    // A plain BEGIN is deferred: the snapshot is fixed by the first SELECT, here the one on the
    // settings side.
    if (sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqliteFailed();
    {
        QSqlQuery query(db_);
        bool hasSettings = false;
        changes_.clear();
        // A log without a settings table leaves changes_ empty and is no failure.
        if (!ChannelSettingsTable::exists(query, &hasSettings) ||
            (hasSettings && !ChannelSettingsTable::readChanges(query, &changes_))) {
            const QString reason = LogFile::reasonOf(query.lastError(), path_);
            // Lets go of the query's statement, which would otherwise still be using the
            // connection when fail() closes it.
            query = QSqlQuery();
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(reason);
        }
    }
    if (!records_ && RecordQueries::prepareRecordsAfter(handle, &records_) != SQLITE_OK)
        return sqliteFailed();
    // A statement that has been stepped takes new bindings only after a reset.
    sqlite3_reset(records_);
    sqlite3_bind_int64(records_, 1, afterRowid);
    sqlite3_bind_int(records_, 2, limit);

    // A set of channel settings holds for many records: its texts are made once a read.
    std::deque<RecordMessages::ChannelTexts> texts;
    const ChannelSettingsSet *textsOf = nullptr;
    // The latest record with a reading of each channel, and the texts it was written with.
    PerChannel<RecordMessages::StoredRecord> latest;
    // These pointers refer to elements of the deque, which stay where they are when more are added
    // at the end; a vector would move them as it grows.
    PerChannel<const RecordMessages::ChannelTexts *> latestTexts{};
    RecordMessages::StoredRecord record;
    batch->joinedRecords.reserve(limit * 480);
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(records_)) == SQLITE_ROW) {
        batch->lastRowid = sqlite3_column_int64(records_, 0);
        record.serial = sqlite3_column_int64(records_, 1);
        record.isoTime = isoTime(reinterpret_cast<const char *>(sqlite3_column_text(records_, 2)),
                                 sqlite3_column_bytes(records_, 2));
        for (Channel channel : Channel::all()) {
            // Columns 0 to 2 are rowid, serial and time, so channel 1 is in column 3.
            const int column = 2 + channel.screenNumber();
            record.raw[channel] = RecordMessages::rawValue(
                reinterpret_cast<const char *>(sqlite3_column_text(records_, column)),
                sqlite3_column_bytes(records_, column));
        }
        const ChannelSettingsSet &settings =
            ChannelSettingsTable::settingsAt(changes_, record.serial);
        // Compared by address, which works because changes_ is not altered during the loop.
        if (&settings != textsOf) {
            texts.emplace_back(settings);
            textsOf = &settings;
        }
        if (batch->records++ > 0)
            batch->joinedRecords += ',';
        RecordMessages::appendRecord(batch->joinedRecords, record, texts.back());
        for (Channel channel : Channel::all()) {
            // An empty reading leaves the earlier one in place. If channel 2 has a reading only in
            // the first of three records, its message carries that record's serial and time.
            if (record.raw[channel]) {
                latest[channel].raw[channel] = record.raw[channel];
                latest[channel].serial = record.serial;
                latest[channel].isoTime = record.isoTime;
                latestTexts[channel] = &texts.back();
            }
        }
        batch->lastSerial = record.serial;
    }
    sqlite3_reset(records_);
    // Anything but SQLITE_DONE means the rows ended early through an error, not that the log is
    // exhausted.
    if (stepped != SQLITE_DONE)
        return sqliteFailed();
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    for (Channel channel : Channel::all()) {
        if (latestTexts[channel])
            batch->channelMessages[channel] = RecordMessages::channelMessage(
                generation, latest[channel], channel, *latestTexts[channel]);
    }
    return true;
}
