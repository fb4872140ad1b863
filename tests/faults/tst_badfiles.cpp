// The whole program started on a log file it cannot use: one message, no dashboard, and the file
// exactly as it was.
#include "session/dashboardsession.h"
#include "windows/mainwindow.h"

#include "logging/logschema.h"
#include "tests/support/logfiles.h"
#include "tests/support/ptypair.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/smalldisk.h"
#include "tests/support/writelock.h"
#include "windows/dashboardwindow.h"
#include "windows/messagebox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>
#include <random>

namespace {
using MakeFile = std::function<bool(const QString &path)>;

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

bool logWith(const QString &path, const QStringList &statements)
{
    QString error;
    return createLogFile(path, &error) && runSql(path, statements);
}

// A log of a thousand records, over many pages of the file.
const QString thousandRecords =
    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                   "INSERT INTO daq (\"Serial\", \"Date/Time\", \"Sensor 1\") "
                   "SELECT i, '2026-12-21 10:00:00.000', i % 256 FROM n");

} // namespace

Q_DECLARE_METATYPE(MakeFile)

class TestBadFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldRefuseLogWithOneMessageAndLeaveItUntouched_data();
    void shouldRefuseLogWithOneMessageAndLeaveItUntouched();

private:
    bool makeReadOnly(const QString &path);
    bool makeFolderReadOnly(const QString &path);
    bool lock(const QString &path);
    // Puts the folder on a small disk, with a log of a thousand records at path, and fills it.
    bool fillDiskUnder(const QString &path);

    std::unique_ptr<QTemporaryDir> dir_;
    QString log_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<WriteLock> lock_;
    QString readOnlyFile_;
    QString readOnlyFolder_;
    std::unique_ptr<SmallDisk> disk_;
    QString skipReason_; // why a file could not be made as the row asks
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<MainWindow> frame_;
    QList<Messages::Request> boxes_;
};

void TestBadFiles::init()
{
    // /tmp is a file system with attributes here, which the read-only row needs.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    log_ = dir_->filePath(QStringLiteral("daq.mdb"));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    skipReason_.clear();
    boxes_.clear();
    Messages::setHandler([this](const Messages::Request &request) {
        boxes_ << request;
        return int(Messages::Ok);
    });
}

void TestBadFiles::cleanup()
{
    frame_.reset();
    session_.reset();
    lock_.reset();
    if (!readOnlyFile_.isEmpty()) {
        makeWritable(readOnlyFile_);
        readOnlyFile_.clear();
    }
    if (!readOnlyFolder_.isEmpty()) {
        makeFolderWritable(readOnlyFolder_);
        readOnlyFolder_.clear();
    }
    disk_.reset();
    pty_.reset();
    dir_.reset();
    Messages::setHandler({});
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

bool TestBadFiles::makeReadOnly(const QString &path)
{
    readOnlyFile_ = path;
    const bool made = ::makeReadOnly(path);
    if (!made)
        skipReason_ = QStringLiteral("the log cannot be made read-only here (chattr +i needs a "
                                     "file system with attributes)");
    return made;
}

bool TestBadFiles::makeFolderReadOnly(const QString &path)
{
    readOnlyFolder_ = path;
    const bool made = ::makeFolderReadOnly(path);
    if (!made)
        skipReason_ = QStringLiteral("the folder cannot be made read-only here (chattr +i needs "
                                     "a file system with attributes)");
    return made;
}

bool TestBadFiles::fillDiskUnder(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    disk_ = std::make_unique<SmallDisk>(folder);
    if (!disk_->isMounted()) {
        skipReason_ = disk_->error();
        return false;
    }
    return logWith(path, {thousandRecords}) &&
           disk_->fillUp(QDir(folder).filePath(QStringLiteral("filler")));
}

bool TestBadFiles::lock(const QString &path)
{
    lock_ = std::make_unique<WriteLock>(path);
    return lock_->isHeld();
}

void TestBadFiles::shouldRefuseLogWithOneMessageAndLeaveItUntouched_data()
{
    QTest::addColumn<MakeFile>("makeFile");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << MakeFile([](const QString &) { return true; })
                             << "it does not exist";
    QTest::newRow("in a read-only folder") << MakeFile([this](const QString &path) {
        return logWith(path, {thousandRecords}) && makeFolderReadOnly(QFileInfo(path).path());
    }) << "its folder cannot be written, and the log needs to make daq.mdb-wal and daq.mdb-shm";
    QTest::newRow("on a full disk")
        << MakeFile([this](const QString &path) { return fillDiskUnder(path); })
        << "the disk that holds it is full";
    QTest::newRow("empty") << MakeFile([](const QString &path) { return writeFile(path, {}); })
                           << "no table daq";
    QTest::newRow("text") << MakeFile([](const QString &path) {
        return writeFile(path, "Serial,Date/Time,Sensor 1\r\n1,21/12/2026 10:00:00,25\r\n");
    }) << "not a database";
    QTest::newRow("random bytes") << MakeFile([](const QString &path) {
        std::mt19937 random(20261221);
        QByteArray bytes(16384, '\0');
        for (char &byte : bytes)
            byte = char(random() >> 24);
        return writeFile(path, bytes);
    }) << "not a database";
    QTest::newRow("cut off halfway") << MakeFile([](const QString &path) {
        return logWith(path, {thousandRecords}) && QFile::resize(path, QFileInfo(path).size() / 2);
    }) << "malformed";
    QTest::newRow("no table daq") << MakeFile([](const QString &path) {
        return logWith(path, {"DROP TABLE daq"});
    }) << "no table daq";
    QTest::newRow("no field Sensor5") << MakeFile([](const QString &path) {
        return logWith(path, {thousandRecords, "ALTER TABLE daq DROP COLUMN Sensor5"});
    }) << "\"Sensor5\"";
    QTest::newRow("read-only") << MakeFile([this](const QString &path) {
        return logWith(path, {thousandRecords}) && makeReadOnly(path);
    }) << "readonly";
    QTest::newRow("locked by another writer past the busy timeout")
        << MakeFile([this](const QString &path) {
               return logWith(path, {thousandRecords}) && lock(path);
           })
        << "it is held by another program";
}

void TestBadFiles::shouldRefuseLogWithOneMessageAndLeaveItUntouched()
{
    QFETCH(MakeFile, makeFile);
    QFETCH(QString, reason);
    if (!makeFile(log_)) {
        if (!skipReason_.isEmpty())
            QSKIP(qPrintable(skipReason_));
        QFAIL("the bad file could not be made");
    }
    const bool existed = QFileInfo::exists(log_);
    const QByteArray before = hashOf(log_);
    QVERIFY(!existed || !before.isEmpty());

    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), log_});
    frame_ = std::make_unique<MainWindow>(*session_);
    frame_->startUp();
    QTRY_VERIFY_WITH_TIMEOUT(!session_->isLoading(), 30000);

    QTRY_COMPARE(boxes_.size(), 1);
    const QString prompt = boxes_.first().prompt;
    QVERIFY2(prompt.contains(log_) && prompt.contains(reason), qPrintable(prompt));
    QVERIFY(frame_->isVisible());
    QVERIFY(frame_->findChildren<DashboardWindow *>().isEmpty());
    QVERIFY(!session_->isLoaded());
    QCOMPARE(QFileInfo::exists(log_), existed); // a missing log is never made
    QCOMPARE(hashOf(log_), before);
}

QTEST_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
