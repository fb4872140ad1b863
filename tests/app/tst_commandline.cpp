// The command lines: the port and the log chosen at start, every wrong word told on the terminal
// before any window opens, and each program's help, version and refusal of an empty value given
// without a display.
#include "config.h"
#include "logging/logschema.h"
#include "tests/support/logprobe.h"
#include "tests/support/ptypair.h"
#include "tests/support/writelock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>

namespace {
// The starting exit code of -1 is what a run leaves behind if it never starts, crashes or takes
// too long. It matches neither 0 nor 2, the codes the tests compare with, so such a run fails at
// the first check.
struct Run {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// DAQ_BIN_DIR must name the folder that holds the built programs. The help tests build their
// expected usage line from this same path, so starting a program by any other spelling of it would
// break them.
QString program(const QString &name = QStringLiteral("daq"))
{
    return QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(name);
}

// Runs the program to its end; no display is offered, so a window it tried to open would end
// it with the platform's error instead of the status asked for.
Run runToEnd(const QStringList &arguments, const QString &programName = QStringLiteral("daq"))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform named in the test's own environment, such as offscreen, would let a window open
    // unnoticed, so it is taken out together with both display variables.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program(programName), arguments);
    // waitForFinished() is false after 30 seconds and also when the program could not be started.
    // Either way the default Run goes back, and QProcess ends a child that is still running when
    // it is destroyed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The program as its user starts it: with a home and a data folder of the test's own, port 1
// a device that is not there. Ended by kill() when the run is over.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // Gathered piece by piece: hasOpened() adds what arrives while it waits and kill() adds the
    // rest, so told() is complete only after kill().
    QString standardError;

    Started(const QString &daq, const QStringList &arguments, const QString &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        process->setProcessEnvironment(environment);
        // The port comes first and the caller's arguments after it. Nothing creates "no-port" in
        // the home folder, so no bytes can reach the log. The constructor doesn't wait for the
        // start; hasOpened() does the waiting.
        process->start(daq, QStringList{"--port", home + QStringLiteral("/no-port")} + arguments);
    }
    ~Started() { kill(); }

    // Once the program has the log open: SQLite's write-ahead log lies beside it then.
    bool hasOpened(const QString &log)
    {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(log + QStringLiteral("-wal")) && waited.elapsed() < 30000) {
            // Serves as the pause between two looks at the file, at most 50 ms, and lets QProcess
            // collect output, as no event loop runs here.
            process->waitForReadyRead(50);
            standardError += QString::fromUtf8(process->readAllStandardError());
        }
        return QFile::exists(log + QStringLiteral("-wal"));
    }
    // What the program told, without Qt's own warnings.
    QStringList told() const
    {
        QStringList lines = standardError.split(u'\n');
        // The empty piece that split() leaves after the last newline goes too, so a silent program
        // gives an empty list and not a list of one empty string.
        lines.removeIf([](const QString &line) { return !line.startsWith(u"daq: "); });
        return lines;
    }
    // May be called more than once: a test calls it to read the output, and the destructor calls
    // it again, finding the process ended and nothing left to read.
    void kill()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
        // Read only after the process has ended, so that its last words are included.
        standardError += QString::fromUtf8(process->readAllStandardError());
    }
};
// daq --no-window as a service runs it: no display at all, a home of the test's own.
void startWithoutWindow(QProcess &daq, const QStringList &arguments, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    daq.setProcessEnvironment(environment);
    daq.start(program(), QStringList{"--no-window"} + arguments);
}

// daq-sim on a pseudo-terminal of its own, sending `pairs` pairs as fast as they are taken;
// its slave's path, or empty.
QString startSimulatedUnit(QProcess &sim, int pairs)
{
    sim.start(program(QStringLiteral("daq-sim")), {"--fast", "--count", QString::number(pairs)});
    if (!sim.waitForStarted(10000))
        return {};
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    return QString::fromUtf8(sim.readLine()).trimmed();
}

