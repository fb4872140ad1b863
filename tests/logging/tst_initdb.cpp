// daq-initdb as an installer runs it: a new empty log, and no existing file ever touched.
#include "logging/logstore.h"
#include "tests/support/saveone.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
using MakeFile = std::function<bool(const QString &path)>;

struct Run {
    int exitCode = -1;
    QString standardError;
};

Run runInitdb(const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(qEnvironmentVariable("DAQ_BIN_DIR") + QStringLiteral("/daq-initdb"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// The columns of a table as "name type", in the table's order.
QStringList columnsOf(const QString &path, const QString &table = QStringLiteral("daq"))
{
    const QString connection = QUuid::createUuid().toString();
    QStringList columns;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        const bool prepared =
            db.open() &&
            query.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        query.addBindValue(table);
        if (prepared && query.exec()) {
            while (query.next())
                columns << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return columns;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

Q_DECLARE_METATYPE(MakeFile)

class TestInitdb : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void shouldCreateEmptyLogThatTheStoreOpens();
    void shouldLeaveExistingPathAsItIs_data();
    void shouldLeaveExistingPathAsItIs();
    void shouldFailWhenPathCannotBeMade();
    void shouldAskForExactlyOnePath_data();
    void shouldAskForExactlyOnePath();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestInitdb::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
}

void TestInitdb::shouldCreateEmptyLogThatTheStoreOpens()
{
    const Run run = runInitdb({path_}, dir_->path());

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QString());
    // In rollback-journal mode (bytes 18 and 19 of the header), as a closed log is, and
    // alone: it opens read-only anywhere.
    QFile made(path_);
    QVERIFY(made.open(QIODevice::ReadOnly));
    QCOMPARE(made.read(20).mid(18, 2), QByteArray("\x01\x01"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"daq.mdb"});
    QCOMPARE(columnsOf(path_),
             (QStringList{"Serial INTEGER", "Date/Time TEXT", "Sensor 1 INTEGER", "Sensor2 INTEGER",
                          "Sensor3 INTEGER", "Sensor4 INTEGER", "Sensor5 INTEGER",
                          "Sensor6 INTEGER", "Sensor7 INTEGER", "Sensor8 INTEGER"}));
    // The channel settings' table is there, empty: every record reads as raw until a change.
    QCOMPARE(columnsOf(path_, QStringLiteral("channel_settings")).size(), 12);
    QVERIFY(columnsOf(path_, QStringLiteral("channel_settings")).contains("ticked INTEGER"));
    LogStore store(path_);
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    QCOMPARE(store.settingsInForce(), defaultChannelSettings());
    QVERIFY2(store.clearLog(), qPrintable(store.lastError()));
}

void TestInitdb::shouldLeaveExistingPathAsItIs_data()
{
    QTest::addColumn<MakeFile>("makePath");

    QTest::newRow("log with a record") << MakeFile([](const QString &path) {
        LogStore store(path);
        return runInitdb({path}, {}).exitCode == 0 && store.openLog() &&
               saveOne(store, LogRecord{"1", QDateTime::currentDateTime(), {}});
    });
    QTest::newRow("text file") << MakeFile([](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("not a log\n") > 0;
    });
    QTest::newRow("empty file") << MakeFile(
        [](const QString &path) { return QFile(path).open(QIODevice::WriteOnly); });
    QTest::newRow("folder") << MakeFile([](const QString &path) { return QDir().mkdir(path); });
    // Following the link would create its target.
    QTest::newRow("link to nowhere") << MakeFile(
        [](const QString &path) { return QFile::link(path + QStringLiteral(".target"), path); });
}

void TestInitdb::shouldLeaveExistingPathAsItIs()
{
    QFETCH(MakeFile, makePath);
    QVERIFY(makePath(path_));
    const QDir dir(dir_->path());
    const QStringList entriesBefore = dir.entryList(QDir::AllEntries | QDir::System);
    const QByteArray contentBefore = contentOf(path_);

    const Run run = runInitdb({path_}, dir_->path());

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(
        run.standardError,
        QStringLiteral("daq-initdb: \"%1\" exists already; it is left as it is.\n").arg(path_));
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::System), entriesBefore);
    QCOMPARE(contentOf(path_), contentBefore);
}

void TestInitdb::shouldFailWhenPathCannotBeMade()
{
    const QString path = dir_->filePath(QStringLiteral("no such folder/daq.mdb"));

    const Run run = runInitdb({path}, dir_->path());

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith(
                 QStringLiteral("daq-initdb: Cannot create \"%1\": ").arg(path)),
             qPrintable(run.standardError));
    QVERIFY(!QFileInfo::exists(path));
}

void TestInitdb::shouldAskForExactlyOnePath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("two") << QStringList{"a.mdb", "b.mdb"};
    // An option it does not know names no file to create.
    QTest::newRow("an option") << QStringList{"--force"};
}

void TestInitdb::shouldAskForExactlyOnePath()
{
    QFETCH(QStringList, arguments);

    const Run run = runInitdb(arguments, dir_->path());

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.standardError.startsWith(QStringLiteral("daq-initdb: ")) &&
                 run.standardError.endsWith(QStringLiteral("\nTry 'daq-initdb --help'.\n")),
             qPrintable(run.standardError));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestInitdb)
#include "tst_initdb.moc"
