// The log store on real SQLite files: what a saved record holds, and every way a file is refused.

#include "logging/logschema.h"
#include "logging/logstore.h"
#include "logging/recordqueries.h"
#include "tests/support/lockholder.h"
#include "tests/support/logfiles.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/saveone.h"
#include "tests/support/writelock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
// The busy timeout of the stores whose lock is held past it: they fail as surely as after the
// program's five seconds.
constexpr int lockOutlastedMs = 300;
using MakeFile = std::function<bool(const QString &path)>;
using Rows = QList<QStringList>;

// The ten fields as the table names them, in the order the rows below are read back.
const QStringList tenFields = {"Serial",  "Date/Time", "Sensor 1", "Sensor2", "Sensor3",
                               "Sensor4", "Sensor5",   "Sensor6",  "Sensor7", "Sensor8"};

const QDateTime lastMillisecondOfDay(QDate(2026, 12, 21), QTime(23, 59, 59, 123));
const QString storedTime = QStringLiteral("'2026-12-21 23:59:59.123'");

LogRecord record(const QString &serial, const Readings &readings = {})
{
    return LogRecord{serial, lastMillisecondOfDay, readings};
}

// Every stored row, in the order of saving, each field as SQL's quote() gives it: numbers
// bare, texts in single quotes, NULL as NULL, so a row shows its types as well as its values.
Rows storedRows(const QString &path)
{
    QStringList columns;
    for (const QString &field : tenFields)
        columns << QStringLiteral("quote(\"%1\")").arg(field);
    const QString select =
        QStringLiteral("SELECT %1 FROM daq ORDER BY rowid").arg(columns.join(u", "));

    const QString connection = QUuid::createUuid().toString();
    Rows rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(select)) {
            while (query.next()) {
                QStringList row;
                for (int i = 0; i < tenFields.size(); ++i)
                    row << query.value(i).toString();
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

QStringList storedRow(const QString &serial, const QStringList &sensors)
{
    return QStringList{serial, storedTime} + sensors;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(MakeFile)

class TestLogStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shouldStoreEachReadingInTheFieldThatCarriesItsNumber();
    void shouldStoreRecordThatSqliteToolsReadAtOnce();
    void shouldStoreOnlySerialAndTimeForRecordWithoutReadings();
    void shouldLeaveEmptyReadingsToTheFieldDefaults();
    void shouldStoreTheSerialAsItsFieldTakesTheText_data();
    void shouldStoreTheSerialAsItsFieldTakesTheText();
    void shouldStoreEachRecordsOwnLocalTime_data();
    void shouldStoreEachRecordsOwnLocalTime();
    void shouldAcceptSerialsStoredBefore();
    void shouldClearEmptyLog();
    void shouldOpenFileWhosePathHoldsUriCharacters();
    void shouldKeepOneConnectionAcrossReopens();
    void shouldLeaveEveryRecordInTheFileItselfWhenClosed_data();
    void shouldLeaveEveryRecordInTheFileItselfWhenClosed();
    void shouldKeepWriteAheadLogSmallWhileTheGridReads();
    void shouldBringWriteAheadLogBackToItsUsualSizeAfterALongRead();

    void shouldRefuseFileThatIsNoUsableLog_data();
    void shouldRefuseFileThatIsNoUsableLog();
    void shouldRefuseReadOnlyFile();
    void shouldTellOfAFolderThisUserMayNotWrite_data();
    void shouldTellOfAFolderThisUserMayNotWrite();
    void shouldSayWhyALogWithoutItsFolderIsMissing_data();
    void shouldSayWhyALogWithoutItsFolderIsMissing();
    void shouldRefuseFileLockedByAnotherWriter_data();
    void shouldRefuseFileLockedByAnotherWriter();
    void shouldKeepStoredRecordsWhenWritesFailOnLock();
    void shouldCloseWhenReopenFails();

private:
    bool makeReadOnly(const QString &path);
    bool makeFolderReadOnly(const QString &path);

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString readOnlyFile_;
    QString readOnlyFolder_;
};

void TestLogStore::init()
{
    // A connection removed while a query still uses it only warns; here it fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
}

void TestLogStore::cleanup()
{
    if (!readOnlyFile_.isEmpty()) {
        makeWritable(readOnlyFile_);
        readOnlyFile_.clear();
    }
    if (!readOnlyFolder_.isEmpty()) {
        makeFolderWritable(readOnlyFolder_);
        readOnlyFolder_.clear();
    }
    dir_.reset();
}

bool TestLogStore::makeReadOnly(const QString &path)
{
    readOnlyFile_ = path;
    return ::makeReadOnly(path);
}

bool TestLogStore::makeFolderReadOnly(const QString &path)
{
    readOnlyFolder_ = path;
    return ::makeFolderReadOnly(path);
}

void TestLogStore::shouldStoreEachReadingInTheFieldThatCarriesItsNumber()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));

    // ChannelIndex 0 is the channel shown as "Sensor 8"; 1 to 7 are shown with their own digit.
    QVERIFY2(saveOne(store, record("1", {"80", "10", "20", "30", "40", "50", "60", "70"})),
             qPrintable(store.lastError()));

    QCOMPARE(store.lastRowid(), 1);
    QCOMPARE(storedRows(path_),
             Rows{storedRow("1", {"10", "20", "30", "40", "50", "60", "70", "80"})});
    for (Channel channel : Channel::all())
        QCOMPARE(channel.fieldName(), tenFields.at(channel.index() == 0 ? 9 : channel.index() + 1));
}

