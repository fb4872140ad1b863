// daq-trend run as a program: its CSV, its refusals of wrong command lines and of targets over
// the log, a log read where it lies and left alone, and each record told under its settings.

#include "tests/support/saveone.h"
#include "tests/support/writelock.h"
#include "trend/channels.h"
#include "trend/csvexport.h"
#include "trend/linethinning.h"
#include "trend/plotgaps.h"
#include "trend/storedtimes.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"
#include "trendrows.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

// Runs daq-trend on small logs that each test builds in its own temporary folder, then checks the
// exit code, the messages and the bytes left on disk. A method ending in _data fills a table, and
// Qt Test calls the method of the same name once for each row, so the column names must match
// those that QFETCH asks for. Exit code 0 means the CSV was written, 1 that the log or the target
// was refused, and 2 that the command line was wrong. The tests that change permissions read the
// log as a user who may not write, and the last one runs the README's join instead of the program.
class TestTrendCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void csv_data();
    void csv();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void neverWritesOverTheLog_data();
    void neverWritesOverTheLog();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void closedLogIsReadWhereItLiesAndLeftAlone_data();
    void closedLogIsReadWhereItLiesAndLeftAlone();
    void logInWalModeWhereNoneMayWriteIsRefusedForItsFolder();
    void csvTellsEachRecordUnderItsSettings_data();
    void csvTellsEachRecordUnderItsSettings();
    void readmeJoinTellsEachRecordUnderItsSettings();
};

void TestTrendCommandLine::csv_data()
{
    // Arguments put before the log's path; an empty list sets no bounds.
    QTest::addColumn<QStringList>("range");
    // Both rowids are included in the expected output.
    QTest::addColumn<qint64>("firstRowid");
    QTest::addColumn<qint64>("lastRowid");

    // The records are 10 ms apart from 2026-12-22 14:00:00.010 (rowid 1) to 14:00:10.000.
    QTest::newRow("whole log") << QStringList() << qint64(1) << qint64(1000);
    // A record's rowid is its time in units of 10 ms: 1.000 s is rowid 100 and 2.000 s is rowid
    // 200, so 101 records come out.
    QTest::newRow("both ends as stored, included")
        << QStringList{"--from", "2026-12-22 14:00:01.000", "--to", "2026-12-22 14:00:02.000"}
        << qint64(100) << qint64(200);
    // An end cut short stands for each time that begins with it, so the same text at both ends
    // covers 3.000 s to 3.990 s, rowids 300 to 399.
    QTest::newRow("leading parts: a whole second")
        << QStringList{"--from", "2026-12-22 14:00:03", "--to", "2026-12-22 14:00:03"}
        << qint64(300) << qint64(399);
    // 00.5 covers 00.500 to 00.590, so the last record is rowid 59, not 50.
    QTest::newRow("to alone, a leading part")
        << QStringList{"--to", "2026-12-22 14:00:00.5"} << qint64(1) << qint64(59);
    QTest::newRow("from alone, an hour")
        << QStringList{"--from", "2026-12-22 14"} << qint64(1) << qint64(1000);
    // The log stores a space between date and time, so the T has to be taken as that space before
    // the texts are matched. The end 01.5 reaches to 01.590, rowid 159.
    QTest::newRow("ISO 8601 with T, the same times")
        << QStringList{"--from", "2026-12-22T14:00:01", "--to", "2026-12-22T14:00:01.5"}
        << qint64(100) << qint64(159);
    // The end "14:00:0" is a beginning of the start "14:00:05" and sorts before it as plain text,
    // yet it reaches to 09.990, rowid 999. A bare comparison of the two texts would refuse this
    // range as reversed; record 1000, at 10.000, stays out.
    QTest::newRow("from inside the ten seconds that to names")
        << QStringList{"--from", "2026-12-22 14:00:05", "--to", "2026-12-22 14:00:0"} << qint64(500)
        << qint64(999);
}

