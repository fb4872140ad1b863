// Tests of the log reader and the statements it runs: what it opens, and how it hands over the
// stored records.
#include "logging/datetimetext.h"
#include "logging/logreader.h"
#include "logging/logschema.h"
#include "logging/recordqueries.h"
#include "tests/support/logfiles.h"
#include "tests/support/ownqueries.h"
#include "tests/support/readerwait.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The rowid is left to SQLite, which takes one above the largest in the table; in an empty log the
// serials 1, 2, 3 so get the rowids 1, 2, 3.
const QString insertSerial =
    QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time") VALUES (?, ?))");
const QString someTime = QStringLiteral("2026-03-14 15:09:26.535");

// Runs statement on the log file once for each row of values, in one transaction.
void run(const QString &path, const QString &statement, const QList<QVariantList> &rows = {{}})
{
    // One fixed name is enough, since the connection is removed again before the next call adds
    // it.
    const QString connection = QStringLiteral("fixture");
    {
        // The handle and the query have to be gone before removeDatabase(), hence the inner scope.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery query(db);
        QVERIFY2(query.prepare(statement), qPrintable(query.lastError().text()));
        // The default for rows holds one empty list, so a statement without placeholders runs
        // exactly once. An empty list of rows only prepares the statement and stores nothing.
        for (const QVariantList &values : rows) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase(connection);
}

// Records with the serials 1 to count and rowids 1 to count.
void insertSerials(const QString &path, int count)
{
    // With a count of 0 no row is made and the table stays empty, which the "empty" extent case
    // relies on.
    QList<QVariantList> rows;
    for (int serial = 1; serial <= count; ++serial)
        rows.append({serial, someTime});
    run(path, insertSerial, rows);
}

// The texts of records as the reader reads them.
QList<QStringList> textsOf(const std::optional<std::vector<RecordQueries::Record>> &records)
{
    // A read that failed gives the same empty list as a page without records, so callers compare
    // the size before they index into it.
    QList<QStringList> texts;
    for (const RecordQueries::Record &record :
         records.value_or(std::vector<RecordQueries::Record>()))
        texts << record.texts;
    return texts;
}
} // namespace

// The reader answers through signals, so the tests put a spy in place before the request and then
// wait for it with the event loop running. Each test makes its own file at path_, since the cases
// differ in what has to be there beforehand.
class TestLogReader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldNotOpenWhatIsNoLog_data();
    void shouldNotOpenWhatIsNoLog();
    void shouldOpenFilesWhoseNamesHoldUriCharacters();
    void shouldListTheTenFieldsInTheTableOwnOrder();
    void shouldTellTheExtentOfTheStoredRecords_data();
    void shouldTellTheExtentOfTheStoredRecords();
    void shouldShowStoredValuesAsTheRecordLoggerWritesThem();
    void shouldFetchInRowidOrder_data();
    void shouldFetchInRowidOrder();
    void shouldSeeRecordsStoredAfterItOpened();
    void shouldLetGoOfTheFileWhileItCounts();
    void shouldFindTheFirstRecordAtOrAfterATime_data();
    void shouldFindTheFirstRecordAtOrAfterATime();
    void shouldSelectATimeRangeForTheExport_data();
    void shouldSelectATimeRangeForTheExport();

private:
    QString makeLog();

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestLogReader::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
}

// Returns the path even when the file could not be made, so that it can stand as an argument; the
// failure then shows in the statement run on it. It reads path_ when called, so a test may point
// path_ elsewhere first.
QString TestLogReader::makeLog()
{
    QString error;
    if (!createLogFile(path_, &error))
        qWarning("%s", qPrintable(error));
    return path_;
}

