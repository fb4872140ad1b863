#include "logging/recordqueries.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"

#include <QSqlQuery>
#include <QVariant>

RecordQueries::RecordQueries(QSqlDatabase db) : db_(std::move(db)) {}

bool RecordQueries::readFields()
{
    QSqlQuery query(db_);
    QStringList columns;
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
    if (fields.size() != LogFile::fieldNames().size())
        return false;
    fieldNames_ = fields;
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
    ran = ran && query.exec() && query.next();
    if (!ran) {
        lastError_ = query.lastError();
        return std::nullopt;
    }
    return query.value(0);
}

std::optional<RecordQueries::Extent> RecordQueries::extent()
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
    if (last->isNull())
        return extent;
    extent.first = first->toLongLong();
    extent.last = last->toLongLong();
    const std::optional<std::vector<Record>> newest = fromRowid(extent.last, 1);
    if (!newest)
        return std::nullopt;
    if (!newest->empty())
        extent.newest = newest->front().texts;
    return extent;
}

std::optional<qint64> RecordQueries::countBetween(qint64 first, qint64 last)
{
    const std::optional<QVariant> count = valueOf(
        QStringLiteral("SELECT COUNT(*) FROM daq WHERE rowid BETWEEN ? AND ?"), {first, last});
    return count ? std::optional(count->toLongLong()) : std::nullopt;
}

std::optional<std::vector<RecordQueries::Record>> RecordQueries::fromRowid(qint64 from, int limit)
{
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
    const std::optional<QVariant> rowid =
        valueOf(QStringLiteral("SELECT coalesce(MIN(rowid), 0) FROM daq WHERE %1 >= ?")
                    .arg(LogFile::quoted(QStringLiteral("Date/Time"))),
                {time});
    return rowid ? std::optional(rowid->toLongLong()) : std::nullopt;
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
    const QString time = LogFile::quoted(QStringLiteral("Date/Time"));
    QStringList conditions;
    QStringList values;
    if (!from.isEmpty()) {
        conditions << QStringLiteral("%1 >= ?").arg(time);
        values << from;
    }
    // Cut to the length of the end, every time that starts with it compares equal.
    if (!to.isEmpty()) {
        conditions << QStringLiteral("substr(%1, 1, length(?)) <= ?").arg(time);
        values << to << to;
    }
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(" AND ");
    query.setForwardOnly(true);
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
        const QVariant value = query.value(1 + field);
        QString text = value.isNull() ? QString() : value.toString();
        // Shown as the record logger writes it; a time in another form as it is.
        if (field == dateTimeField_)
            text = dateTimeTextOfStored(text);
        record.texts << text;
    }
    return record;
}
