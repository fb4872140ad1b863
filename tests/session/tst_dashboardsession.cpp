#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "logging/datetimetext.h"
#include "logging/localclock.h"
#include "logging/logfile.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/ptypair.h"
#include "tests/support/readerwait.h"
#include "tests/support/writelock.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

// The dashboard object end to end: pseudo-terminal in, grid rows and stored records out.
class TestDashboardSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldLogEveryReceiptAsGridRowAndStoredRecord();
    void shouldStampEachByteOfAReadWithTheTimeItCameIn();
    void shouldCommitEachReadWholeInACommitOfItsOwn();
    void shouldAllowStartOnlyWhileStoppedAndRepaintAtEveryStop_data();
    void shouldAllowStartOnlyWhileStoppedAndRepaintAtEveryStop();
    void shouldCountTheRecordsOfTheLogFromTheLoad_data();
    void shouldCountTheRecordsOfTheLogFromTheLoad();
    void shouldLoadWithoutWaitingForTheLog();
    void shouldCallTheLoadOffWhenTheEndBeginsMeanwhile();
    void shouldNotLoadWhenLogIsUnusable_data();
    void shouldNotLoadWhenLogIsUnusable();
    void shouldStopAndKeepRecordWhenSaveFails();
    void shouldKeepEveryRecordOfARefusedGroupAndSaveThemOnStart();
    void shouldReadPortAndSaveLaterWhileLogIsLockedBriefly();
    void shouldHoldReadingAtTheBacklogBoundAndLoseNoRecord();
    void shouldEmptyLogAndNumberFromOneAfterDelete();
    void shouldDeleteRecordsStillWaitingForTheirCommit();
    void shouldLeaveLogAsItWasWhenDeleteFails();
    void shouldLoseNothingReceivedWhileTheDeleteWaits_data();
    void shouldLoseNothingReceivedWhileTheDeleteWaits();
    void shouldHoldReadingAtTheBoundWhileTheDeleteWaits();
    void shouldRebuildGridAndKeepChannelOnReload();
    void shouldNeitherLoseNorDoubleRecordsOverReload_data();
    void shouldNeitherLoseNorDoubleRecordsOverReload();
    void shouldCommitWaitingRecordsWhenTheEndLetsGoOfTheLog();
    void shouldPruneToTheBudgetAndNumberOnAcrossARestart();
    void shouldTellOnceOfADiskWithLessRoomThanADay();
    void shouldEndWithoutWaitingAndAskForRecordsThatCannotBeSaved_data();
    void shouldEndWithoutWaitingAndAskForRecordsThatCannotBeSaved();
    void shouldLogEachAlarmStepWithTheRecordItCameWith();
    void shouldRecallTheLogsAlarmsAndAcknowledgeThem();

private:
    QStringList sqlite(const QString &sql) const;
    QStringList storedSerials() const;
    void send(const QByteArray &bytes) { QVERIFY(pty_->write(bytes)); }
    // Sends bytes, each a value for a ticked channel 1, and waits until the last is shown:
    // their records are then with the writer, committed or not.
    void sendValues(const QByteArray &values);
    // The session anew, waiting out another program's lock for so long only: for the cases
    // whose lock outlasts the busy timeout, so that they need not wait out the program's.
    // Long enough still for what those cases do before the lock fails them.
    void makeSession(int busyTimeoutMs = LogFile::busyTimeoutMs);
    static constexpr int shortBusyTimeoutMs = 1000;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    QString logPath_;
    QStringList errors_;
};

void TestDashboardSession::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    logPath_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    makeSession();
}

void TestDashboardSession::makeSession(int busyTimeoutMs)
{
    DashboardOptions options{pty_->slavePath(), logPath_};
    options.busyTimeoutMs = busyTimeoutMs;
    session_.reset();
    session_ = std::make_unique<DashboardSession>(options);
    errors_.clear();
    connect(session_.get(), &DashboardSession::errorOccurred, this,
            [this](const QString &message) { errors_ << message; });
}

void TestDashboardSession::cleanup()
{
    session_.reset();
    pty_.reset();
    dir_.reset();
}

QStringList TestDashboardSession::sqlite(const QString &sql) const
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {logPath_, sql});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") +
                QString::fromLocal8Bit(shell.readAllStandardError())};
    return QString::fromLocal8Bit(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QStringList TestDashboardSession::storedSerials() const
{
    return sqlite(QStringLiteral("SELECT Serial FROM daq ORDER BY rowid"));
}

void TestDashboardSession::sendValues(const QByteArray &values)
{
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    send("1" + values);
    QTRY_COMPARE(session_->readings()->readingText(Channel::ofScreenNumber(1)),
                 QString::number(quint8(values.back())));
}

void TestDashboardSession::shouldAllowStartOnlyWhileStoppedAndRepaintAtEveryStop_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("startAllowed");
    QTest::addColumn<int>("repaints");

    QTest::newRow("loaded receives") << QStringList{} << false << 0;
    QTest::newRow("Stop while receiving") << QStringList{"stop"} << true << 1;
    QTest::newRow("Stop while stopped") << QStringList{"stop", "stop"} << true << 2;
    QTest::newRow("Stop then Start") << QStringList{"stop", "start"} << false << 1;
}