// The lines told on standard error, each with its time to the millisecond before "daq: ".
QStringList toldWithTimes(const QString &standardError)
{
    const QRegularExpression telling(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} daq: (.*)$)"));
    QStringList said;
    for (const QString &line : standardError.split(u'\n'))
        if (const QRegularExpressionMatch match = telling.match(line); match.hasMatch())
            said << match.captured(1);
    return said;
}
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void shouldRefuseWrongWordsBeforeAnyWindow_data();
    void shouldRefuseWrongWordsBeforeAnyWindow();
    void shouldAnswerHelpAndVersion_data();
    void shouldAnswerHelpAndVersion();
    void everyProgramShouldAnswerHelpAndVersionWithoutDisplay_data();
    void everyProgramShouldAnswerHelpAndVersionWithoutDisplay();
    void everyProgramShouldRefuseAWrongWordOrAnEmptyValue_data();
    void everyProgramShouldRefuseAWrongWordOrAnEmptyValue();
    void shouldLogFromTheChosenPortIntoTheChosenLog();
    void shouldTryThePortAgainAndTellEachLossAndReturn();
    void shouldLogWithoutAWindowAndEndOnEachSignalWithTheLogAlone_data();
    void shouldLogWithoutAWindowAndEndOnEachSignalWithTheLogAlone();
    void shouldLetOneLoggerLogAndTakeOverFromAKilledOne();
    void shouldRescueWhatTheLogCannotTakeWithoutAWindow();
    void shouldEndWithoutAWindowWhenTheLogCannotBeOpened();
    void shouldKeepTheLogWhereTheProgramFindsOrMakesIt_data();
    void shouldKeepTheLogWhereTheProgramFindsOrMakesIt();
};

void TestCommandLine::shouldRefuseWrongWordsBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option")
        << QStringList{"--speed", "9600"} << "daq: Unknown option 'speed'.";
    QTest::newRow("port without device")
        << QStringList{"--port"} << "daq: Missing value after '--port'.";
    QTest::newRow("log without path")
        << QStringList{"--log"} << "daq: Missing value after '--log'.";
    QTest::newRow("a stray word") << QStringList{"daq.mdb"}
                                  << "daq: Unexpected argument 'daq.mdb'.";
    QTest::newRow("empty port") << QStringList{"--port="}
                                << "daq: The value of '--port' is empty; give the serial device.";
    QTest::newRow("empty port, apart")
        << QStringList{"--port", ""}
        << "daq: The value of '--port' is empty; give the serial device.";
    QTest::newRow("empty log") << QStringList{"--log="}
                               << "daq: The value of '--log' is empty; give the log file.";
    QTest::newRow("days that are no number")
        << QStringList{"--keep-days", "week"}
        << "daq: The value of '--keep-days' is not a number of days: 'week'.";
    QTest::newRow("negative days") << QStringList{"--keep-days=-3"}
                                   << "daq: The value of '--keep-days' is not a number of days: "
                                      "'-3'.";
    QTest::newRow("a size that is no number")
        << QStringList{"--keep-gb", "lots"}
        << "daq: The value of '--keep-gb' is not a size in GB: 'lots'.";
    QTest::newRow("an endless size") << QStringList{"--keep-gb", "inf"}
                                     << "daq: The value of '--keep-gb' is not a size in GB: 'inf'.";
}

void TestCommandLine::shouldRefuseWrongWordsBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const Run run = runToEnd(arguments);

    QCOMPARE(run.exitCode, 2);
    // The whole of standard error is compared, so even one extra line, such as a platform error
    // from an attempt to open a window, fails the row.
    QCOMPARE(run.standardError, message + QStringLiteral("\nTry 'daq --help'.\n"));
    QCOMPARE(run.standardOutput, QString());
}

void TestCommandLine::shouldAnswerHelpAndVersion_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("startOfAnswer");
    // The usage line repeats the full path the program was started by, hence program() and not
    // just "daq".
    QTest::newRow("--help") << "--help"
                            << "Usage: " + program() + " [options]\n";
    QTest::newRow("-h") << "-h"
                        << "Usage: " + program() + " [options]\n";
    QTest::newRow("--version") << "--version"
                               << "daq " DAQ_VERSION "\n";
}

