#include "logging/alarmtable.h"

#include "logging/datetimetext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace {
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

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
    bind.text(storedDateTime(event.at));
    bind.integer(serial);
    bind.number(event.value);
    bind.text(AlarmEvent::kindName(event.kind));
    bind.integer(event.channel ? std::optional<qint64>(screenNumber(*event.channel))
                               : std::nullopt);
    bind.text(storedDateTime(event.startedAt));
    return sqlite3_step(raw) == SQLITE_DONE || failed(log, reason);
}

QDateTime timeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime() : fromStoredDateTime(value.toString());
}

std::optional<double> numberOf(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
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
    if (!query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master "
                                      "WHERE type = 'table' AND name = ?")))
        return false;
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return false;
    *exists = query.value(0).toInt() > 0;
    query.finish();
    return true;
}

bool readAlarms(QSqlQuery &query, QList<Alarm> *alarms)
{
    alarms->clear();
    bool present = false;
    if (!exists(query, &present))
        return false;
    if (!present)
        return true;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT kind, channel, started, start_value, ended, extreme, "
                                   "acknowledged FROM %1 ORDER BY start_serial, rowid")
                        .arg(name)))
        return false;
    while (query.next()) {
        const std::optional<AlarmEvent::Kind> kind = AlarmEvent::kindOf(query.value(0).toString());
        if (!kind)
            continue;
        Alarm alarm;
        alarm.kind = *kind;
        if (!query.value(1).isNull())
            alarm.channel = channelOfScreenNumber(query.value(1).toInt());
        alarm.startedAt = timeOf(query.value(2));
        alarm.startValue = numberOf(query.value(3));
        alarm.endedAt = timeOf(query.value(4));
        alarm.extreme = numberOf(query.value(5));
        alarm.acknowledgedAt = timeOf(query.value(6));
        alarms->append(alarm);
    }
    return query.lastError().type() == QSqlError::NoError;
}

bool Companion::opened(sqlite3 *, QString *)
{
    // The table is made with the first alarm: a log whose channels have none stays as it was.
    return true;
}

bool Companion::store(sqlite3 *log, std::span<const LogRecord> records, qint64, QString *reason)
{
    bool made = false;
    for (const LogRecord &record : records) {
        if (!record.alarmEvents)
            continue;
        if (!std::exchange(made, true) && !exec(log, createStatement(), reason))
            return false;
        for (const AlarmEvent &event : *record.alarmEvents) {
            if (!write(log, event, record.serial.toLongLong(), reason))
                return false;
        }
    }
    return true;
}

bool Companion::clear(sqlite3 *log, QString *reason)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(log, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                           -1, &raw, nullptr) != SQLITE_OK)
        return failed(log, reason);
    const Statement lookUp(raw, &sqlite3_finalize);
    Binder(raw).text(name);
    const int found = sqlite3_step(raw);
    if (found == SQLITE_DONE)
        return true;
    if (found != SQLITE_ROW)
        return failed(log, reason);
    return exec(log, QStringLiteral("DELETE FROM %1").arg(name), reason);
}

} // namespace AlarmTable