void TestDashboardSession::shouldAllowStartOnlyWhileStoppedAndRepaintAtEveryStop()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, startAllowed);
    QFETCH(int, repaints);

    QSignalSpy repaintSpy(session_.get(), &DashboardSession::repaintRequested);
    QSignalSpy allowedSpy(session_.get(), &DashboardSession::startAllowedChanged);
    QVERIFY(loadDashboard(*session_));
    for (const QString &command : commands)
        command == QLatin1String("stop") ? session_->stop() : session_->start();

    QCOMPARE(session_->isStartAllowed(), startAllowed);
    QCOMPARE(repaintSpy.count(), repaints);
    if (!allowedSpy.isEmpty())
        QCOMPARE(allowedSpy.last().at(0).toBool(), startAllowed);
}

void TestDashboardSession::shouldLogEveryReceiptAsGridRowAndStoredRecord()
{
    QVERIFY(loadDashboard(*session_));
    QCOMPARE(session_->records()->count(), 0);
    session_->readings()->setWorking(Channel::ofScreenNumber(3), true);

    // A selector and its value in one read are two receipts, and 51 ("3") is a value here.
    send(QByteArray("3\xC8") + QByteArray("3") + QByteArray(1, '3'));
    QTRY_COMPARE(session_->records()->count(), 4);
    QCOMPARE(session_->readings()->readingText(Channel::ofScreenNumber(3)), QStringLiteral("51"));
    QCOMPARE(session_->recordCountText(), QStringLiteral("4"));
    QCOMPARE(readText(*session_->records(), 1, 4), QStringLiteral("200"));

    QCOMPARE(sqlite(QStringLiteral("SELECT Serial, Sensor3 FROM daq ORDER BY rowid")),
             (QStringList{"1|", "2|200", "3|200", "4|51"}));
    QCOMPARE(errors_, QStringList());
}

void TestDashboardSession::shouldStampEachByteOfAReadWithTheTimeItCameIn()
{
    // The clock is read once a read; each byte before the last one came in a byte's time on the
    // line earlier, 10 bits at 9600 baud (1.0417 ms), in whole milliseconds.
    QDateTime now;
    session_ = std::make_unique<DashboardSession>(
        DashboardOptions{pty_->slavePath(), logPath_, [&now] { return now; }});
    connect(session_.get(), &DashboardSession::errorOccurred, this,
            [this](const QString &message) { errors_ << message; });
    QVERIFY(loadDashboard(*session_));
    QList<qsizetype> reads;
    connect(session_->reception().link(), &SerialLink::bytesReceived, this,
            [&reads](const QByteArray &bytes) { reads << bytes.size(); });
    const auto msBehind = [](qint64 bytes) { return bytes * 10 * 1000 / 9600; };

    QStringList expected;
    const auto readAt = [&](const QDateTime &time, int bytes, const QDateTime &notBefore) {
        now = time;
        send(QByteArray(bytes, '\x07'));
        for (int behind = bytes - 1; behind >= 0; --behind) {
            const QDateTime stamp = time.addMSecs(-msBehind(behind));
            expected << storedDateTime(notBefore.isValid() ? std::max(stamp, notBefore) : stamp);
        }
        QTRY_COMPARE(session_->recording().writer().committedCount(), qint64(expected.size()));
    };
    const QDateTime first(QDate(2026, 12, 26), QTime(10, 0, 0));
    // 30 bytes span 30 ms: the 25th from the end came in 25 ms before the read.
    readAt(first, 30, {});
    // A read 5 ms later whose first bytes would go before the last one of the read before.
    readAt(first.addMSecs(5), 30, first);
    // The clock set back an hour: the stamps go back with it.
    readAt(first.addSecs(-3600), 10, {});

    QCOMPARE(reads, (QList<qsizetype>{30, 30, 10}));
    QCOMPARE(sqlite(QStringLiteral("SELECT \"Date/Time\" FROM daq ORDER BY rowid")), expected);
    QCOMPARE(errors_, QStringList());
}

void TestDashboardSession::shouldCommitEachReadWholeInACommitOfItsOwn()
{
    // A commit that took the first records of a read without the rest would leave them for
    // the next commit, and the count would show them a read's pace later. Reads of one byte,
    // of the line's tenth of a second, and of more than the writer commits at once unasked.
    QVERIFY(loadDashboard(*session_));
    QList<qint64> reads;
    QList<qint64> commits;
    connect(session_->reception().link(), &SerialLink::bytesReceived, this,
            [&reads](const QByteArray &bytes) { reads << bytes.size(); });
    connect(&session_->recording().writer(), &LogWriter::committed, this,
            [&commits](qint64, qint64, qint64 records) { commits << records; });
    qint64 sent = 0;
    for (const int bytes : {1, 96, 2 * LogWriter::groupAtOnce + 3}) {
        send(QByteArray(bytes, '\x07'));
        sent += bytes;
        QTRY_COMPARE(session_->recording().writer().committedCount(), sent);
    }
    // The count moves on the writer's thread; the commit's report comes through the event loop.
    QTRY_COMPARE(commits, reads);
    QCOMPARE(storedSerials().size(), sent);
    QCOMPARE(errors_, QStringList());
}

void TestDashboardSession::shouldCountTheRecordsOfTheLogFromTheLoad_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("gaps"); // another program deleted every seventh record
    QTest::addColumn<int>("counted");
    QTest::newRow("empty log") << 0 << false << 0;
    QTest::newRow("100,000 records") << 100'000 << false << 100'000;
    // Told by the rowids' extent at first, by the count behind the open once it is in.
    QTest::newRow("gaps") << 700 << true << 601;
}