void TestLogReader::shouldNotOpenWhatIsNoLog_data()
{
    // At most one of the two columns is filled: content is written as raw bytes, table is run as
    // SQL. With both empty no file is made at all.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("table");

    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("not a database") << QByteArray("Serial,Date/Time\n1,today\n") << QString();
    QTest::newRow("no table daq") << QByteArray() << QStringLiteral("CREATE TABLE log (x)");
    QTest::newRow("a field missing")
        << QByteArray()
        << QStringLiteral(R"(CREATE TABLE daq ("Serial", "Date/Time", "Sensor 1", "Sensor2",
               "Sensor3", "Sensor4", "Sensor6", "Sensor7", "Sensor8"))");
    // The first sensor's field has a space in its name, "Sensor 1", unlike the other seven.
    // Without the space the table does not count as a log.
    QTest::newRow("a field misspelt")
        << QByteArray()
        << QStringLiteral(R"(CREATE TABLE daq ("Serial", "Date/Time", "Sensor1", "Sensor2",
               "Sensor3", "Sensor4", "Sensor5", "Sensor6", "Sensor7", "Sensor8"))");
}

void TestLogReader::shouldNotOpenWhatIsNoLog()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, table);
    if (!content.isEmpty()) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Running the statement also creates the file, as a connection opened for writing does.
    if (!table.isEmpty())
        run(path_, table);
    // Taken after the file is prepared, so it is false only in the "no file" row. There the last
    // comparison proves that trying to open a log does not create one.
    const bool existed = QFile::exists(path_);

    LogReader reader(path_);
    QVERIFY(!openedReader(reader));
    // A reader that did not open still answers a request for a page, with a page that is present
    // but empty.
    const auto page = pageOf(reader, 1, 10);
    QVERIFY(page && page->empty());
    QCOMPARE(QFile::exists(path_), existed);
}

void TestLogReader::shouldOpenFilesWhoseNamesHoldUriCharacters()
{
    // In an SQLite URI "?" starts the parameters, "#" starts the fragment and "%41" stands for
    // "A". A path put into one unescaped would lead to another file, so opening the right one
    // shows that the reader escapes it.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("a b?c#d%41")));
    path_ = dir_->filePath(QStringLiteral("a b?c#d%41/daq.mdb"));
    // First with no file there: the reader has to fail and leave the folder as it was.
    LogReader missing(path_);
    QVERIFY(!openedReader(missing));
    QVERIFY(!QFile::exists(path_));

    insertSerials(makeLog(), 3);
    LogReader reader(path_);
    const auto opening = openedReader(reader);
    QVERIFY(opening);
    QCOMPARE(opening->extent.span(), qint64(3));
}

void TestLogReader::shouldListTheTenFieldsInTheTableOwnOrder()
{
    // Serial and Sensor8 have changed places against the usual table, so code that went by fixed
    // positions would take 80 for the serial.
    const QStringList order = {"Sensor8", "Date/Time", "Sensor 1", "Sensor2", "Sensor3",
                               "Sensor4", "Sensor5",   "Sensor6",  "Sensor7", "Serial"};
    // Note is an eleventh column in the middle. It must neither appear among the fields nor shift
    // the values that come after it.
    run(path_, QStringLiteral(R"(CREATE TABLE daq ("Sensor8", "Date/Time", "Note", "Sensor 1",
               "Sensor2", "Sensor3", "Sensor4", "Sensor5", "Sensor6", "Sensor7", "Serial"))"));
    run(path_, QStringLiteral(R"(INSERT INTO daq ("Serial", "Sensor8", "Note") VALUES (?, ?, ?))"),
        {{5, 80, QStringLiteral("not shown")}});

    LogReader reader(path_);
    const auto opening = openedReader(reader);
    QVERIFY(opening);
    QCOMPARE(opening->fieldNames, order);
    const QList<QStringList> records = textsOf(pageOf(reader, 1, 10));
    QCOMPARE(records.size(), 1);
    // The eight fields not inserted are NULL and read as empty texts.
    QCOMPARE(records[0], QStringList({"80", "", "", "", "", "", "", "", "", "5"}));
    // The newest record comes with the extent, and the logger numbers on from its Serial.
    QCOMPARE(opening->extent.newest, records[0]);
    QCOMPARE(opening->lastSerial(), qint64(5));
}

