// The operator's setup kept in the user's config folder from one run to the next.
#include "session/rememberedsetup.h"

#include "acquisition/channelreadings.h"
#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/ptypair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
ChannelSettingsSet boiler()
{
    ChannelSettingsSet set = defaultChannelSettings();
    set[1].name = QStringLiteral("Boiler");
    set[1].calibration = Calibration{0, -273, 255, 227};
    set[1].decimals = 1;
    set[1].highLimit = 90;
    set[1].deadband = 2.5;
    set[1].delaySeconds = 10;
    set[0].unit = QStringLiteral("V");
    set[0].lowLimit = -0.5;
    set[0].staleSeconds = 30;
    return set;
}

// One run of the program: its session, the setup file and what keeps the two in step.
struct Run {
    Run(const QString &device, const QString &log, bool portFromCommandLine)
        : session(DashboardOptions{device, log}), remembered(session, file, portFromCommandLine)
    {
    }
    DashboardSession session;
    SetupFile file;
    RememberedSetup remembered;
};
} // namespace

class TestRememberedSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldKeepSetupInUsersConfigFolder();
    void shouldWriteNothingWithNoSettingsMade();
    void shouldRestoreSetupAfterRestart();
    void shouldLetCommandLinePortWin();
    void shouldReadFileMendedByHandSoundly();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<PtyPair> chosenPty_;
    QString logPath_;
};

void TestRememberedSetup::initTestCase()
{
    // The config folder becomes the tests' own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TestRememberedSetup::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    logPath_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    chosenPty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid() && chosenPty_->isValid());
    QFile::remove(SetupFile::defaultPath());
}

void TestRememberedSetup::cleanup()
{
    QFile::remove(SetupFile::defaultPath());
    chosenPty_.reset();
    pty_.reset();
    dir_.reset();
}

void TestRememberedSetup::shouldKeepSetupInUsersConfigFolder()
{
    QCOMPARE(SetupFile::defaultPath(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/daq/daq.ini"));
}

void TestRememberedSetup::shouldWriteNothingWithNoSettingsMade()
{
    {
        Run run(pty_->slavePath(), logPath_, false);
        QVERIFY(loadDashboard(run.session));
        QCOMPARE(run.session.channelSettings(), defaultChannelSettings());
        QCOMPARE(run.session.port1Device(), pty_->slavePath());
        QCOMPARE(run.session.portSettings().settings, QStringLiteral("9600,N,8,1"));
        for (ChannelIndex channel = 0; channel < channelCount; ++channel)
            QVERIFY(!run.session.readings()->isWorking(channel));
    }
    QVERIFY(!QFile::exists(SetupFile::defaultPath()));
}

void TestRememberedSetup::shouldRestoreSetupAfterRestart()
{
    {
        Run run(pty_->slavePath(), logPath_, false);
        QVERIFY(loadDashboard(run.session));
        run.session.setPort(chosenPty_->slavePath(),
                            PortSettings{QStringLiteral("19200,E,7,2"), 100, false, false, 2});
        run.session.setChannelSettings(boiler());
        run.session.setAlarmSound(true);
        run.session.readings()->setWorking(3, true);
        run.session.readings()->setWorking(0, true);
    }
    // A person can read and mend it.
    QFile file(SetupFile::defaultPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString &line :
         {"device=" + chosenPty_->slavePath(), QStringLiteral("line=\"19200,E,7,2\""),
          QStringLiteral("workingChannels=3 8"), QStringLiteral("[channel1]"),
          QStringLiteral("name=Boiler"), QStringLiteral("unit=°C"), QStringLiteral("unit=V"),
          QStringLiteral("deadband=2.5"), QStringLiteral("delay=10"), QStringLiteral("stale=30"),
          QStringLiteral("[alarms]"), QStringLiteral("sound=true")})
        QVERIFY2(text.contains(line), qPrintable(text));

    Run again(QStringLiteral("/dev/null/none"), logPath_, false);
    QCOMPARE(again.session.port1Device(), chosenPty_->slavePath());
    QCOMPARE(again.session.portSettings().settings, QStringLiteral("19200,E,7,2"));
    QCOMPARE(again.session.portSettings().handshaking, 2);
    QCOMPARE(again.session.channelSettings(), boiler());
    QVERIFY(again.session.alarmSound());
    QVERIFY(loadDashboard(again.session));
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        QCOMPARE(again.session.readings()->isWorking(channel), channel == 3 || channel == 0);
}

void TestRememberedSetup::shouldLetCommandLinePortWin()
{
    {
        Run run(pty_->slavePath(), logPath_, false);
        run.session.setPort(chosenPty_->slavePath(), PortSettings{});
    }
    Run fromCommandLine(pty_->slavePath(), logPath_, true);
    QCOMPARE(fromCommandLine.session.port1Device(), pty_->slavePath());
}

void TestRememberedSetup::shouldReadFileMendedByHandSoundly()
{
    QVERIFY(QDir().mkpath(QFileInfo(SetupFile::defaultPath()).path()));
    QFile file(SetupFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[dashboard]\nworkingChannels=3 x 9 1\n"
               "[channel2]\nname=\ndecimals=99\nraw1=10\nvalue1=0\nraw2=10\nvalue2=5\n"
               "lowLimit=low\ndeadband=-1\ndelay=soon\nstale=0\n");
    file.close();

    const OperatorSetup setup = SetupFile().read();

    ChannelSettings expected = ChannelSettings::defaults(2);
    expected.decimals = ChannelSettings::maxDecimals;
    QCOMPARE(setup.channels[2], expected);
    QCOMPARE(setup.working, (std::array<bool, channelCount>{false, true, false, true}));
}

QTEST_GUILESS_MAIN(TestRememberedSetup)
#include "tst_rememberedsetup.moc"
