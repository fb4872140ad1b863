// The whole program killed while it logs at full speed: whatever it had counted is on disk.
#include "logging/logschema.h"
#include "tests/support/logprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <random>

namespace {
// The soak under bench/ runs the same rounds, more of them and longer, through these.
int settingOr(const char *variable, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok ? value : fallback;
}

// The last whole line of what the program printed: the count label as it stood last.
int lastCount(const QByteArray &output)
{
    const qsizetype end = output.lastIndexOf('\n');
    if (end < 0)
        return 0;
    const qsizetype start = output.lastIndexOf('\n', end - 1) + 1;
    return output.mid(start, end - start).toInt();
}
} // namespace

class TestKill : public QObject
{
    Q_OBJECT

private slots:
    void shouldKeepEveryCountedRecordWhenKilledAtRandom();
};

void TestKill::shouldKeepEveryCountedRecordWhenKilledAtRandom()
{
    const int kills = settingOr("DAQ_KILLS", 20);
    const int maxDelayMs = settingOr("DAQ_KILL_MAX_DELAY_MS", 500);
    const auto seed = quint32(settingOr("DAQ_KILL_SEED", int(std::random_device()() >> 1)));
    qInfo("%d kills at up to %d ms into logging; DAQ_KILL_SEED=%u repeats the delays", kills,
          maxDelayMs, seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, maxDelayMs);

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    const QString demo =
        QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-demo"));

    qint64 storedBefore = 0;
    for (int kill = 1; kill <= kills; ++kill) {
        QProcess program;
        program.start(demo, {"--log", log, "--report-count", "--", "--fast"});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

        // The count of the records stored before comes once the log is open, a higher one
        // once the unit sends; the kill falls at a random moment after that, while records are
        // still being written.
        QByteArray output;
        while (lastCount(output) <= storedBefore && program.waitForReadyRead(30000))
            output += program.readAllStandardOutput();
        QVERIFY2(lastCount(output) > storedBefore, program.readAllStandardError().constData());
        const int delay = delayMs(random);
        QElapsedTimer logging;
        logging.start();
        while (logging.elapsed() < delay && program.state() == QProcess::Running) {
            program.waitForReadyRead(int(qMax(1, delay - logging.elapsed())));
            output += program.readAllStandardOutput();
        }
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(10000));
        output += program.readAllStandardOutput();

        // The count label shows the records in the log.
        const int counted = lastCount(output);
        LogProbe reader(log);
        const QString integrity = reader.integrity();
        const qint64 outOfStep = reader.serialsOutOfStep();
        const qint64 stored = reader.records();
        const QString round =
            QStringLiteral("kill %1 at %2 ms: counted %3, stored %4 (%5 before), integrity %6, "
                           "%7 serials out of step")
                .arg(kill)
                .arg(delay)
                .arg(counted)
                .arg(stored)
                .arg(storedBefore)
                .arg(integrity)
                .arg(outOfStep);
        QVERIFY2(integrity == u"ok" && outOfStep == 0, qPrintable(round));
        QVERIFY2(stored >= counted && counted > storedBefore, qPrintable(round));
        storedBefore = stored;
    }
    qInfo("%lld records stored and checked", storedBefore);
}

QTEST_GUILESS_MAIN(TestKill)
#include "tst_kill.moc"