void TestDashboardSession::shouldCountTheRecordsOfTheLogFromTheLoad()
{
    QFETCH(int, records);
    QFETCH(bool, gaps);
    QFETCH(int, counted);
    QVERIFY(sqlite(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                  "FROM n WHERE i < %1) INSERT INTO daq (Serial, \"Date/Time\") "
                                  "SELECT i, '2026-03-14 15:09:26.535' FROM n WHERE i <= %1")
                       .arg(records))
                .isEmpty());
    if (gaps)
        QVERIFY(sqlite(QStringLiteral("DELETE FROM daq WHERE rowid % 7 = 0 AND rowid < 700"))
                    .isEmpty());

    QVERIFY(loadDashboard(*session_));
    QCOMPARE(session_->recordCountText(), QString::number(records));
    QTRY_COMPARE_WITH_TIMEOUT(session_->recordCountText(), QString::number(counted), 30000);
    QCOMPARE(session_->records()->count(), counted);

    // Each commit counts the records stored by it; the serials go on from the load's count.
    send("1");
    QTRY_COMPARE(session_->recordCountText(), QString::number(counted + 1));
    QCOMPARE(sqlite(QStringLiteral("SELECT Serial FROM daq ORDER BY rowid DESC LIMIT 1")),
             QStringList{QString::number(records + 1)});
}

void TestDashboardSession::shouldLoadWithoutWaitingForTheLog()
{
    QSignalSpy loaded(session_.get(), &DashboardSession::loaded);
    auto lock = std::make_unique<WriteLock>(logPath_);
    QVERIFY(lock->isHeld());
    // The open takes the write lock to prove the log writable: it can succeed only once this
    // thread, answering meanwhile, has let the lock go.
    bool released = false;
    QTimer::singleShot(200, this, [&] {
        lock.reset();
        released = true;
    });
    session_->load();
    session_->load(); // a second while the first waits does nothing
    QVERIFY(session_->isLoading());
    QVERIFY(!session_->isLoaded());
    QVERIFY(!session_->records());

    QTRY_VERIFY_WITH_TIMEOUT(!session_->isLoading(), 30000);
    QVERIFY(released);
    QVERIFY(session_->isLoaded());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(errors_, QStringList());
    QVERIFY(session_->reception().link()->isOpen());
    QCOMPARE(session_->recordCountText(), QStringLiteral("0"));
}

void TestDashboardSession::shouldCallTheLoadOffWhenTheEndBeginsMeanwhile()
{
    QSignalSpy loaded(session_.get(), &DashboardSession::loaded);
    QSignalSpy ended(session_.get(), &DashboardSession::ended);
    session_->load();
    session_->end();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QVERIFY(!session_->isLoading());
    QVERIFY(!session_->isLoaded());
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(errors_, QStringList());
    QVERIFY(!QFile::exists(logPath_ + QStringLiteral("-wal")));
    session_->load(); // nothing loads once the end has begun
    QVERIFY(!session_->isLoading());
}

void TestDashboardSession::shouldNotLoadWhenLogIsUnusable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("removeFile");
    QTest::newRow("missing file") << QString() << true;
    QTest::newRow("no table daq") << QStringLiteral("DROP TABLE daq") << false;
    QTest::newRow("a field missing")
        << QStringLiteral("ALTER TABLE daq DROP COLUMN Sensor5") << false;
}

void TestDashboardSession::shouldNotLoadWhenLogIsUnusable()
{
    QFETCH(QString, sql);
    QFETCH(bool, removeFile);
    if (removeFile)
        QVERIFY(QFile::remove(logPath_));
    else
        QVERIFY(sqlite(sql).isEmpty());

    QVERIFY(!loadDashboard(*session_));
    QVERIFY(!session_->isLoaded());
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.first().contains(logPath_), qPrintable(errors_.first()));
    QCOMPARE(QFile::exists(logPath_), !removeFile); // never created

    // Mended, the next load works.
    QFile::remove(logPath_);
    QString error;
    QVERIFY(createLogFile(logPath_, &error));
    QVERIFY(loadDashboard(*session_));
}

void TestDashboardSession::shouldStopAndKeepRecordWhenSaveFails()
{
    makeSession(shortBusyTimeoutMs);
    QVERIFY(loadDashboard(*session_));
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    send("1");
    QTRY_COMPARE(session_->records()->count(), 1);
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        send("2\x05");
        QTRY_COMPARE_WITH_TIMEOUT(errors_.size(), 1, 30000);
        QVERIFY(!session_->reception().link()->isOpen());
        QVERIFY(session_->isStartAllowed());
        // "2" is the value 50 of channel 1, 5 the one after it: both shown, neither record
        // stored.
        QCOMPARE(session_->readings()->readingText(Channel::ofScreenNumber(1)),
                 QStringLiteral("5"));
        QCOMPARE(session_->recordCountText(), QStringLiteral("1"));
        QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*) FROM daq")), QStringList{"1"});
        // Start while the file is still locked fails again, with one more message; the
        // commit it waits for runs on the writer's thread, and Start returns before it.
        session_->start();
        QCOMPARE(errors_.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(errors_.size(), 2, 30000);
        QVERIFY(!session_->reception().link()->isOpen());
    }
    session_->start();
    QTRY_VERIFY(session_->reception().link()->isOpen());
    QCOMPARE(session_->readings()->readingText(Channel::ofScreenNumber(1)), QStringLiteral("5"));
    QTRY_COMPARE(session_->recordCountText(), QStringLiteral("3"));
    QCOMPARE(errors_.size(), 2);
    send("3");
    QTRY_COMPARE(session_->records()->count(), 4);
    // Nothing lost, nothing twice: the kept record first, then the byte behind it.
    QCOMPARE(sqlite(QStringLiteral("SELECT Serial, \"Sensor 1\" FROM daq ORDER BY rowid")),
             (QStringList{"1|", "2|50", "3|5", "4|5"}));
    QCOMPARE(session_->reception().decoder().curChannel(), Channel::ofScreenNumber(3));
}

