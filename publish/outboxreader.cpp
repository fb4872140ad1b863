#include "publish/outboxreader.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"
#include "publish/recordmessages.h"

#include <QSqlError>
#include <QSqlQuery>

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
    if (!db_.isValid())
        return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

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
    QSqlQuery query(db_);
    if (query.exec(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM daq")) && query.next())
        return query.value(0).toLongLong();
    const QString reason = LogFile::reasonOf(query.lastError(), path_);
    query = QSqlQuery();
    fail(reason);
    return -1;
}

QString OutboxReader::isoTime(const QString &stored)
{
    // "2027-01-04 07:07:53.125": the second's texts are made once, for all its milliseconds.
    const QStringView second = QStringView(stored).left(19);
    if (stored.size() != 23 || second != cachedSecond_) {
        const QDateTime local = fromStoredDateTime(stored);
        if (!local.isValid())
            return stored;
        const QString whole = RecordMessages::isoTime(local);
        if (stored.size() != 23)
            return whole;
        // "2027-01-04T07:07:53" and "+01:00" around the milliseconds.
        cachedSecond_ = second.toString();
        cachedIsoStart_ = whole.left(19);
        cachedOffset_ = whole.mid(23);
    }
    return cachedIsoStart_ + stored.mid(19) + cachedOffset_;
}

bool OutboxReader::read(qint64 afterRowid, int limit, qint64 generation, Batch *batch)
{
    *batch = Batch{};
    if (!ensureOpen())
        return false;
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    // One read transaction for the settings and the records, so that both are of one commit.
    if (!query.exec(QStringLiteral("BEGIN"))) {
        const QString reason = LogFile::reasonOf(query.lastError(), path_);
        query = QSqlQuery();
        return fail(reason);
    }
    const auto finish = [&query](bool done) {
        query.finish();
        query.exec(QStringLiteral("COMMIT"));
        return done;
    };
    // The query lets go of the connection before a failure closes it.
    const auto failed = [this, &query] {
        const QString reason = LogFile::reasonOf(query.lastError(), path_);
        query.finish();
        query.exec(QStringLiteral("ROLLBACK"));
        query = QSqlQuery();
        return fail(reason);
    };
    bool hasSettings = false;
    if (!ChannelSettingsTable::exists(query, &hasSettings))
        return failed();
    changes_.clear();
    if (hasSettings && !ChannelSettingsTable::readChanges(query, &changes_))
        return failed();

    QStringList fields;
    for (const QString &field : LogFile::fieldNames())
        fields << LogFile::quoted(field);
    if (!query.prepare(QStringLiteral("SELECT rowid, %1 FROM daq WHERE rowid > ? ORDER BY rowid "
                                      "LIMIT ?")
                           .arg(fields.join(u", "))))
        return failed();
    query.addBindValue(afterRowid);
    query.addBindValue(limit);
    if (!query.exec())
        return failed();

    std::array<RecordMessages::StoredRecord, channelCount> latest;
    std::array<const ChannelSettings *, channelCount> latestSettings{};
    RecordMessages::StoredRecord record;
    batch->joinedRecords.reserve(limit * 480);
    while (query.next()) {
        batch->lastRowid = query.value(0).toLongLong();
        record.serial = query.value(1).toLongLong();
        record.isoTime = isoTime(query.value(2).toString());
        for (ChannelIndex channel = 0; channel < channelCount; ++channel)
            record.raw[channel] = query.value(3 + screenNumber(channel) - 1).toString();
        const ChannelSettingsSet &settings =
            ChannelSettingsTable::settingsAt(changes_, record.serial);
        if (batch->records++ > 0)
            batch->joinedRecords += ',';
        RecordMessages::appendRecord(batch->joinedRecords, record, settings);
        for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
            if (!record.raw[channel].isEmpty()) {
                latest[channel] = record;
                latestSettings[channel] = &settings[channel];
            }
        }
        batch->lastSerial = record.serial;
    }
    if (query.lastError().isValid())
        return failed();
    for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
        if (latestSettings[channel])
            batch->channelMessages[channel] = RecordMessages::channelMessage(
                generation, latest[channel], channel, *latestSettings[channel]);
    }
    return finish(true);
}
