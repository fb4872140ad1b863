// bench-linerate: the program at the unit's line rate (480 pairs a second, each byte sent on its
// own at its due time), offscreen or on an X server of its own (--x11), beside four other ways
// of logging the same stream at the same pace: a C logger on SQLite's own API with one synced
// commit per record, an operator's Python script, the smallest Qt program that does the
// program's job, and that program in its lean form at the program's pace (the port's file
// descriptor read every 100 ms, each read one commit), each of the last three a child process
// on a pseudo-terminal of its own. Each
// side runs in every round, the order turned round from one round to the next. The program's
// figures: receipts lost, its CPU time (with the X server's) against the other three, the time
// from a value byte's write to the paint of its reading label and to the count caption that
// counts its record, and the longest stall of the UI thread.
#include "bench/childlogger.h"
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/rawlog.h"
#include "bench/runningprogram.h"
#include "bench/uistalls.h"
#include "bench/xserver.h"

#include "acquisition/seriallink.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Traces what the dashboard shows back to the write of the bytes behind it: each value to the
// first paint of its channel's label that shows it or a later value of the channel (a value
// replaced before a paint counts until the paint that replaced it), and each record to the
// first count caption that counts it.
class ShownLatency : public QObject
{
public:
    ShownLatency(bench::RunningProgram &program, const bench::Feeder &feeder, qint64 bytes)
        : program_(program), feeder_(feeder), bytes_(bytes)
    {
        lastPainted_.fill(-1);
        for (Channel channel : Channel::all()) {
            labels_[channel] = program.readingLabel(channel);
            labels_[channel]->installEventFilter(this);
        }
        connect(&program.session(), &DashboardSession::recordCountTextChanged, this,
                &ShownLatency::onCaption);
    }

    const std::vector<qint64> &toPaint() const { return toPaint_; }
    const std::vector<qint64> &toCount() const { return toCount_; }
    qint64 wrongReadings() const { return wrongReadings_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (Channel channel : Channel::all()) {
                if (watched == labels_[channel])
                    onPaint(channel, labels_[channel]->text());
            }
        }
        return false;
    }

private:
    bool written(qint64 pair) const
    {
        return 2 * pair + 1 < bytes_ && feeder_.writeNs(2 * pair + 1) != 0;
    }

    void onPaint(Channel channel, const QString &text)
    {
        const qint64 last = lastPainted_[channel];
        if (text == (last < 0 ? QString() : bench::readingOfPair(last)))
            return;
        // The newest value of the channel written so far that reads as the label does; values
        // repeat only after 2,040 pairs, far beyond any delay that matters here.
        qint64 shown = -1;
        for (qint64 pair = last < 0 ? channel.index() : last + Channel::count; written(pair);
             pair += Channel::count) {
            if (bench::readingOfPair(pair) == text)
                shown = pair;
        }
        if (shown < 0) {
            ++wrongReadings_;
            return;
        }
        const qint64 nowNs = bench::nowNs();
        for (qint64 pair = last < 0 ? channel.index() : last + Channel::count; pair <= shown;
             pair += Channel::count)
            toPaint_.push_back(nowNs - feeder_.writeNs(2 * pair + 1));
        lastPainted_[channel] = shown;
    }

    void onCaption(const QString &caption)
    {
        const qint64 nowNs = bench::nowNs();
        // Record k is the receipt of byte k - 1.
        for (const qint64 records = program_.recordsOfCaption(caption); counted_ < records;
             ++counted_)
            toCount_.push_back(nowNs - feeder_.writeNs(counted_));
    }

    bench::RunningProgram &program_;
    const bench::Feeder &feeder_;
    const qint64 bytes_;
    PerChannel<QLabel *> labels_{};
    PerChannel<qint64> lastPainted_{};
    qint64 counted_ = 0;
    qint64 wrongReadings_ = 0;
    std::vector<qint64> toPaint_;
    std::vector<qint64> toCount_;
};

// The paints of each widget of the program while it logs, by its object name (or, for one
// without, its class and its parent's name): what is painted at the line rate, and how often.
class PaintCount : public QObject
{
public:
    PaintCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintCount(const PaintCount &) = delete;
    PaintCount &operator=(const PaintCount &) = delete;

