/*
 * Keeps the alarms table in step with the log's records. Alarm events reach it on the records or
 * through handOver(), and store() merges both by serial into the open transaction; committed() or
 * rolledBack() then settles what was written. Two mutexes guard the recalled alarms and the queue
 * of steps, which other threads touch; the serials and inTransaction_ have no lock and belong to
 * the thread that writes the log. Reading goes through alarmOf() for both the Qt query and the raw
 * SQLite handle.
 */
#include "logging/alarmtable.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"
#include "logging/recordqueries.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <array>
#include <memory>
#include <utility>

namespace {
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Returns false so that callers can write `ok || failed(...)`. It has to run before any further
// call on the connection, which would replace the message.
bool failed(sqlite3 *log, QString *reason)
{
    *reason = QString::fromUtf8(sqlite3_errmsg(log));
    return false;
}

bool exec(sqlite3 *log, const QString &sql, QString *reason)
{
    return sqlite3_exec(log, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK ||
           failed(log, reason);
}

// Binds in the order of the placeholders: texts, numbers, and none as NULL.
class Binder
{
public:
    explicit Binder(sqlite3_stmt *statement) : statement_(statement) {}
    void text(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this method
        // returns.
        sqlite3_bind_text(statement_, ++index_, utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    void number(std::optional<double> value)
    {
        if (value)
            sqlite3_bind_double(statement_, ++index_, *value);
        else
            sqlite3_bind_null(statement_, ++index_);
    }
    void integer(std::optional<qint64> value)
    {
        if (value)
            sqlite3_bind_int64(statement_, ++index_, *value);
        else
            sqlite3_bind_null(statement_, ++index_);
    }

private:
    sqlite3_stmt *statement_;
    int index_ = 0;
};

// An UPDATE that matches no row also ends in SQLITE_DONE, so an end or acknowledgement without its
// start row counts as written.
bool write(sqlite3 *log, const AlarmEvent &event, qint64 serial, QString *reason)
{
    // Numbered placeholders, bound alike for every step: ?1 its time, ?2 its record's serial,
    // ?3 its value; ?4, ?5 and ?6 name the alarm.
    const char *sql = nullptr;
    switch (event.change) {
    case AlarmEvent::Change::Start:
        sql = "INSERT INTO alarms (kind, channel, started, start_serial, start_value) "
              "VALUES (?4, ?5, ?6, ?2, ?3)";
        break;
    // IS rather than =, because the port alarm's channel is NULL and NULL = NULL is not true in
    // SQL.
    case AlarmEvent::Change::End:
        sql = "UPDATE alarms SET ended = ?1, end_serial = ?2, extreme = ?3 "
              "WHERE kind = ?4 AND channel IS ?5 AND started = ?6";
        break;
    case AlarmEvent::Change::Acknowledge:
        sql = "UPDATE alarms SET acknowledged = ?1, ack_serial = ?2 "
              "WHERE kind = ?4 AND channel IS ?5 AND started = ?6";
        break;
    }
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(log, sql, -1, &raw, nullptr) != SQLITE_OK)
        return failed(log, reason);
    const Statement statement(raw, &sqlite3_finalize);
    Binder bind(raw);
    // The calls follow the numbers ?1 to ?6. A statement that leaves a number out, as the INSERT
    // does ?1, still accepts its binding, because ?6 makes SQLite count six parameters.
    bind.text(storedDateTime(event.at));
    bind.integer(serial);
    bind.number(event.value);
    bind.text(AlarmEvent::kindName(event.kind));
    bind.integer(event.channel ? std::optional<qint64>(event.channel->screenNumber())
                               : std::nullopt);
    bind.text(storedDateTime(event.startedAt));
    return sqlite3_step(raw) == SQLITE_DONE || failed(log, reason);
}

// NULL becomes an invalid time, which Alarm takes as still active or not yet acknowledged.
QDateTime timeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime() : fromStoredDateTime(value.toString());
}

std::optional<double> numberOf(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// The columns an alarm is read from, in the order alarmOf() takes them.
constexpr int alarmColumnCount = 7;
// The array index in alarmOf() is the position here: a column added or moved changes both, and
// alarmColumnCount.
const char alarmColumns[] = "kind, channel, started, start_value, ended, extreme, acknowledged";

// Gives nothing for a row whose kind is unknown; the readers then skip that row and go on with the
// rest.
std::optional<Alarm> alarmOf(const std::array<QVariant, alarmColumnCount> &row)
{
    const std::optional<AlarmEvent::Kind> kind = AlarmEvent::kindOf(row[0].toString());
    if (!kind)
        return std::nullopt;
    Alarm alarm;
    alarm.kind = *kind;
    if (!row[1].isNull())
        alarm.channel = Channel::ofScreenNumber(row[1].toInt());
    alarm.startedAt = timeOf(row[2]);
    alarm.startValue = numberOf(row[3]);
    alarm.endedAt = timeOf(row[4]);
    alarm.extreme = numberOf(row[5]);
    alarm.acknowledgedAt = timeOf(row[6]);
    return alarm;
}

// Mirrors what QSqlQuery::value() gives, so that alarmOf() serves both readers. Integers come as
// doubles too: channel 3 is read as 3.0, and toInt() makes it 3 again.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    default:
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    }
}

bool hasTable(sqlite3 *log, bool *present, QString *reason)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(log, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                           &raw, nullptr) != SQLITE_OK)
        return failed(log, reason);
    const Statement lookUp(raw, &sqlite3_finalize);
    Binder(raw).text(AlarmTable::name);
    // No row is an answer, not an error: SQLITE_DONE returns true with *present false.
    const int found = sqlite3_step(raw);
    *present = found == SQLITE_ROW;
    return found == SQLITE_ROW || found == SQLITE_DONE || failed(log, reason);
}
} // namespace

