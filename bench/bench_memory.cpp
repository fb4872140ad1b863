// bench-memory: the program's resident memory before and after logging a million records, fed
// as fast as it commits them. "Before" is taken after a warm-up, once the caches that have a
// fixed limit (SQLite's page caches, fonts, the grid's page of rows) are full. Then a burst: the
// line fed as fast as the program reads it, far faster than its disk takes the records, with
// the peak of its memory and its memory once it has been idle a while after.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/runningprogram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// The line is fed a step at a time, each once the step before is committed. The program reads
// far faster than its writer commits, so a million bytes sent at once would wait in memory for
// their commits: the figure would be that backlog, which no real line (960 receipts a second)
// ever builds up, rather than what the log itself costs.
constexpr qint64 feedStep = 10000;

// Feeds the line until `count` records are committed.
bool logUpTo(bench::RunningProgram &program, qint64 count)
{
    while (program.committed() < count) {
        const qint64 target = std::min(count, program.committed() + feedStep);
        const auto feeder =
            bench::Feeder::asFastAsTaken(program.line(), target - program.committed());
        feeder->start();
        if (!program.waitForCommitted(target))
            return false;
    }
    return true;
}

// Runs the program's event loop for `seconds`, calling `sample` every 50 ms meanwhile.
template <typename Sample> void runFor(double seconds, Sample sample)
{
    QEventLoop loop;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(50);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct BurstFigures {
    double idleMB = 0;
    double peakMB = 0;
    double afterMB = 0;
    qint64 records = 0;     // read during the burst and logged by the end
    qint64 mostWaiting = 0; // records waiting for the writer, at the most, as sampled
    int holds = 0;          // times the writer asked for reading to be held back
    qint64 stillWaiting = 0;
};

// The line fed as fast as the program reads it for `seconds`: the sender set faster than the
// line, on a disk that cannot keep up. Then `afterSeconds` of silence.
BurstFigures burst(bench::RunningProgram &program, double seconds, double afterSeconds)
{
    const LogWriter &writer = program.session().recording().writer();
    BurstFigures figures;
    figures.idleMB = figures.peakMB = bench::residentMB();
    const qint64 before = writer.committedCount();
    const QMetaObject::Connection counting =
        QObject::connect(&writer, &LogWriter::backlogFull, [&figures] { ++figures.holds; });
    const auto sample = [&] {
        figures.peakMB = std::max(figures.peakMB, bench::residentMB());
        figures.mostWaiting = std::max(figures.mostWaiting, writer.waitingCount());
    };
    {
        const auto feeder =
            bench::Feeder::asFastAsTaken(program.line(), std::numeric_limits<qint64>::max());
        feeder->start();
        runFor(seconds, sample);
    } // the feeder stops here
    runFor(afterSeconds, sample);
    QObject::disconnect(counting);
    figures.afterMB = bench::residentMB();
    figures.records = writer.committedCount() - before;
    figures.stillWaiting = writer.waitingCount();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Resident memory of the whole program before and after logging records."));
    parser.addHelpOption();
    const QCommandLineOption records(
        QStringLiteral("records"),
        QStringLiteral("Records logged after the warm-up (default 1000000)."), QStringLiteral("n"),
        QStringLiteral("1000000"));
    const QCommandLineOption warmUp(
        QStringLiteral("warm-up"),
        QStringLiteral("Records logged before the first reading (default 20000)."),
        QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption burstSeconds(
        QStringLiteral("burst"),
        QStringLiteral("Seconds of input as fast as it is read, after the rest (default 20; 0 "
                       "for none)."),
        QStringLiteral("s"), QStringLiteral("20"));
    const QCommandLineOption afterSeconds(
        QStringLiteral("after"),
        QStringLiteral("Seconds of silence after the burst, before the last reading (default "
                       "30)."),
        QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({records, warmUp, burstSeconds, afterSeconds, folder});
    parser.process(app);
    const qint64 measured = parser.value(records).toLongLong();
    const qint64 warm = parser.value(warmUp).toLongLong();
    const double burstFor = parser.value(burstSeconds).toDouble();
    const double afterFor = parser.value(afterSeconds).toDouble();
    if (measured <= 0 || warm < 0 || burstFor < 0 || afterFor < 0)
        parser.showHelp(2);

    const double startMB = bench::residentMB();
    bench::RunningProgram program(parser.value(folder));
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return 1;
    }
    std::printf("memory: %lld records after %lld of warm-up, log file in %s\n", qlonglong(measured),
                qlonglong(warm), qPrintable(QDir(parser.value(folder)).absolutePath()));
    std::printf("  VmRSS before the program %.1f MB, with it loaded %.1f MB\n", startMB,
                bench::residentMB());

    if (!logUpTo(program, warm)) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return 1;
    }
    const double beforeMB = bench::residentMB();
    const qint64 beforeNs = bench::nowNs();
    const qint64 beforeCount = program.committed();
    std::printf("  %10s %10s %12s %14s\n", "records", "seconds", "VmRSS MB", "records/s");
    std::printf("  %10lld %10.1f %12.1f\n", qlonglong(beforeCount), 0.0, beforeMB);

    // A reading every tenth of the way shows whether memory, or the time a record takes, grows
    // with the log or levels off.
    const qint64 step = std::max<qint64>(1, measured / 10);
    qint64 stepCount = beforeCount;
    qint64 stepNs = beforeNs;
    for (qint64 next = warm + step; program.committed() < warm + measured; next += step) {
        if (!logUpTo(program, std::min(next, warm + measured))) {
            std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
            return 1;
        }
        const qint64 nowNs = bench::nowNs();
        std::printf("  %10lld %10.1f %12.1f %14.0f\n", qlonglong(program.committed()),
                    (nowNs - beforeNs) / 1e9, bench::residentMB(),
                    (program.committed() - stepCount) / ((nowNs - stepNs) / 1e9));
        std::fflush(stdout);
        stepCount = program.committed();
        stepNs = nowNs;
    }
    const double afterMB = bench::residentMB();
    const double seconds = (program.lastCommitNs() - beforeNs) / 1e9;
    const qint64 logged = program.committed() - beforeCount;
    const qint64 stored = bench::storedRecords(program.logPath());

    std::printf("  %lld records in %.1f s (%.0f a second); %lld stored in all\n", qlonglong(logged),
                seconds, logged / seconds, qlonglong(stored));
    std::printf("  VmRSS before %.1f MB, after %.1f MB\n", beforeMB, afterMB);
    const double perMillion = (afterMB - beforeMB) * 1e6 / double(logged);
    bool met = bench::reportGoal("VmRSS growth per 1,000,000 records", perMillion,
                                 bench::Goal::Below, 10, "MB");
    met &= stored == warm + measured;
    if (burstFor == 0)
        return met ? 0 : 1;

    std::printf("burst: %.0f s as fast as read, then %.0f s of silence\n", burstFor, afterFor);
    std::fflush(stdout);
    const BurstFigures figures = burst(program, burstFor, afterFor);
    const qint64 storedAfter = bench::storedRecords(program.logPath());
    std::printf("  %lld records logged (%.0f a second), %lld still waiting; %lld stored in all\n",
                qlonglong(figures.records), figures.records / burstFor,
                qlonglong(figures.stillWaiting), qlonglong(storedAfter));
    std::printf("  reading held back %d times; at most %lld records waiting (sampled), bound "
                "%lld\n",
                figures.holds, qlonglong(figures.mostWaiting), qlonglong(LogWriter::backlogBound));
    std::printf("  VmRSS before %.1f MB, peak %.1f MB, %.0f s after %.1f MB\n", figures.idleMB,
                figures.peakMB, afterFor, figures.afterMB);
    met &=
        bench::reportGoal("VmRSS peak in the burst", figures.peakMB, bench::Goal::Below, 300, "MB");
    met &= bench::reportGoal("VmRSS after the burst, above before",
                             figures.afterMB - figures.idleMB, bench::Goal::Below, 10, "MB");
    // Every record read is stored: the ones before and every one of the burst.
    met &= figures.stillWaiting == 0 && storedAfter == stored + figures.records;
    return met ? 0 : 1;
}
