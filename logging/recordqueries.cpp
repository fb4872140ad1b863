/*
 * Builds and runs the SELECTs over the table daq. Pages of records need readFields() first: it
 * sets the names and the SELECT list that records() puts into the statements of fromRowid() and
 * fromPosition(), and recordOf() reads the columns back by position. Single values go through
 * valueOf(), while the searches for one record or stamp keep their prepared queries in slots
 * between calls. A statement that fails on the Qt connection leaves its error in lastError_; the
 * functions given a sqlite3 handle leave it with that handle.
 */
#include "logging/recordqueries.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"

#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace {
QString dateTimeField()
{
    return LogFile::quoted(QStringLiteral("Date/Time"));
}

// The fields of a StoredRecord: rowid, Serial, Date/Time, then each channel's reading.
QString storedRecordFields()
{
    QStringList fields{QStringLiteral("rowid"), LogFile::quoted(QStringLiteral("Serial")),
                       dateTimeField()};
    for (const Channel channel : Channel::all())
        fields << LogFile::quoted(channel.fieldName());
    return fields.join(u", ");
}

RecordQueries::StoredRecord storedRecordOf(const QSqlQuery &query)
{
    // The positions follow storedRecordFields(): rowid, Serial and Date/Time are columns 0 to 2,
    // and the channels start at 3 in the order of Channel::all(). A field added there must be read
    // here at the same place.
    RecordQueries::StoredRecord record{
        query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(), {}};
    int column = 3;
    for (const Channel channel : Channel::all())
        record.readings[channel] = query.value(column++).toString();
    return record;
}

// The single integer of a statement on SQLite's own API; none when it cannot be read.
std::optional<qint64> integerOf(sqlite3 *log, const char *statement)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(log, statement, -1, &raw, nullptr) != SQLITE_OK)
        return std::nullopt;
    // Finalizes the statement on each return below. A failed prepare leaves raw null, so the
    // return above has nothing to release.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> prepared(raw,
                                                                              &sqlite3_finalize);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(raw, 0);
}
} // namespace

RecordQueries::RecordQueries(QSqlDatabase db) : db_(std::move(db)) {}

bool RecordQueries::readFields()
{
    QSqlQuery query(db_);
    QStringList columns;
    // Cleared before the read, so that after a failure records() finds no fields and gives empty
    // pages instead of using the names of an earlier read.
    fieldNames_.clear();
    if (!LogFile::readTableFields(query, &columns)) {
        lastError_ = query.lastError();
        return false;
    }
    // The ten fields of the log in the table's order; any other column is not the log's.
    QStringList fields;
    for (const QString &name : std::as_const(columns)) {
        if (LogFile::fieldNames().contains(name))
            fields << name;
    }
    // A table cannot have two columns of the same name, so equal counts mean that no field of the
    // log is missing.
    if (fields.size() != LogFile::fieldNames().size())
        return false;
    fieldNames_ = fields;
    // An index into fieldNames_ and Record::texts; in the result of a page the same field lies one
    // column further on, after the rowid.
    dateTimeField_ = int(fieldNames_.indexOf(QStringLiteral("Date/Time")));
    QStringList selected;
    for (const QString &name : std::as_const(fieldNames_))
        selected << LogFile::quoted(name);
    selectedFields_ = selected.join(u", ");
    return true;
}

std::optional<QVariant> RecordQueries::valueOf(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    bool ran = query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    // A statement that yields no row counts as not read, just like one that fails. Aggregates such
    // as MIN() yield one row even over an empty table, so for them none means a failure.
    ran = ran && query.exec() && query.next();
    if (!ran) {
        lastError_ = query.lastError();
        return std::nullopt;
    }
    return query.value(0);
}