void TestCommandLine::shouldAnswerHelpAndVersion()
{
    QFETCH(QString, argument);
    QFETCH(QString, startOfAnswer);

    const Run run = runToEnd({argument});

    QCOMPARE(run.exitCode, 0);
    // Only the start is fixed, which leaves the wording of the option descriptions free to change.
    // The options themselves are looked for below.
    QVERIFY2(run.standardOutput.startsWith(startOfAnswer), qPrintable(run.standardOutput));
    QCOMPARE(run.standardError, QString());
    if (argument != QLatin1String("--version")) {
        QVERIFY(run.standardOutput.contains(QStringLiteral("--port <device>")));
        QVERIFY(run.standardOutput.contains(QStringLiteral("--log <path>")));
        QVERIFY(run.standardOutput.contains(QStringLiteral("--reconnect")));
    }
}

void TestCommandLine::everyProgramShouldAnswerHelpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("startOfAnswer");
    for (const QString name : {"daq", "daq-demo", "daq-trend", "daq-sim", "daq-initdb"}) {
        QTest::addRow("%s --help", qPrintable(name)) << name << "--help"
                                                     << "Usage: " + program(name) + " [options]";
        QTest::addRow("%s --version", qPrintable(name))
            << name << "--version" << name + " " DAQ_VERSION "\n";
    }
}

void TestCommandLine::everyProgramShouldAnswerHelpAndVersionWithoutDisplay()
{
    QFETCH(QString, name);
    QFETCH(QString, argument);
    QFETCH(QString, startOfAnswer);

    const Run run = runToEnd({argument}, name);

    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.standardOutput.startsWith(startOfAnswer), qPrintable(run.standardOutput));
    QCOMPARE(run.standardError, QString());
}

void TestCommandLine::everyProgramShouldRefuseAWrongWordOrAnEmptyValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("daq-demo --device=")
        << "daq-demo" << QStringList{"--device="}
        << "daq-demo: The value of '--device' is empty; give a path.\nTry 'daq-demo --help'.\n";
    QTest::newRow("daq-demo --log=")
        << "daq-demo" << QStringList{"--log="}
        << "daq-demo: The value of '--log' is empty; give a path.\nTry 'daq-demo --help'.\n";
    QTest::newRow("daq-demo --busy-timeout=-1")
        << "daq-demo" << QStringList{"--busy-timeout=-1"}
        << "daq-demo: The value of '--busy-timeout' is not a number of milliseconds: '-1'.\n"
           "Try 'daq-demo --help'.\n";
    QTest::newRow("daq-trend --csv=")
        << "daq-trend" << QStringList{"--csv="}
        << "daq-trend: the value of --csv is empty; give a file, or - for standard output.\n"
           "Try 'daq-trend --help'.\n";
    QTest::newRow("daq-trend with an empty log name")
        << "daq-trend" << QStringList{"--csv", "-", ""}
        << "daq-trend: the name of the log file is empty.\nTry 'daq-trend --help'.\n";
    QTest::newRow("daq-trend --bogus")
        << "daq-trend" << QStringList{"--bogus"}
        << "daq-trend: Unknown option 'bogus'.\nTry 'daq-trend --help'.\n";
    QTest::newRow("daq-demo --bogus")
        << "daq-demo" << QStringList{"--bogus"}
        << "daq-demo: Unknown option 'bogus'.\nTry 'daq-demo --help'.\n";
    QTest::newRow("daq-sim --bogus")
        << "daq-sim" << QStringList{"--bogus"}
        << "daq-sim: Unknown option 'bogus'.\nTry 'daq-sim --help'.\n";
    // An empty link would make none, silently.
    QTest::newRow("daq-sim --link \"\"")
        << "daq-sim" << QStringList{"--link", ""}
        << "daq-sim: The value of '--link' is empty.\nTry 'daq-sim --help'.\n";
    QTest::newRow("daq-sim --rate=fast")
        << "daq-sim" << QStringList{"--rate=fast"}
        << "daq-sim: 'fast' is no value of '--rate': give a number above 0 and up to 1000000.\n"
           "Try 'daq-sim --help'.\n";
    QTest::newRow("daq-sim with a stray word")
        << "daq-sim" << QStringList{"pty"}
        << "daq-sim: Unexpected argument 'pty'; no arguments are taken besides the options.\n"
           "Try 'daq-sim --help'.\n";
    QTest::newRow("daq-initdb --bogus")
        << "daq-initdb" << QStringList{"--bogus"}
        << "daq-initdb: Unknown option 'bogus'.\nTry 'daq-initdb --help'.\n";
    // Qt's own complaint of an empty file name never reaches the user.
    QTest::newRow("daq-initdb \"\"")
        << "daq-initdb" << QStringList{""}
        << "daq-initdb: The PATH is empty; give the file to create.\nTry 'daq-initdb --help'.\n";
}

