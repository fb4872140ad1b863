/*
 * Finds and reads records of a data log through one named database connection. open() comes first:
 * it registers the connection, which the queries then look up by name, checks the table's fields
 * and takes the first poll(). poll() alone changes the remembered rowid range and last time, and
 * the record lookups return early while that range is empty. A failure in open() or poll() leaves
 * its reason in error_, but a failed record lookup looks the same as finding nothing.
 */
#include "tools/trend/trendsource.h"

#include "logging/logfile.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The order is a contract with recordAt(), which reads by position: rowid, serial and time at 0 to
// 2, then the readings from 3 on.
QString recordColumns()
{
    QStringList columns{QStringLiteral("rowid"), LogFile::quoted(QStringLiteral("Serial")),
                        LogFile::quoted(QStringLiteral("Date/Time"))};
    for (int line = 0; line < TrendChannels::count; ++line)
        columns << LogFile::quoted(TrendChannels::field(line));
    return columns.join(u", ");
}

TrendRecord recordAt(const QSqlQuery &query)
{
    TrendRecord record;
    record.rowid = query.value(0).toLongLong();
    record.serial = query.value(1).toString();
    record.dateTime = query.value(2).toString();
    for (int channel = 0; channel < TrendChannels::count; ++channel)
        record.readings[channel] = query.value(3 + channel).toString();
    return record;
}

// min and max over an empty table give NULL, which toLongLong() would turn into rowid 0.
std::optional<qint64> optionalRowid(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}
} // namespace

TrendSource::TrendSource(const QString &path)
    : path_(path), connection_(LogFile::connectionName("TrendSource"))
{
}

TrendSource::~TrendSource()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

// Returns false so that open() can leave with the reason set in one statement.
bool TrendSource::fail(const QString &reason)
{
    error_ = QStringLiteral("Cannot read \"%1\": %2.").arg(path_, reason);
    return false;
}

bool TrendSource::open()
{
    if (!QFileInfo(path_).isFile())
        return fail(QFileInfo::exists(path_) ? QStringLiteral("it is not a file")
                                             : QStringLiteral("there is no such file"));
    QSqlDatabase db = addReadOnlyConnection(connection_, path_);
    if (!db.open())
        return fail(LogFile::reasonOf(db.lastError(), path_));
    QSqlQuery query(db);
    QStringList fields;
    if (!LogFile::readTableFields(query, &fields))
        return fail(LogFile::reasonOf(query.lastError(), path_));
    if (fields.isEmpty())
        return fail(QStringLiteral("it is not a data log, it has no table daq"));
    for (const QString &field : LogFile::fieldNames()) {
        if (!fields.contains(field))
            return fail(QStringLiteral("it is not a data log, its table daq has no field \"%1\"")
                            .arg(field));
    }
    poll();
    return error_.isEmpty();
}

// No value means that the row is missing or the query failed; a row with an empty time still gives
// a text.
std::optional<QString> TrendSource::storedDateTime(qint64 rowid)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("SELECT %1 FROM daq WHERE rowid = ?")
                      .arg(LogFile::quoted(QStringLiteral("Date/Time"))));
    query.addBindValue(rowid);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// With 100 as the last rowid seen, a last rowid of 120 is Grown if row 100 still has its
// remembered time, and Replaced if that time differs; a last rowid of 40 is Replaced whatever the
// times. A failed query gives None and keeps the old range.
TrendSource::Change TrendSource::poll()
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // Each end is one step down the rowid's own tree, whatever the length of the log; min and
    // max in one query would read every row instead.
    if (!query.exec(QStringLiteral("SELECT (SELECT min(rowid) FROM daq), "
                                   "(SELECT max(rowid) FROM daq)")) ||
        !query.next()) {
        fail(LogFile::reasonOf(query.lastError(), path_));
        return Change::None;
    }
    error_.clear();
    const std::optional<qint64> first = optionalRowid(query.value(0));
    const std::optional<qint64> last = optionalRowid(query.value(1));
    // Ends the read that the unfinished SELECT holds open before storedDateTime() runs its own.
    query.finish();

    // The first records in a log seen empty count as Grown, there being no earlier record to
    // compare.
    const bool seenStillThere =
        last && (!last_ || (*last >= *last_ && storedDateTime(*last_) == lastDateTime_));
    Change change = Change::Replaced;
    if (seenStillThere || (!last && !last_))
        change = first == first_ && last == last_ ? Change::None : Change::Grown;
    first_ = first;
    last_ = last;
    lastDateTime_ = last ? storedDateTime(*last).value_or(QString()) : QString();
    return change;
}

// The condition goes into the SQL as text and must hold exactly one placeholder, for rowid; it
// stands before LIMIT, so it can bring its own ORDER BY.
std::optional<TrendRecord> TrendSource::recordWhere(const QString &condition, qint64 rowid)
{
    // Nothing to find, and maybe no open connection to ask.
    if (isEmpty())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT %1 FROM daq WHERE %2 LIMIT 1").arg(recordColumns(), condition));
    query.addBindValue(rowid);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return recordAt(query);
}

std::optional<TrendRecord> TrendSource::recordFrom(qint64 rowid)
{
    return recordWhere(QStringLiteral("rowid >= ? ORDER BY rowid"), rowid);
}

// Descending order makes LIMIT 1 pick the nearest record: with rowids 5 and 8, asking for 7 gives
// 5.
std::optional<TrendRecord> TrendSource::recordUpTo(qint64 rowid)
{
    return recordWhere(QStringLiteral("rowid <= ? ORDER BY rowid DESC"), rowid);
}

QList<TrendRecord> TrendSource::records(qint64 from, qint64 to)
{
    if (isEmpty())
        return {};
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM daq WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
                      .arg(recordColumns()));
    query.addBindValue(from);
    query.addBindValue(to);
    QList<TrendRecord> found;
    if (query.exec()) {
        while (query.next())
            found << recordAt(query);
    }
    return found;
}
