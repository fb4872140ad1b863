// The simulated unit: the bytes it sends, how it treats its line, and every byte of it reaching
// the readings through the real serial link.
#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/receivedecoder.h"
#include "acquisition/seriallink.h"
#include "tests/support/ptypair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int generousMs = 30000;

// The cycle pattern as daq-sim's help states it, written out independently.
QByteArray cycleBytes(qint64 pairs)
{
    QByteArray bytes;
    for (qint64 k = 0; k < pairs; ++k) {
        bytes.append(char('0' + k % 8));
        bytes.append(char((k + k / 256) % 256));
    }
    return bytes;
}

// What daq-sim wrote to a device, once at least size bytes have come; a short read shows in the
// caller's comparison.
QByteArray readFromDevice(PtyPair &line, qsizetype size)
{
    QByteArray received;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            received += line.readAvailable();
            return received.size() >= size;
        },
        generousMs));
    return received;
}

QString sentLine(qint64 pairs)
{
    return QStringLiteral("sent %1 bytes, %2 pairs").arg(2 * pairs).arg(pairs);
}

// daq-sim running for one test; ended with the test if it is still running.
class Sim
{
public:
    explicit Sim(const QStringList &arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(
            QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-sim")),
            arguments);
    }
    ~Sim()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(generousMs);
    }

    // The next line of its output, empty if none came.
    QString readLine()
    {
        while (!process_.canReadLine() && process_.waitForReadyRead(generousMs)) {
        }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    // Its exit code once it has ended; -1 if it crashed or did not end.
    int finish()
    {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(generousMs))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    void stop() { process_.terminate(); }

private:
    QProcess process_;
};

