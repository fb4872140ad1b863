// Tests of the navigator Data1: what it opens, and how it hands over the stored records.
#include "logging/datetimetext.h"
#include "logging/lognavigator.h"
#include "logging/logschema.h"
#include "tests/support/logfiles.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Names no rowid, so SQLite picks one above the largest in the table: inserts into a fresh table
// get 1, 2, 3 and so on, which lets the tests treat serial and rowid as the same number.
const QString insertSerial =
    QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time") VALUES (?, ?))");
const QString someTime = QStringLiteral("2026-03-14 15:09:26.535");

// Runs statement on the log file once for each row of values, in one transaction.
void run(const QString &path, const QString &statement, const QList<QVariantList> &rows = {{}})
{
    // The inner block ends the life of both the query and the database handle before the
    // connection is removed by name; Qt warns about a connection removed while still in use. The
    // name is then free for the next call.
    const QString connection = QStringLiteral("fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery query(db);
        QVERIFY2(query.prepare(statement), qPrintable(query.lastError().text()));
        // The default, a list with one empty row, runs a statement without placeholders exactly
        // once. An empty list runs it not at all, so the statement is only prepared.
        for (const QVariantList &values : rows) {
            // Values bind by position in the order of the row. Each exec starts the positions
            // over, so one prepared statement serves all rows.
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
    QList<QVariantList> rows;
    for (int serial = 1; serial <= count; ++serial)
        rows.append({serial, someTime});
    run(path, insertSerial, rows);
}

// Takes the first field of each record, so it suits only tables whose first field is Serial, as in
// the files from makeLog(). A record without fields gives an empty text instead of an assertion.
QStringList serialsOf(const std::vector<QStringList> &records)
{
    QStringList serials;
    for (const QStringList &record : records)
        serials << record.value(0);
    return serials;
}
} // namespace

// Each test prepares its file first and then builds its own navigator on path_. The navigators are
// locals, so they are gone before init() replaces the folder for the next test.
class TestLogNavigator : public QObject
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

private:
    // Left to the tests rather than done in init(), because some need no file at all or a table
    // daq of their own making.
    QString makeLog();

    std::unique_ptr<QTemporaryDir> dir_;
    // Only a name after init(): no file exists there until a test writes one.
    QString path_;
};

void TestLogNavigator::init()
{
    // Assigning the new folder destroys the one of the test before, and its files with it, so no
    // test sees another's log.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
}

QString TestLogNavigator::makeLog()
{
    QString error;
    // QVERIFY leaves by a bare return, which a function returning a value does not allow, so a
    // failure is printed here and shows up in the steps that use the file.
    if (!createLogFile(path_, &error))
        qWarning("%s", qPrintable(error));
    return path_;
}

void TestLogNavigator::shouldNotOpenWhatIsNoLog_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("table");

    // Both columns empty means that nothing is written, so the navigator meets a path without a
    // file.
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("not a database") << QByteArray("Serial,Date/Time\n1,today\n") << QString();
    QTest::newRow("no table daq") << QByteArray() << QStringLiteral("CREATE TABLE log (x)");
    // Nine of the ten fields: Sensor5 is left out between Sensor4 and Sensor6.
    QTest::newRow("a field missing")
        << QByteArray()
        << QStringLiteral(R"(CREATE TABLE daq ("Serial", "Date/Time", "Sensor 1", "Sensor2",
               "Sensor3", "Sensor4", "Sensor6", "Sensor7", "Sensor8"))");
    // All ten columns are there, but the first reading is called "Sensor1" where the log has
    // "Sensor 1" with a space. A check that merely counted columns would let it pass.
    QTest::newRow("a field misspelt")
        << QByteArray()
        << QStringLiteral(R"(CREATE TABLE daq ("Serial", "Date/Time", "Sensor1", "Sensor2",
               "Sensor3", "Sensor4", "Sensor5", "Sensor6", "Sensor7", "Sensor8"))");
}

void TestLogNavigator::shouldNotOpenWhatIsNoLog()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, table);
    if (!content.isEmpty()) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (!table.isEmpty())
        run(path_, table);
    // Noted before the open, because SQLite by default creates a file that is missing. In the row
    // "no file" this is false and has to stay false.
    const bool existed = QFile::exists(path_);

    LogNavigator navigator(path_);
    QVERIFY(!navigator.open());
    QVERIFY(!navigator.isOpen());
    QVERIFY(navigator.fetchFromRowid(1, 10).empty());
    QCOMPARE(QFile::exists(path_), existed);
}

