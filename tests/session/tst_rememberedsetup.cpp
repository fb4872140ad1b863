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
    set[Channel::ofScreenNumber(1)].name = QStringLiteral("Boiler");
    set[Channel::ofScreenNumber(1)].calibration = Calibration{0, -273, 255, 227};
    set[Channel::ofScreenNumber(1)].decimals = 1;
    set[Channel::ofScreenNumber(1)].highLimit = 90;
    set[Channel::ofScreenNumber(1)].deadband = 2.5;
    set[Channel::ofScreenNumber(1)].delaySeconds = 10;
    set[Channel::ofScreenNumber(8)].unit = QStringLiteral("V");
    set[Channel::ofScreenNumber(8)].lowLimit = -0.5;
    set[Channel::ofScreenNumber(8)].staleSeconds = 30;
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
    void shouldTellAndLeaveOutBadEntries_data();
    void shouldTellAndLeaveOutBadEntries();

private:
    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<PtyPair> chosenPty_;
    QString logPath_;
};

void TestRememberedSetup::initTestCase()
{
    // A config folder of this test's own: never the user's, nor another test's, which runs
    // beside it.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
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
        QCOMPARE(run.session.settings().channelSettings(), defaultChannelSettings());
        QCOMPARE(run.session.reception().device(), pty_->slavePath());
        QCOMPARE(run.session.reception().settings().settings, QStringLiteral("9600,N,8,1"));
        for (Channel channel : Channel::all())
            QVERIFY(!run.session.readings()->isWorking(channel));
    }
    QVERIFY(!QFile::exists(SetupFile::defaultPath()));
}

void TestRememberedSetup::shouldRestoreSetupAfterRestart()
{
    {
        Run run(pty_->slavePath(), logPath_, false);
        QVERIFY(loadDashboard(run.session));
        run.session.reception().choose(
            chosenPty_->slavePath(),
            PortSettings{QStringLiteral("19200,E,7,2"), 100, false, false, 2});
        run.session.settings().setChannelSettings(boiler());
        run.session.settings().setAlarmSound(true);
        run.session.readings()->setWorking(Channel::ofScreenNumber(3), true);
        run.session.readings()->setWorking(Channel::ofScreenNumber(8), true);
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
    QCOMPARE(again.session.reception().device(), chosenPty_->slavePath());
    QCOMPARE(again.session.reception().settings().settings, QStringLiteral("19200,E,7,2"));
    QCOMPARE(again.session.reception().settings().handshaking, 2);
    QCOMPARE(again.session.settings().channelSettings(), boiler());
    QVERIFY(again.session.settings().alarmSound());
    QVERIFY(loadDashboard(again.session));
    for (Channel channel : Channel::all())
        QCOMPARE(again.session.readings()->isWorking(channel),
                 channel == Channel::ofScreenNumber(3) || channel == Channel::ofScreenNumber(8));
}

void TestRememberedSetup::shouldLetCommandLinePortWin()
{
    {
        Run run(pty_->slavePath(), logPath_, false);
        run.session.reception().choose(chosenPty_->slavePath(), PortSettings{});
    }
    Run fromCommandLine(pty_->slavePath(), logPath_, true);
    QCOMPARE(fromCommandLine.session.reception().device(), pty_->slavePath());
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

    // Decimals beyond those shown are not used, as the Settings window would not take them.
    QCOMPARE(setup.channels[Channel::ofScreenNumber(2)],
             ChannelSettings::defaults(Channel::ofScreenNumber(2)));
    QCOMPARE(setup.working,
             (PerChannel<bool>{false, true, false, true, false, false, false, false}));
}

void TestRememberedSetup::shouldTellAndLeaveOutBadEntries_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("problem"); // after the file's path
    QTest::addColumn<OperatorSetup>("inForce");
    const QByteArray tank("[channel3]\nname=Tank\n");
    OperatorSetup defaults;
    // The rest of the file is used.
    defaults.channels[Channel::ofScreenNumber(3)].name = QStringLiteral("Tank");
    const QString group = QStringLiteral(
        "is no number: write it without a group separator, with \".\" before any decimals.");

    QTest::newRow("group separator")
        << tank + "[channel1]\nraw1=0\nvalue1=0\nraw2=255\nvalue2=1,500\n"
        << ", [channel1] value2: \"1,500\" " + group + " The entry is not used." << defaults;
    QTest::newRow("group separator, quoted")
        << tank + "[channel1]\nlowLimit=\"-1,500\"\n"
        << ", [channel1] lowLimit: \"-1,500\" " + group + " The entry is not used." << defaults;
    QTest::newRow("calibration beyond numbers")
        << tank + "[channel1]\nraw1=0\nvalue1=-1e308\nraw2=255\nvalue2=1e308\n"
        << ", [channel1] raw1, value1, raw2, value2: the calibration gives no number for raw 0. "
           "The entries are not used."
        << defaults;
    QTest::newRow("calibration on one raw")
        << tank + "[channel1]\nraw1=5\nvalue1=0\nraw2=5\nvalue2=1\n"
        << ", [channel1] raw1, value1, raw2, value2: the two points of a calibration need two "
           "raw values. The entries are not used."
        << defaults;
    QTest::newRow("inf") << tank + "[channel1]\nhighLimit=inf\n"
                         << ", [channel1] highLimit: \"inf\" is no number. The entry is not used."
                         << defaults;
    QTest::newRow("nan") << tank + "[channel1]\nlowLimit=nan\n"
                         << ", [channel1] lowLimit: \"nan\" is no number. The entry is not used."
                         << defaults;
    QTest::newRow("beyond a double")
        << tank + "[channel1]\nlowLimit=1e400\n"
        << ", [channel1] lowLimit: \"1e400\" is beyond the range of numbers. The entry is not used."
        << defaults;
    QTest::newRow("low above high")
        << tank + "[channel1]\nlowLimit=50\nhighLimit=20\n"
        << ", [channel1] lowLimit, highLimit: the low alarm lies above the high one. The entries "
           "are not used."
        << defaults;
    QTest::newRow("decimals") << tank + "[channel1]\ndecimals=-1\n"
                              << ", [channel1] decimals: decimals go from 0 to 6. The entry is "
                                 "not used."
                              << defaults;
    QTest::newRow("flow control")
        << tank + "[port]\nflowControl=7\n"
        << ", [port] flowControl: \"7\" is no flow control: 0 for none, 1 for XON/XOFF, 2 for "
           "RTS/CTS. The entry is not used."
        << defaults;
    OperatorSetup evenParity = defaults;
    evenParity.portSettings.settings = QStringLiteral("19200,e,7,2");
    QTest::newRow("line") << tank + "[port]\nline=garbage\n"
                          << ", [port] line: \"garbage\" is no line: baud rate, parity (N, E, O, M "
                             "or S), data bits (5 to 8) and stop bits (1, 1.5 or 2), as in "
                             "\"9600,N,8,1\". The entry is not used."
                          << defaults;
    OperatorSetup ticked = defaults;
    ticked.working[Channel::ofScreenNumber(3)] = ticked.working[Channel::ofScreenNumber(1)] = true;
    QTest::newRow("ticks") << tank + "[dashboard]\nworkingChannels=3 x 9 1\n"
                           << ", [dashboard] workingChannels: \"x\", \"9\": the channels go "
                              "from 1 to 8. The others are used."
                           << ticked;
    QTest::newRow("all good") << tank + "[port]\nline=19200,e,7,2\n" << QString() << evenParity;
}

