// Tests of the statements that read records for the trend's source, the store's pruning, the
// writer's companions and the publisher, on real log files: what each finds around gaps of
// rowids and at the ends, fields found by name whatever the table's order, and prepared
// statements that let go of their read between uses.
#include "logging/logfile.h"
#include "logging/logschema.h"
#include "logging/recordqueries.h"
#include "tests/support/logfiles.h"
#include "tests/support/ownqueries.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

namespace {
// Rowids 1, 2, 5, 6 and 9, each with the serial 10 + rowid; the last record's time is not in
// the stored form, and some readings are empty or NULL.
const QStringList gappedRecords = {
    QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time", "Sensor 1", "Sensor8")
                      VALUES (1, 11, '2026-03-14 14:00:00.000', 100, NULL),
                             (2, 12, '2026-03-14 14:00:01.000', '', 7),
                             (5, 15, '2026-03-14 14:00:02.000', 3, 8),
                             (6, 16, '2026-03-14 14:00:03.000', NULL, 9),
                             (9, 19, 'not a time', 255, 0))")};

// Repeats the times that gappedRecords stores, so that a time read from the wrong row shows up.
// Rowid 9 falls to the default, and a change to the inserted times has to be made here too.
QString timeOf(qint64 rowid)
{
    switch (rowid) {
    case 1:
        return QStringLiteral("2026-03-14 14:00:00.000");
    case 2:
        return QStringLiteral("2026-03-14 14:00:01.000");
    case 5:
        return QStringLiteral("2026-03-14 14:00:02.000");
    case 6:
        return QStringLiteral("2026-03-14 14:00:03.000");
    default:
        return QStringLiteral("not a time");
    }
}


// Takes a stamp as well as a whole record, since both carry a rowid. Nothing found becomes -1, a
// rowid that no record here has, so a failed comparison prints the two rowids.
template <typename Found> qint64 rowidOf(const std::optional<Found> &found)
{
    return found ? found->rowid : -1;
}

// The log on SQLite's own API, read-only, as the writer's companions and the publisher see it.
using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
// SQLite takes the path as UTF-8 whatever the platform. The handle closes itself at the end of its
// scope; a statement prepared on it must be finalized first, because sqlite3_close refuses to
// close while one is left.
Handle openHandle(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    return Handle(raw, &sqlite3_close);
}
} // namespace

// QtTest runs the private slots as tests, with init() before each one and before each data row, so
// each starts without a log. A test makes the file at path_ itself, through createLogFile() for
// the program's own table or through runSql() alone for a foreign one.
class TestRecordQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldFindStoredRecordsAroundGaps_data();
    void shouldFindStoredRecordsAroundGaps();
    void shouldReadFieldsByNameWhateverTheTableOrder();
    void shouldSeeRecordsStoredBetweenTheStepsOfASearch();
    void shouldFindTheEndOfTheRecordsStampedBefore_data();
    void shouldFindTheEndOfTheRecordsStampedBefore();
    void shouldReadTheNewestOnSqlitesOwnApi_data();
    void shouldReadTheNewestOnSqlitesOwnApi();

private:
    // Replacing it deletes the folder of the test before, with its files.
    std::unique_ptr<QTemporaryDir> dir_;
    // A name alone after init(): no file is there yet.
    QString path_;
};

void TestRecordQueries::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
}

