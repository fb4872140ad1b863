// The channel settings in the log: stored with the first record they hold for, read back for
// each record, and a log from before them read as raw.
#include "logging/channelsettingstable.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {
// The table daq as logs were made before the channel settings.
const QString oldDaqTable = QStringLiteral(
    R"(CREATE TABLE daq ("Serial" INTEGER NOT NULL, "Date/Time" TEXT NOT NULL,
       "Sensor 1" INTEGER, "Sensor2" INTEGER, "Sensor3" INTEGER, "Sensor4" INTEGER,
       "Sensor5" INTEGER, "Sensor6" INTEGER, "Sensor7" INTEGER, "Sensor8" INTEGER))");

LogRecord record(qint64 serial, const QString &channel1,
                 std::shared_ptr<const ChannelSettingsSet> settings = nullptr)
{
    Readings readings;
    readings[1] = channel1;
    return LogRecord{QString::number(serial), QDateTime(QDate(2026, 12, 24), QTime(18, 0)),
                     readings, std::move(settings)};
}

std::shared_ptr<const ChannelSettingsSet> share(const ChannelSettingsSet &set)
{
    return std::make_shared<const ChannelSettingsSet>(set);
}

ChannelSettingsSet thermometer()
{
    ChannelSettingsSet set = defaultChannelSettings();
    set[1].name = QStringLiteral("Boiler");
    set[1].calibration = Calibration{0, -273, 255, 227};
    set[1].decimals = 1;
    set[1].highLimit = 90;
    return set;
}

ChannelSettingsSet voltmeter()
{
    ChannelSettingsSet set = thermometer();
    set[1].name = QStringLiteral("Supply");
    set[1].unit = QStringLiteral("V");
    set[1].calibration = Calibration{255, 5, 0, 0};
    set[1].decimals = 2;
    set[1].lowLimit = 4.5;
    set[1].highLimit.reset();
    set[0].name = QStringLiteral("Spare");
    return set;
}

// What another program finds in the file.
struct Reading {
    bool hasTable = false;
    QList<ChannelSettingsTable::Change> changes;
    QList<QPair<qint64, QString>> records; // serial and Sensor 1
};

Reading readLog(const QString &path)
{
    Reading reading;
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && ChannelSettingsTable::exists(query, &reading.hasTable) &&
            ChannelSettingsTable::readChanges(query, &reading.changes) &&
            query.exec(QStringLiteral(R"(SELECT Serial, "Sensor 1" FROM daq ORDER BY rowid)"))) {
            while (query.next())
                reading.records.append({query.value(0).toLongLong(), query.value(1).toString()});
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return reading;
}

// Each stored record's channel 1 as it reads under the settings in force at it.
QStringList shownChannel1(const Reading &reading)
{
    QStringList shown;
    for (const auto &[serial, raw] : reading.records) {
        const ChannelSettings &settings =
            ChannelSettingsTable::settingsAt(reading.changes, serial)[1];
        shown << settings.name + QLatin1Char(' ') + settings.shownText(raw) + settings.unit;
    }
    return shown;
}
} // namespace

class TestChannelSettingsTable : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void shouldReadOldLogAsRawAndLeaveItsTablesAlone();
    void shouldReadChangeMidLogBackForEachRecord_data();
    void shouldReadChangeMidLogBackForEachRecord();
    void shouldStoreUnchangedSettingsOnce();
    void shouldForgetSettingsWithDeletedRecords();
    void shouldStoreSettingsAgainWhenTheirCommitFailed();
    void shouldRefuseLogWithUnreadableSettingsTable();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestChannelSettingsTable::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
}

void TestChannelSettingsTable::shouldReadOldLogAsRawAndLeaveItsTablesAlone()
{
    QVERIFY(runSql(path_, {oldDaqTable}));
    {
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QCOMPARE(store.settingsInForce(), defaultChannelSettings());
        // The program hands the defaults on with the first record after its load.
        QVERIFY2(store.saveRec(record(1, "150", share(defaultChannelSettings()))),
                 qPrintable(store.lastError()));
        QVERIFY2(store.saveRec(record(2, "0")), qPrintable(store.lastError()));
    }
    const Reading reading = readLog(path_);
    QVERIFY(!reading.hasTable);
    QCOMPARE(shownChannel1(reading), (QStringList{"Sensor 1 150°C", "Sensor 1 0°C"}));
}

void TestChannelSettingsTable::shouldReadChangeMidLogBackForEachRecord_data()
{
    QTest::addColumn<bool>("madeByInitdb");
    QTest::newRow("log from before the settings") << false;
    QTest::newRow("log made with the table") << true;
}