    const std::map<QString, qint64> &paints() const { return paints_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints_[nameOf(watched)];
        return false;
    }

private:
    static QString nameOf(const QObject *widget)
    {
        if (!widget->objectName().isEmpty())
            return widget->objectName();
        const QObject *parent = widget->parent();
        return QStringLiteral("%1 in %2")
            .arg(QLatin1StringView(widget->metaObject()->className()),
                 parent ? nameOf(parent) : QStringLiteral("-"));
    }

    std::map<QString, qint64> paints_;
};

// One side's CPU time over its rounds (of it the X server's, for a side with a window), and
// whether it stored every receipt.
struct Side {
    double cpuSeconds = 0;
    double displayCpuSeconds = 0;
    double seconds = 0;
    qint64 lost = 0;
    bool failed = false;
    // The raw logger's slowest commit: how slow the disk got during the run.
    qint64 longestCommitNs = 0;

    double percentOfCore() const { return 100 * cpuSeconds / seconds; }
    void add(double cpu, qint64 startNs, qint64 sent, qint64 stored)
    {
        cpuSeconds += cpu;
        seconds += (bench::nowNs() - startNs) / 1e9;
        lost += sent - stored;
    }
};

// The program's side, with what only it has: latencies, stalls, readings not as sent.
struct ProgramSide : Side {
    std::vector<qint64> toPaint;
    std::vector<qint64> toCount;
    qint64 wrongReadings = 0;
    std::map<QString, qint64> paints;
    // The port's reads, the writer's commits and those of them with fewer than 50 records.
    qint64 reads = 0;
    qint64 commits = 0;
    qint64 smallCommits = 0;
    double longestStallMs = 0;
    QString longestStallEvent;
};

// One synced autocommit of a full record at each receipt's due time.
void runRaw(const QString &folder, qint64 receipts, double bytesPerSecond, Side &side)
{
    bench::RawLog log(folder);
    const qint64 startNs = bench::nowNs();
    const double cpuBefore = bench::processCpuSeconds();
    qint64 stored = 0;
    for (; stored < receipts && log.isOpen(); ++stored) {
        bench::sleepUntilNs(startNs + qint64(std::llround(stored * 1e9 / bytesPerSecond)));
        const qint64 commitStartNs = bench::nowNs();
        if (!log.insert(stored + 1))
            break;
        side.longestCommitNs = std::max(side.longestCommitNs, bench::nowNs() - commitStartNs);
    }
    side.add(bench::processCpuSeconds() - cpuBefore, startNs, receipts, stored);
    if (!log.error().isEmpty()) {
        std::fprintf(stderr, "raw: %s\n", qPrintable(log.error()));
        side.failed = true;
    }
}

// The user's script on its own line, fed the same stream at the same pace.
void runPython(const QString &folder, qint64 receipts, double bytesPerSecond, Side &side)
{
    bench::ChildLogger script(folder, bench::pythonInterpreter(), bench::userLoggerScript(),
                              {QString::number(receipts)});
    if (!script.isRunning()) {
        std::fprintf(stderr, "python: %s\n", qPrintable(script.error()));
        side.failed = true;
        return;
    }
    const auto feeder = bench::Feeder::paced(script.line(), receipts, bytesPerSecond);
    const qint64 startNs = bench::nowNs();
    feeder->start();
    const double cpu = script.cpuSecondsWhenDone(int(receipts / bytesPerSecond) + 30);
    if (cpu < 0) {
        std::fprintf(stderr, "python: %s\n", qPrintable(script.error()));
        side.failed = true;
        return;
    }
    side.add(cpu, startNs, receipts, bench::storedRecords(script.logPath()));
}