void TestLogNavigator::shouldOpenFilesWhoseNamesHoldUriCharacters()
{
    // In a URI, ? would start the query, # the fragment, and %41 would stand for A. A path passed
    // on without escaping would lead to another file than the one named here.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("a b?c#d%41")));
    path_ = dir_->filePath(QStringLiteral("a b?c#d%41/daq.mdb"));
    // The folder exists and only the file is missing, so a file could be created here; the failed
    // open must leave none behind.
    LogNavigator missing(path_);
    QVERIFY(!missing.open());
    QVERIFY(!QFile::exists(path_));

    // makeLog() writes to path_, which by now points into the oddly named folder.
    insertSerials(makeLog(), 3);
    LogNavigator navigator(path_);
    QVERIFY(navigator.open());
    QCOMPARE(navigator.recordCount(), qint64(3));
}

void TestLogNavigator::shouldListTheTenFieldsInTheTableOwnOrder()
{
    // Serial and Sensor8 have changed places against the usual order, so a fixed list of names
    // would not match.
    const QStringList order = {"Sensor8", "Date/Time", "Sensor 1", "Sensor2", "Sensor3",
                               "Sensor4", "Sensor5",   "Sensor6",  "Sensor7", "Serial"};
    // The extra column Note stands in the middle: it must drop out without shifting the fields
    // after it.
    run(path_, QStringLiteral(R"(CREATE TABLE daq ("Sensor8", "Date/Time", "Note", "Sensor 1",
               "Sensor2", "Sensor3", "Sensor4", "Sensor5", "Sensor6", "Sensor7", "Serial"))"));
    run(path_, QStringLiteral(R"(INSERT INTO daq ("Serial", "Sensor8", "Note") VALUES (?, ?, ?))"),
        {{5, 80, QStringLiteral("not shown")}});

    LogNavigator navigator(path_);
    QVERIFY(navigator.open());
    QCOMPARE(navigator.fieldNames(), order);
    const std::vector<QStringList> records = navigator.fetchFromRowid(1, 10);
    QCOMPARE(records.size(), size_t(1));
    // Sensor8 comes first with 80 and Serial last with 5. The eight fields that were never given a
    // value are null and read as empty texts, and the note does not appear.
    QCOMPARE(records[0], QStringList({"80", "", "", "", "", "", "", "", "", "5"}));
}

void TestLogNavigator::shouldTellTheExtentOfTheStoredRecords_data()
{
    QTest::addColumn<int>("inserted");
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<QList<qint64>>("farRowids"); // records stored under these rowids too
    QTest::addColumn<qint64>("extent");           // told at once by the first and the last rowid
    QTest::addColumn<qint64>("count");            // told once the records are counted
    QTest::addColumn<qint64>("firstRowid");
    QTest::addColumn<bool>("contiguous");

    const QList<qint64> none;
    QTest::newRow("empty") << 0 << QList<int>() << none << qint64(0) << qint64(0) << qint64(0)
                           << true;
    // A table whose records are all deleted must look like one that never had any: extent, count
    // and first rowid are 0.
    QTest::newRow("emptied") << 5 << QList<int>{1, 2, 3, 4, 5} << none << qint64(0) << qint64(0)
                             << qint64(0) << true;
    QTest::newRow("five") << 5 << QList<int>() << none << qint64(5) << qint64(5) << qint64(1)
                          << true;
    // Rowids 3 to 5 remain: 5 - 3 + 1 = 3 records. Rowids that start above 1 are no gap.
    QTest::newRow("first ones deleted")
        << 5 << QList<int>{1, 2} << none << qint64(3) << qint64(3) << qint64(3) << true;
    // Rowids 1, 2, 4 and 5 remain. First and last give 5 - 1 + 1 = 5, and only the count finds the
    // 4 records.
    QTest::newRow("a gap") << 5 << QList<int>{3} << none << qint64(5) << qint64(4) << qint64(1)
                           << false;
    // The count goes a step of rowids at a time; each record is counted once.
    const qint64 mega = 1 << 20;
    // With mega at 1,048,576 the last rowid is 3,145,735, and as the first is 1, that is the
    // extent too, for just five records. Two of them are direct neighbours, at mega and mega + 1.
    QTest::newRow("gaps of millions")
        << 1 << QList<int>() << QList<qint64>{mega, mega + 1, 2 * mega, 3 * mega + 7}
        << 3 * mega + 7 << qint64(5) << qint64(1) << false;
}