void TestLogStore::shouldStoreRecordThatSqliteToolsReadAtOnce()
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        QSKIP("the sqlite3 command-line shell is not installed");
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY(saveOne(store, record("7", {"255", "1", "2", "3", "4", "5", "6", "7"})));

    // Read by another process while the store still holds the file open: the record is
    // committed when saveOne() returns, its serial a number and its time one SQLite can parse.
    QProcess shell;
    shell.start(sqlite3, {QStringLiteral("-bail"), path_,
                          QStringLiteral("SELECT typeof(Serial), Serial, "
                                         "strftime('%Y-%m-%d %H:%M:%f', \"Date/Time\"), "
                                         "typeof(\"Sensor8\"), \"Sensor8\" FROM daq")});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    QCOMPARE(shell.readAllStandardOutput(),
             QByteArray("integer|7|2026-12-21 23:59:59.123|integer|255\n"));
}

void TestLogStore::shouldStoreOnlySerialAndTimeForRecordWithoutReadings()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));

    QVERIFY2(saveOne(store, record("1")), qPrintable(store.lastError()));

    QCOMPARE(storedRows(path_), Rows{storedRow("1", QStringList(8, "NULL"))});
}

void TestLogStore::shouldLeaveEmptyReadingsToTheFieldDefaults()
{
    // Defaults show that an empty reading leaves its field out, rather than writing NULL.
    QVERIFY(runSql(path_, {R"(CREATE TABLE daq ("Serial" INTEGER, "Date/Time" TEXT,
                           "Sensor 1" INTEGER DEFAULT -1, "Sensor2" INTEGER DEFAULT -1,
                           "Sensor3" INTEGER DEFAULT -1, "Sensor4" INTEGER DEFAULT -1,
                           "Sensor5" INTEGER DEFAULT -1, "Sensor6" INTEGER DEFAULT -1,
                           "Sensor7" INTEGER DEFAULT -1, "Sensor8" INTEGER DEFAULT -1))"}));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));

    // Records of different shapes in turn, the first shape again, then once more with one
    // reading kept and one changed: each keeps its own.
    const QList<Readings> saved = {
        {"0", "", "", "", "200", "", "", ""}, {"1", "2", "3", "4", "5", "6", "7", "8"}, {},
        {"9", "", "", "", "0", "", "", ""},   {"9", "", "", "", "7", "", "", ""},
    };
    for (int i = 0; i < saved.size(); ++i) {
        QVERIFY2(saveOne(store, record(QString::number(i + 1), saved.at(i))),
                 qPrintable(store.lastError()));
        QCOMPARE(store.lastRowid(), i + 1);
    }

    QCOMPARE(storedRows(path_),
             (Rows{
                 storedRow("1", {"-1", "-1", "-1", "200", "-1", "-1", "-1", "0"}),
                 storedRow("2", {"2", "3", "4", "5", "6", "7", "8", "1"}),
                 storedRow("3", QStringList(8, "-1")),
                 storedRow("4", {"-1", "-1", "-1", "0", "-1", "-1", "-1", "9"}),
                 storedRow("5", {"-1", "-1", "-1", "7", "-1", "-1", "-1", "9"}),
             }));
}

void TestLogStore::shouldStoreTheSerialAsItsFieldTakesTheText_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("stored"); // as SQL's quote() gives it
    QTest::newRow("digits") << "12345"
                            << "12345";
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("no number, beyond ASCII") << "7½ Nº"
                                             << "'7½ Nº'";
    QTest::newRow("empty") << ""
                           << "''";
}