// The minimal Qt program (with `paces`, perhaps its lean form) on its own line, fed the same
// stream at the same pace; its CPU time with the X server's, as the program's.
void runMinimalQt(const bench::XServer &display, const QString &folder, const QStringList &paces,
                  qint64 receipts, double bytesPerSecond, Side &side)
{
    bench::ChildLogger logger(folder, bench::minimalQtLogger(), paces, {});
    if (!logger.isRunning()) {
        std::fprintf(stderr, "minimal Qt: %s\n", qPrintable(logger.error()));
        side.failed = true;
        return;
    }
    const auto feeder = bench::Feeder::paced(logger.line(), receipts, bytesPerSecond);
    const qint64 startNs = bench::nowNs();
    const double displayCpuBefore =
        display.pid() > 0 ? bench::cpuSecondsOfProcess(display.pid()) : 0;
    feeder->start();
    // As long as the program is given for its last records: the line's time and 10 s.
    const double cpu = logger.cpuSecondsWhenStored(receipts, int(receipts / bytesPerSecond) + 10);
    const double displayCpu =
        display.pid() > 0 ? bench::cpuSecondsOfProcess(display.pid()) - displayCpuBefore : 0;
    const qint64 stored = bench::storedRecords(logger.logPath());
    if (cpu < 0 || !logger.terminate()) {
        std::fprintf(stderr, "minimal Qt: %s\n", qPrintable(logger.error()));
        side.failed = true;
        return;
    }
    side.add(cpu + displayCpu, startNs, receipts, stored);
    side.displayCpuSeconds += displayCpu;
}

void runProgram(bench::StallTimingApplication &app, const bench::XServer &display,
                const QString &folder, qint64 receipts, double bytesPerSecond, ProgramSide &side)
{
    bench::RunningProgram program(folder);
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        side.failed = true;
        return;
    }
    const auto feeder = bench::Feeder::paced(program.line(), receipts, bytesPerSecond);
    ShownLatency latency(program, *feeder, receipts);

    // The CPU time of the whole process over the run, less the feeder thread's own, and the
    // X server's, which draws what the program sends it.
    const qint64 startNs = bench::nowNs();
    const double cpuBefore = bench::processCpuSeconds();
    const double displayCpuBefore =
        display.pid() > 0 ? bench::cpuSecondsOfProcess(display.pid()) : 0;
    app.resetStalls();
    const PaintCount paints;
    QObject::connect(program.session().reception().link(), &SerialLink::bytesReceived, &app,
                     [&side] { ++side.reads; });
    QObject::connect(&program.session().recording().writer(), &LogWriter::committed, &app,
                     [&side](qint64, qint64, qint64 records) {
                         ++side.commits;
                         side.smallCommits += records < 50;
                     });
    feeder->start();
    // A receipt that never arrives shows as a stall; the count below tells how many are missing.
    program.waitForCommitted(receipts, 10);
    while (!feeder->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double displayCpu =
        display.pid() > 0 ? bench::cpuSecondsOfProcess(display.pid()) - displayCpuBefore : 0;
    side.add(bench::processCpuSeconds() - cpuBefore - feeder->cpuSeconds() + displayCpu, startNs,
             receipts, bench::storedRecords(program.logPath()));
    side.displayCpuSeconds += displayCpu;
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        side.failed = true;
    }
    // The last values' paints, which may still be due.
    const qint64 lastPaintsDueNs = bench::nowNs() + 200000000;
    while (bench::nowNs() < lastPaintsDueNs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (app.longestStallMs() > side.longestStallMs) {
        side.longestStallMs = app.longestStallMs();
        side.longestStallEvent = app.longestStallEvent();
    }
    // What the labels show at the end is each channel's last value.
    const qint64 pairs = receipts / 2;
    for (Channel channel : Channel::all()) {
        if (pairs < Channel::count)
            break;
        const qint64 lastPair = pairs - 1 - (pairs - 1 - channel.index()) % Channel::count;
        side.wrongReadings +=
            program.readingLabel(channel)->text() != bench::readingOfPair(lastPair);
    }
    side.wrongReadings += latency.wrongReadings();
    for (const auto &[widget, count] : paints.paints())
        side.paints[widget] += count;
    side.toPaint.insert(side.toPaint.end(), latency.toPaint().begin(), latency.toPaint().end());
    side.toCount.insert(side.toCount.end(), latency.toCount().begin(), latency.toCount().end());
}

void printSpread(const char *what, const std::vector<qint64> &durations)
{
    const bench::Spread spread = bench::spreadOfNs(durations);
    std::printf("  %-34s %8zu samples  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", what,
                durations.size(), spread.p50, spread.p99, spread.max);
}

} // namespace

