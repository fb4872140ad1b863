// A long stream of random bytes from the simulated unit: one record for every byte, numbered
// without a gap, and no reading outside what a byte can give.
#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "logging/logfile.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/logprobe.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {
const int streamBytes = 200000;
// Values of these channels show their code; the others show "0".
const QList<Channel> working = {Channel::ofScreenNumber(1), Channel::ofScreenNumber(3),
                                Channel::ofScreenNumber(5), Channel::ofScreenNumber(7)};

// Each record is synced to disk before the next is taken: on a disk 200,000 of them take most of
// a minute, in memory a few seconds, and what is under test here is the stream, not the disk.
QString folderTemplate()
{
    const QDir memory(QStringLiteral("/dev/shm"));
    return (memory.exists() ? memory.path() : QDir::tempPath()) +
           QStringLiteral("/tst_randomstream-XXXXXX");
}
} // namespace

class TestRandomStream : public QObject
{
    Q_OBJECT

private slots:
    void shouldLogOneRecordPerByteOfLongRandomStream();
};

void TestRandomStream::shouldLogOneRecordPerByteOfLongRandomStream()
{
    const quint32 seed = std::random_device()();
    qInfo("daq-sim --pattern random --seed %u", seed);

    QTemporaryDir dir(folderTemplate());
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));

    QProcess unit;
    unit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unit.start(QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-sim")),
               {"--pattern", "random", "--seed", QString::number(seed), "--count",
                QString::number(streamBytes / 2), "--fast"});
    QVERIFY2(unit.waitForStarted(10000), qPrintable(unit.errorString()));
    while (!unit.canReadLine())
        QVERIFY2(unit.waitForReadyRead(10000), "daq-sim named no pseudo-terminal");
    const QString device = QString::fromLocal8Bit(unit.readLine()).trimmed();

    {
        DashboardSession session(DashboardOptions{device, log});
        QStringList errors;
        connect(&session, &DashboardSession::errorOccurred, this,
                [&errors](const QString &message) { errors << message; });
        QVERIFY(loadDashboard(session));
        for (Channel channel : working)
            session.readings()->setWorking(channel, true);

        QTRY_COMPARE_WITH_TIMEOUT(session.records()->count(), streamBytes, 240000);
        QCOMPARE(errors, QStringList());
    }
    unit.terminate();
    QVERIFY(unit.waitForFinished(10000));

    LogProbe reader(log);
    QCOMPARE(reader.integrity(), QStringLiteral("ok"));
    QCOMPARE(reader.records(), qint64(streamBytes));
    QCOMPARE(reader.serialsOutOfStep(), 0);
    QCOMPARE(reader.readingsOutOfRange(), 0);
    QStringList notWorkingButNonZero;
    for (Channel channel : Channel::all()) {
        if (!working.contains(channel))
            notWorkingButNonZero << QStringLiteral("\"%1\" != 0").arg(channel.fieldName());
    }
    const QString notWorkingShown =
        QStringLiteral("SELECT COUNT(*) FROM daq WHERE ") + notWorkingButNonZero.join(u" OR ");
    QCOMPARE(reader.scalar(notWorkingShown).toLongLong(), 0);
}

QTEST_GUILESS_MAIN(TestRandomStream)
#include "tst_randomstream.moc"
