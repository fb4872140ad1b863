// The log on a small file system that fills up while the program logs: one message, reception
// stopped, nothing stored damaged, and once there is room again "Start" saves the kept record
// first and logging goes on.
#include "session/dashboardsession.h"

#include "acquisition/seriallink.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/logprobe.h"
#include "tests/support/ptypair.h"
#include "tests/support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldStopAndKeepRecordWhenDiskFillsThenLogItFirstOnStart();

private:
    // Sends one byte and waits until it is logged or refused; true when it was logged.
    bool logOneMore();

    std::unique_ptr<QTemporaryDir> dir_;
    QString mountPoint_;
    // Room for the log and its write-ahead log while a few records go in, not much more.
    std::unique_ptr<SmallDisk> disk_;
    QString log_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    QStringList errors_;
};

void TestDiskFull::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    mountPoint_ = dir_->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(mountPoint_));
    disk_ = std::make_unique<SmallDisk>(mountPoint_);
    if (!disk_->isMounted())
        QSKIP(qPrintable(disk_->error()));
    log_ = QDir(mountPoint_).filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log_, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), log_});
    errors_.clear();
    connect(session_.get(), &DashboardSession::errorOccurred, this,
            [this](const QString &message) { errors_ << message; });
}

void TestDiskFull::cleanup()
{
    session_.reset();
    pty_.reset();
    disk_.reset();
    dir_.reset();
}

bool TestDiskFull::logOneMore()
{
    const qint64 records = session_->records()->count();
    const qsizetype errors = errors_.size();
    if (!pty_->write("1"))
        return false;
    const bool settled = QTest::qWaitFor(
        [&] { return session_->records()->count() > records || errors_.size() > errors; }, 10000);
    return settled && session_->records()->count() == records + 1 && errors_.size() == errors;
}

void TestDiskFull::shouldStopAndKeepRecordWhenDiskFillsThenLogItFirstOnStart()
{
    QVERIFY(loadDashboard(*session_));
    for (int record = 1; record <= 5; ++record)
        QVERIFY(logOneMore());

    const QString filler = QDir(mountPoint_).filePath(QStringLiteral("filler"));
    QVERIFY(disk_->fillUp(filler));
    qint64 sent = 5;
    // The write-ahead log grows by a page for each record, so the next ones find no room.
    while (errors_.isEmpty() && sent < 1000) {
        ++sent;
        logOneMore();
    }
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.first().contains(log_) &&
                 errors_.first().contains(QStringLiteral("the disk that holds it is full")),
             qPrintable(errors_.first()));
    QVERIFY(!session_->reception().link()->isOpen());
    QVERIFY(session_->isStartAllowed());
    // Counted is stored, the refused record is kept and not counted.
    const qint64 stored = sent - 1;
    QCOMPARE(session_->recordCountText(), QString::number(stored));
    {
        LogProbe reader(log_);
        QCOMPARE(reader.integrity(), QStringLiteral("ok"));
        QCOMPARE(reader.records(), stored);
        QCOMPARE(reader.serialsOutOfStep(), 0);
    }

    QVERIFY(QFile::remove(filler));
    session_->start();
    QTRY_VERIFY(session_->reception().link()->isOpen());
    {
        LogProbe reader(log_);
        QCOMPARE(reader.records(), stored + 1);
        QCOMPARE(reader.serialsOutOfStep(), 0);
    }
    QTRY_COMPARE(session_->recordCountText(), QString::number(stored + 1));
    for (int record = 1; record <= 3; ++record)
        QVERIFY(logOneMore());
    QCOMPARE(session_->recordCountText(), QString::number(sent + 3));
    LogProbe reader(log_);
    QCOMPARE(reader.integrity(), QStringLiteral("ok"));
    QCOMPARE(reader.records(), sent + 3);
    QCOMPARE(reader.serialsOutOfStep(), 0);
    QCOMPARE(errors_.size(), 1);
}

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