void TestDashboardSession::shouldEmptyLogAndNumberFromOneAfterDelete()
{
    QVERIFY(loadDashboard(*session_));
    send("1234");
    QTRY_COMPARE(session_->records()->count(), 4);
    QSignalSpy settled(session_.get(), &DashboardSession::deleteSettled);
    session_->deleteAllRecords();
    QVERIFY(settled.wait());
    QCoreApplication::sendPostedEvents(); // reports of commits before the delete change nothing
    QCOMPARE(session_->records()->count(), 0);
    // The field names stay for the header row.
    QCOMPARE(session_->records()->fieldNames(), LogFile::fieldNames());
    // The count label shows what the log holds: nothing.
    QCOMPARE(session_->recordCountText(), QStringLiteral("0"));
    QVERIFY(session_->reception().link()->isOpen());
    QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*) FROM daq")), QStringList{"0"});

    send("567");
    QTRY_COMPARE(session_->records()->count(), 3);
    QCOMPARE(session_->recordCountText(), QStringLiteral("3"));
    for (int record = 0; record < 3; ++record)
        QCOMPARE(readText(*session_->records(), record, 0), QString::number(record + 1));
    QCOMPARE(readText(*session_->records(), 3, 0), QString());
    QCOMPARE(sqlite(QStringLiteral("SELECT Serial FROM daq ORDER BY rowid")),
             (QStringList{"1", "2", "3"}));
}

void TestDashboardSession::shouldKeepEveryRecordOfARefusedGroupAndSaveThemOnStart()
{
    QVERIFY(loadDashboard(*session_));
    // The table refuses the fifth record, in the middle of whatever group it comes in.
    QVERIFY(sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daq WHEN "
                                  "NEW.Serial = 5 BEGIN SELECT RAISE(ABORT, 'refused'); END"))
                .isEmpty());
    sendValues("\x0A\x0B\x0C\x0D\x0E\x0F");
    QTRY_COMPARE(errors_.size(), 1);
    QVERIFY(!session_->reception().link()->isOpen());
    const QStringList stored = storedSerials();
    QVERIFY2(stored.size() < 5, qPrintable(stored.join(u',')));
    QTRY_COMPARE(session_->recordCountText(), QString::number(stored.size()));

    QVERIFY(sqlite(QStringLiteral("DROP TRIGGER refuse")).isEmpty());
    session_->start();
    QTRY_VERIFY(session_->reception().link()->isOpen());
    QCOMPARE(storedSerials(), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    QTRY_COMPARE(session_->recordCountText(), QStringLiteral("7"));
    QCOMPARE(errors_.size(), 1);
}

void TestDashboardSession::shouldReadPortAndSaveLaterWhileLogIsLockedBriefly()
{
    QVERIFY(loadDashboard(*session_));
    {
        // Another program's transaction, shorter than the busy timeout.
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        sendValues("\x0A\x0B\x0C");
        QCOMPARE(session_->recordCountText(), QStringLiteral("0"));
        QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*) FROM daq")), QStringList{"0"});
    }
    QTRY_COMPARE(session_->recordCountText(), QStringLiteral("4"));
    QCOMPARE(storedSerials(), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(sqlite(QStringLiteral("SELECT \"Sensor 1\" FROM daq ORDER BY rowid")),
             (QStringList{"10", "11", "12"})); // the selector's record has no reading yet
    QCOMPARE(errors_, QStringList());
}

