// bench-throughput: receipts a second from the pseudo-terminal to saved records, fed as fast as
// the program takes them, against SQLite's own rate for the same records in transactions of the
// sizes that the program's commits had, with the log's settings, in a folder on the same disk,
// in the same run.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/rawlog.h"
#include "bench/runningprogram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// What one side did: records, the time they took, and the CPU time of the whole process meanwhile,
// which is the side's own work beyond the wait for the disk that both sides share.
struct Rate {
    qint64 records = 0;
    double seconds = 0;
    double cpuSeconds = 0;

    bool isValid() const { return records > 0; }
    double perSecond() const { return records / seconds; }
    double cpuMicrosecondsEach() const { return cpuSeconds * 1e6 / double(records); }
    Rate &operator+=(const Rate &other)
    {
        records += other.records;
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        return *this;
    }
};

Rate rateOf(qint64 records, qint64 startNs, qint64 endNs, double cpuSeconds)
{
    return {records, (endNs - startNs) / 1e9, cpuSeconds};
}

// The records of each commit, in order.
using CommitSizes = std::vector<qint64>;

// Inserts into a log file in `folder`, new or a copy of `startingLog`, in transactions of the
// given sizes; an invalid rate, with the reason printed, on failure.
Rate rawInsertRate(const QString &folder, const QString &startingLog, const CommitSizes &commits)
{
    bench::RawLog log(folder, startingLog);
    const qint64 startNs = bench::nowNs();
    const double cpuBefore = bench::processCpuSeconds();
    qint64 records = 0;
    for (auto commit = commits.begin(); commit != commits.end() && log.isOpen(); ++commit) {
        if (!log.insertGroup(records + 1, *commit))
            break;
        records += *commit;
    }
    if (!log.error().isEmpty()) {
        std::fprintf(stderr, "raw: %s\n", qPrintable(log.error()));
        return {};
    }
    return rateOf(records, startNs, bench::nowNs(), bench::processCpuSeconds() - cpuBefore);
}

// Receipts a second through the whole program, over a log file that is new or a copy of
// `startingLog` with `startingRecords` records: from the first byte written to the line to the
// last record saved; an invalid rate, with the reason printed, on failure. The sizes of its
// commits go to `commits`.
Rate programRate(const QString &folder, const QString &startingLog, qint64 startingRecords,
                 qint64 receipts, CommitSizes &commits)
{
    bench::RunningProgram program(folder, startingLog);
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return {};
    }
    program.keepCommits();
    const auto feeder = bench::Feeder::asFastAsTaken(program.line(), receipts);
    const double cpuBefore = bench::processCpuSeconds();
    feeder->start();
    const bool done = program.waitForCommitted(receipts);
    if (!done || feeder->failed()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return {};
    }
    const Rate rate = rateOf(receipts, feeder->firstWriteNs(), program.lastCommitNs(),
                             bench::processCpuSeconds() - cpuBefore);
    const qint64 stored = bench::storedRecords(program.logPath());
    if (stored != startingRecords + receipts) {
        std::fprintf(stderr, "program: %lld receipts sent, %lld records stored, %lld before\n",
                     qlonglong(receipts), qlonglong(stored), qlonglong(startingRecords));
        return {};
    }
    commits.clear();
    for (const bench::RunningProgram::Commit &commit : program.commits())
        commits.push_back(commit.records);
    return rate;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Receipts a second through the whole program against raw SQLite, commit for commit."));
    parser.addHelpOption();
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("Records each side writes (default 50000)."),
                                     QStringLiteral("n"), QStringLiteral("50000"));
    const QCommandLineOption rounds(QStringLiteral("rounds"),
                                    QStringLiteral("Turns of raw and program (default 4)."),
                                    QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption stored(
        QStringLiteral("stored"),
        QStringLiteral("Records in each log file before the first write (default 0)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({records, rounds, stored, folder});
    parser.process(app);
    const qint64 count = parser.value(records).toLongLong();
    const int roundCount = parser.value(rounds).toInt();
    const qint64 storedBefore = parser.value(stored).toLongLong();
    const QString where = parser.value(folder);
    if (count <= 0 || roundCount <= 0 || storedBefore < 0)
        parser.showHelp(2);

    std::printf("throughput: %lld records each side, %d rounds, %lld records stored before, "
                "log files in %s\n",
                qlonglong(count), roundCount, qlonglong(storedBefore),
                qPrintable(QDir(where).absolutePath()));
    // Both sides start from copies of one log file, made once.
    QTemporaryDir startingDir(QDir(where).filePath(QStringLiteral("daq-bench-start-XXXXXX")));
    QString startingLog;
    if (storedBefore > 0) {
        startingLog = startingDir.filePath(QStringLiteral("daq.mdb"));
        QString error;
        if (!bench::makeLog(startingLog, {}, &error) ||
            !bench::fillLog(startingLog, storedBefore, &error)) {
            std::fprintf(stderr, "throughput: %s\n", qPrintable(error));
            return 1;
        }
    }
    // The sides take turns: the program first in odd rounds, raw SQLite first in even ones, so
    // that a disk that gets faster or slower during the run favours neither. Raw SQLite replays
    // the commits of the program's run just before it.
    Rate raw;
    Rate program;
    CommitSizes commits;
    for (int round = 1; round <= roundCount; ++round) {
        const auto runRaw = [&] { return rawInsertRate(where, startingLog, commits); };
        const auto runProgram = [&] {
            return programRate(where, startingLog, storedBefore, count, commits);
        };
        Rate rawRound;
        Rate programRound;
        if (round % 2 == 1) {
            programRound = runProgram();
            rawRound = programRound.isValid() ? runRaw() : Rate{};
        } else {
            rawRound = runRaw();
            programRound = rawRound.isValid() ? runProgram() : Rate{};
        }
        if (!rawRound.isValid() || !programRound.isValid())
            return 1;
        std::printf("  round %d: raw %8.0f records/s, program %8.0f receipts/s, ratio %.3f; "
                    "%zu commits, %.1f records each\n",
                    round, rawRound.perSecond(), programRound.perSecond(),
                    programRound.perSecond() / rawRound.perSecond(), commits.size(),
                    double(count) / double(commits.size()));
        raw += rawRound;
        program += programRound;
    }
    std::printf("  raw SQLite, the same commits    %10.0f records/s   CPU %6.1f us each\n",
                raw.perSecond(), raw.cpuMicrosecondsEach());
    std::printf("  program, line to saved record   %10.0f receipts/s  CPU %6.1f us each\n",
                program.perSecond(), program.cpuMicrosecondsEach());
    const double lineRate = 960;
    bool met = bench::reportGoal("program / raw", program.perSecond() / raw.perSecond(),
                                 bench::Goal::AtLeast, 0.85, "");
    met &= bench::reportGoal("program / line rate of 960 receipts/s",
                             program.perSecond() / lineRate, bench::Goal::AtLeast, 50, "");
    return met ? 0 : 1;
}