void TestLogStore::shouldStoreTheSerialAsItsFieldTakesTheText()
{
    QFETCH(QString, serial);
    QFETCH(QString, stored);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));

    QVERIFY2(saveOne(store, record(serial, {"", "1", "", "", "", "", "", ""})),
             qPrintable(store.lastError()));

    const Rows rows = storedRows(path_);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], stored);
    QCOMPARE(rows[0][2], "1");
}

void TestLogStore::shouldStoreEachRecordsOwnLocalTime_data()
{
    QTest::addColumn<QList<QDateTime>>("times");
    const auto at = [](int year, int month, int day, QTime time, int offsetSeconds = 0) {
        return QDateTime(QDate(year, month, day), time, Qt::OffsetFromUTC, offsetSeconds);
    };
    QTest::newRow("within a second, then into the next day") << QList<QDateTime>{
        at(2026, 12, 21, QTime(23, 59, 59, 0)), at(2026, 12, 21, QTime(23, 59, 59, 7)),
        at(2026, 12, 21, QTime(23, 59, 59, 999)), at(2026, 12, 22, QTime(0, 0, 0, 0)),
        at(2026, 12, 22, QTime(0, 0, 0, 45))};
    QTest::newRow("the same second of the day, a day apart") << QList<QDateTime>{
        at(2026, 3, 14, QTime(15, 9, 26, 535)), at(2026, 3, 15, QTime(15, 9, 26, 100))};
    // The wall clock's text at each reading's own offset from UTC.
    const QDateTime utc(QDate(2026, 10, 25), QTime(0, 59, 59, 500), Qt::UTC);
    QTest::newRow("one instant at two offsets")
        << QList<QDateTime>{utc.toOffsetFromUtc(7200), utc.toOffsetFromUtc(3600),
                            utc.addMSecs(1).toOffsetFromUtc(7200)};
    QTest::newRow("before 1970") << QList<QDateTime>{at(1969, 12, 31, QTime(23, 59, 59, 950)),
                                                     at(1969, 12, 31, QTime(23, 59, 59, 951)),
                                                     at(1970, 1, 1, QTime(0, 0, 0, 1))};
}

void TestLogStore::shouldStoreEachRecordsOwnLocalTime()
{
    QFETCH(QList<QDateTime>, times);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));

    std::vector<LogRecord> records;
    QStringList expected;
    for (const QDateTime &time : times) {
        records.push_back({QString::number(records.size() + 1), time, {}});
        expected << QLatin1Char('\'') + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                        QLatin1Char('\'');
    }
    QVERIFY2(store.saveRecs(records), qPrintable(store.lastError()));

    QStringList stored;
    for (const QStringList &row : storedRows(path_))
        stored << row[1];
    QCOMPARE(stored, expected);
}

