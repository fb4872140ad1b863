// The alarms in the log: each step written in the commit of the record that carries it, kept
// with its record through a failed commit, emptied with the records, and read back whole.
#include "logging/alarmtable.h"
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/logfiles.h"
#include "tests/support/logprobe.h"
#include "tests/support/writerjob.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QDateTime origin(QDate(2027, 1, 4), QTime(8, 0));

AlarmEvent step(AlarmEvent::Kind kind, AlarmEvent::Change change, std::optional<Channel> channel,
                int startedSecond, int atSecond, std::optional<double> value = std::nullopt)
{
    return {kind, change, channel, origin.addSecs(startedSecond), origin.addSecs(atSecond), value};
}

LogRecord record(qint64 serial, std::vector<AlarmEvent> events = {})
{
    LogRecord made{QString::number(serial), origin.addSecs(serial), {}};
    if (!events.empty())
        made.alarmEvents = std::make_shared<const std::vector<AlarmEvent>>(std::move(events));
    return made;
}

using Kind = AlarmEvent::Kind;
using Change = AlarmEvent::Change;
} // namespace

class TestAlarmTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldWriteEachStepInItsRecordsCommit();
    void shouldKeepTheStepsOfAFailedCommitForTheNextOne();
    void shouldWriteAStepThatNoRecordBringsAtOnceAfterItsRecord();
    void shouldLeaveALogWithoutAlarmsAsItWasAndEmptyTheTableWithTheRecords();

private:
    // The rows of the table, one text each, as a person reads them with sqlite3.
    QStringList rows() const;
    bool commit(std::vector<LogRecord> records);

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<LogWriter> writer_;
    std::shared_ptr<AlarmTable::Companion> alarms_;
};

void TestAlarmTable::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    writer_ = std::make_unique<LogWriter>(path_);
    alarms_ = std::make_shared<AlarmTable::Companion>();
    writer_->addCompanion(alarms_);
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
}

void TestAlarmTable::cleanup()
{
    writer_.reset();
    dir_.reset();
}

QStringList TestAlarmTable::rows() const
{
    LogProbe reader(path_);
    return reader
        .scalar(QStringLiteral(
            "SELECT coalesce(group_concat(line, '|'), '') FROM (SELECT kind || ' ' || "
            "coalesce(channel, '-') || ' ' || started || ' ' || start_serial || ' ' || "
            "coalesce(start_value, '-') || ' ' || coalesce(ended, '-') || ' ' || "
            "coalesce(end_serial, '-') || ' ' || coalesce(extreme, '-') || ' ' || "
            "coalesce(acknowledged, '-') || ' ' || coalesce(ack_serial, '-') AS line "
            "FROM alarms ORDER BY rowid)"))
        .toString()
        .split(u'|', Qt::SkipEmptyParts);
}

bool TestAlarmTable::commit(std::vector<LogRecord> records)
{
    // One read: records handed over one at a time may each go in a commit of their own.
    writer_->addRecs(std::move(records));
    return writer_->commitWaiting();
}

void TestAlarmTable::shouldWriteEachStepInItsRecordsCommit()
{
    QVERIFY(
        commit({record(1),
                record(2, {step(Kind::High, Change::Start, Channel::ofScreenNumber(1), 2, 2, 210)}),
                record(3)}));
    QCOMPARE(rows(), QStringList{"high 1 2027-01-04 08:00:02.000 2 210.0 - - - - -"});

    // Channel index 0 is the eighth field; the port alarm has none. An alarm may end and be
    // acknowledged in one record, and start and end in another.
    QVERIFY(
        commit({record(4, {step(Kind::High, Change::Acknowledge, Channel::ofScreenNumber(1), 2, 3),
                           step(Kind::High, Change::End, Channel::ofScreenNumber(1), 2, 4, 230.5),
                           step(Kind::Low, Change::Start, Channel::ofScreenNumber(8), 4, 4, 3)}),
                record(5, {step(Kind::Port, Change::Start, std::nullopt, 4, 4),
                           step(Kind::Port, Change::End, std::nullopt, 4, 5)})}));
    QCOMPARE(rows(), (QStringList{"high 1 2027-01-04 08:00:02.000 2 210.0 2027-01-04 "
                                  "08:00:04.000 4 230.5 2027-01-04 08:00:03.000 4",
                                  "low 8 2027-01-04 08:00:04.000 4 3.0 - - - - -",
                                  "port - 2027-01-04 08:00:04.000 5 - 2027-01-04 08:00:05.000 5 - "
                                  "- -"}));

    // Read back as the trend and the export see them.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "reader");
    {
        db.setDatabaseName(path_);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QList<Alarm> alarms;
        QVERIFY(AlarmTable::readAlarms(query, &alarms));
        QCOMPARE(alarms.size(), 3);
        Alarm high = Alarm::startedBy(
            step(Kind::High, Change::Start, Channel::ofScreenNumber(1), 2, 2, 210));
        high.acknowledgedAt = origin.addSecs(3);
        high.endedAt = origin.addSecs(4);
        high.extreme = 230.5;
        QCOMPARE(alarms[0], high);
        QCOMPARE(alarms[1].channel, std::optional<Channel>(Channel::ofScreenNumber(8)));
        QVERIFY(alarms[1].isActive());
        QCOMPARE(alarms[2].kind, Kind::Port);
        QCOMPARE(alarms[2].channel, std::nullopt);
    }
    db = {};
    QSqlDatabase::removeDatabase("reader");
}

