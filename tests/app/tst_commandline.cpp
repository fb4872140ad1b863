// The program's command line: the port and the log chosen at start, and every wrong word told
// on the terminal before any window opens.
#include "config.h"
#include "logging/logschema.h"
#include "tests/support/logreader.h"
#include "tests/support/ptypair.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Run {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

QString program()
{
    return QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq"));
}

// Runs the program to its end; no display is offered, so a window it tried to open would end
// it with the platform's error instead of the status asked for.
Run runToEnd(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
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
    void shouldLogFromTheChosenPortIntoTheChosenLog();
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
}

void TestCommandLine::shouldRefuseWrongWordsBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const Run run = runToEnd(arguments);

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.standardError, message + QStringLiteral("\nTry 'daq --help'.\n"));
    QCOMPARE(run.standardOutput, QString());
}

void TestCommandLine::shouldAnswerHelpAndVersion_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("startOfAnswer");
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
    QVERIFY2(run.standardOutput.startsWith(startOfAnswer), qPrintable(run.standardOutput));
    QCOMPARE(run.standardError, QString());
    if (argument != QLatin1String("--version")) {
        QVERIFY(run.standardOutput.contains(QStringLiteral("--port <device>")));
        QVERIFY(run.standardOutput.contains(QStringLiteral("--log <path>")));
    }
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
    LogReader reader(log);
    QTRY_VERIFY_WITH_TIMEOUT((line.write(QByteArrayLiteral("3\x7f")), reader.records() > 0), 30000);
    daq.kill();
    QVERIFY(daq.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