void TestLogStore::shouldAcceptSerialsStoredBefore()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    const QStringList noReadings(8, "NULL");
    {
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QVERIFY(saveOne(store, record("1")));
        QVERIFY(saveOne(store, record("2")));

        // Delete All Records: clear, then reopen, then serials start again at 1.
        QVERIFY2(store.clearLog(), qPrintable(store.lastError()));
        QCOMPARE(storedRows(path_), Rows());
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        QVERIFY2(saveOne(store, record("1")), qPrintable(store.lastError()));
        QCOMPARE(storedRows(path_), Rows{storedRow("1", noReadings)});
    }

    // The next run starts again at the same serial.
    LogStore nextRun(path_);
    QVERIFY2(nextRun.openLog(), qPrintable(nextRun.lastError()));
    QVERIFY2(saveOne(nextRun, record("1")), qPrintable(nextRun.lastError()));
    QCOMPARE(storedRows(path_), (Rows{storedRow("1", noReadings), storedRow("1", noReadings)}));
}

void TestLogStore::shouldClearEmptyLog()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));

    QVERIFY2(store.clearLog(), qPrintable(store.lastError()));
    QVERIFY2(store.clearLog(), qPrintable(store.lastError()));

    QCOMPARE(storedRows(path_), Rows());
    QVERIFY2(saveOne(store, record("1")), qPrintable(store.lastError()));
    QCOMPARE(storedRows(path_).size(), 1);
}

void TestLogStore::shouldOpenFileWhosePathHoldsUriCharacters()
{
    // "%41" would turn into "A" if the path were not encoded for the URI.
    const QString folderName = QStringLiteral("log ü?#%41 &mode=ro;");
    QVERIFY(QDir(dir_->path()).mkdir(folderName));
    const QString path = dir_->filePath(folderName + QStringLiteral("/daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path, &error), qPrintable(error));

    LogStore store(path);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY2(saveOne(store, record("1", {"5", "", "", "", "", "", "", ""})),
             qPrintable(store.lastError()));

    QCOMPARE(storedRows(path),
             Rows{storedRow("1", {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "5"})});
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{folderName});
}

void TestLogStore::shouldKeepOneConnectionAcrossReopens()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    const qsizetype connectionsBefore = QSqlDatabase::connectionNames().size();
    {
        LogStore store(path_);
        // The dashboard's load opens twice, each reset once more; a save in between leaves a
        // prepared statement behind that the next open must let go of first.
        for (int open = 1; open <= 3; ++open) {
            QVERIFY2(store.openLog(), qPrintable(store.lastError()));
            QVERIFY2(saveOne(store, record(QString::number(open))), qPrintable(store.lastError()));
            QCOMPARE(QSqlDatabase::connectionNames().size(), connectionsBefore + 1);
        }
        QCOMPARE(storedRows(path_).size(), 3);
    }
    QCOMPARE(QSqlDatabase::connectionNames().size(), connectionsBefore);
}

void TestLogStore::shouldLeaveEveryRecordInTheFileItselfWhenClosed_data()
{
    QTest::addColumn<bool>("anotherProgramHoldsIt");
    QTest::newRow("the only program on the file") << false;
    QTest::newRow("another program holds the file open") << true;
}