std::optional<RecordQueries::Extent> RecordQueries::rowidExtent()
{
    // One end of the rowid index per statement: alone, MIN or MAX(rowid) reads one path down
    // the table's tree; together in one statement they would read all of it. Null for an empty
    // table.
    const std::optional<QVariant> first = valueOf(QStringLiteral("SELECT MIN(rowid) FROM daq"));
    const std::optional<QVariant> last =
        first ? valueOf(QStringLiteral("SELECT MAX(rowid) FROM daq")) : std::nullopt;
    if (!last)
        return std::nullopt;
    Extent extent;
    // MAX(rowid) is NULL only for an empty table. The extent then keeps its zeros, which isEmpty()
    // recognizes, and is still a successful answer.
    if (last->isNull())
        return extent;
    extent.first = first->toLongLong();
    extent.last = last->toLongLong();
    return extent;
}

std::optional<RecordQueries::Extent> RecordQueries::extent()
{
    std::optional<Extent> extent = rowidExtent();
    if (!extent || extent->isEmpty())
        return extent;
    // Starting at the last rowid, a limit of 1 is enough. Should that record be gone by now, or
    // readFields() not have run, the page can be empty and the extent goes out without texts.
    const std::optional<std::vector<Record>> newest = fromRowid(extent->last, 1);
    if (!newest)
        return std::nullopt;
    if (!newest->empty())
        extent->newest = newest->front().texts;
    return extent;
}

std::optional<qint64> RecordQueries::countBetween(qint64 first, qint64 last)
{
    // BETWEEN includes both ends: over rowids 3, 4 and 7, the range 3 to 7 counts 3 records, and a
    // range whose first lies above its last counts 0.
    const std::optional<QVariant> count = valueOf(
        QStringLiteral("SELECT COUNT(*) FROM daq WHERE rowid BETWEEN ? AND ?"), {first, last});
    return count ? std::optional(count->toLongLong()) : std::nullopt;
}

std::optional<std::vector<RecordQueries::Record>> RecordQueries::fromRowid(qint64 from, int limit)
{
    // records() replaces %1 with the SELECT list and binds :first and :limit by name, so a
    // statement passed to it has to use exactly these.
    return records(QStringLiteral("SELECT rowid, %1 FROM daq WHERE rowid >= :first "
                                  "ORDER BY rowid LIMIT :limit"),
                   from, limit);
}

std::optional<std::vector<RecordQueries::Record>> RecordQueries::fromPosition(qint64 offset,
                                                                              int limit)
{
    // OFFSET walks past every record before the first one wanted; the grid uses it only for a
    // table whose rowids have gaps.
    return records(QStringLiteral("SELECT rowid, %1 FROM daq ORDER BY rowid "
                                  "LIMIT :limit OFFSET :first"),
                   offset, limit);
}

std::optional<qint64> RecordQueries::rowidAt(const QString &time)
{
    // The times are compared as text, where a leading part sorts before each longer time that
    // starts with it; that is why a shortened time finds the first of them. MIN() over no match is
    // NULL, which coalesce turns into 0.
    const std::optional<QVariant> rowid =
        valueOf(QStringLiteral("SELECT coalesce(MIN(rowid), 0) FROM daq WHERE %1 >= ?")
                    .arg(dateTimeField()),
                {time});
    return rowid ? std::optional(rowid->toLongLong()) : std::nullopt;
}

std::optional<qint64> RecordQueries::endOfStampedBefore(qint64 from, qint64 to, const QString &time)
{
    // The rowids bound the search to a range of the table's own tree: only its rows are read.
    const std::optional<QVariant> end =
        valueOf(QStringLiteral("SELECT coalesce(max(rowid) + 1, 0) FROM daq "
                               "WHERE rowid >= ? AND rowid < ? AND %1 < ?")
                    .arg(dateTimeField()),
                {from, to, time});
    return end ? std::optional(end->toLongLong()) : std::nullopt;
}

std::optional<QString> RecordQueries::storedTimeOf(qint64 rowid)
{
    const std::optional<QVariant> time =
        valueOf(QStringLiteral("SELECT %1 FROM daq WHERE rowid = ?").arg(dateTimeField()), {rowid});
    return time ? std::optional(time->toString()) : std::nullopt;
}