void TestTrendCommandLine::csv()
{
    QFETCH(QStringList, range);
    QFETCH(qint64, firstRowid);
    QFETCH(qint64, lastRowid);
    QList<Row> rows = steadyRows(1, 1000);
    // Texts that need quoting, stored where a reading goes; they come out as stored.
    rows[149].readings[0] = QStringLiteral("a,b");
    // The line break inside this field is why the result is read with csvRows and not split at
    // line ends. The three altered rows are rowids 150 to 152, so of the ranges only those that
    // span them test the quoting.
    rows[150].readings[0] = QStringLiteral("say \"hi\"\r\nthen go");
    rows[151].readings[0] = QStringLiteral("");
    const Log log(rows);
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));

    const Run run = runTrend(QStringList{"--csv", csvPath} + range + QStringList{log.path});
    QVERIFY2(run.exitCode == 0, run.errors);
    const QJsonArray read = csvRows(csvPath);
    // The header comes first, then the records with both ends counted: for 100 to 200 that is 1 +
    // 101 = 102 rows.
    QCOMPARE(read.size(), 1 + lastRowid - firstRowid + 1);
    QCOMPARE(read.first().toArray().toVariantList(),
             QVariantList({"Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3", "Sensor4",
                           "Sensor5", "Sensor6", "Sensor7", "Sensor8"}));
    // Rowids count from 1 and the list from 0, hence rowid - 1; in the CSV the header takes index
    // 0, so the first record of the range is at index 1.
    for (qint64 rowid = firstRowid; rowid <= lastRowid; ++rowid) {
        const Row &row = rows[rowid - 1];
        const QStringList expected = QStringList{QString::number(rowid), row.time} + row.readings;
        // Both sides become lists of variants holding text, so a reading must match character for
        // character and not just as a number.
        QCOMPARE(read.at(rowid - firstRowid + 1).toArray().toVariantList(),
                 QVariant(expected).toList());
    }
}

void TestTrendCommandLine::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Built from the program's own list of accepted forms, so a change to that list needs no
    // change here.
    const QString notATime = QStringLiteral(" is not a time; give ") +
                             QLatin1StringView(CsvExport::acceptedTimeForms) + u'.';
    QTest::newRow("a time of day alone")
        << QStringList{"--from", "14:00"} << "--from \"14:00\"" + notATime;
    QTest::newRow("day first") << QStringList{"--from", "22.12.2026"}
                               << "--from \"22.12.2026\"" + notATime;
    QTest::newRow("slashes") << QStringList{"--to", "2026/12/22"}
                             << "--to \"2026/12/22\"" + notATime;
    QTest::newRow("a word") << QStringList{"--from", "yesterday"}
                            << "--from \"yesterday\"" + notATime;
    // An end given as empty text is a wrong time and must not pass for an option that was left
    // out.
    QTest::newRow("an empty end") << QStringList{"--to="} << "--to \"\"" + notATime;
    QTest::newRow("from after to")
        << QStringList{"--from", "2026-12-22 14:00:04", "--to", "2026-12-22 14:00:03"}
        << "--from \"2026-12-22 14:00:04\" is after --to \"2026-12-22 14:00:03\".";
    // The ends may differ in length: the 23rd begins at midnight, after the last moment of hour 23
    // on the 22nd.
    QTest::newRow("from a day after the hour that to names")
        << QStringList{"--from", "2026-12-23", "--to", "2026-12-22T23"}
        << "--from \"2026-12-23\" is after --to \"2026-12-22T23\".";
}

void TestTrendCommandLine::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Log log(steadyRows(1, 10));
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));

    // The arguments go before the log's path, and the log itself is sound, so the command line
    // alone is at fault.
    const Run run = runTrend(QStringList{"--csv", csvPath} + arguments + QStringList{log.path});

    QCOMPARE(run.exitCode, 2);
    // The whole of the error output is compared, so a further warning or a second message fails
    // the test too.
    QCOMPARE(QString::fromUtf8(run.errors),
             "daq-trend: " + message + "\nTry 'daq-trend --help'.\n");
    // A wrong command line must be refused before the target is created.
    QVERIFY(!QFileInfo::exists(csvPath));
}

void TestTrendCommandLine::neverWritesOverTheLog_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");

    // Names in the log's folder; "@" makes a link to the log there first, "~" a symbolic one.
    QTest::newRow("the log") << "daq.mdb"
                             << "it is the log";
    // Needs the folder "sub", which the test makes first. The text of the path differs from the
    // log's, so comparing paths as written would not find the match.
    QTest::newRow("the log, spelled another way") << "./sub/../daq.mdb"
                                                  << "it is the log";
    // A hard link is a second name of equal standing for the same file, so resolving the path does
    // not lead back to daq.mdb; the file's identity has to be compared.
    QTest::newRow("a hard link to the log") << "@copy.csv"
                                            << "it is the log";
    QTest::newRow("a symbolic link to the log") << "~copy.csv"
                                                << "it is the log";
    // SQLite looks for this name and the two below beside a database, so a CSV written there could
    // be taken for a part of the log.
    QTest::newRow("its write-ahead log") << "daq.mdb-wal"
                                         << "it is daq.mdb-wal";
    QTest::newRow("its shared memory") << "daq.mdb-shm"
                                       << "it is daq.mdb-shm";
    QTest::newRow("its rollback journal") << "daq.mdb-journal"
                                          << "it is daq.mdb-journal";
    // The program sees only "-" here and has to find out which file its standard output goes to.
    QTest::newRow("standard output sent to the log") << "-"
                                                     << "it is the log";
}