void TestLogNavigator::shouldTellTheExtentOfTheStoredRecords()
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

    LogNavigator navigator(path_);
    // Set up before the open, so that no signal can be missed.
    QSignalSpy counted(&navigator, &LogNavigator::recordsCounted);
    QVERIFY(navigator.open());
    QCOMPARE(navigator.recordCount(), extent);
    // Holds even for the rows with gaps: until the count is in, the navigator takes the rowids to
    // be without gaps.
    QVERIFY(navigator.isContiguous());
    QTEST(navigator.firstRowid(), "firstRowid");

    // A table with records is counted behind the open, once.
    if (extent > 0)
        QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);
    // Gives a signal still waiting in the event loop the chance to arrive. It would show up as a
    // second count, or as a count of an empty table.
    QCoreApplication::processEvents();
    QCOMPARE(counted.count(), extent > 0 ? 1 : 0);
    QTEST(navigator.recordCount(), "count");
    QTEST(navigator.firstRowid(), "firstRowid");
    QTEST(navigator.isContiguous(), "contiguous");
}

void TestLogNavigator::shouldShowStoredValuesAsTheRecordLoggerWritesThem()
{
    const QDateTime afternoon(QDate(2026, 3, 14), QTime(15, 9, 26, 535));
    // A time of exactly zero is the edge case: the text must still match what dateTimeText() makes
    // of midnight.
    const QDateTime midnight(QDate(2026, 3, 15), QTime(0, 0));
    // Serial is bound as a text in the first row and as a number in the others, and one date is
    // plain words; all have to come back as texts. The sensors not named stay null.
    run(makeLog(), QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor8")
                          VALUES (?, ?, ?, ?))"),
        {{QStringLiteral("7"), storedDateTime(afternoon), QStringLiteral("42"), QVariant()},
         {8, storedDateTime(midnight), QVariant(), 0},
         {9, QStringLiteral("the day before"), 255, 1}});

    LogNavigator navigator(path_);
    QVERIFY(navigator.open());
    const std::vector<QStringList> records = navigator.fetchFromRowid(1, 10);
    QCOMPARE(records.size(), size_t(3));
    QCOMPARE(records[0],
             QStringList({"7", dateTimeText(afternoon), "42", "", "", "", "", "", "", ""}));
    // A null reading gives an empty text while a stored 0 gives "0", so a missing value and a zero
    // stay distinct.
    QCOMPARE(records[1],
             QStringList({"8", dateTimeText(midnight), "", "", "", "", "", "", "", "0"}));
    QCOMPARE(records[2], QStringList({"9", "the day before", "255", "", "", "", "", "", "", "1"}));
}

void TestLogNavigator::shouldFetchInRowidOrder_data()
{
    QTest::addColumn<bool>("byPosition");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("serials");

    // Stored rowids: 1 2 5 6 7 8 9 10 100.
    QTest::newRow("rowid over a gap") << false << qint64(2) << 3 << QStringList{"2", "5", "6"};
    // No record has rowid 3 or 4, so the fetch starts at the next one stored, 5, and still returns
    // the full two.
    QTest::newRow("rowid in a gap") << false << qint64(3) << 2 << QStringList{"5", "6"};
    QTest::newRow("rowid to the end") << false << qint64(9) << 5 << QStringList{"9", "10", "100"};
    QTest::newRow("rowid past the end") << false << qint64(101) << 5 << QStringList{};
    // Positions count from 0 over the stored records, whatever their rowids: position 1 is rowid
    // 2, position 2 is rowid 5, and position 8, the last, is rowid 100.
    QTest::newRow("first position") << true << qint64(0) << 3 << QStringList{"1", "2", "5"};
    QTest::newRow("position over a gap") << true << qint64(1) << 2 << QStringList{"2", "5"};
    QTest::newRow("position to the end") << true << qint64(7) << 5 << QStringList{"10", "100"};
    QTest::newRow("position past the end") << true << qint64(9) << 5 << QStringList{};
}