QSqlQuery *RecordQueries::preparedOnce(std::optional<QSqlQuery> &slot, const QString &statement)
{
    // The statement counts at the first use only. A slot must therefore belong to one statement,
    // with nothing but its bound values changing between calls.
    if (slot)
        return &*slot;
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    // The query enters the slot only once it is prepared, so a failure leaves the slot empty and
    // the next call tries again.
    if (!query.prepare(statement)) {
        lastError_ = query.lastError();
        return nullptr;
    }
    return &slot.emplace(std::move(query));
}

std::optional<RecordQueries::StoredRecord>
RecordQueries::storedRecord(std::optional<QSqlQuery> &slot, const QString &condition, qint64 rowid)
{
    // The condition brings its own ORDER BY, to which LIMIT 1 is added; the order thus decides
    // which of the matching records is read.
    QSqlQuery *query = preparedOnce(
        slot,
        QStringLiteral("SELECT %1 FROM daq WHERE %2 LIMIT 1").arg(storedRecordFields(), condition));
    if (!query)
        return std::nullopt;
    query->bindValue(0, rowid);
    std::optional<StoredRecord> record;
    // No matching record and a failed read both give none; only lastError_ can tell them apart.
    if (query->exec() && query->next())
        record = storedRecordOf(*query);
    else
        lastError_ = query->lastError();
    // Its read transaction ends with it, between the steps of a search too.
    query->finish();
    return record;
}

std::optional<RecordQueries::StoredRecord> RecordQueries::storedFrom(qint64 rowid)
{
    return storedRecord(storedFrom_, QStringLiteral("rowid >= ? ORDER BY rowid"), rowid);
}

std::optional<RecordQueries::StoredRecord> RecordQueries::storedUpTo(qint64 rowid)
{
    // Descending, so that the first row is the nearest one below: with rowids 3, 7 and 9,
    // storedUpTo(8) reads 7 where storedFrom(8) reads 9.
    return storedRecord(storedUpTo_, QStringLiteral("rowid <= ? ORDER BY rowid DESC"), rowid);
}

std::optional<std::vector<RecordQueries::StoredRecord>> RecordQueries::storedBetween(qint64 from,
                                                                                     qint64 to)
{
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    bool ran = query.prepare(
        QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
            .arg(storedRecordFields()));
    query.addBindValue(from);
    query.addBindValue(to);
    if (!ran || !query.exec()) {
        lastError_ = query.lastError();
        return std::nullopt;
    }
    // Holds the whole range in memory, as there is no limit here; the caller has to keep the span
    // small enough.
    std::vector<StoredRecord> records;
    while (query.next())
        records.push_back(storedRecordOf(query));
    return records;
}

std::optional<RecordQueries::Stamp> RecordQueries::stampFrom(qint64 rowid)
{
    // The rowid, the time and the serial alone: a search of a time reads a few dozen.
    QSqlQuery *query = preparedOnce(
        stampFrom_, QStringLiteral("SELECT rowid, %1, %2 FROM daq WHERE rowid >= ? "
                                   "ORDER BY rowid LIMIT 1")
                        .arg(dateTimeField(), LogFile::quoted(QStringLiteral("Serial"))));
    if (!query)
        return std::nullopt;
    query->bindValue(0, rowid);
    std::optional<Stamp> stamp;
    // The columns are read in the order of the statement above. A Serial that is no number becomes
    // 0.
    if (query->exec() && query->next())
        stamp = Stamp{query->value(0).toLongLong(), query->value(1).toString(),
                      query->value(2).toLongLong()};
    else
        lastError_ = query->lastError();
    query->finish();
    return stamp;
}

std::optional<QList<ChannelSettingsTable::Change>> RecordQueries::settingsChanges()
{
    QSqlQuery query(db_);
    QList<ChannelSettingsTable::Change> changes;
    if (!ChannelSettingsTable::readChanges(query, &changes)) {
        lastError_ = query.lastError();
        return std::nullopt;
    }
    return changes;
}