void TestTrendCommandLine::neverWritesOverTheLog()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    const Log log(steadyRows(1, 1000));
    QDir folder(log.folder.path());
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    if (target.startsWith(u'@') || target.startsWith(u'~')) {
        const QString link = folder.filePath(target.mid(1));
        // ::link makes the hard link and reports success as 0; QFile::link makes the symbolic one
        // and reports true.
        QVERIFY(target.startsWith(u'@') ? ::link(qPrintable(log.path), qPrintable(link)) == 0
                                        : QFile::link(log.path, link));
        // From here on target is a full path, as the program is to receive it; "-" alone stays as
        // it is.
        target = link;
    } else if (target != u"-") {
        target = folder.filePath(target);
    }
    QFile file(log.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Listed after the folder and the link have been made, so that a later difference can only
    // come from the run.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::System);

    // The second argument sends the program's standard output to the log itself. The bytes
    // compared below also show that the redirection has not emptied it.
    const Run run = target == u"-" ? runTrend({"--csv", "-", log.path}, log.path)
                                   : runTrend({"--csv", target, log.path});

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.startsWith("daq-trend: Will not write the CSV to ") &&
                 run.errors.contains(reason.toUtf8()),
             run.errors);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
    // Compared before TrendSource opens the log below, so that nothing the opening may leave in
    // the folder is counted against the run.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::System), entries);
    TrendSource source(log.path);
    QVERIFY2(source.open(), qPrintable(source.error()));
    // Record 1000 lies 1000 x 10 ms after 14:00:00, at 14:00:10.000; reading it shows that the log
    // still works as a database.
    QCOMPARE(source.lastRowid(), 1000);
    QCOMPARE(source.recordUpTo(1000)->dateTime, QStringLiteral("2026-12-22 14:00:10.000"));
}

void TestTrendCommandLine::failedExportKeepsTheOldFile_data()
{
    QTest::addColumn<int>("records");
    // Counted back from the end of the file, 1 being the last page; 0 leaves the log undamaged.
    QTest::addColumn<int>("damagedPageFromTheEnd");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no records") << 0 << 0 << "holds no records";
    QTest::newRow("a page near the end damaged, found after thousands of rows")
        << 5000 << 3 << "database disk image is malformed";
}

void TestTrendCommandLine::failedExportKeepsTheOldFile()
{
    QFETCH(int, records);
    QFETCH(int, damagedPageFromTheEnd);
    QFETCH(QString, reason);
    const Log log(steadyRows(1, records));
    // The file is closed at the end of this block, which puts the damage on disk before the
    // program reads the log.
    if (damagedPageFromTheEnd > 0) {
        QFile file(log.path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Has to be the page size of the log's database; with another size the bytes would fall
        // across page borders.
        const qint64 page = 4096;
        // Pages count from 0 here: in a file of 100 pages, 3 from the end is page 97, at offset 97
        // x 4096, with two whole pages after it.
        QVERIFY(file.seek((file.size() / page - damagedPageFromTheEnd) * page));
        QVERIFY(file.write(QByteArray(page, '\xff')) == page);
    }
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));
    // Unlike anything the export would write, so even a partial overwrite shows in the comparison.
    const QByteArray old("Serial,Date/Time\r\n1,an export of last week\r\n");
    QVERIFY(writeFile(csvPath, old));
    // Any file of the export's own that is left would be named after the target.
    const QStringList exportFilter{QStringLiteral("out.csv*")};
    const QStringList entries = QDir(log.folder.path()).entryList(exportFilter, QDir::Files);

    const Run run = runTrend({"--csv", csvPath, log.path});

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(reason.toUtf8()), run.errors);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The damage turns up only after many rows have been read, so the export has to keep those
    // rows away from the target until it has them all.
    QCOMPARE(csv.readAll(), old);
    QCOMPARE(QDir(log.folder.path()).entryList(exportFilter, QDir::Files), entries);
}