// "from" and "stamp" look for the nearest record at or after the rowid, "upTo" for the nearest at
// or before it, and "time" for that very rowid. So 3 finds 5 with "from" but nothing with "time",
// and 4 finds 2 with "upTo".
void TestRecordQueries::shouldFindStoredRecordsAroundGaps_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<qint64>("rowid");
    QTest::addColumn<qint64>("to"); // for "between"
    QTest::addColumn<QList<qint64>>("found");

    // For the single reads this stands for an empty optional. For "between" it is a list that was
    // read and is empty, since the test verifies that optional first.
    const QList<qint64> none;
    // Stored rowids: 1 2 5 6 9.
    QTest::newRow("from a record") << "from" << qint64(5) << qint64(0) << QList<qint64>{5};
    QTest::newRow("from in a gap") << "from" << qint64(3) << qint64(0) << QList<qint64>{5};
    QTest::newRow("from past the end") << "from" << qint64(10) << qint64(0) << none;
    QTest::newRow("up to in a gap") << "upTo" << qint64(4) << qint64(0) << QList<qint64>{2};
    QTest::newRow("up to before the first") << "upTo" << qint64(0) << qint64(0) << none;
    QTest::newRow("up to past the end") << "upTo" << qint64(100) << qint64(0) << QList<qint64>{9};
    QTest::newRow("stamp in a gap") << "stamp" << qint64(7) << qint64(0) << QList<qint64>{9};
    QTest::newRow("stamp past the end") << "stamp" << qint64(10) << qint64(0) << none;
    // Both ends belong to the range: 2 to 6 gives 2, 5 and 6.
    QTest::newRow("between over gaps")
        << "between" << qint64(2) << qint64(6) << QList<qint64>{2, 5, 6};
    QTest::newRow("between in a gap") << "between" << qint64(3) << qint64(4) << none;
    // A range whose start lies past its end is an empty result, not a failed read.
    QTest::newRow("between reversed") << "between" << qint64(6) << qint64(2) << none;
    // The text is handed back as stored, even where it is no time.
    QTest::newRow("time of a record") << "time" << qint64(9) << qint64(0) << QList<qint64>{9};
    QTest::newRow("time in a gap") << "time" << qint64(3) << qint64(0) << none;
}

// The column "read" picks the query. What it finds is brought to one form, a list of rowids, and
// each record is checked on the way for having its own serial and time.
void TestRecordQueries::shouldFindStoredRecordsAroundGaps()
{
    QFETCH(QString, read);
    QFETCH(qint64, rowid);
    QFETCH(qint64, to);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    QVERIFY(runSql(path_, gappedRecords));
    OwnQueries queries(path_);
    QVERIFY(queries.isOpen());

    // Each found record as rowid, serial and time: they must belong together.
    QList<qint64> found;
    // The rowid is noted before the comparisons, because a failing QCOMPARE leaves just this
    // lambda. The test then still fails, but goes on to the next record.
    const auto check = [&](qint64 at, qint64 serial, const QString &time) {
        found << at;
        QCOMPARE(serial, 10 + at);
        QCOMPARE(time, timeOf(at));
    };
    if (read == QLatin1String("stamp")) {
        if (const auto stamp = queries->stampFrom(rowid))
            check(stamp->rowid, stamp->serial, stamp->dateTime);
    } else if (read == QLatin1String("time")) {
        // This read returns nothing but the time, so rowid and serial are filled in from the
        // question and the time is what gets compared.
        if (const auto time = queries->storedTimeOf(rowid))
            check(rowid, 10 + rowid, *time);
    } else {
        std::vector<RecordQueries::StoredRecord> records;
        if (read == QLatin1String("between")) {
            // An empty optional here would be a read that failed, which the rows expecting no
            // records must not take for success.
            const auto between = queries->storedBetween(rowid, to);
            QVERIFY(between);
            records = *between;
        } else if (const auto one = read == QLatin1String("from") ? queries->storedFrom(rowid)
                                                                  : queries->storedUpTo(rowid)) {
            records.push_back(*one);
        }
        // The serial comes as text in a stored record, unlike in a stamp, hence the conversion.
        for (const RecordQueries::StoredRecord &record : records)
            check(record.rowid, record.serial.toLongLong(), record.dateTime);
    }
    QTEST(found, "found");
}