namespace AlarmTable {

QString createStatement()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                          "    kind TEXT NOT NULL CHECK (kind IN ('low', 'high', 'stale', "
                          "'port')),\n"
                          "    channel INTEGER CHECK (channel BETWEEN 1 AND 8),\n"
                          "    started TEXT NOT NULL,\n"
                          "    start_serial INTEGER NOT NULL,\n"
                          "    start_value REAL,\n"
                          "    ended TEXT,\n"
                          "    end_serial INTEGER,\n"
                          "    extreme REAL,\n"
                          "    acknowledged TEXT,\n"
                          "    ack_serial INTEGER\n"
                          ")")
        .arg(name);
}

bool exists(QSqlQuery &query, bool *exists)
{
    QStringList fields;
    if (!LogFile::readTableFields(query, &fields, name))
        return false;
    *exists = !fields.isEmpty();
    return true;
}

// A log without the table gives an empty list and true. The rowid settles the order of alarms that
// share a start_serial.
bool readAlarms(QSqlQuery &query, QList<Alarm> *alarms)
{
    alarms->clear();
    bool present = false;
    if (!exists(query, &present))
        return false;
    if (!present)
        return true;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY start_serial, rowid")
                        .arg(QLatin1String(alarmColumns), name)))
        return false;
    while (query.next()) {
        std::array<QVariant, alarmColumnCount> row;
        for (int column = 0; column < alarmColumnCount; ++column)
            row[std::size_t(column)] = query.value(column);
        if (const std::optional<Alarm> alarm = alarmOf(row))
            alarms->append(*alarm);
    }
    // next() returns false at the end of the rows and on an error alike; only lastError() tells
    // them apart.
    return query.lastError().type() == QSqlError::NoError;
}

bool Companion::opened(sqlite3 *log, QString *reason)
{
    // A step handed over after a record waits for that record to be stored.
    const std::optional<qint64> newest = RecordQueries::highestSerial(log);
    if (!newest)
        return failed(log, reason);
    storedSerial_ = *newest;

    // The table is made with the first alarm: a log whose channels have none stays as it was.
    // What the log recalls is for the operator's eyes only: a table that cannot be read leaves
    // the log usable, with nothing recalled.
    std::vector<Alarm> recalled;
    bool present = false;
    QString ignored;
    sqlite3_stmt *raw = nullptr;
    // Takes the newest rows first so that the limit drops the oldest; inserting each at the front
    // then restores the order. Of 1200 rows, 1200 down to 201 are read and the list runs from 201
    // to 1200.
    const QByteArray latest = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid DESC LIMIT %3")
                                  .arg(QLatin1String(alarmColumns), name)
                                  .arg(recalledAtMost)
                                  .toUtf8();
    if (hasTable(log, &present, &ignored) && present &&
        sqlite3_prepare_v2(log, latest.constData(), -1, &raw, nullptr) == SQLITE_OK) {
        const Statement statement(raw, &sqlite3_finalize);
        while (sqlite3_step(raw) == SQLITE_ROW) {
            std::array<QVariant, alarmColumnCount> row;
            for (int column = 0; column < alarmColumnCount; ++column)
                row[std::size_t(column)] = columnValue(raw, column);
            if (const std::optional<Alarm> alarm = alarmOf(row))
                recalled.insert(recalled.begin(), *alarm);
        }
    }
    // Locked only for the swap, so that takeRecalled() on another thread does not wait for the
    // reading.
    const QMutexLocker lock(&recalledLock_);
    recalled_ = std::move(recalled);
    return true;
}