int main(int argc, char *argv[])
{
    // The display is chosen before the application object exists.
    bench::XServer display;
    if (bench::wantsX11(argc, argv)) {
        const QString joined = bench::x11DisplayOf(argc, argv);
        if (joined.isEmpty() ? !display.start() : !display.join(joined)) {
            std::fprintf(stderr, "x11: %s\n", qPrintable(display.error()));
            return 1;
        }
    } else {
        bench::useOffscreenUnlessSet();
    }
    bench::StallTimingApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The whole program at the unit's line rate beside a raw C logger, a Python script and the "
        "smallest Qt program that does its job."));
    parser.addHelpOption();
    const QCommandLineOption seconds(
        QStringLiteral("seconds"),
        QStringLiteral("How long the line runs for each side, over all rounds (default 60)."),
        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption rate(
        QStringLiteral("pairs-per-second"),
        QStringLiteral("Selector and value pairs a second (default 480)."), QStringLiteral("n"),
        QStringLiteral("480"));
    const QCommandLineOption rounds(QStringLiteral("rounds"),
                                    QStringLiteral("Turns of the four sides (default 2)."),
                                    QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption x11(QString::fromLatin1(bench::x11OptionName),
                                 QStringLiteral("Run on an Xvfb of its own instead of offscreen."));
    const QCommandLineOption x11Display(
        QString::fromLatin1(bench::x11DisplayOptionName),
        QStringLiteral("Run on the X server already running on this display (its window "
                       "manager with it) instead of offscreen."),
        QStringLiteral(":N"));
    const QCommandLineOption minimalReadMs(
        QStringLiteral("minimal-read-ms"),
        QStringLiteral("The minimal Qt program's gap between reads of the port (default 16)."),
        QStringLiteral("ms"), QStringLiteral("16"));
    const QCommandLineOption minimalLabelMs(
        QStringLiteral("minimal-label-ms"),
        QStringLiteral("The minimal Qt program's gap between updates of its labels (default "
                       "100)."),
        QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions(
        {seconds, rate, rounds, x11, x11Display, minimalReadMs, minimalLabelMs, folder});
    // The lean form reads and shows at the program's own pace, 100 ms.
    const QStringList leanPaces{QStringLiteral("--lean"), QStringLiteral("--read-ms"),
                                QStringLiteral("100"), QStringLiteral("--label-ms"),
                                QStringLiteral("100")};
    parser.process(app);
    const double duration = parser.value(seconds).toDouble();
    const double pairsPerSecond = parser.value(rate).toDouble();
    const int roundCount = parser.value(rounds).toInt();
    if (duration <= 0 || pairsPerSecond <= 0 || roundCount <= 0)
        parser.showHelp(2);
    const auto receipts = qint64(duration / roundCount * pairsPerSecond) * 2;
    const double bytesPerSecond = 2 * pairsPerSecond;
    const QString where = parser.value(folder);
    const QStringList minimalPaces{QStringLiteral("--read-ms"), parser.value(minimalReadMs),
                                   QStringLiteral("--label-ms"), parser.value(minimalLabelMs)};

    std::printf("line rate: %g pairs/s, %lld receipts a side in each of %d rounds, %s, log files "
                "in %s\n",
                pairsPerSecond, qlonglong(receipts), roundCount,
                display.pid() > 0 ? qPrintable(QStringLiteral("Xvfb on %1").arg(display.display()))
                                  : "offscreen",
                qPrintable(QDir(where).absolutePath()));
    std::printf(
        "  the minimal Qt program reads the port every %s ms, sets its labels every %s ms\n",
        qPrintable(parser.value(minimalReadMs)), qPrintable(parser.value(minimalLabelMs)));
    Side raw;
    Side python;
    Side minimalQt;
    Side leanQt;
    ProgramSide program;
    for (int round = 1; round <= roundCount; ++round) {
        // Raw, Python, minimal Qt, lean Qt, program in odd rounds and the other way round in
        // even ones, so that a machine that gets busier or quieter during the run favours no
        // side.
        const std::array<int, 5> order =
            round % 2 == 1 ? std::array{0, 1, 2, 3, 4} : std::array{4, 3, 2, 1, 0};
        for (const int side : order) {
            if (side == 0)
                runRaw(where, receipts, bytesPerSecond, raw);
            else if (side == 1)
                runPython(where, receipts, bytesPerSecond, python);
            else if (side == 2)
                runMinimalQt(display, where, minimalPaces, receipts, bytesPerSecond, minimalQt);
            else if (side == 3)
                runMinimalQt(display, where, leanPaces, receipts, bytesPerSecond, leanQt);
            else
                runProgram(app, display, where, receipts, bytesPerSecond, program);
            if (raw.failed || python.failed || minimalQt.failed || leanQt.failed || program.failed)
                return 1;
        }
        std::printf("  round %d done (%s)\n", round,
                    round % 2 == 1 ? "raw, python, minimal Qt, lean Qt, program"
                                   : "program, lean Qt, minimal Qt, python, raw");
        std::fflush(stdout);
    }

    std::printf("  CPU, %% of one core: raw C %.2f %%, python %.2f %%, minimal Qt %.2f %%, "
                "lean Qt %.2f %%, program %.2f %%\n",
                raw.percentOfCore(), python.percentOfCore(), minimalQt.percentOfCore(),
                leanQt.percentOfCore(), program.percentOfCore());
    if (display.pid() > 0)
        std::printf("  of which the X server: minimal Qt %.2f %%, lean Qt %.2f %%, program "
                    "%.2f %%\n",
                    100 * minimalQt.displayCpuSeconds / minimalQt.seconds,
                    100 * leanQt.displayCpuSeconds / leanQt.seconds,
                    100 * program.displayCpuSeconds / program.seconds);
    std::printf(
        "  receipts sent %lld a side; lost: raw %lld, python %lld, minimal Qt %lld, lean Qt "
        "%lld, program %lld; readings not as sent %lld; the raw logger's slowest commit %.3f "
        "ms\n",
        qlonglong(receipts * roundCount), qlonglong(raw.lost), qlonglong(python.lost),
        qlonglong(minimalQt.lost), qlonglong(leanQt.lost), qlonglong(program.lost),
        qlonglong(program.wrongReadings), raw.longestCommitNs / 1e6);
    printSpread("byte written -> label painted", program.toPaint);
    printSpread("byte written -> record counted", program.toCount);
    std::printf("  the program's reads of the port %.1f a minute, commits %.1f a minute, of them "
                "%.1f of fewer than 50 records\n",
                60 * program.reads / program.seconds, 60 * program.commits / program.seconds,
                60 * program.smallCommits / program.seconds);
    std::printf("  the program's paints a second, by widget:");
    for (const auto &[widget, count] : program.paints)
        std::printf(" %s %.1f;", qPrintable(widget), count / program.seconds);
    std::printf("\n");
    std::printf("  longest stall of the UI thread: %.3f ms, %s\n", program.longestStallMs,
                qPrintable(program.longestStallEvent));
    std::printf("  program CPU / python CPU %.3f\n", program.cpuSeconds / python.cpuSeconds);
    bool met = bench::reportGoal("receipts lost", double(program.lost), bench::Goal::AtMost, 0, "");
    met &= bench::reportGoal("program CPU / raw C CPU", program.cpuSeconds / raw.cpuSeconds,
                             bench::Goal::AtMost, 0.3, "");
    // A yardstick that loses records does less than the program's job.
    met &= bench::reportGoal("minimal Qt receipts lost", double(minimalQt.lost),
                             bench::Goal::AtMost, 0, "");
    met &=
        bench::reportGoal("program CPU / minimal Qt CPU", program.cpuSeconds / minimalQt.cpuSeconds,
                          bench::Goal::AtMost, 1.2, "");
    met &=
        bench::reportGoal("lean Qt receipts lost", double(leanQt.lost), bench::Goal::AtMost, 0, "");
    // At the same pace as the program, 100 ms: what the program costs beyond reading,
    // committing and showing.
    met &= bench::reportGoal("program CPU / lean Qt CPU (100 ms)",
                             program.cpuSeconds / leanQt.cpuSeconds, bench::Goal::AtMost, 1.2, "");
    // The labels' pace, 100 ms, and a frame (16.7 ms, which is also the port's read pace), in
    // whole tens of milliseconds.
    met &= bench::reportGoal("byte -> label painted, p99", bench::spreadOfNs(program.toPaint).p99,
                             bench::Goal::AtMost, 120, "ms");
    met &= bench::reportGoal("byte -> record counted, p99", bench::spreadOfNs(program.toCount).p99,
                             bench::Goal::AtMost, 200, "ms");
    met &= bench::reportGoal("longest stall of the UI thread", program.longestStallMs,
                             bench::Goal::AtMost, 50, "ms");
    met &= !program.toPaint.empty() && program.wrongReadings == 0;
    return met ? 0 : 1;
}