void TestLogStore::shouldLeaveEveryRecordInTheFileItselfWhenClosed()
{
    QFETCH(bool, anotherProgramHoldsIt);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    const QString holder = QUuid::createUuid().toString();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        other.setDatabaseName(path_);
        // A read opens the write-ahead log's files, as any reader of the log does while the
        // program logs into it.
        if (anotherProgramHoldsIt)
            QVERIFY(other.open() && QSqlQuery(other).exec(QStringLiteral("SELECT 1 FROM daq")));
    }

    const int saved = 300; // fewer than the automatic checkpoint folds in: all in the -wal
    for (int serial = 1; serial <= saved; ++serial)
        QVERIFY2(saveOne(store, record(QString::number(serial))), qPrintable(store.lastError()));
    const QString wal = path_ + QStringLiteral("-wal");
    QVERIFY(QFileInfo(wal).size() > 0);
    store.closeLog();
    QVERIFY(!store.isOpen());

    // The file copied alone, as an operator mails it.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("daq.mdb"));
    QVERIFY(QFile::copy(path_, copy));
    // Bytes 18 and 19 of the header: 2 in WAL mode, 1 in rollback-journal mode.
    QCOMPARE(contentOf(copy).mid(18, 2),
             anotherProgramHoldsIt ? QByteArray("\x02\x02") : QByteArray("\x01\x01"));
    QCOMPARE(storedRows(copy).size(), saved);
    if (anotherProgramHoldsIt) {
        QCOMPARE(QFileInfo(wal).size(), 0); // its files stay while it holds them, emptied
    } else {
        QVERIFY(!QFile::exists(wal));
        QVERIFY(!QFile::exists(path_ + QStringLiteral("-shm")));
    }
    QSqlDatabase::database(holder, false).close();
    QSqlDatabase::removeDatabase(holder);

    // Closed is not gone: the next open goes on where the log ended.
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY2(saveOne(store, record(QString::number(saved + 1))), qPrintable(store.lastError()));
    QCOMPARE(store.lastRowid(), saved + 1);
    QCOMPARE(contentOf(path_).mid(18, 2), QByteArray("\x02\x02"));
}

void TestLogStore::shouldKeepWriteAheadLogSmallWhileTheGridReads()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    // As the grid's reader reads, on a read-only connection of its own.
    const QString gridConnection = LogFile::connectionName("grid");
    auto grid =
        std::make_unique<RecordQueries>(LogFile::addReadOnlyConnection(gridConnection, path_));
    QVERIFY(QSqlDatabase::database(gridConnection).isOpen());
    QVERIFY(grid->readFields());

    // Each record is one commit of a page or two; the automatic checkpoint folds the -wal into
    // the file once it holds 1000 pages, and the -wal is written again from its start, so it
    // never grows much beyond those pages, however long the log runs, while the grid reads
    // the newest records between saves.
    const qint64 pageFrame = 4096 + 24;
    const qint64 bound = 1100 * pageFrame;
    const QString wal = path_ + QStringLiteral("-wal");
    qint64 largest = 0;
    for (int serial = 1; serial <= 5000; ++serial) {
        QVERIFY2(saveOne(store,
                         record(QString::number(serial), {"1", "2", "3", "4", "5", "6", "7", "8"})),
                 qPrintable(store.lastError()));
        if (serial % 20 == 0)
            QCOMPARE(grid->fromRowid(serial - 19, 20)
                         .value_or(std::vector<RecordQueries::Record>())
                         .size(),
                     20);
        largest = qMax(largest, QFileInfo(wal).size());
    }
    QVERIFY2(largest <= bound, qPrintable(QString::number(largest)));
    grid.reset();
    QSqlDatabase::removeDatabase(gridConnection);
}

