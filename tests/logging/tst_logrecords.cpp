// Tests of the records that the grid fg shows: their fill, what they read back from the store,
// and their reset.
#include "logging/logreader.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/readerwait.h"
#include "tests/support/standinlog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {
// Runs statement on the log file once for each row of values, in one transaction; returns the
// rowid of the last row inserted.
qint64 run(const QString &path, const QString &statement, const QList<QVariantList> &rows = {{}})
{
    const QString connection = QStringLiteral("fixture");
    qint64 rowid = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.open();
        db.transaction();
        QSqlQuery query(db);
        if (!query.prepare(statement))
            qFatal("%s", qPrintable(query.lastError().text()));
        for (const QVariantList &values : rows) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (!query.exec())
                qFatal("%s", qPrintable(query.lastError().text()));
        }
        rowid = query.lastInsertId().toLongLong();
        db.commit();
    }
    QSqlDatabase::removeDatabase(connection);
    return rowid;
}

// One stored record per serial: its reading in Sensor 1 tells it from its neighbours.
qint64 insertRecords(const QString &path, int firstSerial, int count)
{
    QList<QVariantList> rows;
    for (int serial = firstSerial; serial < firstSerial + count; ++serial)
        rows.append({serial, QStringLiteral("2026-03-14 15:09:26.535"), serial % 256});
    return run(path, QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1")
                                 VALUES (?, ?, ?))"),
               rows);
}

QStringList recordTexts(const LogRecords &records, qint64 record)
{
    QStringList texts;
    for (int field = 0; field < LogRecords::fields; ++field)
        texts << readText(records, record, field);
    return texts;
}

bool isBlank(const LogRecords &records, qint64 record)
{
    return recordTexts(records, record).join(QString()).isEmpty();
}

// Records first to last show the stored ones with serials first, first + 1, and so on.
bool showsSerials(const LogRecords &records, qint64 first, qint64 last, int firstSerial)
{
    for (qint64 record = first; record <= last; ++record) {
        const qint64 serial = firstSerial + record - first;
        if (readText(records, record, 0) != QString::number(serial) ||
            readText(records, record, 2) != QString::number(serial % 256)) {
            qWarning("record %lld shows %s", record,
                     qPrintable(recordTexts(records, record).join(u',')));
            return false;
        }
    }
    return true;
}
} // namespace

class TestLogRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldStartWithEighteenBlankRecords();
    void shouldFillFromTheTable_data();
    void shouldFillFromTheTable();
    void shouldKeepTheUnfilledRecordsWhenTheTableCannotBeOpened();
    void shouldShowATableWithRowidGapsInRowidOrder();
    void shouldFillAgainOnceTheRecordsAreCounted_data();
    void shouldFillAgainOnceTheRecordsAreCounted();
    void shouldReachRecordsBeyondTheIntOfQtsModel();
    void shouldReadLoggedRecordsBackFromTheStore();
    void shouldKeepOnlyTheFieldNamesOnClear();
    void shouldMoveTheRestUpWhenTheOldestRecordsArePruned();
    void shouldMoveUpATableWithGapsByPositionWhenPruned();
    void shouldPlaceRecordsByRowidWhenPrunedBeforeItIsTold();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    // Opens the reader and fills the records from it.
    void bindToLog();

    std::unique_ptr<LogReader> reader_;
    std::unique_ptr<LogRecords> records_;
};

void TestLogRecords::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    reader_ = std::make_unique<LogReader>(path_);
    records_ = std::make_unique<LogRecords>();
}

void TestLogRecords::cleanup()
{
    records_.reset();
    reader_.reset();
    dir_.reset();
}

void TestLogRecords::bindToLog()
{
    const auto opening = openedReader(*reader_);
    QVERIFY(opening);
    records_->bind(*reader_, *opening);
}

