#pragma once

#include "logging/alarm.h"
#include "logging/commitcompanion.h"

#include <QList>
#include <QString>

class QSqlQuery;

// The log's table alarms: a row for each alarm, inserted in the commit of the record that
// starts it and completed in the commits of the records that end it and that follow its
// acknowledgement. Times are stored as daq's Date/Time is; the channel is the number of its
// field in daq, NULL for the port alarm.
namespace AlarmTable {

inline const QString name = QStringLiteral("alarms");

QString createStatement();

// Whether the query's database holds the table; false when that cannot be read, with the
// query's lastError() telling why.
bool exists(QSqlQuery &query, bool *exists);

// Every alarm of the log in the order of their starts; none for a log without the table.
// False when the table cannot be read, with the query's lastError() telling why.
bool readAlarms(QSqlQuery &query, QList<Alarm> *alarms);

// Writes the alarm events that ride on each record (LogRecord::alarmsFromHere) in the record's
// own transaction, and empties the table with the records.
class Companion : public CommitCompanion
{
public:
    bool opened(sqlite3 *log, QString *reason) override;
    bool store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
               QString *reason) override;
    bool clear(sqlite3 *log, QString *reason) override;
};

} // namespace AlarmTable