void TestTrendCommandLine::closedLogIsReadWhereItLiesAndLeftAlone_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("copied where the reader may not write") << false;
    QTest::newRow("in a folder the reader may write") << true;
}

void TestTrendCommandLine::closedLogIsReadWhereItLiesAndLeftAlone()
{
    QFETCH(bool, folderWritable);
    // Permissions do not hold root back, so as root the test needs setpriv to run the programs as
    // another user.
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("root reads any folder, and setpriv is not there to read as another user");
    // The reader as another user runs the system's Python, which every user may run.
    const QString python =
        geteuid() == 0 ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");

    // A log that the program wrote and closed.
    const Log log;
    const QList<Row> rows = steadyRows(1, 50);
    {
        // A block of its own, so that the store is closed and destroyed before the file is copied.
        // Only daq.mdb is copied, and anything still held in a file beside it would be missing
        // from the copy.
        LogStore store(log.path);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        for (const Row &row : rows) {
            Readings readings;
            // A Row lists its readings by line and Readings is indexed by channel, so each one is
            // moved through channelOf.
            for (int line = 0; line < TrendChannels::count; ++line)
                readings[TrendChannels::channelOf(line)] = row.readings.at(line);
            const QDateTime time = QDateTime::fromString(row.time, "yyyy-MM-dd HH:mm:ss.zzz");
            QVERIFY2(saveOne(store, {QString::number(row.rowid), time, readings}),
                     qPrintable(store.lastError()));
        }
        store.closeLog();
    }

    // Copied alone, as an operator hands it on, into a folder of another's.
    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("shared"));
    const QString copy = QDir(folder).filePath(QStringLiteral("daq.mdb"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::copy(log.path, copy));
    // Execute permission on a folder is what lets a user enter it and reach the files inside.
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                     QFile::ExeGroup | QFile::ExeOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // The parent has to be opened as well, since another user must pass through it to reach the
    // folder in it.
    QVERIFY(QFile::setPermissions(place.path(), all));
    // The copy is read-only in both rows, so that the folder's permissions are the only difference
    // between them.
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(folder, folderWritable ? all | writable : all));
    // Writable again at the end, so that the temporary folder can be removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, all | writable); });
    // Makes a new QDir at each call, so that it lists the folder as it is then and not as first
    // read.
    const auto leftBeside = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };

    const auto [pythonExit, printed] =
        runAsReader(python, {QStringLiteral("-c"), readmeExample}, folder);
    QVERIFY2(pythonExit == 0, printed);
    // The example prints one line for each record, 50 in all.
    QCOMPARE(printed.count('\n'), rows.size());
    QVERIFY(printed.startsWith("1 2026-12-22 14:00:00.010 ["));
    // Nothing may stay beside the log even where the folder is writable and SQLite could make its
    // files there.
    QCOMPARE(leftBeside(), QStringList{"daq.mdb"});

    // The second value holds what the program printed: the CSV here, or the reason shown if the
    // run fails.
    const auto [trendExit, csv] =
        runAsReader(trendProgram(), {QStringLiteral("--csv"), QStringLiteral("-"), copy}, folder);
    QVERIFY2(trendExit == 0, csv);
    QCOMPARE(csv.count('\n'), 1 + rows.size());
    QVERIFY(csv.contains(rows.last().time.toUtf8()));
    QCOMPARE(leftBeside(), QStringList{"daq.mdb"});
}

void TestTrendCommandLine::logInWalModeWhereNoneMayWriteIsRefusedForItsFolder()
{
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("root reads any folder, and setpriv is not there to read as another user");
    // A log left in WAL mode (by a program that was killed), copied alone: SQLite needs its
    // -shm to read it, and cannot make one there.
    const Log log(steadyRows(1, 5));
    // SQLite records WAL mode in the database file itself, so the copy carries it along without
    // any file beside it.
    QVERIFY(runSql(log.path, {QStringLiteral("PRAGMA journal_mode=WAL")}));
    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("shared"));
    const QString copy = QDir(folder).filePath(QStringLiteral("daq.mdb"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::copy(log.path, copy));
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                     QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(place.path(), all));
    // Readable and enterable but not writable, so the -shm file that WAL mode needs cannot be
    // created.
    QVERIFY(QFile::setPermissions(folder, all));
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(folder, all | QFile::WriteOwner); });

    const auto [exitCode, errors] =
        runAsReader(trendProgram(), {QStringLiteral("--csv"), QStringLiteral("-"), copy}, folder);
    QCOMPARE(exitCode, 1);
    // The message has to blame the folder and name both files, as the log itself may be read.
    QCOMPARE(errors, QStringLiteral("daq-trend: Cannot read \"%1\": its folder cannot be written, "
                                    "and the log needs to make daq.mdb-wal and daq.mdb-shm beside "
                                    "it.\n")
                         .arg(copy)
                         .toUtf8());
}

