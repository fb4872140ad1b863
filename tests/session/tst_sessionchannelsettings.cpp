// The operator's channel settings on their way into the log with the records received under them.
#include "session/dashboardsession.h"

#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/logfiles.h"
#include "tests/support/ptypair.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The calibration maps the raw range 0 to 255 onto 0 to 100, so a raw 128 would show as about
// 50.2.
ChannelSettingsSet percent()
{
    ChannelSettingsSet set = defaultChannelSettings();
    set[1].name = QStringLiteral("Tank");
    set[1].unit = QStringLiteral("%");
    set[1].calibration = Calibration{0, 0, 255, 100};
    return set;
}
} // namespace

class TestSessionChannelSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shouldStoreSettingsWithFirstRecordAfterChange();
    void shouldMakeNoTableInOldLogUnderDefaults();
    void shouldStoreSettingsAgainAfterDeleteAll();

private:
    // Each test puts a log file at logPath_ before it calls this.
    void makeSession();
    QStringList sqlite(const QString &sql) const;
    // Sends the bytes and waits until all of their records are stored.
    void receive(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    QString logPath_;
    // Records expected in the log, one for each byte sent. It has to go back to 0 when the log is
    // emptied, or receive() would wait for a count that cannot come.
    qint64 received_ = 0;
};

void TestSessionChannelSettings::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    logPath_ = dir_->filePath(QStringLiteral("daq.mdb"));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    received_ = 0;
}

void TestSessionChannelSettings::cleanup()
{
    // The session goes first, since it uses both the pseudo-terminal and the log inside the
    // temporary folder.
    session_.reset();
    pty_.reset();
    dir_.reset();
}

void TestSessionChannelSettings::makeSession()
{
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), logPath_});
    // Connected before load(), so that an error reported while loading fails the test as well.
    connect(session_.get(), &DashboardSession::errorOccurred, this,
            [](const QString &message) { QFAIL(qPrintable(message)); });
    QVERIFY(session_->load());
}

QStringList TestSessionChannelSettings::sqlite(const QString &sql) const
{
    // A separate sqlite3 process sees just what has been committed to the file, not what the
    // session holds in memory.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {logPath_, sql});
    // A failure comes back as an ordinary line of output, so the caller's comparison fails and
    // prints the reason.
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") +
                QString::fromLocal8Bit(shell.readAllStandardError())};
    return QString::fromLocal8Bit(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void TestSessionChannelSettings::receive(const QByteArray &bytes)
{
    QVERIFY(pty_->write(bytes));
    received_ += bytes.size();
    // The macro keeps the event loop running while it waits, which lets the session read the port
    // and store the records.
    QTRY_COMPARE(session_->records()->count(), received_);
}

void TestSessionChannelSettings::shouldStoreSettingsWithFirstRecordAfterChange()
{
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    makeSession();
    session_->readings()->setWorking(1, true);
    // These two bytes take serials 1 and 2, so the first record under the new settings will be
    // number 3.
    receive("1\xFF");

    session_->setChannelSettings(percent());
    // Nothing is stored for settings under which no record came yet.
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM channel_settings")), QStringList{"0"});
    // The length is given because the second byte is zero; a plain string would end there and send
    // one byte.
    receive(QByteArray("\x80\x00", 2));

    // Two records came under the new settings, yet 3 is the one serial found: the settings are
    // stored with the first record and not repeated for the second.
    QCOMPARE(sqlite(QStringLiteral("SELECT DISTINCT from_serial FROM channel_settings")),
             QStringList{"3"});
    QCOMPARE(sqlite(QStringLiteral("SELECT name, unit, raw1, value1, raw2, value2 FROM "
                                   "channel_settings WHERE channel = 1")),
             QStringList{"Tank|%|0.0|0.0|255.0|100.0"});
}

void TestSessionChannelSettings::shouldMakeNoTableInOldLogUnderDefaults()
{
    // A log with the daq table alone and no channel_settings, unlike one made by createLogFile().
    QVERIFY(runSql(logPath_, {QStringLiteral(
                                 R"(CREATE TABLE daq ("Serial" INTEGER NOT NULL, "Date/Time" TEXT
                                    NOT NULL, "Sensor 1" INTEGER, "Sensor2" INTEGER, "Sensor3"
                                    INTEGER, "Sensor4" INTEGER, "Sensor5" INTEGER, "Sensor6"
                                    INTEGER, "Sensor7" INTEGER, "Sensor8" INTEGER))")}));
    makeSession();
    receive("12");
    // The settings change and change back with no record in between, so the log has nothing to
    // note about them.
    session_->setChannelSettings(percent());
    session_->setChannelSettings(defaultChannelSettings());
    receive("34");

    // sqlite_master lists indexes as well as tables, so this also shows that no index was added.
    QCOMPARE(sqlite(QStringLiteral("SELECT name FROM sqlite_master")), QStringList{"daq"});
}

void TestSessionChannelSettings::shouldStoreSettingsAgainAfterDeleteAll()
{
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    makeSession();
    session_->setChannelSettings(percent());
    receive("12");
    QVERIFY(session_->deleteAllRecords());
    // The count of records starts again from nothing, and the serials with it.
    received_ = 0;
    receive("3");

    // The settings were not changed after the deletion, but their rows went with the records, so
    // the next record has to bring them back under its own serial, 1.
    QCOMPARE(sqlite(QStringLiteral("SELECT DISTINCT from_serial FROM channel_settings")),
             QStringList{"1"});
    QCOMPARE(sqlite(QStringLiteral("SELECT Serial FROM daq")), QStringList{"1"});
}

QTEST_GUILESS_MAIN(TestSessionChannelSettings)
#include "tst_sessionchannelsettings.moc"