void TestLogNavigator::shouldFetchInRowidOrder()
{
    QFETCH(bool, byPosition);
    QFETCH(qint64, first);
    QFETCH(int, limit);
    insertSerials(makeLog(), 9);
    // The last two out of rowid order, so that the order of insertion is not what is tested.
    run(path_, QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time") VALUES (?, ?, ?))"),
        {{100, 100, someTime}, {10, 10, someTime}});
    // Nine records plus two less these two leaves nine.
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid IN (3, 4)"));

    LogNavigator navigator(path_);
    QSignalSpy counted(&navigator, &LogNavigator::recordsCounted);
    QVERIFY(navigator.open());
    // Before the count the navigator goes by the extent, here 100 - 1 + 1 = 100. Waiting makes
    // sure that both kinds of fetch are tested on a table known to have gaps.
    QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);
    QCOMPARE(navigator.recordCount(), qint64(9));
    QVERIFY(!navigator.isContiguous());
    const auto records = byPosition ? navigator.fetchFromPosition(first, limit)
                                    : navigator.fetchFromRowid(first, limit);
    QTEST(serialsOf(records), "serials");
}

void TestLogNavigator::shouldSeeRecordsStoredAfterItOpened()
{
    insertSerials(makeLog(), 2);
    LogNavigator navigator(path_);
    QVERIFY(navigator.open());
    QCOMPARE(serialsOf(navigator.fetchFromRowid(1, 10)), QStringList({"1", "2"}));

    // Stored through a connection of its own while the navigator stays open, as another writer
    // would do it.
    run(path_, insertSerial, {{3, someTime}});
    QCOMPARE(serialsOf(navigator.fetchFromRowid(1, 10)), QStringList({"1", "2", "3"}));

    // Having read, the navigator holds no read transaction that keeps the write-ahead log
    // from being copied back into the file: a full checkpoint is not kept busy.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(path_);
    QVERIFY(db.open());
    {
        QSqlQuery checkpoint(db);
        QVERIFY(checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(checkpoint.next());
        QCOMPARE(checkpoint.value(0).toInt(), 0); // not busy
    }
    // The handle has to let go of the connection before it can be removed by name; the query went
    // with the block above.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

void TestLogNavigator::shouldLetGoOfTheFileWhileItCounts()
{
    // A million records with gaps between them, rowids 4 to 4,000,000: the count takes steps,
    // and is not over when the navigator goes or closes at once.
    run(makeLog(), QStringLiteral(R"(WITH RECURSIVE n(i) AS
                                        (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
                                     INSERT INTO daq (rowid, "Serial", "Date/Time")
                                     SELECT 4 * i, i, 'a time' FROM n)"));
    // In WAL mode, as while the program logs into it: each connection holds the -wal then.
    QVERIFY(runSql(path_, {QStringLiteral("PRAGMA journal_mode=WAL")}));
    // SQLite removes the -wal and -shm files when the last connection to the database closes, so
    // their presence tells whether any connection is still open.
    const QString wal = path_ + QStringLiteral("-wal");
    const QString shm = path_ + QStringLiteral("-shm");
    {
        // Destroyed right after the open, without a close(). If it left a connection behind, the
        // checks below for the two files would fail as well.
        LogNavigator gone(path_);
        QVERIFY(gone.open());
    }
    LogNavigator navigator(path_);
    QSignalSpy counted(&navigator, &LogNavigator::recordsCounted);
    QVERIFY(navigator.open());
    // Proves that the file is there while the navigator is open; without this its absence after
    // the close would mean nothing.
    QVERIFY(QFile::exists(wal));

    // Closed, nothing of it holds the file, the count's connection included, and a count that
    // was over before the close comes to nothing.
    navigator.close();
    QVERIFY(!QFile::exists(wal));
    QVERIFY(!QFile::exists(shm));
    // Delivers whatever the count may have queued before the close; none of it may come out as a
    // signal.
    QCoreApplication::processEvents();
    QCOMPARE(counted.count(), 0);
    // The extent from the open outlasts the close: 4,000,000 - 4 + 1 = 3,999,997, not the million
    // records that a finished count would give.
    QCOMPARE(navigator.recordCount(), qint64(4'000'000 - 4 + 1));

    // Opened again, it counts again.
    QVERIFY(navigator.open());
    // The spy stood at 0 after the close, so the one signal belongs to the second open.
    QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);
    QCOMPARE(navigator.recordCount(), qint64(1'000'000));
    QVERIFY(!navigator.isContiguous());
}

QTEST_GUILESS_MAIN(TestLogNavigator)
#include "tst_lognavigator.moc"