// A plain reader of the slave; closing it hangs the line up.
class SlaveReader
{
public:
    explicit SlaveReader(const QString &path)
        : fd_(::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~SlaveReader() { ::close(fd_); }
    SlaveReader(const SlaveReader &) = delete;
    SlaveReader &operator=(const SlaveReader &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    QByteArray readAvailable()
    {
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }

private:
    int fd_;
};

// At every hand-over, compares what the decoder made of the byte, and the readings then, with
// what the bytes sent so far must have made of them: each byte its own receipt, each value on
// its selector's channel.
class HandOverCheck
{
public:
    HandOverCheck(const ChannelReadings &readings, const QByteArray &sent)
        : readings_(readings), sent_(sent)
    {
    }

    void onHandOver(const Receipt &receipt)
    {
        const qint64 index = handOvers++;
        if (index >= sent_.size()) {
            noteFault(QStringLiteral("hand-over %1 with only %2 bytes sent")
                          .arg(index + 1)
                          .arg(sent_.size()));
            return;
        }
        const uchar byte = sent_[index];
        const Channel channel = Channel::ofIndex(int((index / 2) % Channel::count));
        const Receipt expected = index % 2 == 0 ? Receipt{Receipt::Selector, channel}
                                                : Receipt{Receipt::Value, channel, byte};
        if (expected.kind == Receipt::Value)
            expected_[channel] = QString::number(byte);
        if (receipt != expected || readings_.readings() != expected_)
            noteFault(QStringLiteral("hand-over %1: receipt %2, readings %3; expected %4, %5")
                          .arg(index + 1)
                          .arg(described(receipt), joined(readings_.readings()),
                               described(expected), joined(expected_)));
    }

    qint64 handOvers = 0;
    QString firstFault;

private:
    static QString described(const Receipt &receipt)
    {
        return QStringLiteral("%1 %2 %3")
            .arg(receipt.kind == Receipt::Selector ? QStringLiteral("selector")
                                                   : QStringLiteral("value"))
            .arg(receipt.channel.index())
            .arg(receipt.value);
    }
    static QString joined(const Readings &readings)
    {
        return QStringList(readings.begin(), readings.end()).join(u'|');
    }
    void noteFault(const QString &fault)
    {
        if (firstFault.isEmpty())
            firstFault = fault;
    }

    const ChannelReadings &readings_;
    const QByteArray sent_;
    Readings expected_;
};

} // namespace

class TestDaqSim : public QObject
{
    Q_OBJECT

private slots:
    void shouldHandEveryByteToTheReadingsOnItsChannel_data();
    void shouldHandEveryByteToTheReadingsOnItsChannel();
    void shouldWriteTheCyclePatternToADevice();
    void shouldRepeatTheRandomBytesOfASeed();
    void shouldGoOnWhereItLeftOffForTheNextReader();
    void shouldPointTheLinkAtTheSlaveUntilStopped();
    void shouldLeaveARegularFileInPlaceOfTheLink();
};

void TestDaqSim::shouldHandEveryByteToTheReadingsOnItsChannel_data()
{
    QTest::addColumn<QStringList>("pace");
    QTest::addColumn<qint64>("pairs");
    QTest::newRow("as fast as the reader takes them") << QStringList{"--fast"} << qint64(20000);
    QTest::newRow("at the line rate") << QStringList{"--rate", "480"} << qint64(480);
}

void TestDaqSim::shouldHandEveryByteToTheReadingsOnItsChannel()
{
    QFETCH(QStringList, pace);
    QFETCH(qint64, pairs);
    Sim sim(pace + QStringList{"--count", QString::number(pairs)});
    const QString slave = sim.readLine();
    QVERIFY(slave.startsWith(u"/dev/"));

    ChannelReadings readings;
    for (Channel channel : Channel::all())
        readings.setWorking(channel, true);
    HandOverCheck check(readings, cycleBytes(pairs));
    ReceiveDecoder decoder;
    QSerialPortService service(slave);
    SerialLink link(service);
    connect(&link, &SerialLink::bytesReceived, this, [&](const QByteArray &bytes) {
        for (const char byte : bytes) {
            const Receipt receipt = decoder.take(byte);
            if (receipt.kind == Receipt::Value)
                readings.showValue(receipt.channel, receipt.value);
            check.onHandOver(receipt);
        }
    });
    link.startUp();
    QVERIFY(link.isOpen());

    QTRY_COMPARE_WITH_TIMEOUT(check.handOvers, 2 * pairs, generousMs);
    QCOMPARE(check.firstFault, QString());
    QCOMPARE(sim.readLine(), sentLine(pairs));
    link.shutDown();
    QCOMPARE(sim.finish(), 0);
    QCOMPARE(check.handOvers, 2 * pairs);
}

void TestDaqSim::shouldWriteTheCyclePatternToADevice()
{
    PtyPair line;
    QVERIFY(line.isValid());
    Sim sim({"--device", line.slavePath(), "--fast", "--count", "600"});

    QCOMPARE(sim.readLine(), sentLine(600));
    QCOMPARE(sim.finish(), 0);
    QCOMPARE(readFromDevice(line, 1200), cycleBytes(600));
}

void TestDaqSim::shouldRepeatTheRandomBytesOfASeed()
{
    const auto randomBytes = [](const QString &seed) {
        PtyPair line;
        Sim sim({"--device", line.slavePath(), "--fast", "--count", "500", "--pattern", "random",
                 "--seed", seed});
        const bool sent = sim.finish() == 0 && sim.readLine() == sentLine(500);
        return sent ? readFromDevice(line, 1000) : QByteArray();
    };
    const QByteArray seven = randomBytes(QStringLiteral("7"));
    QCOMPARE(seven.size(), 1000);
    QCOMPARE(randomBytes(QStringLiteral("7")), seven);
    QVERIFY(randomBytes(QStringLiteral("8")) != seven);
}

void TestDaqSim::shouldGoOnWhereItLeftOffForTheNextReader()
{
    Sim sim({"--rate", "2000", "--count", "1000", "--settle", "0"});
    const QString slave = sim.readLine();
    QByteArray received;
    {
        SlaveReader first(slave);
        QVERIFY(first.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT((received += first.readAvailable()).size() >= 200, generousMs);
    }
    SlaveReader second(slave);
    QVERIFY(second.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT((received += second.readAvailable()).size(), 2000, generousMs);
    QCOMPARE(received, cycleBytes(1000));
    QCOMPARE(sim.readLine(), sentLine(1000));
}

void TestDaqSim::shouldPointTheLinkAtTheSlaveUntilStopped()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("port1"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), link));
    Sim sim({"--link", link});

    const QString slave = sim.readLine();
    QCOMPARE(QFileInfo(link).symLinkTarget(), slave);
    sim.stop();
    QCOMPARE(sim.finish(), 0);
    QCOMPARE(sim.readLine(), sentLine(0));
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestDaqSim::shouldLeaveARegularFileInPlaceOfTheLink()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("port1"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();

    Sim sim({"--link", path, "--count", "1"});
    QCOMPARE(sim.finish(), 1);
    QCOMPARE(sim.readLine(), QString());
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
}

QTEST_GUILESS_MAIN(TestDaqSim)
#include "tst_daqsim.moc"
