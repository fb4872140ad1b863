// The operator's setup in the session: the channel settings on their way into the log with the
// records received under them, and a change of port that loses no record.
#include "session/dashboardsession.h"

#include "acquisition/seriallink.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/logfiles.h"
#include "tests/support/ptypair.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
ChannelSettingsSet percent()
{
    ChannelSettingsSet set = defaultChannelSettings();
    set[Channel::ofScreenNumber(1)].name = QStringLiteral("Tank");
    set[Channel::ofScreenNumber(1)].unit = QStringLiteral("%");
    set[Channel::ofScreenNumber(1)].calibration = Calibration{0, 0, 255, 100};
    return set;
}
} // namespace

class TestSessionSetup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shouldStoreSettingsWithFirstRecordAfterChange();
    void shouldMakeNoTableInOldLogUnderDefaults();
    void shouldStoreSettingsAgainAfterDeleteAll();
    void shouldChangePortAtNextStartWithoutLosingRecord();
    void shouldChangePortAtOnceWhileStopped();

private:
    void makeSession();
    QStringList sqlite(const QString &sql) const;
    // Sends the bytes and waits until all of their records are stored.
    void receive(const QByteArray &bytes);
    QString portSettingsOf(const PtyPair &pty) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<PtyPair> otherPty_; // another device to choose
    std::unique_ptr<DashboardSession> session_;
    QString logPath_;
    qint64 received_ = 0;
};

void TestSessionSetup::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    logPath_ = dir_->filePath(QStringLiteral("daq.mdb"));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    otherPty_ = std::make_unique<PtyPair>();
    QVERIFY(otherPty_->isValid());
    received_ = 0;
}

void TestSessionSetup::cleanup()
{
    session_.reset();
    otherPty_.reset();
    pty_.reset();
    dir_.reset();
}

void TestSessionSetup::makeSession()
{
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), logPath_});
    connect(session_.get(), &DashboardSession::errorOccurred, this,
            [](const QString &message) { QFAIL(qPrintable(message)); });
    QVERIFY(loadDashboard(*session_));
}

QStringList TestSessionSetup::sqlite(const QString &sql) const
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {logPath_, sql});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") +
                QString::fromLocal8Bit(shell.readAllStandardError())};
    return QString::fromLocal8Bit(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void TestSessionSetup::receive(const QByteArray &bytes)
{
    QVERIFY(pty_->write(bytes));
    received_ += bytes.size();
    QTRY_COMPARE(session_->records()->count(), received_);
}

void TestSessionSetup::shouldStoreSettingsWithFirstRecordAfterChange()
{
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    makeSession();
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    receive("1\xFF");

    session_->settings().setChannelSettings(percent());
    // Nothing is stored for settings under which no record came yet.
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM channel_settings")), QStringList{"0"});
    receive(QByteArray("\x80\x00", 2));

    QCOMPARE(sqlite(QStringLiteral("SELECT DISTINCT from_serial FROM channel_settings")),
             QStringList{"3"});
    QCOMPARE(sqlite(QStringLiteral("SELECT name, unit, raw1, value1, raw2, value2 FROM "
                                   "channel_settings WHERE channel = 1")),
             QStringList{"Tank|%|0.0|0.0|255.0|100.0"});
}

void TestSessionSetup::shouldMakeNoTableInOldLogUnderDefaults()
{
    QVERIFY(runSql(logPath_, {QStringLiteral(
                                 R"(CREATE TABLE daq ("Serial" INTEGER NOT NULL, "Date/Time" TEXT
                                    NOT NULL, "Sensor 1" INTEGER, "Sensor2" INTEGER, "Sensor3"
                                    INTEGER, "Sensor4" INTEGER, "Sensor5" INTEGER, "Sensor6"
                                    INTEGER, "Sensor7" INTEGER, "Sensor8" INTEGER))")}));
    makeSession();
    receive("12");
    session_->settings().setChannelSettings(percent());
    session_->settings().setChannelSettings(defaultChannelSettings());
    receive("34");

    QCOMPARE(sqlite(QStringLiteral("SELECT name FROM sqlite_master")), QStringList{"daq"});
}

void TestSessionSetup::shouldStoreSettingsAgainAfterDeleteAll()
{
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    makeSession();
    session_->settings().setChannelSettings(percent());
    receive("12");
    QSignalSpy deleted(session_.get(), &DashboardSession::recordsDeleted);
    session_->deleteAllRecords();
    QVERIFY(deleted.wait());
    received_ = 0;
    receive("3");

    QCOMPARE(sqlite(QStringLiteral("SELECT DISTINCT from_serial FROM channel_settings")),
             QStringList{"1"});
    QCOMPARE(sqlite(QStringLiteral("SELECT Serial FROM daq")), QStringList{"1"});
}

// The line settings that the program left on a pseudo-terminal, as stty reports them.
QString TestSessionSetup::portSettingsOf(const PtyPair &pty) const
{
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), pty.slavePath()});
    if (!stty.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(stty.readAllStandardOutput()).simplified();
}

void TestSessionSetup::shouldChangePortAtNextStartWithoutLosingRecord()
{
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    makeSession();
    PtyPair &other = *otherPty_;
    receive("12");

    // Chosen while the port receives: the old one goes on receiving until the operator stops.
    session_->reception().choose(other.slavePath(), PortSettings{QStringLiteral("19200,E,7,1")});
    QVERIFY(session_->reception().isChangeWaiting());
    receive("34");
    QCOMPARE(session_->reception().link()->isOpen(), true);

    session_->stop();
    QVERIFY(!session_->reception().isChangeWaiting());
    session_->start();
    QVERIFY(session_->reception().link()->isOpen());
    // The old line is no longer read; the new one is, at its own settings.
    QVERIFY(pty_->write("x"));
    QVERIFY(other.write("56"));
    QTRY_COMPARE(session_->records()->count(), 6);
    QVERIFY2(portSettingsOf(other).contains(QStringLiteral("speed 19200 baud")),
             qPrintable(portSettingsOf(other)));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM daq")), QStringList{"6"});
}

void TestSessionSetup::shouldChangePortAtOnceWhileStopped()
{
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    makeSession();
    session_->stop();
    PtyPair &other = *otherPty_;

    session_->reception().choose(other.slavePath(), PortSettings{});

    QVERIFY(!session_->reception().isChangeWaiting());
    QCOMPARE(session_->reception().device(), other.slavePath());
    session_->start();
    QVERIFY(other.write("7"));
    QTRY_COMPARE(session_->records()->count(), 1);
}

QTEST_GUILESS_MAIN(TestSessionSetup)
#include "tst_sessionsetup.moc"