void TestLogRecords::shouldStartWithEighteenBlankRecords()
{
    // With the header row and the blank row below them, the twenty rows of an unfilled grid.
    QCOMPARE(records_->count(), 18);
    QVERIFY(records_->fieldNames().isEmpty());
    for (int record = 0; record <= 18; ++record)
        QVERIFY(isBlank(*records_, record));
}

void TestLogRecords::shouldFillFromTheTable_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty table") << 0;
    QTest::newRow("five records") << 5;
    // More pages than are kept at once.
    QTest::newRow("3000 records") << 3000;
}

void TestLogRecords::shouldFillFromTheTable()
{
    QFETCH(int, records);
    insertRecords(path_, 1, records);
    QSignalSpy refills(records_.get(), &LogRecords::refilled);
    bindToLog();
    QCOMPARE(refills.count(), 1);
    QCOMPARE(records_->count(), records);
    QCOMPARE(records_->fieldNames(), LogFile::fieldNames());
    QVERIFY(showsSerials(*records_, 0, records - 1, 1));
    QVERIFY(isBlank(*records_, records));
    // Read again from the far end, where the first pages have long left the cache.
    for (int record = records - 1; record >= 0; --record)
        QCOMPARE(readText(*records_, record, 0), QString::number(record + 1));
}

void TestLogRecords::shouldKeepTheUnfilledRecordsWhenTheTableCannotBeOpened()
{
    run(path_, QStringLiteral("DROP TABLE daq"));
    QSignalSpy refills(records_.get(), &LogRecords::refilled);
    // Nothing to fill the records from.
    QVERIFY(!openedReader(*reader_));
    QCOMPARE(refills.count(), 0);
    QCOMPARE(records_->count(), 18);
    QVERIFY(records_->fieldNames().isEmpty());

    // A record the logger stores meanwhile, with no table to read it back from, is a blank
    // one after the others: the nineteenth.
    QSignalSpy appended(records_.get(), &LogRecords::appended);
    records_->appendStored(1, 1);
    QCOMPARE(records_->count(), 19);
    QCOMPARE(appended.count(), 1);
    QCOMPARE(appended[0][0].toLongLong(), 18);
    QCOMPARE(appended[0][1].toLongLong(), 1);
    for (int record = 0; record <= 19; ++record)
        QVERIFY(isBlank(*records_, record));
}

void TestLogRecords::shouldShowATableWithRowidGapsInRowidOrder()
{
    insertRecords(path_, 1, 700);
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid % 7 = 0"));
    run(path_, QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time") VALUES (?, ?, ?))"),
        {{5000, 5000, QStringLiteral("later")}});
    QSignalSpy refills(records_.get(), &LogRecords::refilled);
    QSignalSpy recounts(records_.get(), &LogRecords::recounted);
    QSignalSpy counted(reader_.get(), &LogReader::counted);
    bindToLog();
    // At first a record for each rowid from the first to the last; once they are counted,
    // one for each stored record.
    QCOMPARE(records_->count(), 5000);
    QCOMPARE(refills.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(recounts.count(), 1, 30000);
    QVERIFY(counted.first().first().toLongLong() < 5000);

    const int stored = 700 - 100 + 1;
    QCOMPARE(records_->count(), stored);
    int record = 0;
    for (int serial = 1; serial <= 700; ++serial) {
        if (serial % 7 != 0)
            QCOMPARE(readText(*records_, record++, 0), QString::number(serial));
    }
    QCOMPARE(readText(*records_, record, 0), "5000");
    QCOMPARE(readText(*records_, record, 1), "later");

    // A record logged behind them is read by its rowid.
    const qint64 next = records_->count();
    records_->appendStored(insertRecords(path_, int(next + 1), 1), 1);
    QVERIFY(showsSerials(*records_, next, next, int(next + 1)));
    QCOMPARE(readText(*records_, next - 1, 0), "5000");
    QVERIFY(isBlank(*records_, next + 1));
}