void TestLogReader::shouldTellTheExtentOfTheStoredRecords_data()
{
    QTest::addColumn<int>("inserted");
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<QList<qint64>>("farRowids"); // records stored under these rowids too
    // The extent is the last rowid less the first plus one, or 0 for an empty table. It equals the
    // count only without gaps: five records less the third give 5 - 1 + 1 = 5 against a count of
    // 4, while less the first two they give 5 - 3 + 1 = 3 and a count of 3.
    QTest::addColumn<qint64>("extent");           // told at once by the first and the last rowid
    QTest::addColumn<qint64>("count");            // told once the records are counted
    QTest::addColumn<qint64>("firstRowid");
    QTest::addColumn<bool>("contiguous");

    const QList<qint64> none;
    QTest::newRow("empty") << 0 << QList<int>() << none << qint64(0) << qint64(0) << qint64(0)
                           << true;
    QTest::newRow("emptied") << 5 << QList<int>{1, 2, 3, 4, 5} << none << qint64(0) << qint64(0)
                             << qint64(0) << true;
    QTest::newRow("five") << 5 << QList<int>() << none << qint64(5) << qint64(5) << qint64(1)
                          << true;
    QTest::newRow("first ones deleted")
        << 5 << QList<int>{1, 2} << none << qint64(3) << qint64(3) << qint64(3) << true;
    QTest::newRow("a gap") << 5 << QList<int>{3} << none << qint64(5) << qint64(4) << qint64(1)
                           << false;
    // The count goes a step of rowids at a time; each record is counted once.
    const qint64 mega = 1 << 20;
    // The rowids are 1, 1048576, 1048577, 2097152 and 3145735, so the extent is 3145735 for only
    // five records.
    QTest::newRow("gaps of millions")
        << 1 << QList<int>() << QList<qint64>{mega, mega + 1, 2 * mega, 3 * mega + 7}
        << 3 * mega + 7 << qint64(5) << qint64(1) << false;
}

void TestLogReader::shouldTellTheExtentOfTheStoredRecords()
{
    QFETCH(int, inserted);
    QFETCH(QList<int>, deleted);
    QFETCH(QList<qint64>, farRowids);
    QFETCH(qint64, extent);
    insertSerials(makeLog(), inserted);
    for (int rowid : deleted)
        run(path_, QStringLiteral("DELETE FROM daq WHERE rowid = ?"), {{rowid}});
    for (qint64 rowid : farRowids)
        run(path_,
            QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time") VALUES (?, ?, ?))"),
            {{rowid, rowid, someTime}});

    LogReader reader(path_);
    // In place before the count is asked for, so that no signal can be missed.
    QSignalSpy counted(&reader, &LogReader::counted);
    const auto opening = openedReader(reader);
    QVERIFY(opening);
    QCOMPARE(opening->extent.span(), extent);
    QTEST(opening->extent.first, "firstRowid");

    // A table with records is counted behind the other requests, once.
    if (extent > 0) {
        reader.countRecords(opening->extent.first, opening->extent.last);
        // Asked for while the count is still to be reported: a page has to arrive all the same.
        QCOMPARE(serialsOf(pageOf(reader, opening->extent.first, 1)).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);
    }
    // Delivers whatever is still queued, so that a second report, or one for an empty table that
    // nobody asked to count, would show in the next line.
    QCoreApplication::processEvents();
    QCOMPARE(counted.count(), extent > 0 ? 1 : 0);
    const qint64 records = extent > 0 ? counted.first().first().toLongLong() : 0;
    QTEST(records, "count");
    // Contiguous is derived here and not asked of the reader: an empty table has 0 equal to 0 and
    // so counts as contiguous.
    QTEST(records == extent, "contiguous");
}