void TestDashboardSession::shouldHoldReadingAtTheBacklogBoundAndLoseNoRecord()
{
    QVERIFY(loadDashboard(*session_));
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    SerialLink &link = *session_->reception().link();
    const LogWriter &writer = session_->recording().writer();
    QSignalSpy heldBack(&link, &SerialLink::readingHeldBack);

    // Records wait for the writer from the hand-over of each read on, and the read that meets
    // the bound is handed over whole: it may pass the bound by what one read takes.
    const qint64 bound = LogWriter::backlogBound + PortSettings{}.inBufferSize;
    qint64 mostWaiting = 0;
    QObject watching;
    connect(&link, &SerialLink::bytesReceived, &watching,
            [&] { mostWaiting = std::max(mostWaiting, writer.waitingCount()); });

    // Twice the bound in pairs for channel 1, each value unlike the one before, into a log
    // that another program keeps locked: the sender is far faster than the writer.
    QByteArray stream;
    QStringList expected;
    QString previous;
    for (qint64 pair = 0; pair < LogWriter::backlogBound; ++pair) {
        const int value = 1 + int(pair % 255);
        stream += '1';
        stream += char(value);
        expected << QStringLiteral("%1|%2").arg(2 * pair + 1).arg(previous);
        previous = QString::number(value);
        expected << QStringLiteral("%1|%2").arg(2 * pair + 2).arg(previous);
    }
    auto lock = std::make_unique<WriteLock>(logPath_);
    QVERIFY(lock->isHeld());
    std::atomic<bool> fed = false;
    std::thread feeder([this, &stream, &fed] { fed = pty_->write(stream); });
    const auto stopFeeder = qScopeGuard([this, &feeder, &fed] {
        if (!fed)
            pty_->closeMaster(); // a failed check leaves the feeder blocked on a full line
        feeder.join();
    });

    QTRY_VERIFY(link.isHoldingReading());
    const qint64 atHold = writer.waitingCount();
    QVERIFY2(atHold >= LogWriter::backlogBound && atHold <= bound,
             qPrintable(QString::number(atHold)));
    QTest::qWait(200); // nothing is read while held, though the line is full
    QCOMPARE(writer.waitingCount(), atHold);
    QCOMPARE(writer.committedCount(), 0);

    lock.reset();
    QTRY_COMPARE_WITH_TIMEOUT(writer.committedCount(), qint64(stream.size()), 60000);
    QVERIFY(!link.isHoldingReading());
    QTRY_VERIFY(fed);
    QVERIFY2(mostWaiting <= bound, qPrintable(QString::number(mostWaiting)));
    // A pseudo-terminal counts no dropped byte: the hold is told once, however often it came.
    QCOMPARE(heldBack.size(), 1);
    QVERIFY(heldBack.first().first().toString().contains(QStringLiteral("cannot count")));

    QCOMPARE(sqlite(QStringLiteral("SELECT Serial || '|' || ifnull(\"Sensor 1\", '') FROM daq "
                                   "ORDER BY rowid")),
             expected);
    QCOMPARE(errors_, QStringList());
}

void TestDashboardSession::shouldDeleteRecordsStillWaitingForTheirCommit()
{
    QVERIFY(loadDashboard(*session_));
    sendValues(QByteArray(300, '\x07'));
    QSignalSpy settled(session_.get(), &DashboardSession::deleteSettled);
    session_->deleteAllRecords();
    QVERIFY(settled.wait());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*) FROM daq")), QStringList{"0"});
    QCOMPARE(session_->records()->count(), 0);

    send("2");
    QTRY_COMPARE(session_->records()->count(), 1);
    QCOMPARE(session_->recordCountText(), QStringLiteral("1"));
    QCOMPARE(storedSerials(), QStringList{"1"});
    QCOMPARE(errors_, QStringList());
}

void TestDashboardSession::shouldLeaveLogAsItWasWhenDeleteFails()
{
    makeSession(shortBusyTimeoutMs);
    QVERIFY(loadDashboard(*session_));
    send("12");
    QTRY_COMPARE(session_->records()->count(), 2);
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        session_->deleteAllRecords();
        // The delete waits out the busy timeout on the writer's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!session_->recording().isDeleting(), 30000);
    }
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(session_->records()->count(), 2);
    QCOMPARE(readText(*session_->records(), 1, 0), QStringLiteral("2"));
    QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*) FROM daq")), QStringList{"2"});
}

void TestDashboardSession::shouldLoseNothingReceivedWhileTheDeleteWaits_data()
{
    QTest::addColumn<bool>("deleteFails"); // the lock outlasts the busy timeout
    QTest::addColumn<bool>("deleteAgain"); // a second Yes while the first delete waits
    QTest::addColumn<bool>("endMeanwhile");
    // Serial and channel 1 of each stored record: values 1 before the answer, 2 between two
    // answers, 3 after the last one.
    QTest::addColumn<QStringList>("stored");

    QTest::newRow("lock let go within the busy timeout")
        << false << false << false << QStringList{"1|1", "2|3"};
    QTest::newRow("lock held past the busy timeout")
        << true << false << false << QStringList{"1|", "2|1", "3|1", "4|3"};
    QTest::newRow("a second delete meanwhile")
        << false << true << false << QStringList{"1|2", "2|3"};
    QTest::newRow("end meanwhile") << false << false << true << QStringList{"1|1", "2|3"};
    QTest::newRow("end meanwhile, delete failed")
        << true << false << true << QStringList{"1|", "2|1", "3|1", "4|3"};
}

void TestDashboardSession::shouldLoseNothingReceivedWhileTheDeleteWaits()
{
    QFETCH(bool, deleteFails);
    QFETCH(bool, deleteAgain);
    QFETCH(bool, endMeanwhile);
    QFETCH(QStringList, stored);
    if (deleteFails)
        makeSession(shortBusyTimeoutMs);

    QVERIFY(loadDashboard(*session_));
    sendValues("\x01");
    QTRY_COMPARE(session_->records()->count(), 2);
    QSignalSpy settled(session_.get(), &DashboardSession::deleteSettled);
    QSignalSpy ended(session_.get(), &DashboardSession::ended);
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        session_->deleteAllRecords();
        // Returned while the writer waits for the lock; reception goes on meanwhile.
        QVERIFY(session_->recording().isDeleting());
        if (deleteAgain) {
            sendValues("\x02");
            session_->deleteAllRecords();
        }
        sendValues("\x03");
        // Neither the grid nor the count tells of a delete that has not run.
        QCOMPARE(session_->records()->count(), 2);
        QCOMPARE(session_->recordCountText(), QStringLiteral("2"));
        if (endMeanwhile)
            session_->end();
        if (deleteFails)
            QTRY_VERIFY_WITH_TIMEOUT(!session_->recording().isDeleting(), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 30000);
    if (endMeanwhile)
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    else // the grid and the count show what the log holds
        QTRY_COMPARE(session_->recordCountText(), QString::number(stored.size()));
    QCOMPARE(errors_.size(), deleteFails ? 1 : 0);
    QCOMPARE(sqlite(QStringLiteral("SELECT Serial || '|' || ifnull(\"Sensor 1\", '') FROM daq "
                                   "ORDER BY rowid")),
             stored);
}