void TestLogRecords::shouldFillAgainOnceTheRecordsAreCounted_data()
{
    QTest::addColumn<bool>("gaps");    // another program deleted every seventh record
    QTest::addColumn<int>("logged");   // records logged before the count is in
    QTest::addColumn<bool>("emptied"); // the log reset before the count is in
    QTest::newRow("no gaps") << false << 3 << false;
    QTest::newRow("gaps") << true << 0 << false;
    QTest::newRow("gaps, records logged since the open") << true << 3 << false;
    QTest::newRow("gaps, the log reset since the open") << true << 1 << true;
}

void TestLogRecords::shouldFillAgainOnceTheRecordsAreCounted()
{
    QFETCH(bool, gaps);
    QFETCH(int, logged);
    QFETCH(bool, emptied);
    insertRecords(path_, 1, 700);
    QList<int> serials;
    for (int serial = 1; serial <= 700; ++serial)
        serials << serial;
    if (gaps) {
        run(path_, QStringLiteral("DELETE FROM daq WHERE rowid % 7 = 0 AND rowid < 700"));
        serials.removeIf([](int serial) { return serial % 7 == 0 && serial < 700; });
    }
    QSignalSpy counted(reader_.get(), &LogReader::counted);
    bindToLog();
    QCOMPARE(records_->count(), 700);

    // What happens before the count is in, which comes through the event loop.
    if (emptied) {
        run(path_, QStringLiteral("DELETE FROM daq"));
        records_->clear();
        serials.clear();
    }
    for (int serial = 1001; serial < 1001 + logged; ++serial) {
        records_->appendStored(insertRecords(path_, serial, 1), 1);
        serials << serial;
    }
    QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);

    QCOMPARE(records_->count(), serials.size());
    for (int record = 0; record < serials.size(); ++record)
        QCOMPARE(readText(*records_, record, 0), QString::number(serials[record]));
    QVERIFY(isBlank(*records_, serials.size()));
}

void TestLogRecords::shouldReachRecordsBeyondTheIntOfQtsModel()
{
    constexpr qint64 records = 3'000'000'000;
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    StandInLog log(path_, records);
    records_->bind(log, log.opening());
    QCOMPARE(records_->count(), records);
    for (const qint64 rowid : {qint64(1), intMax, intMax + 1, records}) {
        QCOMPARE(readText(*records_, rowid - 1, 0), QString::number(rowid));
        QCOMPARE(readText(*records_, rowid - 1, 9), QString::number(StandInLog::readingOf(rowid)));
    }
    QVERIFY(isBlank(*records_, records));

    // Records beyond the int's reach come as any others.
    QSignalSpy appended(records_.get(), &LogRecords::appended);
    records_->appendStored(log.store(2), 2);
    QCOMPARE(records_->count(), records + 2);
    QCOMPARE(readText(*records_, records + 1, 0), QString::number(records + 2));
    QCOMPARE(appended.count(), 1);
    QCOMPARE(appended[0][0].toLongLong(), records);
    QCOMPARE(appended[0][1].toLongLong(), 2);
}

void TestLogRecords::shouldReadLoggedRecordsBackFromTheStore()
{
    insertRecords(path_, 1, 250);
    bindToLog();
    QSignalSpy refills(records_.get(), &LogRecords::refilled);
    QSignalSpy appended(records_.get(), &LogRecords::appended);

    // The record logger's steps, across the end of a page already read; halfway another
    // writer stores a record of its own, so the rowids skip one.
    for (int record = 250; record < 280; ++record) {
        QVERIFY(isBlank(*records_, record));
        if (record == 264)
            run(path_, QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time") VALUES (?, ?))"),
                {{0, QStringLiteral("elsewhere")}});
        records_->appendStored(insertRecords(path_, record + 1, 1), 1);
        QVERIFY(showsSerials(*records_, record, record, record + 1));
        QVERIFY(isBlank(*records_, record + 1));
    }
    QVERIFY(showsSerials(*records_, 0, 279, 1));
    QCOMPARE(records_->count(), 280);
    QCOMPARE(refills.count(), 0);
    QCOMPARE(appended.count(), 30);
}