void TestLogReader::shouldShowStoredValuesAsTheRecordLoggerWritesThem()
{
    const QDateTime afternoon(QDate(2026, 3, 14), QTime(15, 9, 26, 535));
    const QDateTime midnight(QDate(2026, 3, 15), QTime(0, 0));
    // Numbers bound as text and as integers have to read back alike. A NULL and a column left out
    // both read as empty, while a stored 0 reads as "0", so no reading and a reading of zero stay
    // apart. A Date/Time that is no time comes back as it was stored.
    run(makeLog(), QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor8")
                          VALUES (?, ?, ?, ?))"),
        {{QStringLiteral("7"), storedDateTime(afternoon), QStringLiteral("42"), QVariant()},
         {8, storedDateTime(midnight), QVariant(), 0},
         {9, QStringLiteral("the day before"), 255, 1}});

    LogReader reader(path_);
    QVERIFY(openedReader(reader));
    const QList<QStringList> records = textsOf(pageOf(reader, 1, 10));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0],
             QStringList({"7", dateTimeText(afternoon), "42", "", "", "", "", "", "", ""}));
    QCOMPARE(records[1],
             QStringList({"8", dateTimeText(midnight), "", "", "", "", "", "", "", "0"}));
    QCOMPARE(records[2], QStringList({"9", "the day before", "255", "", "", "", "", "", "", "1"}));
}

void TestLogReader::shouldFetchInRowidOrder_data()
{
    // Tells how first is meant: as a position counted from 0 over the stored records, or as a
    // rowid. Position 1 is the record with rowid 2, and position 7 of the nine is the one with
    // rowid 10.
    QTest::addColumn<bool>("byPosition");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("serials");

    // Stored rowids: 1 2 5 6 7 8 9 10 100.
    QTest::newRow("rowid over a gap") << false << qint64(2) << 3 << QStringList{"2", "5", "6"};
    // A rowid that is not stored starts the page at the next one that is: from 3 it goes on with
    // 5.
    QTest::newRow("rowid in a gap") << false << qint64(3) << 2 << QStringList{"5", "6"};
    QTest::newRow("rowid to the end") << false << qint64(9) << 5 << QStringList{"9", "10", "100"};
    QTest::newRow("rowid past the end") << false << qint64(101) << 5 << QStringList{};
    QTest::newRow("first position") << true << qint64(0) << 3 << QStringList{"1", "2", "5"};
    QTest::newRow("position over a gap") << true << qint64(1) << 2 << QStringList{"2", "5"};
    QTest::newRow("position to the end") << true << qint64(7) << 5 << QStringList{"10", "100"};
    QTest::newRow("position past the end") << true << qint64(9) << 5 << QStringList{};
}

void TestLogReader::shouldFetchInRowidOrder()
{
    QFETCH(bool, byPosition);
    QFETCH(qint64, first);
    QFETCH(int, limit);
    // Nine records, plus 100 and 10, less 3 and 4, make nine again.
    insertSerials(makeLog(), 9);
    // The last two out of rowid order, so that the order of insertion is not what is tested.
    run(path_, QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time") VALUES (?, ?, ?))"),
        {{100, 100, someTime}, {10, 10, someTime}});
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid IN (3, 4)"));

    // Runs the statements directly, without the reader and its signals in between.
    OwnQueries queries(path_);
    QVERIFY(queries.isOpen() && queries->readFields());
    const auto extent = queries->extent();
    QVERIFY(extent);
    QCOMPARE(queries->countBetween(extent->first, extent->last), qint64(9));
    // The extent is 100 - 1 + 1 = 100 for nine records. The gaps have to be there, or positions
    // and rowids would run in parallel and the two kinds of fetch could not be told apart.
    QVERIFY(extent->span() != 9);
    const auto records =
        byPosition ? queries->fromPosition(first, limit) : queries->fromRowid(first, limit);
    QTEST(serialsOf(records), "serials");
    // Each with its rowid, which is its serial here.
    for (const RecordQueries::Record &record : *records)
        QCOMPARE(QString::number(record.rowid), record.texts.value(0));
}