void TestCommandLine::everyProgramShouldRefuseAWrongWordOrAnEmptyValue()
{
    QFETCH(QString, name);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const Run run = runToEnd(arguments, name);

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.standardError, message);
    QCOMPARE(run.standardOutput, QString());
}

void TestCommandLine::shouldLogFromTheChosenPortIntoTheChosenLog()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("elsewhere.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    PtyPair line;
    QVERIFY(line.isValid());

    QProcess daq;
    daq.start(program(), {"--port", line.slavePath(), "--log", log});
    QVERIFY2(daq.waitForStarted(10000), qPrintable(daq.errorString()));
    // Bytes sent before the port is open are discarded, so the unit keeps sending until the
    // program has logged some of them.
    LogProbe reader(log);
    QTRY_VERIFY_WITH_TIMEOUT((line.write(QByteArrayLiteral("3\x7f")), reader.records() > 0), 30000);
    daq.kill();
    QVERIFY(daq.waitForFinished(10000));
}

void TestCommandLine::shouldTryThePortAgainAndTellEachLossAndReturn()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    // Port 1 is a link that leads nowhere until the unit is plugged in.
    const QString port = dir.filePath(QStringLiteral("ttyUSB-unit"));
    auto line = std::make_unique<PtyPair>();
    QVERIFY(line->isValid());

    QProcess daq;
    daq.start(program(), {"--port", port, "--log", log, "--reconnect"});
    QVERIFY2(daq.waitForStarted(10000), qPrintable(daq.errorString()));
    // Each loss and return is one line: the local time to the millisecond, then what happened.
    // Qt's own warnings may come between them.
    const QRegularExpression telling(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} daq: (.*)$)"));
    QString told;
    const auto tellings = [&] {
        daq.waitForReadyRead(100);
        told += QString::fromUtf8(daq.readAllStandardError());
        QStringList said;
        for (const QString &line : told.split(u'\n'))
            if (const QRegularExpressionMatch match = telling.match(line); match.hasMatch())
                said << match.captured(1);
        return said;
    };
    const auto said = [&](int index) { return tellings().value(index); };

    QTRY_VERIFY_WITH_TIMEOUT(tellings().size() >= 1, 30000);
    QVERIFY2(
        said(0).startsWith(QStringLiteral("Serial port 1 (%1) could not be opened: ").arg(port)),
        qPrintable(told));

    QVERIFY(QFile::link(line->slavePath(), port));
    QTRY_VERIFY_WITH_TIMEOUT(tellings().size() >= 2, 30000);
    QCOMPARE(said(1), QStringLiteral("Serial port 1 (%1) is receiving again").arg(port));
    LogProbe reader(log);
    QTRY_VERIFY_WITH_TIMEOUT((line->write(QByteArrayLiteral("3\x7f")), reader.records() > 0),
                             30000);

    // Unplugged while receiving: told once, with the reason, and nothing else happens.
    line.reset();
    // Its number may soon stand for another terminal, which is not the unit.
    QVERIFY(QFile::remove(port));
    QTRY_VERIFY2_WITH_TIMEOUT(tellings().size() >= 3, qPrintable(told), 30000);
    QCOMPARE(said(2), QStringLiteral("Serial port 1 (%1) stopped: the device hung up").arg(port));
    QTest::qWait(2500);
    QCOMPARE(tellings().size(), 3);
    QCOMPARE(daq.state(), QProcess::Running);

    daq.kill();
    QVERIFY(daq.waitForFinished(10000));
}

