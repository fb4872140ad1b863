// The channel settings in the log: stored with the first record they hold for, read back for
// each record, and a log from before them read as raw.
#include "logging/channelsettingstable.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"
#include "tests/support/readmesql.h"
#include "tests/support/saveone.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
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

// The table channel_settings as logs were made before the ticks were kept, with Boiler on
// channel 1 as thermometer() has it from record 1 on.
const QString settingsTableBeforeTicks = QStringLiteral(
    R"(CREATE TABLE channel_settings (from_serial INTEGER NOT NULL, channel INTEGER NOT NULL,
       name TEXT NOT NULL, unit TEXT NOT NULL, raw1 REAL, value1 REAL, raw2 REAL, value2 REAL,
       decimals INTEGER NOT NULL, low_limit REAL, high_limit REAL,
       PRIMARY KEY (from_serial, channel)))");
const QString boilerBeforeTicks = QStringLiteral(
    "INSERT INTO channel_settings VALUES (1, 1, 'Boiler', '°C', 0, -273, 255, 227, 1, NULL, 90)");

LogRecord record(qint64 serial, const QString &channel1,
                 std::shared_ptr<const ChannelSettingsSet> settings = nullptr)
{
    Readings readings;
    readings[Channel::ofScreenNumber(1)] = channel1;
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
    set[Channel::ofScreenNumber(1)].name = QStringLiteral("Boiler");
    set[Channel::ofScreenNumber(1)].calibration = Calibration{0, -273, 255, 227};
    set[Channel::ofScreenNumber(1)].decimals = 1;
    set[Channel::ofScreenNumber(1)].highLimit = 90;
    return set;
}

ChannelSettingsSet voltmeter()
{
    ChannelSettingsSet set = thermometer();
    set[Channel::ofScreenNumber(1)].name = QStringLiteral("Supply");
    set[Channel::ofScreenNumber(1)].unit = QStringLiteral("V");
    set[Channel::ofScreenNumber(1)].calibration = Calibration{255, 5, 0, 0};
    set[Channel::ofScreenNumber(1)].decimals = 2;
    set[Channel::ofScreenNumber(1)].lowLimit = 4.5;
    set[Channel::ofScreenNumber(1)].highLimit.reset();
    set[Channel::ofScreenNumber(8)].name = QStringLiteral("Spare");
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
            ChannelSettingsTable::settingsAt(reading.changes, serial)[Channel::ofScreenNumber(1)];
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
    void shouldKeepTicksFromTheRecordTheyChangedAt_data();
    void shouldKeepTicksFromTheRecordTheyChangedAt();
    void shouldShowWhatTheReadmesQueryTells_data();
    void shouldShowWhatTheReadmesQueryTells();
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
        QVERIFY2(saveOne(store, record(1, "150", share(defaultChannelSettings()))),
                 qPrintable(store.lastError()));
        QVERIFY2(saveOne(store, record(2, "0")), qPrintable(store.lastError()));
    }
    // Ticks alone are no settings made: the log stays as it was, read as ticked throughout.
    ChannelSettingsSet unticked = defaultChannelSettings();
    unticked[Channel::ofScreenNumber(1)].ticked = false;
    {
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QVERIFY2(saveOne(store, record(3, "0", share(unticked))), qPrintable(store.lastError()));
        QCOMPARE(store.settingsInForce(), defaultChannelSettings());
    }
    const Reading reading = readLog(path_);
    QVERIFY(!reading.hasTable);
    QCOMPARE(shownChannel1(reading),
             (QStringList{"Sensor 1 150°C", "Sensor 1 0°C", "Sensor 1 0°C"}));
}

void TestChannelSettingsTable::shouldKeepTicksFromTheRecordTheyChangedAt_data()
{
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("boilerStored");
    QTest::newRow("log from before the settings") << QStringList{oldDaqTable} << false;
    QTest::newRow("settings table from before the ticks")
        << QStringList{oldDaqTable, settingsTableBeforeTicks, boilerBeforeTicks} << true;
    QTest::newRow("log made with the table") << QStringList() << false;
}

