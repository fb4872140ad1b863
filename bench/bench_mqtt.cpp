// bench-mqtt: publishing's cost and reach, on a mosquitto of the benchmark's own. The program's
// CPU at the line rate with publishing off and on; a broker away for a while in the middle of a
// run at the line rate, with the program's memory meanwhile and every serial checked at a
// persistent subscriber; and the catch-up after an hour away, a log of 3.5 million records
// published from its first.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/runningprogram.h"
#include "logging/logwriter.h"
#include "tests/support/logfiles.h"
#include "tests/support/mosquittobroker.h"
#include "tests/support/writerjob.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
// The settings for the runs with publishing on, for the outage and for the catch-up, so all three
// load the same broker.
MqttSettings publishingTo(const MosquittoBroker &broker)
{
    MqttSettings settings;
    settings.enabled = true;
    settings.brokerUrl = broker.url();
    // The outage part subscribes to "bench/daq/records", so a new prefix has to be changed there
    // as well, or its subscriber would receive nothing.
    settings.topicPrefix = QStringLiteral("bench/daq");
    return settings;
}

// Waits in a nested event loop rather than a sleep, so that timers and queued signals on this
// thread are still served meanwhile. The time is cut to whole milliseconds: 0.25 gives 250.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls `done` every 50 ms. The condition is tested before the deadline, so one that already holds
// returns true at once, and a wait can overrun `seconds` by a step plus the cost of `done` itself.
bool waitUntil(const std::function<bool()> &done, double seconds)
{
    const qint64 endNs = bench::nowNs() + qint64(seconds * 1e9);
    while (!done()) {
        if (bench::nowNs() > endNs)
            return false;
        runFor(0.05);
    }
    return true;
}

// CPU time of this process's threads named `names` (the publisher's and the client library's
// loop), from /proc, to the kernel's clock tick.
double threadsCpuSeconds(const QStringList &names)
{
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // One directory per living thread. A thread that ends between the listing and an open is
    // skipped, and the time of threads already gone is not in the sum.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The kernel keeps at most 15 characters of a thread's name here and adds a newline, hence
        // the trim. "mosquitto loop" has 14, so it still matches whole; a longer name in `names`
        // would never match.
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) ||
            !names.contains(QString::fromUtf8(comm.readAll().trimmed())))
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // utime and stime are fields 14 and 15, counted after the name in parentheses.
        const QByteArray text = stat.readAll();
        // The name may hold spaces, as "mosquitto loop" does, so splitting the whole line would
        // shift the fields. Cutting two characters past the last parenthesis makes index 0 field
        // 3, so fields 14 and 15 are at 11 and 12.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
    }
    return seconds;
}

// The threads that publishing adds, by the names they carry.
const QStringList publishingThreads = {QStringLiteral("MqttPublisher"),
                                       QStringLiteral("mosquitto loop")};

// The program's CPU, and that of the threads publishing adds in *publishingCpu, in points of a
// core, while the line brings `seconds` of receipts.
double cpuAtLineRate(bench::RunningProgram &program, double seconds, double bytesPerSecond,
                     double *publishingCpu)
{
    // With the defaults, 30 s at 960 bytes a second is 28,800 bytes, and as many commits to wait
    // for.
    const qint64 bytes = qint64(seconds * bytesPerSecond);
    const auto feeder = bench::Feeder::paced(program.line(), bytes, bytesPerSecond);
    // The readings are taken before the feeder starts, so that the differences below cover the
    // whole run and leave out the program's loading.
    const double cpuBefore = bench::processCpuSeconds();
    const double publishingBefore = threadsCpuSeconds(publishingThreads);
    const qint64 startNs = bench::nowNs();
    feeder->start();
    // Each byte received is a record.
    if (!program.waitForCommitted(bytes))
        return -1;
    // The last commit can come before the feeder is done. Its CPU time is subtracted next, so it
    // has to be final by then.
    while (!feeder->isFinished())
        runFor(0.01);
    // The feeder works inside this process, so its share is in the process's figure and has to
    // come out: it stands for the sender, not for the program.
    const double cpu = bench::processCpuSeconds() - cpuBefore - feeder->cpuSeconds();
    const double wall = double(bench::nowNs() - startNs) / 1e9;
    *publishingCpu = 100 * (threadsCpuSeconds(publishingThreads) - publishingBefore) / wall;
    // Points of one core: 0.6 s of CPU over 30 s of wall time gives 2.0. Failure is told by -1,
    // which the caller tests as below zero.
    return 100 * cpu / wall;
}
} // namespace