void TestLogStore::shouldBringWriteAheadLogBackToItsUsualSizeAfterALongRead()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    const QString wal = path_ + QStringLiteral("-wal");
    const qint64 usualBound = 1100 * (4096 + 24); // as while the grid reads, above

    // Another program's read holds its snapshot: no checkpoint may pass it, so the -wal grows
    // by every commit meanwhile.
    const QString reader = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), reader);
        db.setDatabaseName(path_);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next());
        QCOMPARE(query.value(0).toLongLong(), 0);
    }
    const Readings readings = {"1", "2", "3", "4", "5", "6", "7", "8"};
    qint64 serial = 0;
    std::vector<LogRecord> group;
    while (QFileInfo(wal).size() < 3 * usualBound) {
        group.clear();
        for (int i = 0; i < 1000; ++i)
            group.push_back(record(QString::number(++serial), readings));
        QVERIFY2(store.saveRecs(group), qPrintable(store.lastError()));
    }

    // The read ends; the next commit's checkpoint folds everything in, and the one after
    // starts the -wal again from its start.
    {
        QSqlDatabase db = QSqlDatabase::database(reader, false);
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("COMMIT")));
        db.close();
    }
    QSqlDatabase::removeDatabase(reader);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(saveOne(store, record(QString::number(++serial), readings)),
                 qPrintable(store.lastError()));
    QVERIFY2(QFileInfo(wal).size() <= usualBound,
             qPrintable(QString::number(QFileInfo(wal).size())));

    const Rows rows = storedRows(path_);
    QCOMPARE(rows.size(), serial);
    QCOMPARE(rows.front().front(), QStringLiteral("1"));
    QCOMPARE(rows.back().front(), QString::number(serial));
}

void TestLogStore::shouldRefuseFileThatIsNoUsableLog_data()
{
    QTest::addColumn<MakeFile>("makeFile");
    QTest::addColumn<QString>("reason");

    const auto withTable = [](const QString &columns) {
        return [columns](const QString &path) {
            return runSql(path, {QStringLiteral("CREATE TABLE daq (%1)").arg(columns)});
        };
    };
    const QString allButSensor5 = R"("Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3",
                                     "Sensor4", "Sensor6", "Sensor7", "Sensor8")";

    QTest::newRow("missing file") << MakeFile([](const QString &) { return true; })
                                  << "it does not exist";
    QTest::newRow("in a folder where no file can be made")
        << MakeFile([this](const QString &path) {
               QString error;
               return createLogFile(path, &error) && makeFolderReadOnly(QFileInfo(path).path());
           })
        << "its folder cannot be written, and the log needs to make daq.mdb-wal and daq.mdb-shm "
           "beside it";
    QTest::newRow("empty file") << MakeFile([](const QString &path) { return writeFile(path, {}); })
                                << "it has no table daq";
    QTest::newRow("text file") << MakeFile([](const QString &path) {
        return writeFile(path, "Serial;Date/Time\n1;21.12.2026 23:59:59\n");
    }) << "file is not a database";
    QTest::newRow("random bytes") << MakeFile([](const QString &path) {
        QByteArray bytes(8192, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        return writeFile(path, bytes);
    }) << "file is not a database";
    QTest::newRow("log cut after its first page") << MakeFile([](const QString &path) {
        QString error;
        return createLogFile(path, &error) &&
               runSql(path, {"INSERT INTO daq VALUES (1, '2026-12-21', 1, 2, 3, 4, 5, 6, 7, 8)"}) &&
               QFile::resize(path, 4096);
    }) << "database disk image is malformed";
    QTest::newRow("no table daq") << MakeFile([](const QString &path) {
        return runSql(path, {R"(CREATE TABLE log ("Serial", "Date/Time"))"});
    }) << "it has no table daq";
    QTest::newRow("table without Sensor5")
        << MakeFile(withTable(allButSensor5)) << R"(the table daq lacks the field "Sensor5")";
    QTest::newRow("Sensor 1 without its blank and no Date/Time")
        << MakeFile(withTable(R"("Serial", "Date", "Sensor1", "Sensor2", "Sensor3", "Sensor4",
                                 "Sensor5", "Sensor6", "Sensor7", "Sensor8")"))
        << R"(the table daq lacks the fields "Date/Time", "Sensor 1")";
}

void TestLogStore::shouldRefuseFileThatIsNoUsableLog()
{
    QFETCH(MakeFile, makeFile);
    QFETCH(QString, reason);
    if (!makeFile(path_)) {
        if (!readOnlyFolder_.isEmpty())
            QSKIP("the folder cannot be made read-only here (chattr needs a file system with "
                  "attributes)");
        QFAIL("the file could not be made");
    }
    const bool existed = QFile::exists(path_);
    const QByteArray before = contentOf(path_);

    LogStore store(path_);
    QVERIFY(!store.openLog());

    QVERIFY(!store.isOpen());
    QCOMPARE(store.lastError(),
             QStringLiteral("Cannot open the log file \"%1\": %2.").arg(path_, reason));
    QCOMPARE(QFile::exists(path_), existed);
    QCOMPARE(contentOf(path_), before);
}

void TestLogStore::shouldRefuseReadOnlyFile()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    if (!makeReadOnly(path_))
        QSKIP(
            "the file cannot be made read-only here (chattr needs a file system with attributes)");
    const QByteArray before = contentOf(path_);

    LogStore store(path_);
    QVERIFY(!store.openLog());

    QCOMPARE(
        store.lastError(),
        QStringLiteral("Cannot open the log file \"%1\": attempt to write a readonly database.")
            .arg(path_));
    QCOMPARE(contentOf(path_), before);
    // Nothing made beside it: a -shm of the file's mode would keep the log unusable after it
    // is made writable again.
    QVERIFY(!QFile::exists(path_ + QStringLiteral("-shm")));
    QVERIFY(!QFile::exists(path_ + QStringLiteral("-wal")));
}