void TestChannelSettingsTable::shouldKeepTicksFromTheRecordTheyChangedAt()
{
    QFETCH(QStringList, log);
    QFETCH(bool, boilerStored);
    if (log.isEmpty()) {
        QString error;
        QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    } else {
        QVERIFY(runSql(path_, log));
    }
    ChannelSettingsSet unticked = thermometer();
    unticked[Channel::ofScreenNumber(1)].ticked = false;
    {
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        // Rows stored before the ticks were kept read as ticked.
        QCOMPARE(store.settingsInForce(), boilerStored ? thermometer() : defaultChannelSettings());
        QVERIFY2(store.saveRecs(std::vector{record(1, "100", share(thermometer())),
                                            record(2, "0", share(unticked)), record(3, "0"),
                                            record(4, "130", share(thermometer()))}),
                 qPrintable(store.lastError()));
    }
    const Reading reading = readLog(path_);
    QCOMPARE(reading.changes, (QList<ChannelSettingsTable::Change>{
                                  {1, thermometer()}, {2, unticked}, {4, thermometer()}}));
    // The 0s of an unticked channel are no readings: nothing shows, nothing alarms.
    QCOMPARE(shownChannel1(reading),
             (QStringList{"Boiler -76.9°C", "Boiler °C", "Boiler °C", "Boiler -18.1°C"}));
    QList<bool> readings;
    for (const auto &[serial, raw] : reading.records) {
        const ChannelSettingsSet &set = ChannelSettingsTable::settingsAt(reading.changes, serial);
        readings << set[Channel::ofScreenNumber(1)].isReading(raw);
    }
    QCOMPARE(readings, (QList<bool>{true, false, false, true}));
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
        QVERIFY2(saveOne(store, record(7, "255", share(defaultChannelSettings()))),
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

void TestChannelSettingsTable::shouldShowWhatTheReadmesQueryTells_data()
{
    QTest::addColumn<ChannelSettings>("settings");
    const auto channel1 = [](Calibration line, int decimals, bool ticked = true) {
        ChannelSettings settings = ChannelSettings::defaults(Channel::ofScreenNumber(1));
        settings.calibration = line;
        settings.decimals = decimals;
        settings.ticked = ticked;
        return settings;
    };
    // Raw 105 is 0.105, which binary numbers hold as 0.10499999...
    QTest::newRow("thousandths, 2 decimals") << channel1({0, 0, 1000, 1}, 2);
    QTest::newRow("LM335, 2 decimals") << channel1({0, -273.15, 255, 226.85}, 2);
    QTest::newRow("LM335, 1 decimal") << channel1({0, -273.15, 255, 226.85}, 1);
    QTest::newRow("tenths, 0 decimals") << channel1({0, 0, 255, 25.5}, 0);
    QTest::newRow("percent, 3 decimals") << channel1({0, 0, 255, 100}, 3);
    QTest::newRow("falling, 4 decimals") << channel1({3, 1.7, 200, -33.3}, 4);
    QTest::newRow("halves, 0 decimals") << channel1({0, -0.5, 255, 127}, 0);
    QTest::newRow("small, 6 decimals") << channel1({0, 0, 255, 0.001}, 6);
    QTest::newRow("around zero, 1 decimal") << channel1({100, -0.25, 200, 0.25}, 1);
    QTest::newRow("odd points, 5 decimals") << channel1({53, 465.564, 133, -274.626}, 5);
    QTest::newRow("large, 2 decimals") << channel1({0, -1e6, 255, 3.3e9}, 2);
    QTest::newRow("unticked") << channel1({0, -50, 255, 100}, 1, false);
    QTest::newRow("no calibration") << ChannelSettings::defaults(Channel::ofScreenNumber(1));
    ChannelSettings uncalibratedUnticked = ChannelSettings::defaults(Channel::ofScreenNumber(1));
    uncalibratedUnticked.name = QStringLiteral("Flow");
    uncalibratedUnticked.ticked = false;
    QTest::newRow("no calibration, unticked") << uncalibratedUnticked;
}

void TestChannelSettingsTable::shouldShowWhatTheReadmesQueryTells()
{
    // The query as an operator copies it from the README.
    const QString readmeQuery = readmeSql(QStringLiteral("WITH readings"));
    QVERIFY(readmeQuery.contains(QStringLiteral("channel_settings")));

    // Every raw count on channel 1, logged under the settings as the program logs them.
    QFETCH(ChannelSettings, settings);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    ChannelSettingsSet set = defaultChannelSettings();
    set[Channel::ofScreenNumber(1)] = settings;
    std::vector<LogRecord> records;
    for (int raw = 0; raw <= 255; ++raw)
        records.push_back(record(raw + 1, QString::number(raw), raw == 0 ? share(set) : nullptr));
    {
        LogStore store(path_);
        QVERIFY2(store.openLog() && store.saveRecs(records), qPrintable(store.lastError()));
    }

    // What the dashboard shows for each, and what the query tells: no reading is NULL, a
    // value shows with its decimals.
    const Reading stored = readLog(path_);
    QStringList shown;
    for (const auto &[serial, raw] : stored.records) {
        const ChannelSettingsSet &set = ChannelSettingsTable::settingsAt(stored.changes, serial);
        shown << set[Channel::ofScreenNumber(1)].shownText(raw);
    }
    QStringList told;
    const QString connection = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path_);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(readmeQuery), qPrintable(query.lastError().text()));
        while (query.next()) {
            if (query.value(2).toInt() != 1)
                continue;
            const QVariant value = query.value(6);
            if (value.isNull())
                told << QString();
            else if (settings.isCalibrated())
                told << QString::asprintf("%.*f", settings.decimals, value.toDouble());
            else
                told << value.toString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    QCOMPARE(told.size(), 256);
    if (settings.isCalibrated() || settings.ticked)
        QCOMPARE(shown, told);
    else // the dashboard keeps its "0" for an uncalibrated channel, the query tells no reading
        QCOMPARE(told, QStringList(256, QString()));
}

void TestChannelSettingsTable::shouldStoreUnchangedSettingsOnce()
{
    QVERIFY(runSql(path_, {oldDaqTable}));
    for (qint64 serial = 1; serial <= 2; ++serial) {
        // As after each load of the dashboard: the settings come with its first record.
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QVERIFY2(saveOne(store, record(serial, "100", share(thermometer()))),
                 qPrintable(store.lastError()));
        QCOMPARE(store.settingsInForce(), thermometer());
    }
    // What the table does not keep changes nothing in it.
    ChannelSettingsSet weighed = thermometer();
    weighed[Channel::ofScreenNumber(1)].deadband = 2;
    weighed[Channel::ofScreenNumber(1)].delaySeconds = 5;
    weighed[Channel::ofScreenNumber(2)].staleSeconds = 30;
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY2(saveOne(store, record(3, "100", share(weighed))), qPrintable(store.lastError()));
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