void TestChannelSettingsTable::shouldReadChangeMidLogBackForEachRecord()
{
    QFETCH(bool, madeByInitdb);
    QString error;
    if (madeByInitdb)
        QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    else
        QVERIFY(runSql(path_, {oldDaqTable}));
    {
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QVERIFY2(
            store.saveRecs(std::vector{record(1, "150", share(defaultChannelSettings())),
                                       record(2, "150", share(thermometer())), record(3, "255")}),
            qPrintable(store.lastError()));
        // A change in the middle of one commit holds from its own record.
        QVERIFY2(store.saveRecs(std::vector{record(4, "255"), record(5, "0", share(voltmeter())),
                                            record(6, "255")}),
                 qPrintable(store.lastError()));
        // And back to the raw view: the log says so, rather than keeping the last calibration.
        QVERIFY2(store.saveRec(record(7, "255", share(defaultChannelSettings()))),
                 qPrintable(store.lastError()));
        QCOMPARE(store.settingsInForce(), defaultChannelSettings());
    }
    const Reading reading = readLog(path_);
    QVERIFY(reading.hasTable);
    QCOMPARE(reading.changes,
             (QList<ChannelSettingsTable::Change>{
                 {2, thermometer()}, {5, voltmeter()}, {7, defaultChannelSettings()}}));
    QCOMPARE(shownChannel1(reading),
             (QStringList{"Sensor 1 150°C", "Boiler 21.1°C", "Boiler 227.0°C", "Boiler 227.0°C",
                          "Supply 0.00V", "Supply 5.00V", "Sensor 1 255°C"}));

    // A store opened again carries on from the settings the log ends with.
    LogStore again(path_);
    QVERIFY2(again.openLog(), qPrintable(again.lastError()));
    QCOMPARE(again.settingsInForce(), defaultChannelSettings());
}

void TestChannelSettingsTable::shouldStoreUnchangedSettingsOnce()
{
    QVERIFY(runSql(path_, {oldDaqTable}));
    for (qint64 serial = 1; serial <= 2; ++serial) {
        // As after each load of the dashboard: the settings come with its first record.
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QVERIFY2(store.saveRec(record(serial, "100", share(thermometer()))),
                 qPrintable(store.lastError()));
        QCOMPARE(store.settingsInForce(), thermometer());
    }
    // What the table does not keep changes nothing in it.
    ChannelSettingsSet weighed = thermometer();
    weighed[1].deadband = 2;
    weighed[1].delaySeconds = 5;
    weighed[2].staleSeconds = 30;
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY2(store.saveRec(record(3, "100", share(weighed))), qPrintable(store.lastError()));
    QCOMPARE(store.settingsInForce(), thermometer());
    QCOMPARE(readLog(path_).changes, (QList<ChannelSettingsTable::Change>{{1, thermometer()}}));
}

void TestChannelSettingsTable::shouldForgetSettingsWithDeletedRecords()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY2(store.saveRecs(std::vector{record(1, "1"), record(2, "2", share(thermometer()))}),
             qPrintable(store.lastError()));

    QVERIFY2(store.clearLog(), qPrintable(store.lastError()));

    // Serials start again at 1, under no settings of the records that went.
    QCOMPARE(store.settingsInForce(), defaultChannelSettings());
    QVERIFY2(store.saveRecs(std::vector{record(1, "255"), record(2, "255", share(voltmeter()))}),
             qPrintable(store.lastError()));
    const Reading reading = readLog(path_);
    QCOMPARE(reading.changes, (QList<ChannelSettingsTable::Change>{{2, voltmeter()}}));
    QCOMPARE(shownChannel1(reading), (QStringList{"Sensor 1 255°C", "Supply 5.00V"}));
}

void TestChannelSettingsTable::shouldStoreSettingsAgainWhenTheirCommitFailed()
{
    // The record that the settings come with is refused after they were written.
    QVERIFY(runSql(path_, {oldDaqTable, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daq "
                                                       "WHEN NEW.Serial = 2 BEGIN SELECT "
                                                       "RAISE(ABORT, 'refused'); END")}));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    const std::vector records{record(1, "1"), record(2, "2", share(thermometer()))};
    QVERIFY(!store.saveRecs(records));
    QCOMPARE(store.settingsInForce(), defaultChannelSettings());
    QVERIFY(!readLog(path_).hasTable);

    QVERIFY(runSql(path_, {QStringLiteral("DROP TRIGGER refuse")}));
    QVERIFY2(store.saveRecs(records), qPrintable(store.lastError()));

    QCOMPARE(readLog(path_).changes, (QList<ChannelSettingsTable::Change>{{2, thermometer()}}));
}

void TestChannelSettingsTable::shouldRefuseLogWithUnreadableSettingsTable()
{
    // Records saved under settings that cannot be stored would lose their meaning.
    QVERIFY(runSql(path_, {oldDaqTable, QStringLiteral("CREATE TABLE channel_settings (x)")}));
    LogStore store(path_);
    QVERIFY(!store.openLog());
    QVERIFY2(store.lastError().contains(QStringLiteral("channel_settings")),
             qPrintable(store.lastError()));
    QVERIFY(!store.isOpen());
}

QTEST_GUILESS_MAIN(TestChannelSettingsTable)
#include "tst_channelsettingstable.moc"