void TestDashboardSession::shouldHoldReadingAtTheBoundWhileTheDeleteWaits()
{
    QVERIFY(loadDashboard(*session_));
    SerialLink &link = *session_->reception().link();
    auto lock = std::make_unique<WriteLock>(logPath_);
    QVERIFY(lock->isHeld());
    session_->deleteAllRecords();

    // Twice the bound, far faster than the line, while the delete waits for the lock.
    const QByteArray stream(2 * LogWriter::backlogBound, '\x07');
    std::atomic<bool> fed = false;
    std::thread feeder([this, &stream, &fed] { fed = pty_->write(stream); });
    const auto stopFeeder = qScopeGuard([this, &feeder, &fed] {
        if (!fed)
            pty_->closeMaster(); // a failed check leaves the feeder blocked on a full line
        feeder.join();
    });
    QTRY_VERIFY(link.isHoldingReading());
    QVERIFY(session_->recording().isDeleting());
    // The read that meets the bound is held whole.
    const qint64 atHold = session_->recording().unsavedCount();
    QVERIFY2(atHold >= LogWriter::backlogBound &&
                 atHold <= LogWriter::backlogBound + PortSettings{}.inBufferSize,
             qPrintable(QString::number(atHold)));

    // Whether the delete ran within the busy timeout or not, nothing was stored before it:
    // every record comes, numbered from 1, once reading goes on.
    lock.reset();
    QTRY_COMPARE_WITH_TIMEOUT(session_->records()->count(), stream.size(), 60000);
    QTRY_VERIFY(fed);
    QCOMPARE(sqlite(QStringLiteral("SELECT count(DISTINCT Serial), max(Serial + 0) FROM daq")),
             QStringList{QStringLiteral("%1|%1").arg(stream.size())});
}

void TestDashboardSession::shouldRebuildGridAndKeepChannelOnReload()
{
    QVERIFY(loadDashboard(*session_));
    session_->readings()->setWorking(Channel::ofScreenNumber(6), true);
    send(QByteArray("6\x2A"));
    QTRY_COMPARE(session_->records()->count(), 2);
    session_->unload();
    QVERIFY(!session_->isLoaded());

    QVERIFY(loadDashboard(*session_));
    QCOMPARE(session_->records()->count(), 2);
    QCOMPARE(session_->records()->fieldNames().value(2), QStringLiteral("Sensor 1"));
    QCOMPARE(readText(*session_->records(), 1, 7), QStringLiteral("42")); // Sensor6
    QCOMPARE(session_->readings()->readingText(Channel::ofScreenNumber(6)), QString());
    QVERIFY(!session_->readings()->isWorking(Channel::ofScreenNumber(6)));
    // From the load on, the count label shows the records in the log.
    QCOMPARE(session_->recordCountText(), QStringLiteral("2"));
    QCOMPARE(session_->reception().decoder().curChannel(), Channel::ofScreenNumber(6));
    QVERIFY(session_->reception().link()->isOpen());
    QVERIFY(!session_->isStartAllowed());

    // The first value after the reload goes to the channel selected before it.
    session_->readings()->setWorking(Channel::ofScreenNumber(6), true);
    send("\xC8");
    QTRY_COMPARE(session_->readings()->readingText(Channel::ofScreenNumber(6)),
                 QStringLiteral("200"));
    QTRY_COMPARE(session_->recordCountText(), QStringLiteral("3"));
}

void TestDashboardSession::shouldNeitherLoseNorDoubleRecordsOverReload_data()
{
    QTest::addColumn<bool>("commitFailed");
    // The unload and the next load asked for while the lock is still held: neither waits for
    // it, and the load's open runs after the unload's commit.
    QTest::addColumn<bool>("reloadedWhileLocked");
    QTest::newRow("records waiting") << false << false;
    QTest::newRow("a failed commit's records kept") << true << false;
    QTest::newRow("reloaded while the records wait") << false << true;
}

void TestDashboardSession::shouldNeitherLoseNorDoubleRecordsOverReload()
{
    QFETCH(bool, commitFailed);
    QFETCH(bool, reloadedWhileLocked);
    if (commitFailed)
        makeSession(shortBusyTimeoutMs);
    QVERIFY(loadDashboard(*session_));
    send("1");
    QTRY_COMPARE(session_->records()->count(), 1);
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        sendValues("\x10\x11");
        if (commitFailed)
            QTRY_COMPARE_WITH_TIMEOUT(errors_.size(), 1, 30000);
        if (reloadedWhileLocked) {
            session_->unload();
            session_->load();
            QVERIFY(session_->isLoading());
        }
    }
    if (!reloadedWhileLocked)
        session_->unload();
    QVERIFY(loadDashboard(*session_));
    QCoreApplication::sendPostedEvents(); // reports of commits the new grid has read already
    QCOMPARE(session_->records()->count(), 4);
    QCOMPARE(readText(*session_->records(), 3, 0), QStringLiteral("4"));
    QCOMPARE(storedSerials(), (QStringList{"1", "2", "3", "4"}));

    send("5");
    QTRY_COMPARE(session_->recordCountText(), QStringLiteral("5"));
    QCOMPARE(storedSerials(), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(errors_.size(), commitFailed ? 1 : 0);
}