void TestAlarmTable::shouldKeepTheStepsOfAFailedCommitForTheNextOne()
{
    QVERIFY(runSql(path_, {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daq WHEN "
                                          "NEW.\"Serial\" = 2 BEGIN SELECT RAISE(ABORT, "
                                          "'refused'); END")}));
    QVERIFY(
        !commit({record(1, {step(Kind::Stale, Change::Start, Channel::ofScreenNumber(3), 1, 1)}),
                 record(2)}));
    QCOMPARE(rows(), QStringList{});
    QVERIFY(runSql(path_, {QStringLiteral("DROP TRIGGER refuse")}));
    QVERIFY(
        commit({record(3, {step(Kind::Stale, Change::End, Channel::ofScreenNumber(3), 1, 3)})}));
    QCOMPARE(rows(), QStringList{"stale 3 2027-01-04 08:00:01.000 1 - 2027-01-04 08:00:03.000 3 - "
                                 "- -"});
}

void TestAlarmTable::shouldWriteAStepThatNoRecordBringsAtOnceAfterItsRecord()
{
    QVERIFY(commit({record(1)}));
    // The port lost after record 1: committed alone.
    alarms_->handOver(step(Kind::Port, Change::Start, std::nullopt, 2, 2), 1);
    writer_->commitCompanions();
    QTRY_COMPARE(rows(), QStringList{"port - 2027-01-04 08:00:02.000 1 - - - - - -"});

    // Handed over while records wait: each in its place among them, so that a start handed
    // over after record 2 comes before its end on record 3, and nothing is written twice.
    writer_->addRecs(
        {record(2, {step(Kind::Stale, Change::Start, Channel::ofScreenNumber(3), 2, 2)})});
    alarms_->handOver(step(Kind::Port, Change::End, std::nullopt, 2, 3), 2);
    alarms_->handOver(step(Kind::High, Change::Start, Channel::ofScreenNumber(1), 3, 3, 210), 2);
    writer_->addRecs(
        {record(3, {step(Kind::High, Change::End, Channel::ofScreenNumber(1), 3, 4, 215)})});
    writer_->commitCompanions();
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(rows(), (QStringList{"port - 2027-01-04 08:00:02.000 1 - 2027-01-04 08:00:03.000 2 - "
                                  "- -",
                                  "stale 3 2027-01-04 08:00:02.000 2 - - - - - -",
                                  "high 1 2027-01-04 08:00:03.000 2 210.0 2027-01-04 08:00:04.000 "
                                  "3 215.0 - -"}));

    // A step whose commit fails waits for the next one.
    QVERIFY(runSql(path_, {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daq WHEN "
                                          "NEW.\"Serial\" = 4 BEGIN SELECT RAISE(ABORT, "
                                          "'refused'); END")}));
    alarms_->handOver(step(Kind::Stale, Change::End, Channel::ofScreenNumber(3), 2, 5), 3);
    QVERIFY(!commit({record(4)}));
    QVERIFY(runSql(path_, {QStringLiteral("DROP TRIGGER refuse")}));
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(rows().value(1), QStringLiteral("stale 3 2027-01-04 08:00:02.000 2 - 2027-01-04 "
                                             "08:00:05.000 3 - - -"));
    // A step after a record that the writer has not been handed yet waits for that record.
    alarms_->handOver(step(Kind::Low, Change::Acknowledge, Channel::ofScreenNumber(1), 5, 6), 5);
    QVERIFY(writer_->commitWaiting());
    QVERIFY(
        commit({record(5, {step(Kind::Low, Change::Start, Channel::ofScreenNumber(1), 5, 5, 9)})}));
    QCOMPARE(rows().value(3), QStringLiteral("low 1 2027-01-04 08:00:05.000 5 9.0 - - - "
                                             "2027-01-04 08:00:06.000 5"));
}

void TestAlarmTable::shouldLeaveALogWithoutAlarmsAsItWasAndEmptyTheTableWithTheRecords()
{
    const QString tables = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                          "'alarms'");
    QVERIFY(commit({record(1), record(2)}));
    QCOMPARE(LogProbe(path_).scalar(tables).toInt(), 0);
    // Delete All on a log without the table.
    QVERIFY(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear));

    QVERIFY(commit(
        {record(1, {step(Kind::High, Change::Start, Channel::ofScreenNumber(1), 1, 1, 300)})}));
    QCOMPARE(rows().size(), 1);
    QVERIFY(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear));
    QCOMPARE(rows(), QStringList{});
    QCOMPARE(LogProbe(path_).records(), 0);
}

QTEST_GUILESS_MAIN(TestAlarmTable)
#include "tst_alarmtable.moc"