// The three parts run one after the other on the same broker, each in a block of its own so that
// its program or writer is gone before the next begins. A missed goal does not end the run: it is
// kept in `met` and turns the exit code to 1, while a part that cannot run returns 1 at once.
int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishing to a broker of its own: CPU at the line rate off and on, a broker away in "
        "the middle of a run with memory meanwhile, the catch-up over a large log."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Seconds of each CPU run (default 30)."),
                                     QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption run(QStringLiteral("outage-run"),
                                 QStringLiteral("Seconds of the run with the outage (default 30)."),
                                 QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption away(QStringLiteral("away"),
                                  QStringLiteral("Seconds the broker is away (default 10)."),
                                  QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption records(
        QStringLiteral("records"),
        QStringLiteral("Records of the catch-up: an hour at the line rate (default 3500000)."),
        QStringLiteral("n"), QStringLiteral("3500000"));
    const QCommandLineOption pairs(QStringLiteral("pairs-per-second"),
                                   QStringLiteral("The line's pace (default 480)."),
                                   QStringLiteral("n"), QStringLiteral("480"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({seconds, run, away, records, pairs, folder});
    parser.process(app);
    const double cpuSeconds = parser.value(seconds).toDouble();
    const double runSeconds = parser.value(run).toDouble();
    const double awaySeconds = parser.value(away).toDouble();
    const qint64 catchUpRecords = parser.value(records).toLongLong();
    // A pair is two bytes: the default 480 pairs make 960 bytes a second.
    const double bytesPerSecond = 2 * parser.value(pairs).toDouble();
    // The outage is set in the middle of its run, so the run has to be longer than the outage.
    // showHelp() ends the process with code 2 and does not return.
    if (cpuSeconds <= 0 || runSeconds <= awaySeconds || catchUpRecords <= 0 || bytesPerSecond <= 0)
        parser.showHelp(2);

    // Declared before the broker, so it is destroyed after it: the broker's directory outlasts the
    // broker, its stop and its second start.
    const QTemporaryDir brokerDir(
        QDir(parser.value(folder)).filePath(QStringLiteral("broker-XXXXXX")));
    MosquittoBroker broker(brokerDir.path());
    if (!broker.start()) {
        std::fprintf(stderr, "bench-mqtt: cannot start mosquitto\n");
        return 1;
    }
    bool met = true;
    std::printf("bench-mqtt: %g bytes a second (each a record), broker %s\n", bytesPerSecond,
                qPrintable(broker.url()));

    // CPU, off then on.
    double cpuOff = 0;
    double cpuOn = 0;
    double threadsOff = 0;
    double threadsOn = 0;
    {
        // The block ends this program before the next one is loaded; with both in the process,
        // each one's CPU figure would include the other's.
        bench::RunningProgram program(parser.value(folder));
        cpuOff = program.isRunning()
                     ? cpuAtLineRate(program, cpuSeconds, bytesPerSecond, &threadsOff)
                     : -1;
    }
    {
        bench::RunningProgram program(parser.value(folder), {}, publishingTo(broker));
        cpuOn = program.isRunning() ? cpuAtLineRate(program, cpuSeconds, bytesPerSecond, &threadsOn)
                                    : -1;
    }
    if (cpuOff < 0 || cpuOn < 0) {
        std::fprintf(stderr, "bench-mqtt: the program did not log at the line rate\n");
        return 1;
    }
    std::printf("  CPU at the line rate, publishing off %21.3f %% of a core\n", cpuOff);
    std::printf("  CPU at the line rate, publishing on %22.3f %% of a core\n", cpuOn);
    std::printf(
        "  CPU of the publisher's and the client's threads %8.3f %% of a core (off: %0.3f)\n",
        threadsOn, threadsOff);
    // A difference in points: 2.1 off and 2.3 on is 0.2, within the goal. `&=` calls reportGoal()
    // even when an earlier goal was missed, where `&&` would skip it and its line of output.
    met &= bench::reportGoal("CPU of publishing", cpuOn - cpuOff, bench::Goal::AtMost, 0.3, "pts");

    // The broker away in the middle of a run, a persistent subscriber taking every record.
    {
        MqttSubscriber subscriber(broker, QStringLiteral("bench-consumer"),
                                  QStringLiteral("bench/daq/records"));
        bench::RunningProgram program(parser.value(folder), {}, publishingTo(broker));
        // The subscriber is started before a byte is fed, so that it is there for the first
        // record.
        if (!subscriber.start() || !program.isRunning()) {
            std::fprintf(stderr, "bench-mqtt: no subscriber or no program\n");
            return 1;
        }
        const qint64 bytes = qint64(runSeconds * bytesPerSecond);
        const auto feeder = bench::Feeder::paced(program.line(), bytes, bytesPerSecond);
        feeder->start();
        // Equal stretches before and after the outage: with 30 s and 10 s, the broker goes at 10 s
        // and is due back at 20 s.
        const double before = (runSeconds - awaySeconds) / 2;
        runFor(before);
        // The feeder goes on at its pace, so the records logged from here on have to wait for the
        // broker's return.
        broker.stop();
        const double awayStartMB = bench::residentMB();
        double awayPeakMB = awayStartMB;
        const qint64 awayEndNs = bench::nowNs() + qint64(awaySeconds * 1e9);
        // Memory is sampled about every 250 ms, some 40 times in 10 s. A peak between two samples
        // is missed.
        while (bench::nowNs() < awayEndNs) {
            runFor(0.25);
            awayPeakMB = std::max(awayPeakMB, bench::residentMB());
        }
        const double awayEndMB = bench::residentMB();
        // Nothing here tells the program or the subscriber that the broker is back: both have to
        // find it again by themselves.
        if (!broker.start()) {
            std::fprintf(stderr, "bench-mqtt: mosquitto did not start again\n");
            return 1;
        }
        const qint64 backNs = bench::nowNs();
        // Every byte has to be logged first, as the check below looks for as many serials as there
        // are bytes.
        if (!program.waitForCommitted(bytes)) {
            std::fprintf(stderr, "bench-mqtt: the program stopped logging\n");
            return 1;
        }
        // gapsIn() gives an empty text when no serial is missing, and is run anew over all the
        // serials received at every poll, for up to 120 s.
        const bool delivered =
            waitUntil([&] { return gapsIn(subscriber.serials(), bytes).isEmpty(); }, 120);
        std::printf("  broker away %g s of %g s: memory %0.1f MB at its going, %0.1f MB when "
                    "back, %0.1f MB at most\n",
                    awaySeconds, runSeconds, awayStartMB, awayEndMB, awayPeakMB);
        met &= bench::reportGoal("VmRSS growth while the broker is away", awayPeakMB - awayStartMB,
                                 bench::Goal::AtMost, 1.0, "MB");
        // The time runs from the broker's return to the end of the check, so it includes the rest
        // of the feeding: about 10 s with the defaults, however fast the backlog goes out.
        std::printf("  every serial at the subscriber, in order: %s (%s), all %g s after the "
                    "broker came back\n",
                    delivered ? "yes" : "NO",
                    qPrintable(gapsIn(subscriber.serials(), bytes).isEmpty()
                                   ? QStringLiteral("%1 records, %2 received")
                                         .arg(bytes)
                                         .arg(subscriber.serials().size())
                                   : gapsIn(subscriber.serials(), bytes)),
                    double(bench::nowNs() - backNs) / 1e9);
        met &= delivered;
    }

    // The catch-up: a log of an hour's records that the broker never had.
    {
        // Declared first in the block, so the log's directory is removed after the publisher and
        // the writer that use it are destroyed.
        const QTemporaryDir dir(
            QDir(parser.value(folder)).filePath(QStringLiteral("catchup-XXXXXX")));
        const QString log = dir.filePath(QStringLiteral("daq.mdb"));
        QString error;
        // The steps depend on each other and stop at the first that fails. The row put in the
        // table says that nothing up to rowid 0 is acknowledged, which leaves the whole log to
        // publish.
        if (!bench::makeLog(log, {}, &error) || !bench::fillLog(log, catchUpRecords, &error) ||
            !runSql(log, {QStringLiteral("CREATE TABLE mqtt_acknowledged(generation INTEGER NOT "
                                         "NULL, up_to_rowid INTEGER NOT NULL, up_to_serial "
                                         "INTEGER NOT NULL)"),
                          QStringLiteral("INSERT INTO mqtt_acknowledged VALUES (1, 0, 0)")})) {
            std::fprintf(stderr, "bench-mqtt: %s\n", qPrintable(error));
            return 1;
        }
        // No program and no line here: a writer and a publisher on the same file. The writer is
        // given no records, so the time measured is that of publishing.
        LogWriter writer(log);
        MqttPublisher publisher(log);
        writer.addCompanion(publisher.mark());
        if (!runWriterJob(writer, &LogWriter::requestOpen, LogWriter::Job::Open)) {
            std::fprintf(stderr, "bench-mqtt: %s\n", qPrintable(writer.lastError()));
            return 1;
        }
        // Read with the log open and the publisher not yet set going, so that the peak can be
        // compared with it.
        const double startMB = bench::residentMB();
        double peakMB = startMB;
        publisher.apply(publishingTo(broker));
        // Keeps the connecting out of the catch-up's time. The result is not used: if the broker
        // is still not reached after 30 s, the wait below runs and reports the records as not
        // acknowledged.
        waitUntil([&] { return publisher.state().kind != MqttPublisher::State::Kind::Connecting; },
                  30);
        const qint64 startNs = bench::nowNs();
        const bool done = waitUntil(
            [&] {
                // The memory is sampled by the condition itself, so once every poll. The test
                // after it takes the rowids of the filled log to run from 1 to `catchUpRecords`.
                peakMB = std::max(peakMB, bench::residentMB());
                return publisher.mark()->position()->rowid >= catchUpRecords;
            },
            600);
        const double seconds = double(bench::nowNs() - startNs) / 1e9;
        std::printf("  catch-up of %lld records: %s in %0.1f s, memory %0.1f MB at most, %0.1f "
                    "at its start\n",
                    qlonglong(catchUpRecords), done ? "acknowledged" : "NOT acknowledged", seconds,
                    peakMB, startMB);
        // 3,500,000 records in 70 s is just the 50,000 asked for. If the wait gives up after 600
        // s, the same count gives about 5,833 and misses the goal.
        met &= bench::reportGoal("catch-up rate", catchUpRecords / seconds, bench::Goal::AtLeast,
                                 50000, "records/s");
        // The publisher is stopped before the log is closed, as its mark is a companion of this
        // writer.
        publisher.stop();
        writer.closeLog();
    }
    return met ? 0 : 1;
}