void TestDashboardSession::shouldPruneToTheBudgetAndNumberOnAcrossARestart()
{
    session_->settings().setBudget({0, 256 * 1024});
    QVERIFY(loadDashboard(*session_));
    // Each byte a record, the selector too.
    constexpr qint64 sent = 12 * 1001;
    for (int burst = 0; burst < 12; ++burst)
        sendValues(QByteArray(1000, '\x09'));
    QTRY_COMPARE(session_->recording().writer().waitingCount(), 0);
    // The grid and the count follow the moving start: they show the stored records, the
    // oldest left first.
    const auto stored = [this] { return sqlite(QStringLiteral("SELECT COUNT(*) FROM daq")); };
    // The writer prunes on in batches after the last commit, each told to the grid a moment
    // later: wait for a moment when the grid, the count and the file agree. The pages read
    // here stay in the grid's cache, so the checks below see the same moment.
    const auto agree = [&] {
        const qint64 count = session_->records()->count();
        return QStringList{session_->recordCountText()} == stored()
            && session_->records()->text(0, 0) == QString::number(sent - count + 1)
            && session_->records()->text(count - 1, 0) == QString::number(sent);
    };
    // Once seen, the moment holds: the file may move on while the macro asks again.
    bool agreed = false;
    QTRY_VERIFY_WITH_TIMEOUT(agreed = agreed || agree(), 30000);
    const qint64 kept = session_->records()->count();
    QVERIFY(kept > 1000 && kept < sent);
    QCOMPARE(readText(*session_->records(), 0, 0), QString::number(sent - kept + 1));
    QCOMPARE(readText(*session_->records(), kept - 1, 0), QString::number(sent));

    // A restart numbers on from the newest record, never again from the count.
    QVERIFY(endDashboard(*session_));
    session_.reset();
    session_ = std::make_unique<DashboardSession>(
        DashboardOptions{pty_->slavePath(), logPath_, LocalClock(), false, {}, {0, 256 * 1024}});
    QVERIFY(loadDashboard(*session_));
    sendValues("\x01");
    QTRY_COMPARE(session_->records()->text(session_->records()->count() - 1, 0),
                 QString::number(sent + 2));
    QCOMPARE(sqlite(QStringLiteral("SELECT MAX(Serial) - MIN(Serial) + 1 = COUNT(*), MAX(Serial) "
                                   "FROM daq")),
             QStringList{QStringLiteral("1|%1").arg(sent + 2)});
    QVERIFY(errors_.isEmpty());
}

void TestDashboardSession::shouldTellOnceOfADiskWithLessRoomThanADay()
{
    for (const qint64 threshold : {qint64(0), std::numeric_limits<qint64>::max()}) {
        DashboardOptions options{pty_->slavePath(), logPath_};
        options.lowFreeSpaceBytes = threshold;
        DashboardSession session(options);
        QSignalSpy told(&session, &DashboardSession::diskSpaceLow);
        QVERIFY(loadDashboard(session));
        session.unload();
        QVERIFY(loadDashboard(session));
        QCOMPARE(told.size(), threshold > 0 ? 1 : 0);
        if (threshold > 0)
            QVERIFY(told.first().at(0).toString().contains(QDir::toNativeSeparators(logPath_)));
        session.unload();
    }
}

void TestDashboardSession::shouldCommitWaitingRecordsWhenTheEndLetsGoOfTheLog()
{
    QVERIFY(loadDashboard(*session_));
    sendValues(QByteArray(100, '\x09'));
    QSignalSpy ended(session_.get(), &DashboardSession::ended);
    session_->end();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(sqlite(QStringLiteral("SELECT COUNT(*), MIN(Serial), MAX(Serial) FROM daq")),
             QStringList{"101|1|101"});
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("daq.mdb")});
}

void TestDashboardSession::shouldEndWithoutWaitingAndAskForRecordsThatCannotBeSaved_data()
{
    QTest::addColumn<QString>("answer");
    // The records in the log, and those in the other file, once the end is done.
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<qint64>("elsewhere");
    QTest::newRow("try again once the lock is gone")
        << QStringLiteral("try again") << QStringList{"1", "2", "3"} << qint64(0);
    QTest::newRow("saved to another log file")
        << QStringLiteral("another file") << QStringList{"1"} << qint64(2);
    QTest::newRow("lost by the operator's word")
        << QStringLiteral("lose them") << QStringList{"1"} << qint64(0);
}