void TestCommandLine::shouldLogWithoutAWindowAndEndOnEachSignalWithTheLogAlone_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestCommandLine::shouldLogWithoutAWindowAndEndOnEachSignalWithTheLogAlone()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    constexpr int pairs = 2000;
    QProcess sim;
    const QString port = startSimulatedUnit(sim, pairs);
    QVERIFY2(!port.isEmpty(), qPrintable(sim.errorString()));

    QProcess daq;
    startWithoutWindow(daq, {"--port", port, "--log", log}, dir.path());
    QVERIFY2(daq.waitForStarted(10000), qPrintable(daq.errorString()));
    // Every byte the unit sent is a record in the log; once they are all there, the signal.
    QTRY_COMPARE_WITH_TIMEOUT(LogProbe(log).records(), 2 * pairs, 30000);
    QVERIFY(::kill(pid_t(daq.processId()), signal) == 0);
    QVERIFY(daq.waitForFinished(30000));
    QCOMPARE(daq.exitStatus(), QProcess::NormalExit);
    const QString told = QString::fromUtf8(daq.readAllStandardError());
    QVERIFY2(daq.exitCode() == 0, qPrintable(told));
    sim.kill();
    sim.waitForFinished(10000);

    const QStringList said = toldWithTimes(told);
    QVERIFY2(said.size() >= 2, qPrintable(told));
    QCOMPARE(said.first(), QStringLiteral("Logging into \"%1\" from %2.").arg(log, port));
    QCOMPARE(said.last(), QStringLiteral("Signal %1: ending.").arg(signal));
    // The log alone: every record folded into it, the lock file gone with the logger.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("daq.mdb")});
    LogProbe reader(log);
    QCOMPARE(reader.records(), 2 * pairs);
    QCOMPARE(reader.serialsOutOfStep(), 0);
}

void TestCommandLine::shouldLetOneLoggerLogAndTakeOverFromAKilledOne()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    PtyPair line;
    QVERIFY(line.isValid());
    const QStringList arguments{"--port", line.slavePath(), "--log", log};

    QProcess first;
    startWithoutWindow(first, arguments, dir.path());
    QVERIFY(first.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log + QStringLiteral("-wal")), 30000);
    // A second logger on the same log says who logs and goes.
    QProcess second;
    startWithoutWindow(second, arguments, dir.path());
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 1);
    const QString refusal = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(refusal.startsWith(QStringLiteral("daq: process %1 (").arg(first.processId())) &&
                 refusal.contains(QStringLiteral("logs into \"%1\" already.").arg(log)),
             qPrintable(refusal));

    // Killed, the first leaves its lock file behind; the next logger takes it over and logs.
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(QFile::exists(log + QStringLiteral("-logger")));
    QProcess third;
    startWithoutWindow(third, arguments, dir.path());
    QVERIFY(third.waitForStarted(10000));
    LogProbe reader(log);
    QTRY_VERIFY_WITH_TIMEOUT((line.write(QByteArrayLiteral("3\x7f")), reader.records() > 0), 30000);
    QVERIFY(::kill(pid_t(third.processId()), SIGTERM) == 0);
    QVERIFY(third.waitForFinished(30000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(!QFile::exists(log + QStringLiteral("-logger")));
}

void TestCommandLine::shouldRescueWhatTheLogCannotTakeWithoutAWindow()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    PtyPair line;
    QVERIFY(line.isValid());
    QProcess daq;
    startWithoutWindow(daq, {"--port", line.slavePath(), "--log", log}, dir.path());
    QVERIFY(daq.waitForStarted(10000));
    LogProbe reader(log);
    QTRY_VERIFY_WITH_TIMEOUT((line.write(QByteArrayLiteral("3\x7f")), reader.records() > 0), 30000);
    QTest::qWait(500); // the bytes still on their way are saved too
    const qint64 stored = reader.records();

    // Another program locks the log for good: what comes now cannot be saved, and at the end
    // no one can be asked where it is to go.
    qint64 rescued = 0;
    QString told;
    {
        WriteLock lock(log);
        QVERIFY(lock.isHeld());
        QVERIFY(line.write(QByteArray(500, '\x05')));
        QTest::qWait(500);
        QVERIFY(::kill(pid_t(daq.processId()), SIGTERM) == 0);
        QVERIFY(daq.waitForFinished(60000));
        told = QString::fromUtf8(daq.readAllStandardError());
        QVERIFY2(daq.exitCode() == 0, qPrintable(told));
        const QString rescueLog = dir.filePath(QStringLiteral("daq-rescue.mdb"));
        QVERIFY2(QFile::exists(rescueLog), qPrintable(told));
        rescued = LogProbe(rescueLog).records();
    }
    QVERIFY2(told.contains(QStringLiteral("records that the log could not take are saved in the "
                                          "rescue log")),
             qPrintable(told));
    // Every byte read is a record, in the log or in the rescue log.
    QCOMPARE(LogProbe(log).records() - stored + rescued, qint64(500));
}