// The two inserts name no rowid, so SQLite numbers the records 1 and 2. Each sensor's value is its
// own number, except 80 for the eighth, so a field read by its position instead of its name gives
// a wrong value.
void TestRecordQueries::shouldReadFieldsByNameWhateverTheTableOrder()
{
    // Another program's table: its fields in another order, and a column of its own.
    QVERIFY(runSql(path_, {QStringLiteral(R"(CREATE TABLE daq ("Sensor8", "Date/Time", "Note",
                              "Sensor 1", "Sensor2", "Sensor3", "Sensor4", "Sensor5", "Sensor6",
                              "Sensor7", "Serial"))"),
                           QStringLiteral(R"(INSERT INTO daq VALUES (80, 'at noon', 'a note', 1, 2,
                              '', 4, NULL, 6, 7, 5))"),
                           QStringLiteral(R"(INSERT INTO daq ("Serial") VALUES (6))")}));
    Readings expected;
    // 3 and 5 are left out: the empty text and the NULL stored there must both read as no reading.
    for (const int number : {1, 2, 4, 6, 7})
        expected[Channel::ofScreenNumber(number)] = QString::number(number);
    expected[Channel::ofScreenNumber(8)] = QStringLiteral("80");
    {
        OwnQueries queries(path_);
        QVERIFY(queries.isOpen());
        const auto record = queries->storedFrom(1);
        QVERIFY(record);
        QCOMPARE(record->serial, QStringLiteral("5"));
        QCOMPARE(record->dateTime, QStringLiteral("at noon"));
        QCOMPARE(record->readings, expected);
        const auto records = queries->storedBetween(1, 2);
        QVERIFY(records && records->size() == 2);
        QCOMPARE(records->front().readings, expected);
        // The second record has a serial and nothing else, so its NULL fields must equal readings
        // that were never set.
        QCOMPARE(records->back().readings, Readings());
    }

    // The publisher's read names the ten fields in their usual order, after the rowid.
    const Handle log = openHandle(path_);
    sqlite3_stmt *raw = nullptr;
    QCOMPARE(RecordQueries::prepareRecordsAfter(log.get(), &raw), SQLITE_OK);
    // Declared after the handle and so destroyed before it, which lets the handle close.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw,
                                                                               &sqlite3_finalize);
    // The first parameter is the rowid to go on after, itself excluded: 0 starts at record 1. The
    // second is the limit, and 1 must end the read although record 2 is stored.
    sqlite3_bind_int64(raw, 1, 0);
    sqlite3_bind_int(raw, 2, 1);
    QCOMPARE(sqlite3_step(raw), SQLITE_ROW);
    QStringList row;
    // SQLite gives a null pointer for NULL, which fromUtf8() turns into a null string. That
    // compares equal to "", so the fifth sensor appears as "" in the expected row.
    for (int column = 0; column < sqlite3_column_count(raw); ++column)
        row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, column)));
    QCOMPARE(row, QStringList({"1", "5", "at noon", "1", "2", "", "4", "", "6", "7", "80"}));
    // The limit holds.
    QCOMPARE(sqlite3_step(raw), SQLITE_DONE);
}

// Each of three reads runs once, a record is stored in the gap, and each runs again. A statement
// still holding its read from the first round would keep the old snapshot in WAL mode and miss
// rowid 7.
void TestRecordQueries::shouldSeeRecordsStoredBetweenTheStepsOfASearch()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    // The journal mode is kept in the file, so the connections opened later are in WAL mode too.
    QVERIFY(runSql(path_, gappedRecords + QStringList{QStringLiteral("PRAGMA journal_mode=WAL")}));
    // In WAL mode with a writer's connection open, as while the program logs.
    std::optional<QSqlDatabase> writer = LogFile::addConnection(QStringLiteral("writer"), path_);
    QVERIFY(writer->open());
    {
        OwnQueries queries(path_);
        QVERIFY(queries.isOpen());
        // Rowid 7 is free at first, so the nearest records are 9 upwards and 6 downwards. Storing
        // 7 changes all three answers.
        QCOMPARE(rowidOf(queries->stampFrom(7)), qint64(9));
        QCOMPARE(rowidOf(queries->storedUpTo(8)), qint64(6));
        QCOMPARE(rowidOf(queries->storedFrom(7)), qint64(9));

        // Another writer's record, and a checkpoint that a read left open would keep busy.
        QSqlQuery query(*writer);
        QVERIFY(query.exec(QStringLiteral(
            R"(INSERT INTO daq (rowid, "Serial", "Date/Time") VALUES (7, 17, 'later'))")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && query.next());
        QCOMPARE(query.value(0).toInt(), 0); // not busy

        const auto stamp = queries->stampFrom(7);
        QVERIFY(stamp);
        QCOMPARE(stamp->dateTime, QStringLiteral("later"));
        const auto record = queries->storedUpTo(8);
        QVERIFY(record);
        QCOMPARE(record->serial, QStringLiteral("17"));
        QCOMPARE(rowidOf(queries->storedFrom(7)), qint64(7));
    }
    writer->close();
    // The connection may be removed once no QSqlDatabase or query uses it. The query ended with
    // the block above, and this drops the last copy held here.
    writer.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

// "end" is the rowid just after the last older record, or 0 if there is none. "from" is included:
// with 1 to 2, record 1 is found and the end is 2.
void TestRecordQueries::shouldFindTheEndOfTheRecordsStampedBefore_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to"); // excluded
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("end");

    // Stored rowids: 1 2 5 6 9, one a second from 14:00:00 to 14:00:03; 9's time is no time.
    QTest::newRow("none older") << qint64(1) << qint64(10) << "2026-03-14 13" << qint64(0);
    // Times compare as text, so a bound may be cut short or lie between two records. This one
    // sorts after record 2 and before record 5, and the end is 3 although no record has that
    // rowid.
    QTest::newRow("some older") << qint64(1) << qint64(10) << "2026-03-14 14:00:01.5" << qint64(3);
    QTest::newRow("a time itself is not older")
        << qint64(1) << qint64(10) << "2026-03-14 14:00:02.000" << qint64(3);
    QTest::newRow("bounded by the end") << qint64(1) << qint64(2) << "2027" << qint64(2);
    // Records 1 and 2 are older but lie before the start, and 5 is not older, so nothing is found.
    QTest::newRow("bounded by the start")
        << qint64(3) << qint64(10) << "2026-03-14 14:00:01.5" << qint64(0);
    // A text that is no time sorts after every time: never older.
    QTest::newRow("all but no time") << qint64(1) << qint64(10) << "2027" << qint64(7);
}