void TestRememberedSetup::shouldTellAndLeaveOutBadEntries()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, problem);
    QVERIFY(QDir().mkpath(QFileInfo(SetupFile::defaultPath()).path()));
    QFile file(SetupFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(entries);
    file.close();
    const QStringList told =
        problem.isEmpty() ? QStringList() : QStringList{SetupFile::defaultPath() + problem};

    // Told once on the standard error, and kept for the Settings window; what is in force
    // is the rest of the file.
    for (const QString &message : told)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    Run run(pty_->slavePath(), logPath_, false);
    QCOMPARE(run.session.settings().setupProblems(), told);
    QFETCH(OperatorSetup, inForce);
    QCOMPARE(run.session.settings().channelSettings(), inForce.channels);
    QCOMPARE(run.session.reception().settings().settings, inForce.portSettings.settings);
    QCOMPARE(run.session.reception().settings().handshaking, inForce.portSettings.handshaking);
    QVERIFY(loadDashboard(run.session));
    for (Channel channel : Channel::all())
        QCOMPARE(run.session.readings()->isWorking(channel), inForce.working[channel]);

    // Once the file is written anew it holds what is in force, and nothing is left to tell.
    run.session.readings()->setWorking(Channel::ofScreenNumber(5),
                                       !inForce.working[Channel::ofScreenNumber(5)]);
    QCOMPARE(run.session.settings().setupProblems(), QStringList());
    run.file.waitForWrites();
    QStringList again;
    SetupFile().read(&again);
    QCOMPARE(again, QStringList());
}

QTEST_GUILESS_MAIN(TestRememberedSetup)
#include "tst_rememberedsetup.moc"