void TestDashboardSession::shouldEndWithoutWaitingAndAskForRecordsThatCannotBeSaved()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, logged);
    QFETCH(qint64, elsewhere);
    makeSession(shortBusyTimeoutMs);
    QVERIFY(loadDashboard(*session_));
    send("1");
    QTRY_COMPARE(session_->records()->count(), 1);
    QSignalSpy stalled(&session_->programEnd(), &ProgramEnd::stalled);
    QSignalSpy ended(session_.get(), &DashboardSession::ended);
    {
        WriteLock lock(logPath_);
        QVERIFY(lock.isHeld());
        send("2\x05");
        QTRY_COMPARE_WITH_TIMEOUT(errors_.size(), 1, 30000);

        session_->end();
        // The port is let go of at once; the disk's answer comes later, on the writer's
        // thread.
        QVERIFY(!session_->isLoaded());
        QVERIFY(!session_->hasEnded());
        QCOMPARE(stalled.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stalled.size(), 1, 30000);
        QCOMPARE(stalled.first().at(0).toLongLong(), 2);
        QVERIFY(!stalled.first().at(1).toString().isEmpty());
        QCOMPARE(ended.size(), 0);
    }
    const QString other = dir_->filePath(QStringLiteral("kept.mdb"));
    if (answer == u"try again")
        session_->programEnd().retry();
    else if (answer == u"another file")
        session_->programEnd().saveKeptElsewhere(other);
    else
        session_->programEnd().loseKept();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(ended.first().at(0).toString(), QString()); // folded in: no warning
    QVERIFY(!QFile::exists(logPath_ + QStringLiteral("-wal")));
    QCOMPARE(storedSerials(), logged);
    QCOMPARE(QFile::exists(other), elsewhere > 0);
    if (elsewhere > 0) {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {other, QStringLiteral("SELECT Serial FROM daq")});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"2", "3"}));
    }
}

void TestDashboardSession::shouldLogEachAlarmStepWithTheRecordItCameWith()
{
    ChannelSettingsSet settings = defaultChannelSettings();
    settings[Channel::ofScreenNumber(1)].highLimit = 200;
    session_->settings().setChannelSettings(settings);
    QVERIFY(loadDashboard(*session_));
    QSignalSpy told(&session_->alarms(), &AlarmMonitor::alarmChanged);

    sendValues("\xD2"); // records 1 (the selector) and 2 (210, the start)
    QCOMPARE(told.size(), 1);
    // Acknowledged while no record comes: it is in the log at once, under the last record's
    // serial, 2; the value that ends the alarm comes with records 3 (its selector) and 4.
    session_->acknowledgeAlarm(session_->alarms().active().back());
    QTRY_COMPARE(sqlite(QStringLiteral("SELECT ack_serial FROM alarms")), QStringList{"2"});
    sendValues("\x64");
    QCOMPARE(told.size(), 3);
    QTRY_COMPARE(session_->recording().writer().committedCount(), 4);
    QCOMPARE(sqlite(QStringLiteral("SELECT kind, channel, start_serial, start_value, end_serial, "
                                   "extreme, ack_serial FROM alarms")),
             QStringList{"high|1|2|210.0|4|210.0|2"});
    // The start and end times are those of their records.
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM alarms a JOIN daq s ON s.Serial = "
                                   "a.start_serial JOIN daq e ON e.Serial = a.end_serial WHERE "
                                   "a.started = s.\"Date/Time\" AND a.ended = e.\"Date/Time\"")),
             QStringList{"1"});
    QCOMPARE(errors_, QStringList());

    // The port lost, and no record after it: its alarm is in the log all the same.
    pty_->closeMaster();
    QTRY_COMPARE(sqlite(QStringLiteral("SELECT start_serial, ended IS NULL FROM alarms WHERE "
                                       "kind = 'port'")),
                 QStringList{"4|1"});
    QCOMPARE(session_->recording().writer().committedCount(), 4);
}

void TestDashboardSession::shouldRecallTheLogsAlarmsAndAcknowledgeThem()
{
    ChannelSettingsSet settings = defaultChannelSettings();
    settings[Channel::ofScreenNumber(1)].highLimit = 200;
    session_->settings().setChannelSettings(settings);
    QVERIFY(loadDashboard(*session_));
    sendValues("\x64\xD2"); // ends with an alarm still active
    const Alarm active = session_->alarms().active().back();
    QVERIFY(endDashboard(*session_));
    session_.reset();

    // The next run: the alarm is one of the log's, never seen to end, and not watched.
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), logPath_});
    session_->settings().setChannelSettings(settings);
    QVERIFY(loadDashboard(*session_));
    QCOMPARE(session_->alarms().recalled(), std::vector<Alarm>{active});
    QVERIFY(session_->alarms().active().empty());
    session_->acknowledgeAlarm(active);
    QVERIFY(session_->alarms().recalled().front().isAcknowledged());
    // The acknowledgement is in the log at once, under the last record's serial, 3.
    QTRY_COMPARE(sqlite(QStringLiteral("SELECT start_serial, ended IS NULL, ack_serial FROM alarms")),
                 QStringList{"3|1|3"});
    sendValues("\x64");
    QTRY_COMPARE(session_->recording().writer().committedCount(), 2);

    // A reload recalls the same again; a delete takes them away with the records.
    sendValues("\xD2");
    session_->unload();
    QVERIFY(loadDashboard(*session_));
    QCOMPARE(session_->alarms().recalled().size(), 1);
    QCOMPARE(session_->alarms().active().size(), 1); // this run's, left out of those recalled
    session_->deleteAllRecords();
    QTRY_VERIFY(!session_->recording().isDeleting());
    QVERIFY(session_->alarms().recalled().empty());
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM alarms")), QStringList{"0"});
    QCOMPARE(errors_, QStringList());
}

QTEST_GUILESS_MAIN(TestDashboardSession)
#include "tst_dashboardsession.moc"
