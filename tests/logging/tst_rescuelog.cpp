// The rescue log: the records that the log could not take go to the first place that takes
// them, and stay with the writer, told as lost, only when none does.
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "logging/rescuelog.h"
#include "tests/support/logfiles.h"
#include "tests/support/logprobe.h"
#include "tests/support/writerjob.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestRescueLog : public QObject
{
    Q_OBJECT

private slots:
    void shouldSaveIntoTheFirstPlaceThatTakesTheRecords_data();
    void shouldSaveIntoTheFirstPlaceThatTakesTheRecords();
};

void TestRescueLog::shouldSaveIntoTheFirstPlaceThatTakesTheRecords_data()
{
    QTest::addColumn<bool>("besideBlocked");   // a folder where the rescue log beside the log goes
    QTest::addColumn<bool>("userDataBlocked"); // a file where the user's data folder must be
    QTest::addColumn<QString>("place");        // under the test's folder; empty for none
    QTest::newRow("beside the log") << false << false << "log/daq-rescue.mdb";
    QTest::newRow("in the user's data folder") << true << false << "data/daq/daq-rescue.mdb";
    QTest::newRow("nowhere") << true << true << "";
}

void TestRescueLog::shouldSaveIntoTheFirstPlaceThatTakesTheRecords()
{
    QFETCH(bool, besideBlocked);
    QFETCH(bool, userDataBlocked);
    QFETCH(QString, place);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    QVERIFY(folder.mkpath(QStringLiteral("log")));
    const QString log = folder.filePath(QStringLiteral("log/daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    // A log that refuses every record, as a full disk does.
    QVERIFY(runSql(log, {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daq BEGIN "
                                        "SELECT RAISE(ABORT, 'refused'); END")}));
    if (besideBlocked)
        QVERIFY(folder.mkpath(QStringLiteral("log/daq-rescue.mdb")));
    if (userDataBlocked)
        QVERIFY(writeFile(folder.filePath(QStringLiteral("data")), "not a folder"));

    LogWriter writer(log);
    QVERIFY(runWriterJob(writer, &LogWriter::requestOpen, LogWriter::Job::Open));
    for (int serial = 1; serial <= 3; ++serial)
        writer.addRecs(
            {{QString::number(serial), QDateTime(QDate(2026, 12, 21), QTime(10, 0)), {}}});
    QVERIFY(!writer.commitWaiting());

    const RescueLog::Outcome outcome = RescueLog::save(writer);

    QCOMPARE(outcome.records, 3);
    if (place.isEmpty()) {
        QCOMPARE(outcome.place, QString());
        QVERIFY2(outcome.message().startsWith(QStringLiteral(
                     "3 records received are lost: neither the log nor a rescue log can take "
                     "them.")),
                 qPrintable(outcome.message()));
        QCOMPARE(writer.waitingCount(), 3); // kept, should the writer be asked again
    } else {
        const QString path = folder.filePath(place);
        QCOMPARE(outcome.place, path);
        QCOMPARE(outcome.message(), QStringLiteral("3 records that the log could not take are "
                                                   "saved in the rescue log \"%1\".")
                                        .arg(path));
        QCOMPARE(LogProbe(path).records(), 3);
        QCOMPARE(writer.waitingCount(), 0);
    }
    QCOMPARE(LogProbe(log).records(), 0);
    qunsetenv("XDG_DATA_HOME");
}

QTEST_GUILESS_MAIN(TestRescueLog)
#include "tst_rescuelog.moc"