void TestLogReader::shouldSeeRecordsStoredAfterItOpened()
{
    insertSerials(makeLog(), 2);
    LogReader reader(path_);
    QVERIFY(openedReader(reader));
    // Ten are asked for and two come, so the same request can show the third record once it is
    // stored.
    QCOMPARE(serialsOf(pageOf(reader, 1, 10)), QStringList({"1", "2"}));

    run(path_, insertSerial, {{3, someTime}});
    QCOMPARE(serialsOf(pageOf(reader, 1, 10)), QStringList({"1", "2", "3"}));

    // Having read, the reader holds no read transaction that keeps the write-ahead log
    // from being copied back into the file: a full checkpoint is not kept busy.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(path_);
    QVERIFY(db.open());
    {
        // The query has a scope of its own so that its statement is finished before the connection
        // is given up.
        QSqlQuery checkpoint(db);
        QVERIFY(checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(checkpoint.next());
        QCOMPARE(checkpoint.value(0).toInt(), 0); // not busy
    }
    // Assigning an empty handle drops the last reference, which removeDatabase() needs to find the
    // connection unused.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

void TestLogReader::shouldLetGoOfTheFileWhileItCounts()
{
    // A million records with gaps between them, rowids 4 to 4,000,000: the count takes steps,
    // and is not over when the reader goes or closes at once.
    run(makeLog(), QStringLiteral(R"(WITH RECURSIVE n(i) AS
                                        (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
                                     INSERT INTO daq (rowid, "Serial", "Date/Time")
                                     SELECT 4 * i, i, 'a time' FROM n)"));
    // In WAL mode, as while the program logs into it, with a writer's connection open: the one
    // that closes last folds the -wal in and deletes it with the -shm, which a read-only
    // connection cannot.
    QVERIFY(runSql(path_, {QStringLiteral("PRAGMA journal_mode=WAL")}));
    const QString wal = path_ + QStringLiteral("-wal");
    const QString shm = path_ + QStringLiteral("-shm");
    // Held in an optional so that reset() can let go of the handle before the connection's name is
    // removed.
    std::optional<QSqlDatabase> writer = LogFile::addConnection(QStringLiteral("writer"), path_);
    QVERIFY(writer->open());
    // SQLite touches the file only at the first statement, so opening alone would not yet make
    // this connection a user of the write-ahead log. The query is a temporary, so no read stays
    // open behind it.
    QVERIFY(QSqlQuery(*writer).exec(QStringLiteral("SELECT rowid FROM daq LIMIT 1")));
    {
        // This reader is destroyed right after the count is asked for, which must neither hang nor
        // leave the file held; the checks on the -wal below cover it too.
        LogReader gone(path_);
        const auto opening = openedReader(gone);
        QVERIFY(opening);
        gone.countRecords(opening->extent.first, opening->extent.last);
    }
    LogReader reader(path_);
    QSignalSpy counted(&reader, &LogReader::counted);
    QSignalSpy closed(&reader, &LogReader::closed);
    const auto opening = openedReader(reader);
    QVERIFY(opening);
    reader.countRecords(opening->extent.first, opening->extent.last);
    QVERIFY(QFile::exists(wal));

    // Closed, nothing of it holds the file, and a count under way comes to nothing.
    reader.close();
    // The writer may close only after this signal, since it has to be the last connection. If
    // either reader still held the file, the -wal and -shm would remain and the checks below would
    // fail.
    QTRY_COMPARE(closed.count(), 1);
    writer->close();
    writer.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QVERIFY(!QFile::exists(wal));
    QVERIFY(!QFile::exists(shm));
    // A report sent before the close could still be queued; this delivers it, so that the 0 below
    // means something.
    QCoreApplication::processEvents();
    QCOMPARE(counted.count(), 0);
    // What the opening told stays usable after the close. The rowids run from 4 to 4000000, a span
    // of 3999997 for a million records.
    QCOMPARE(opening->extent.span(), qint64(4'000'000 - 4 + 1));

    // Opened again, it counts again.
    QVERIFY(openedReader(reader));
    reader.countRecords(opening->extent.first, opening->extent.last);
    QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);
    QCOMPARE(counted.first().first().toLongLong(), qint64(1'000'000));
}

void TestLogReader::shouldFindTheFirstRecordAtOrAfterATime_data()
{
    // The times are leading parts of the stored text and compare as text: "2026-03-14 13" sorts
    // before every stored time, and "2026-03-14 14:31" after the one at 14:30 and before the one
    // at 15:00. A rowid of 0 tells that no record is that late.
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("rowid");

    // Stored: rowid 1 at 14:00, 2 at 14:30, 3 at 15:00.
    QTest::newRow("before the first") << QStringLiteral("2026-03-14 13") << qint64(1);
    QTest::newRow("a record's own time") << QStringLiteral("2026-03-14 14:30:00.000") << qint64(2);
    QTest::newRow("between two") << QStringLiteral("2026-03-14 14:31") << qint64(3);
    QTest::newRow("after the last") << QStringLiteral("2026-03-14 15:00:00.001") << qint64(0);
}

void TestLogReader::shouldFindTheFirstRecordAtOrAfterATime()
{
    QFETCH(QString, time);
    run(makeLog(), insertSerial,
        {{1, QStringLiteral("2026-03-14 14:00:00.000")},
         {2, QStringLiteral("2026-03-14 14:30:00.000")},
         {3, QStringLiteral("2026-03-14 15:00:00.000")}});
    LogReader reader(path_);
    QVERIFY(openedReader(reader));
    QSignalSpy found(&reader, &LogReader::rowidFound);
    reader.findRowid(time);
    QTRY_COMPARE(found.count(), 1);
    // The answer carries the time that was asked for, so that it can be matched to its request.
    QCOMPARE(found.first().at(0).toString(), time);
    QTEST(found.first().at(1).toLongLong(), "rowid");
}

void TestLogReader::shouldSelectATimeRangeForTheExport_data()
{
    // An empty text leaves that end of the range open.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("serials");

    QTest::newRow("open ends") << QString() << QString() << QStringList{"1", "2", "3"};
    QTest::newRow("from a time") << QStringLiteral("2026-03-14 14:30") << QString()
                                 << QStringList{"2", "3"};
    // A leading part as the end takes every time that starts with it.
    QTest::newRow("to an hour") << QString() << QStringLiteral("2026-03-14 14")
                                << QStringList{"1", "2"};
    // Only 14:30 lies between 14:15 and 14:59. In the row above, "2026-03-14 14" as the end has to
    // take 14:00 and 14:30, although both sort after it as plain text, being longer.
    QTest::newRow("within") << QStringLiteral("2026-03-14 14:15")
                            << QStringLiteral("2026-03-14 14:59") << QStringList{"2"};
}

void TestLogReader::shouldSelectATimeRangeForTheExport()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Stored in the order 3, 1, 2, which gives them the rowids 1, 2 and 3. The update turns these
    // into 13, 11 and 12, so that going by rowid yields 1, 2, 3 and going by insertion does not.
    run(makeLog(), insertSerial,
        {{3, QStringLiteral("2026-03-14 15:00:00.000")},
         {1, QStringLiteral("2026-03-14 14:00:00.000")},
         {2, QStringLiteral("2026-03-14 14:30:00.000")}});
    // Out of time order by rowid: the export goes in the log's order, which is the rowids'.
    run(path_, QStringLiteral("UPDATE daq SET rowid = Serial + 10"));
    QStringList serials;
    {
        // Handle, queries and cursor all live in this scope, since each of them would keep the
        // connection in use when it is removed below.
        QSqlDatabase db = LogFile::addReadOnlyConnection(QStringLiteral("export"), path_);
        QVERIFY(db.open());
        RecordQueries exported(db);
        QSqlQuery cursor(db);
        // The cursor belongs to the caller, who steps through the rows one at a time instead of
        // getting them as a list.
        QVERIFY2(exported.selectTimeRange(cursor, from, to),
                 qPrintable(exported.lastError().text()));
        while (cursor.next())
            serials << cursor.value(QStringLiteral("Serial")).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("export"));
    QTEST(serials, "serials");
}

QTEST_GUILESS_MAIN(TestLogReader)
#include "tst_logreader.moc"