void TestTrendCommandLine::csvTellsEachRecordUnderItsSettings_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("options");
    // The whole file, byte for byte. In the first row Supply's raw 2 and 51 fit 5 - raw x 5 / 255,
    // giving 4.96 and 4.00 at two decimals, while record 1 has its count 100 in Sensor2 and an
    // empty Supply field.
    QTest::addColumn<QByteArray>("csv");
    // Record 1's Supply was raw, not in volts: its value stays out of the volts' column.
    QTest::newRow("settings changed mid-log")
        << QStringList{threeRecords, settingsChangedMidLog} << QStringList()
        << QByteArray("Serial,Date/Time,Sensor 1,Boiler (°C),Sensor2,Supply (V),Flow,"
                      "Sensor 4,Sensor 5,Sensor 6,Sensor 7,Sensor 8\r\n"
                      "1,2026-12-24 18:00:00.000,150,15.0,100,,3,4,5,6,7,\r\n"
                      "2,2026-12-24 18:00:00.010,255,25.5,2,4.96,3,4,5,6,7,0\r\n"
                      "3,2026-12-24 18:00:00.020,0,-10.0,51,4.00,3,4,5,6,7,1\r\n");
    // The settings are there but --raw leaves them out, so the output equals that of a log without
    // any.
    QTest::newRow("--raw") << QStringList{threeRecords, settingsChangedMidLog}
                           << QStringList{"--raw"} << rawCsv;
    QTest::newRow("a log from before the settings")
        << QStringList{threeRecords, noSettingsTable} << QStringList() << rawCsv;
    QTest::newRow("no settings made") << QStringList{threeRecords} << QStringList() << rawCsv;
}

void TestTrendCommandLine::csvTellsEachRecordUnderItsSettings()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, options);
    const Log log;
    QVERIFY(runSql(log.path, statements));
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));

    const Run run = runTrend(options + QStringList{"--csv", csvPath, log.path});

    QVERIFY2(run.exitCode == 0, run.errors);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // QTEST takes the expected value from the column "csv" itself, so no QFETCH is needed for it.
    QTEST(csv.readAll(), "csv");
}

void TestTrendCommandLine::readmeJoinTellsEachRecordUnderItsSettings()
{
    const Log log;
    QVERIFY(runSql(log.path, {threeRecords, settingsChangedMidLog}));
    QStringList told;
    {
        // The block ends the lives of db and query before removeDatabase, which requires that
        // nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "reader");
        db.setDatabaseName(log.path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(readmeJoin), qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList fields;
            // Column 1 of the query is passed over; the six others are those listed below.
            for (const int field : {0, 2, 3, 4, 5, 6})
                fields << query.value(field).toString();
            // NULL turns into empty text but keeps its place, so a missing unit shows as two
            // spaces in a row.
            told << fields.join(u' ');
        }
    }
    QSqlDatabase::removeDatabase("reader");
    // Serial, channel, raw, name, unit and value: as the CSV tells them, and a raw count where
    // the CSV's column holds another unit.
    QCOMPARE(told.size(), 3 * 8);
    QCOMPARE(told.mid(0, 3),
             QStringList({"1 1 150 Boiler °C 15", "1 2 100 Sensor 2  100", "1 3 3 Flow  3"}));
    QCOMPARE(told.mid(8, 2), QStringList({"2 1 255 Boiler °C 25.5", "2 2 2 Supply V 4.96"}));
    // The query returns numbers, so trailing zeros are gone: -10 and 4 here where the CSV has
    // -10.0 and 4.00.
    QCOMPARE(told.mid(16, 2), QStringList({"3 1 0 Boiler °C -10", "3 2 51 Supply V 4"}));
    // Record 1 has no reading on channel 8: raw count, unit and value are all empty and only the
    // name remains.
    QCOMPARE(told.at(7), "1 8  Sensor 8  ");
}

QTEST_GUILESS_MAIN(TestTrendCommandLine)
#include "tst_trendcommandline.moc"
