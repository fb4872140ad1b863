#pragma once

#include "logging/alarm.h"
#include "logging/commitcompanion.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <vector>

class QSqlQuery;

// The log's table alarms: a row for each alarm, inserted in the commit of the record that
// starts it and completed in the commits of the records that end it; a step that no record
// brings (the port's loss, an acknowledgement, an end at a stop) is written at once, under the
// serial of the last record before it. Times are stored as daq's Date/Time is; the channel is the number of its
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

// Writes the alarm events that ride on each record (LogRecord::alarmEvents) in the record's
// own transaction, and those handed over without a record in the next one, each in its place
// among the records by its serial; empties the table with the records. At each open it recalls the latest
// alarms of the log, for the history that a session shows.
class Companion : public CommitCompanion
{
public:
    static constexpr int recalledAtMost = 1000;

    // The alarms recalled at the last open, in the order they started, once; from any thread.
    std::vector<Alarm> takeRecalled();
    // A step that no record brings, after the record `lastSerial`; from any thread. The writer
    // is to be told (LogWriter::commitCompanions()).
    void handOver(const AlarmEvent &event, qint64 lastSerial);
    bool hasRowsOfItsOwn() const override;

    bool opened(sqlite3 *log, QString *reason) override;
    bool store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
               QString *reason) override;
    bool clear(sqlite3 *log, QString *reason) override;
    void committed() override;
    void rolledBack() override;

private:
    struct Step {
        AlarmEvent event;
        qint64 lastSerial = 0;
    };

    QMutex recalledLock_;
    std::vector<Alarm> recalled_;
    mutable QMutex handedOverLock_;
    std::vector<Step> handedOver_;
    // Those written in the transaction under way, handed over again should it roll back.
    std::vector<Step> inTransaction_;
    // The newest record's serial in the log, and in it once the transaction under way commits.
    qint64 storedSerial_ = 0;
    qint64 transactionSerial_ = 0;
};

} // namespace AlarmTable
