// bench-budget: the disk budget under a line fed as fast as the program takes it, against the
// same run with no budget: the ingest rate, the UI thread's longest stall, and the log file's
// size over the run, which with a budget stops growing at it.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/runningprogram.h"
#include "bench/uistalls.h"
#include "tests/support/logprobe.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double seconds = 0;
    qint64 committed = 0;
    qint64 fileBytes = 0;
    qint64 walBytes = 0;
};

struct Outcome {
    bool ok = false;
    double receiptsPerSecond = 0;
    double longestStallMs = 0;
    QString longestStallEvent;
    qint64 largestFileBytes = 0;
    qint64 finalFileBytes = 0;
    qint64 kept = 0;
    bool serialsUnbroken = false;
    std::vector<Sample> samples;
};

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

Outcome runFor(bench::StallTimingApplication &app, const QString &folder, int seconds,
               const DiskBudget &budget)
{
    Outcome outcome;
    bench::RunningProgram program(folder);
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return outcome;
    }
    DashboardSession &session = program.session();
    session.settings().setBudget(budget);
    // Far more than the run can take: it ends by the clock.
    auto feeder = bench::Feeder::asFastAsTaken(program.line(), qint64(1) << 40);
    const LogWriter &writer = session.recording().writer();
    const qint64 committedBefore = writer.committedCount();
    app.resetStalls();
    const qint64 startNs = bench::nowNs();
    feeder->start();

    QEventLoop loop;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double elapsed = (bench::nowNs() - startNs) / 1e9;
        outcome.samples.push_back({elapsed, writer.committedCount() - committedBefore,
                                   sizeOf(program.logPath()),
                                   sizeOf(program.logPath() + QStringLiteral("-wal"))});
        outcome.largestFileBytes = std::max(outcome.largestFileBytes, sizeOf(program.logPath()));
        if (elapsed >= seconds || !program.isRunning() || feeder->failed())
            loop.quit();
    });
    sampler.start(1000);
    loop.exec();
    const double elapsed = (bench::nowNs() - startNs) / 1e9;
    outcome.receiptsPerSecond = double(writer.committedCount() - committedBefore) / elapsed;
    outcome.longestStallMs = app.longestStallMs();
    outcome.longestStallEvent = app.longestStallEvent();
    if (!program.isRunning() || feeder->failed()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return outcome;
    }
    // The line stops, the records still on their way are committed and the log folded in.
    feeder.reset();
    QEventLoop ending;
    QObject::connect(&session, &DashboardSession::ended, &ending, &QEventLoop::quit);
    session.end();
    if (!session.hasEnded())
        ending.exec();
    outcome.finalFileBytes = sizeOf(program.logPath());
    outcome.largestFileBytes = std::max(outcome.largestFileBytes, outcome.finalFileBytes);
    LogProbe reader(program.logPath());
    outcome.kept = reader.records();
    outcome.serialsUnbroken =
        reader
            .scalar(QStringLiteral("SELECT max(Serial) - min(Serial) + 1 = count(*) AND "
                                   "count(*) = count(DISTINCT Serial) FROM daq"))
            .toInt() == 1;
    outcome.ok = true;
    return outcome;
}

void report(const char *side, const Outcome &outcome)
{
    std::printf("  %s: %8.0f receipts/s, longest UI stall %7.3f ms (%s)\n", side,
                outcome.receiptsPerSecond, outcome.longestStallMs,
                qPrintable(outcome.longestStallEvent));
    std::printf("    log: largest %lld bytes, at the end %lld bytes, %lld records kept, serials "
                "%s\n",
                qlonglong(outcome.largestFileBytes), qlonglong(outcome.finalFileBytes),
                qlonglong(outcome.kept), outcome.serialsUnbroken ? "unbroken" : "BROKEN");
    std::printf("    %8s %12s %14s %12s\n", "second", "committed", "daq.mdb bytes", "-wal bytes");
    for (std::size_t i = 0; i < outcome.samples.size(); i += 5) {
        const Sample &sample = outcome.samples[i];
        std::printf("    %8.1f %12lld %14lld %12lld\n", sample.seconds, qlonglong(sample.committed),
                    qlonglong(sample.fileBytes), qlonglong(sample.walBytes));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    bench::StallTimingApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The disk budget at full speed: ingest rate, UI stall and the log's size over the run, "
        "with a budget and without."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Length of each run (default 60)."),
                                     QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption megabytes(QStringLiteral("budget-mb"),
                                       QStringLiteral("The budget in MB (default 4)."),
                                       QStringLiteral("mb"), QStringLiteral("4"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({seconds, megabytes, folder});
    parser.process(app);
    const int runSeconds = parser.value(seconds).toInt();
    const double budgetMegabytes = parser.value(megabytes).toDouble();
    if (runSeconds <= 0 || budgetMegabytes <= 0)
        parser.showHelp(2);
    const QString where = parser.value(folder);
    const DiskBudget budget{0, qint64(budgetMegabytes * 1e6)};

    std::printf("budget: %d s a run, fed as fast as taken, a budget of %lld bytes, log files "
                "in %s\n",
                runSeconds, qlonglong(budget.keepBytes), qPrintable(QDir(where).absolutePath()));
    const Outcome without = runFor(app, where, runSeconds, {});
    if (!without.ok)
        return 1;
    report("no budget  ", without);
    const Outcome with = runFor(app, where, runSeconds, budget);
    if (!with.ok)
        return 1;
    report("with budget", with);

    bool met = bench::reportGoal("log file / budget",
                                 double(with.largestFileBytes) / double(budget.keepBytes),
                                 bench::Goal::AtMost, 1.05, "");
    std::printf("  ingest with budget / without %22.3f\n",
                with.receiptsPerSecond / without.receiptsPerSecond);
    // The prune's cost matters only against the line: 960 receipts a second.
    met &= bench::reportGoal("ingest with budget / line rate of 960 receipts/s",
                             with.receiptsPerSecond / 960, bench::Goal::AtLeast, 50, "");
    met &= bench::reportGoal("longest UI stall with budget", with.longestStallMs,
                             bench::Goal::Below, 50, " ms");
    met &= with.serialsUnbroken && without.serialsUnbroken;
    return met ? 0 : 1;
}
