#include "logging/datetimetext.h"
#include "logging/loggridmodel.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "logging/recordlogger.h"
#include "tests/support/writelock.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The record logger against a real log file: what one record writes to the grid and stores.
class TestRecordLogger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldWriteOneRowAndOneRecordPerReceipt();
    void shouldPlaceEachChannelUnderItsNumberInGridAndStore();
    void shouldShowDateAloneAtMidnight();
    void shouldKeepRecordAndRowsWhenSaveFails();
    void shouldSaveKeptRecordWithoutARowInTheNextGrid();

private:
    // The record that the grid's blank last row is waiting for.
    LogRecord nextRecord(const Readings &readings = {}) const;
    QStringList gridRow(int row) const;
    QVariantMap storedRecord(int serial) const;
    int storedCount() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LogStore> store_;
    std::unique_ptr<LogGridModel> grid_;
    std::unique_ptr<RecordLogger> logger_;
    QDateTime now_;
};

void TestRecordLogger::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    const QString path = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path, &error), qPrintable(error));
    store_ = std::make_unique<LogStore>(path);
    QVERIFY2(store_->openLog(), qPrintable(store_->lastError()));
    grid_ = std::make_unique<LogGridModel>();
    now_ = QDateTime(QDate(2026, 12, 21), QTime(10, 11, 12, 345));
    logger_ = std::make_unique<RecordLogger>(*store_);
    logger_->attach(grid_.get());
}

void TestRecordLogger::cleanup()
{
    logger_.reset();
    grid_.reset();
    store_.reset();
    dir_.reset();
}

LogRecord TestRecordLogger::nextRecord(const Readings &readings) const
{
    return {QString::number(grid_->rows() - 1), now_, readings};
}

QStringList TestRecordLogger::gridRow(int row) const
{
    QStringList cells;
    for (int column = 0; column < LogGridModel::columns; ++column)
        cells << grid_->textMatrix(row, column);
    return cells;
}

QVariantMap TestRecordLogger::storedRecord(int serial) const
{
    QVariantMap fields;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(store_->path());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT * FROM daq WHERE Serial = ?"));
            query.addBindValue(serial);
            if (query.exec() && query.next()) {
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    fields.insert(record.fieldName(i), record.value(i));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return fields;
}

int TestRecordLogger::storedCount() const
{
    int count = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(store_->path());
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

void TestRecordLogger::shouldWriteOneRowAndOneRecordPerReceipt()
{
    // From the initial shape of 20 rows the next record is row 19.
    QSignalSpy counted(logger_.get(), &RecordLogger::recordStored);
    QVERIFY(logger_->addRec(nextRecord()));

    QCOMPARE(grid_->rows(), 21);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(counted.first().first().toInt(), 21);
    const QDateTime stamped(QDate(2026, 12, 21), QTime(10, 11, 12, 345));
    QCOMPARE(
        gridRow(19),
        (QStringList{QStringLiteral("19"), dateTimeText(stamped), {}, {}, {}, {}, {}, {}, {}, {}}));
    QCOMPARE(gridRow(20), QStringList(LogGridModel::columns, QString()));

    // A record with no readings holds only its serial and its time, and the time is the one
    // the grid shows.
    const QVariantMap record = storedRecord(19);
    QCOMPARE(record.value(QStringLiteral("Serial")).toInt(), 19);
    QCOMPARE(record.value(QStringLiteral("Date/Time")).toString(), storedDateTime(stamped));
    for (const QString &sensor : LogStore::fieldNames().mid(2))
        QVERIFY2(record.value(sensor).isNull(), qPrintable(sensor));
}

void TestRecordLogger::shouldPlaceEachChannelUnderItsNumberInGridAndStore()
{
    // Channel index 0 is the channel labelled 8: last in the grid, and in Sensor8.
    Readings readings;
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        readings[channel] = QString::number(channel == 0 ? 17 : 40 + channel);
    readings[2] = QStringLiteral("0");
    QVERIFY(logger_->addRec(nextRecord(readings)));

    QCOMPARE(gridRow(19).mid(2), (QStringList{"41", "0", "43", "44", "45", "46", "47", "17"}));
    const QVariantMap record = storedRecord(19);
    const QList<int> expected{41, 0, 43, 44, 45, 46, 47, 17};
    for (int i = 0; i < 8; ++i) {
        const QString field = LogStore::fieldNames().at(i + 2);
        QCOMPARE(record.value(field).toInt(), expected.at(i));
        QVERIFY2(!record.value(field).isNull(), qPrintable(field));
    }
}

void TestRecordLogger::shouldShowDateAloneAtMidnight()
{
    now_ = QDateTime(QDate(2026, 12, 22), QTime(0, 0));
    QVERIFY(logger_->addRec(nextRecord()));
    QCOMPARE(grid_->textMatrix(19, 1),
             QLocale().toString(QDate(2026, 12, 22), QLocale::ShortFormat));
    QCOMPARE(storedRecord(19).value(QStringLiteral("Date/Time")).toString(),
             QStringLiteral("2026-12-22 00:00:00.000"));
}

void TestRecordLogger::shouldKeepRecordAndRowsWhenSaveFails()
{
    QVERIFY(logger_->addRec(nextRecord()));
    Readings readings;
    readings[1] = QStringLiteral("200");
    QSignalSpy counted(logger_.get(), &RecordLogger::recordStored);

    // Another writer holds the file past the busy timeout: the save fails.
    {
        WriteLock lock(store_->path());
        QVERIFY(lock.isHeld());
        QSignalSpy failed(logger_.get(), &RecordLogger::saveFailed);
        QVERIFY(!logger_->addRec(nextRecord(readings)));
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().contains(store_->path()));
        QCOMPARE(grid_->rows(), 21);
        QCOMPARE(counted.count(), 0);                              // the count stays at 21
        QCOMPARE(grid_->textMatrix(20, 2), QStringLiteral("200")); // written before the save
    }
    QCOMPARE(storedCount(), 1);

    // The kept record is saved first, under the row it was written to, and only once.
    QVERIFY(logger_->savePending());
    QCOMPARE(grid_->rows(), 22);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(counted.first().first().toInt(), 22);
    QCOMPARE(storedRecord(20).value(QStringLiteral("Sensor 1")).toInt(), 200);
    QVERIFY(logger_->savePending());
    QCOMPARE(storedCount(), 2);
    QVERIFY(logger_->addRec(nextRecord()));
    QCOMPARE(grid_->textMatrix(21, 0), QStringLiteral("21"));
}

void TestRecordLogger::shouldSaveKeptRecordWithoutARowInTheNextGrid()
{
    {
        WriteLock lock(store_->path());
        QVERIFY(lock.isHeld());
        QVERIFY(!logger_->addRec(nextRecord()));
    }
    // The dashboard was closed and opened again: its new grid has a row 19 of its own.
    grid_ = std::make_unique<LogGridModel>();
    logger_->attach(grid_.get());
    grid_->setRows(30);
    QSignalSpy counted(logger_.get(), &RecordLogger::recordStored);

    QVERIFY(logger_->savePending());
    QCOMPARE(storedRecord(19).value(QStringLiteral("Serial")).toInt(), 19);
    QCOMPARE(grid_->rows(), 30);
    QCOMPARE(gridRow(19), QStringList(LogGridModel::columns, QString()));
    QCOMPARE(counted.count(), 0);
}

QTEST_GUILESS_MAIN(TestRecordLogger)
#include "tst_recordlogger.moc"