bool RecordQueries::selectTimeRange(QSqlQuery &query, const QString &from, const QString &to)
{
    const QString time = dateTimeField();
    QStringList conditions;
    QStringList values;
    if (!from.isEmpty()) {
        conditions << QStringLiteral("%1 >= ?").arg(time);
        values << from;
    }
    // Cut to the length of the end, every time that starts with it compares equal.
    if (!to.isEmpty()) {
        // The end is bound twice, for its length and for the comparison, in the order of the
        // placeholders. An end of 10 characters is compared with the first 10 characters of each
        // time, so the later ones cannot push a record out of the range.
        conditions << QStringLiteral("substr(%1, 1, length(?)) <= ?").arg(time);
        values << to << to;
    }
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(" AND ");
    query.setForwardOnly(true);
    // SELECT * takes the table's columns as they are, so this works without readFields() and
    // includes columns that it leaves out. The query stays open for the caller to step, and its
    // read transaction lasts until the caller finishes it.
    bool ran = query.prepare(QStringLiteral("SELECT * FROM daq%1 ORDER BY rowid").arg(where));
    for (const QString &value : std::as_const(values))
        query.addBindValue(value);
    ran = ran && query.exec();
    if (!ran)
        lastError_ = query.lastError();
    return ran;
}

std::optional<std::vector<RecordQueries::Record>> RecordQueries::records(const QString &statement,
                                                                         qint64 first, int limit)
{
    // Without the field names there is no SELECT list to build. The answer is an empty page, not a
    // failure.
    if (fieldNames_.isEmpty())
        return std::vector<Record>();
    // A query of its own each time: when it ends, so does its read transaction, and the
    // store's checkpoints are never held back by a page once shown.
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    bool ran = query.prepare(statement.arg(selectedFields_));
    if (ran) {
        query.bindValue(QStringLiteral(":first"), first);
        query.bindValue(QStringLiteral(":limit"), limit);
        ran = query.exec();
    }
    if (!ran) {
        lastError_ = query.lastError();
        return std::nullopt;
    }
    std::vector<Record> records;
    // SQLite takes a negative LIMIT as no limit, but as an unsigned size it would be enormous, so
    // nothing is reserved for it.
    records.reserve(std::size_t(std::max(limit, 0)));
    while (query.next())
        records.push_back(recordOf(query));
    return records;
}

RecordQueries::Record RecordQueries::recordOf(const QSqlQuery &query) const
{
    Record record{query.value(0).toLongLong(), {}};
    record.texts.reserve(fieldNames_.size());
    for (int field = 0; field < fieldNames_.size(); ++field) {
        // Column 0 is the rowid, so the fields start at 1, in the order of selectedFields_.
        const QVariant value = query.value(1 + field);
        QString text = value.isNull() ? QString() : value.toString();
        // Shown as the record logger writes it; a time in another form as it is.
        if (field == dateTimeField_)
            text = dateTimeTextOfStored(text);
        record.texts << text;
    }
    return record;
}

std::optional<qint64> RecordQueries::lastRowid(sqlite3 *log)
{
    return integerOf(log, "SELECT coalesce(max(rowid), 0) FROM daq");
}

std::optional<qint64> RecordQueries::highestSerial(sqlite3 *log)
{
    // Asks for the highest Serial, not for that of the newest record, which need not be the same
    // one.
    return integerOf(log, "SELECT coalesce(max(Serial), 0) FROM daq");
}

int RecordQueries::prepareRecordsAfter(sqlite3 *log, sqlite3_stmt **statement)
{
    // The order is that of LogFile::fieldNames(), not the table's own as in fieldNames_, so a
    // caller can read the columns by fixed positions.
    QStringList fields;
    for (const QString &field : LogFile::fieldNames())
        fields << LogFile::quoted(field);
    const QByteArray sql =
        QStringLiteral("SELECT rowid, %1 FROM daq WHERE rowid > ?1 ORDER BY rowid LIMIT ?2")
            .arg(fields.join(u", "))
            .toUtf8();
    // SQLite does not keep the text, so sql may end with this function. The prepared statement
    // belongs to the caller, who has to finalize it; after an error it is null.
    return sqlite3_prepare_v2(log, sql.constData(), -1, statement, nullptr);
}