void TestCommandLine::shouldEndWithoutAWindowWhenTheLogCannotBeOpened()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QFile notALog(log);
    QVERIFY(notALog.open(QIODevice::WriteOnly) && notALog.write("not a log") > 0);
    notALog.close();
    QProcess daq;
    startWithoutWindow(daq, {"--port", dir.filePath(QStringLiteral("no-port")), "--log", log},
                       dir.path());
    QVERIFY(daq.waitForFinished(30000));
    const QString told = QString::fromUtf8(daq.readAllStandardError());
    QCOMPARE(daq.exitCode(), 1);
    QCOMPARE(toldWithTimes(told),
             QStringList{QStringLiteral("Cannot open the log file \"%1\": file is not a database.")
                             .arg(log)});
    // Nothing is left behind, the lock file neither.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("daq.mdb")});
}

void TestCommandLine::shouldKeepTheLogWhereTheProgramFindsOrMakesIt_data()
{
    // Folders under the test's own: "bin" holds the program, "data" is the user's data folder.
    QTest::addColumn<bool>("logBesideProgram");
    QTest::addColumn<QString>("logOption");
    QTest::addColumn<QString>("expectedLog");
    QTest::addColumn<bool>("made");

    // Paths are relative to the home folder, and "made" is true where no log exists at the
    // expected path before the first run. Here "data" doesn't exist either, so the program has to
    // make the folders as well.
    QTest::newRow("installed, first run: the user's data folder")
        << false << QString() << "data/daq/daq.mdb" << true;
    QTest::newRow("a copy beside its own log") << true << QString() << "bin/daq.mdb" << false;
    QTest::newRow("--log of a missing file in a folder that is there") << false << "logs/new.mdb"
                                                                       << "logs/new.mdb" << true;
    QTest::newRow("--log of a log that is there") << false << "logs/old.mdb"
                                                  << "logs/old.mdb" << false;
}

void TestCommandLine::shouldKeepTheLogWhereTheProgramFindsOrMakesIt()
{
    QFETCH(bool, logBesideProgram);
    QFETCH(QString, logOption);
    QFETCH(QString, expectedLog);
    QFETCH(bool, made);
    QTemporaryDir home;
    const QDir folder(home.path());
    QVERIFY(folder.mkpath(QStringLiteral("bin")) && folder.mkpath(QStringLiteral("logs")));
    const QString daq = folder.filePath(QStringLiteral("bin/daq"));
    QVERIFY(QFile::copy(program(), daq));
    QString error;
    if (logBesideProgram)
        QVERIFY2(createLogFile(folder.filePath(QStringLiteral("bin/daq.mdb")), &error),
                 qPrintable(error));
    QVERIFY2(createLogFile(folder.filePath(QStringLiteral("logs/old.mdb")), &error),
             qPrintable(error));
    const QStringList arguments =
        logOption.isEmpty() ? QStringList() : QStringList{"--log", folder.filePath(logOption)};
    const QString log = folder.filePath(expectedLog);

    Started first(daq, arguments, home.path());
    QVERIFY2(first.hasOpened(log), qPrintable(first.standardError));
    first.kill();
    QCOMPARE(first.told(),
             made ? QStringList{QStringLiteral("daq: Made a new, empty log \"%1\".").arg(log)}
                  : QStringList());
    // Nothing made anywhere else.
    QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("data/daq/daq.mdb"))),
             expectedLog.startsWith(QStringLiteral("data/")));
    QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("bin/daq.mdb"))), logBesideProgram);
    LogProbe reader(log);
    QCOMPARE(reader.records(), qint64(0));

    // Told once: the next run finds the log.
    Started next(daq, arguments, home.path());
    QVERIFY(next.hasOpened(log));
    next.kill();
    QCOMPARE(next.told(), QStringList());
}

// Gives the test a QCoreApplication only, so it needs no display of its own.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