void TestLogRecords::shouldMoveTheRestUpWhenTheOldestRecordsArePruned()
{
    insertRecords(path_, 1, 600);
    bindToLog();
    records_->appendStored(insertRecords(path_, 601, 100) - 99, 100);
    QVERIFY(showsSerials(*records_, 0, 699, 1)); // every page cached
    QSignalSpy dropped(records_.get(), &LogRecords::droppedFirst);

    // The budget's prune, across the fill and into the records logged since it: told twice,
    // as a fill made after it would tell it, the records go once.
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid < 651"));
    records_->dropBefore(651, 650);
    records_->dropBefore(651, 650);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.first().at(0).toLongLong(), 650);
    QCOMPARE(records_->count(), 50);
    QVERIFY(showsSerials(*records_, 0, 49, 651));
    QVERIFY(isBlank(*records_, 50));

    // Logging goes on after the records kept.
    records_->appendStored(insertRecords(path_, 701, 10) - 9, 10);
    QVERIFY(showsSerials(*records_, 0, 59, 651));
}

void TestLogRecords::shouldMoveUpATableWithGapsByPositionWhenPruned()
{
    insertRecords(path_, 1, 700);
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid % 7 = 0"));
    QSignalSpy recounts(records_.get(), &LogRecords::recounted);
    bindToLog();
    QTRY_COMPARE_WITH_TIMEOUT(recounts.count(), 1, 30000);
    QCOMPARE(records_->count(), 600);

    // Rowids 1 to 350 held 300 records.
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid < 351"));
    records_->dropBefore(351, 300);
    QCOMPARE(records_->count(), 300);
    int record = 0;
    for (int serial = 351; serial <= 700; ++serial) {
        if (serial % 7 != 0)
            QCOMPARE(readText(*records_, record++, 0), QString::number(serial));
    }
    QVERIFY(isBlank(*records_, record));
}

void TestLogRecords::shouldPlaceRecordsByRowidWhenPrunedBeforeItIsTold()
{
    insertRecords(path_, 1, 600);
    QSignalSpy counted(reader_.get(), &LogReader::counted);
    bindToLog();
    QTRY_COMPARE(counted.count(), 1); // the count behind the open is not what is tested
    // The writer has pruned the oldest 300 for the budget; the grid is told a moment later.
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid < 301"));
    // A page read meanwhile: the records gone are blank, the others in their own places.
    QVERIFY(isBlank(*records_, 0));
    QVERIFY(isBlank(*records_, 255));
    QVERIFY(showsSerials(*records_, 300, 599, 301));

    // Once told, the pages read keep showing each record under its own serial.
    records_->dropBefore(301, 300);
    QCOMPARE(records_->count(), 300);
    QVERIFY(showsSerials(*records_, 0, 299, 301));
}

void TestLogRecords::shouldKeepOnlyTheFieldNamesOnClear()
{
    insertRecords(path_, 1, 5);
    bindToLog();
    QSignalSpy refills(records_.get(), &LogRecords::refilled);

    // delRec: the table emptied, no records left; logging starts again at the first.
    run(path_, QStringLiteral("DELETE FROM daq"));
    records_->clear();
    QCOMPARE(refills.count(), 1);
    QCOMPARE(records_->count(), 0);
    for (int record = 0; record < 6; ++record)
        QVERIFY(isBlank(*records_, record));
    // The header row keeps showing what the fields are.
    QCOMPARE(records_->fieldNames(), LogFile::fieldNames());

    records_->appendStored(insertRecords(path_, 1, 1), 1);
    QVERIFY(showsSerials(*records_, 0, 0, 1));
    QVERIFY(isBlank(*records_, 1));
}

QTEST_GUILESS_MAIN(TestLogRecords)
#include "tst_logrecords.moc"