void TestLogStore::shouldTellOfAFolderThisUserMayNotWrite_data()
{
    QTest::addColumn<bool>("closedByTheProgram");
    // SQLite says "unable to open database file" for the one, "attempt to write a readonly
    // database" for the other.
    QTest::newRow("a new log, in WAL mode") << false;
    QTest::newRow("closed by the program, in rollback-journal mode") << true;
}

void TestLogStore::shouldTellOfAFolderThisUserMayNotWrite()
{
    QFETCH(bool, closedByTheProgram);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    if (closedByTheProgram) {
        LogStore store(path_);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    }
    // The file anyone may write, its folder no one; root, whom modes do not stop, opens it as
    // the user nobody, as another account would.
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(path_, readable | writable));
    QVERIFY(QFile::setPermissions(dir_->path(), readable | enterable));
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(dir_->path(), readable | enterable | QFile::WriteOwner); });
    const bool asNobody = geteuid() == 0;
    // Real and effective both, since a check of access() goes by the real user; the saved one
    // lets the test be root again.
    if (asNobody)
        QVERIFY(setresuid(65534, 65534, 0) == 0);

    LogStore store(path_);
    const bool opened = store.openLog();
    if (asNobody)
        QVERIFY(setresuid(0, 0, 0) == 0);

    QVERIFY(!opened);
    QCOMPARE(store.lastError(),
             QStringLiteral("Cannot open the log file \"%1\": its folder cannot be written, and "
                            "the log needs to make daq.mdb-wal and daq.mdb-shm beside it.")
                 .arg(path_));
}

void TestLogStore::shouldSayWhyALogWithoutItsFolderIsMissing_data()
{
    QTest::addColumn<bool>("fileInTheWay"); // a file where the log's folder's folder must be
    QTest::addColumn<QString>("reason");    // with %1 for the test's folder
    QTest::newRow("the folder missing")
        << false << "it does not exist, nor does its folder \"%1/data/daq\"";
    // As a user's data folder that cannot be made: the log is then never there.
    QTest::newRow("a file in the folder's place")
        << true
        << "it does not exist, and its folder cannot be made: \"%1/data\" is a file, where a "
           "folder must be";
}