// A failed read is an empty optional, while 0 is a valid answer, so the two are checked apart.
void TestRecordQueries::shouldFindTheEndOfTheRecordsStampedBefore()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, time);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    QVERIFY(runSql(path_, gappedRecords));
    OwnQueries queries(path_);
    QVERIFY(queries.isOpen());
    const std::optional<qint64> end = queries->endOfStampedBefore(from, to, time);
    QVERIFY(end);
    QTEST(*end, "end");
}

// 0 means that the table was read and holds no record; -1 stands for an empty optional, when it
// could not be read.
void TestRecordQueries::shouldReadTheNewestOnSqlitesOwnApi_data()
{
    QTest::addColumn<bool>("log"); // else a database without the table daq
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<qint64>("lastRowid");
    QTest::addColumn<qint64>("highestSerial");

    QTest::newRow("empty") << true << QStringList() << qint64(0) << qint64(0);
    // The deleted record had a rowid and the serial 4, yet both answers return to 0: they follow
    // the records stored now.
    QTest::newRow("emptied")
        << true
        << QStringList{QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time") VALUES (4, 't'))"),
                       QStringLiteral("DELETE FROM daq")}
        << qint64(0) << qint64(0);
    // The highest serial need not be the newest record's; a serial comes as text, as the store
    // binds it.
    QTest::newRow("serials out of order")
        << true << QStringList{QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time")
                                         VALUES (3, '70', 't'), (8, '2', 't'), (5, '9', 't'))")}
        << qint64(8) << qint64(70);
    QTest::newRow("no table daq") << false << QStringList{QStringLiteral("CREATE TABLE log (x)")}
                                  << qint64(-1) << qint64(-1);
}

void TestRecordQueries::shouldReadTheNewestOnSqlitesOwnApi()
{
    QFETCH(bool, log);
    QFETCH(QStringList, statements);
    QString error;
    // Without a log the file comes from runSql() alone, which then makes another table.
    QVERIFY2(!log || createLogFile(path_, &error), qPrintable(error));
    QVERIFY(runSql(path_, statements));
    // Opened after the statements ran, since a read-only open does not create a file.
    const Handle handle = openHandle(path_);
    QTEST(RecordQueries::lastRowid(handle.get()).value_or(-1), "lastRowid");
    // Serials must compare as numbers: of '70', '2' and '9' the text order would pick '9', but 70
    // is expected. This is also the last call before the handle's message is read below.
    QTEST(RecordQueries::highestSerial(handle.get()).value_or(-1), "highestSerial");
    // The handle tells why none could be read.
    if (!log)
        QVERIFY(QByteArray(sqlite3_errmsg(handle.get())).contains("no such table"));
}

QTEST_GUILESS_MAIN(TestRecordQueries)
#include "tst_recordqueries.moc"
