// bench-memory: the program's resident memory before and after logging a million records, fed
// as fast as it commits them. "Before" is taken after a warm-up, once the caches that have a
// fixed limit (SQLite's page caches, fonts, the grid's page of rows) are full.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/runningprogram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <cstdio>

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
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({records, warmUp, folder});
    parser.process(app);
    const qint64 measured = parser.value(records).toLongLong();
    const qint64 warm = parser.value(warmUp).toLongLong();
    if (measured <= 0 || warm < 0)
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
    return met ? 0 : 1;
}