// Empties the list as it hands it out: a second call gets nothing until the log is opened again.
std::vector<Alarm> Companion::takeRecalled()
{
    const QMutexLocker lock(&recalledLock_);
    return std::exchange(recalled_, {});
}

void Companion::handOver(const AlarmEvent &event, qint64 lastSerial)
{
    const QMutexLocker lock(&handedOverLock_);
    handedOver_.push_back({event, lastSerial});
}

bool Companion::hasRowsOfItsOwn() const
{
    const QMutexLocker lock(&handedOverLock_);
    return !handedOver_.empty();
}

// Writes in serial order. With 42 stored and records 43 and 44 coming, steps handed over after 42
// go first, then the events of 43, the steps after 43, the events of 44 and the steps after 44. A
// failure returns at once and leaves the steps in inTransaction_, where rolledBack() finds them.
bool Companion::store(sqlite3 *log, std::span<const LogRecord> records, qint64, QString *reason)
{
    {
        // The queue is taken whole under a short lock, so handOver() is not held up while the rows
        // are written.
        const QMutexLocker lock(&handedOverLock_);
        inTransaction_ = std::exchange(handedOver_, {});
    }
    bool made = false;
    const auto writeStep = [&](const AlarmEvent &event, qint64 serial) {
        // exchange() gives false only the first time, so CREATE TABLE runs at most once in a call,
        // and not at all when there is no step to write.
        return (std::exchange(made, true) || exec(log, createStatement(), reason)) &&
               write(log, event, serial, reason);
    };
    // Each step after the record it followed, so that an alarm's start comes before its end.
    auto step = inTransaction_.begin();
    // `step` is shared by all the calls and moves only forward. It stops at the first step with a
    // later serial, so the queue has to be in the order of its serials.
    const auto writeStepsAfter = [&](qint64 serial) {
        for (; step != inTransaction_.end() && step->lastSerial <= serial; ++step) {
            if (!writeStep(step->event, step->lastSerial))
                return false;
        }
        return true;
    };
    if (!writeStepsAfter(storedSerial_))
        return false;
    // Without records the newest serial stays the same, and committed() must not move it.
    transactionSerial_ = storedSerial_;
    for (const LogRecord &record : records) {
        transactionSerial_ = record.serial.toLongLong();
        // One less than this record's serial: a step that followed the record itself has to come
        // after the record's own events.
        if (!writeStepsAfter(transactionSerial_ - 1))
            return false;
        if (!record.alarmEvents)
            continue;
        for (const AlarmEvent &event : *record.alarmEvents) {
            if (!writeStep(event, transactionSerial_))
                return false;
        }
    }
    if (!writeStepsAfter(transactionSerial_))
        return false;
    // Steps after records that the writer has not been handed yet wait for them.
    const QMutexLocker lock(&handedOverLock_);
    // Put back at the front, since newer steps may have been handed over during the writing.
    handedOver_.insert(handedOver_.begin(), std::make_move_iterator(step),
                       std::make_move_iterator(inTransaction_.end()));
    // What stays in inTransaction_ is just what was written; a step left in both lists would be
    // queued twice after a rollback.
    inTransaction_.erase(step, inTransaction_.end());
    return true;
}

// Only now may steps that follow these records be written without waiting for a record.
void Companion::committed()
{
    storedSerial_ = transactionSerial_;
    inTransaction_.clear();
}

// The steps return ahead of those queued since, in their old order. storedSerial_ was not
// advanced, so it still fits the log. Events that ride on records are not kept here: they come
// again with their records.
void Companion::rolledBack()
{
    const QMutexLocker lock(&handedOverLock_);
    handedOver_.insert(handedOver_.begin(), std::make_move_iterator(inTransaction_.begin()),
                       std::make_move_iterator(inTransaction_.end()));
    inTransaction_.clear();
}

bool Companion::clear(sqlite3 *log, QString *reason)
{
    {
        // Steps after records that go now have no place left in the log; serials start anew.
        const QMutexLocker lock(&handedOverLock_);
        handedOver_.clear();
    }
    storedSerial_ = 0;
    bool present = false;
    // A log that never had an alarm has no table, and nothing to delete.
    return hasTable(log, &present, reason) &&
           (!present || exec(log, QStringLiteral("DELETE FROM %1").arg(name), reason));
}

} // namespace AlarmTable