void TestLogStore::shouldSayWhyALogWithoutItsFolderIsMissing()
{
    QFETCH(bool, fileInTheWay);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (fileInTheWay)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("data")), "not a folder"));
    const QString path = dir.filePath(QStringLiteral("data/daq/daq.mdb"));

    LogStore store(path);
    QVERIFY(!store.openLog());

    QCOMPARE(store.lastError(), QStringLiteral("Cannot open the log file \"%1\": %2.")
                                    .arg(path, reason.arg(dir.path())));
}

void TestLogStore::shouldRefuseFileLockedByAnotherWriter_data()
{
    QTest::addColumn<bool>("ofAnotherProcess");
    // A connection of this process's own is none that the system names.
    QTest::newRow("held in this process") << false;
    QTest::newRow("held by another program") << true;
}

void TestLogStore::shouldRefuseFileLockedByAnotherWriter()
{
    QFETCH(bool, ofAnotherProcess);
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    std::unique_ptr<WriteLock> lock;
    std::unique_ptr<LockHolder> holder;
    if (ofAnotherProcess) {
        holder = std::make_unique<LockHolder>(path_);
        QVERIFY(holder->isHeld());
    } else {
        lock = std::make_unique<WriteLock>(path_);
        QVERIFY(lock->isHeld());
    }

    // Waits out the store's busy timeout first.
    LogStore store(path_, lockOutlastedMs);
    QVERIFY(!store.openLog());

    QVERIFY(store.lastFailureWasHeld());
    const QString holderNamed =
        ofAnotherProcess ? QStringLiteral(" (holdlock, process %1)").arg(holder->pid()) : QString();
    QCOMPARE(store.lastError(),
             QStringLiteral("Cannot open the log file \"%1\": it is held by another program%2.")
                 .arg(path_, holderNamed));
}

void TestLogStore::shouldKeepStoredRecordsWhenWritesFailOnLock()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_, lockOutlastedMs);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY(saveOne(store, record("1", {"5", "", "", "", "", "", "", ""})));
    QVERIFY(saveOne(store, record("2", {"6", "", "", "", "", "", "", ""})));
    const Rows stored = storedRows(path_);
    QCOMPARE(stored.size(), 2);

    {
        WriteLock lock(path_);
        QVERIFY(lock.isHeld());
        QVERIFY(!saveOne(store, record("3", {"7", "", "", "", "", "", "", ""})));
        QCOMPARE(store.lastError(),
                 QStringLiteral("Cannot save a record in the log file \"%1\": it is held by another program.")
                     .arg(path_));
        QVERIFY(!store.clearLog());
        QCOMPARE(
            store.lastError(),
            QStringLiteral("Cannot delete the records of the log file \"%1\": it is held by another program.")
                .arg(path_));
    }
    QCOMPARE(storedRows(path_), stored);

    // Once the other writer lets go, the same open store goes on saving.
    QVERIFY2(saveOne(store, record("3", {"7", "", "", "", "", "", "", ""})),
             qPrintable(store.lastError()));
    QCOMPARE(storedRows(path_), stored + Rows{storedRow("3", {"NULL", "NULL", "NULL", "NULL",
                                                              "NULL", "NULL", "NULL", "7"})});
}

void TestLogStore::shouldCloseWhenReopenFails()
{
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QVERIFY(QFile::rename(path_, dir_->filePath(QStringLiteral("moved.mdb"))));

    QVERIFY(!store.openLog());

    // No record goes to the file opened before, which may no longer be the log.
    QVERIFY(!store.isOpen());
    QVERIFY(!saveOne(store, record("1")));
    QCOMPARE(
        store.lastError(),
        QStringLiteral("Cannot save a record in the log file \"%1\": it is not open.").arg(path_));
    QVERIFY(!store.clearLog());
    QCOMPARE(store.lastError(),
             QStringLiteral("Cannot delete the records of the log file \"%1\": it is not open.")
                 .arg(path_));
    QVERIFY(!QFile::exists(path_));
}

QTEST_GUILESS_MAIN(TestLogStore)
#include "tst_logstore.moc"
