// bench-linerate: the program at the unit's line rate (480 pairs a second, each byte sent on its
// own at its due time): no receipt lost, the program's CPU time, and the time from a value
// byte's write to its reading on the dashboard's label. For scale, the CPU time that SQLite
// alone spends on the same commits at the same rate, in the same run.
#include "bench/feeder.h"
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "bench/rawlog.h"
#include "bench/runningprogram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QLabel>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Traces each reading on the labels back to the write of its value byte, twice: when the
// label's text is set, and when the label is next painted with it.
class ReadingLatency : public QObject
{
public:
    ReadingLatency(bench::RunningProgram &program, const bench::Feeder &feeder) : feeder_(feeder)
    {
        lastChange_.fill(-1);
        lastPainted_.fill(-1);
        // Connected after the dashboard's own connection, so the label already shows the text.
        connect(program.session().readings(), &ChannelReadings::readingChanged, this,
                &ReadingLatency::onReadingChanged);
        for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
            labels_[channel] = program.readingLabel(channel);
            labels_[channel]->installEventFilter(this);
        }
    }

    const std::vector<qint64> &toText() const { return toText_; }
    const std::vector<qint64> &toPaint() const { return toPaint_; }
    qint64 wrongReadings() const { return wrongReadings_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
            if (watched != labels_[channel])
                continue;
            const qint64 pair = lastChange_[channel];
            if (pair > lastPainted_[channel]) {
                toPaint_.push_back(bench::nowNs() - feeder_.writeNs(2 * pair + 1));
                lastPainted_[channel] = pair;
            }
        }
        return false;
    }

private:
    void onReadingChanged(ChannelIndex channel, const QString &text)
    {
        const qint64 nowNs = bench::nowNs();
        // Every value changes its channel's reading, so the readings arrive in the pairs' order.
        const qint64 pair = nextPair_++;
        if (channel != bench::channelOfPair(pair) || text != bench::readingOfPair(pair) ||
            labels_[channel]->text() != text) {
            ++wrongReadings_;
            return;
        }
        toText_.push_back(nowNs - feeder_.writeNs(2 * pair + 1));
        lastChange_[channel] = pair;
    }

    const bench::Feeder &feeder_;
    std::array<QLabel *, channelCount> labels_{};
    qint64 nextPair_ = 0;
    qint64 wrongReadings_ = 0;
    std::array<qint64, channelCount> lastChange_;
    std::array<qint64, channelCount> lastPainted_;
    std::vector<qint64> toText_;
    std::vector<qint64> toPaint_;
};

// Paint events of one widget.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    qint64 count() const { return count_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count_ += event->type() == QEvent::Paint;
        return false;
    }

private:
    qint64 count_ = 0;
};

// CPU time, as % of one core, of one synced SQLite commit of a full record at each receipt's
// due time: the least that logging every receipt costs; negative on failure.
double rawCpuPercent(const QString &folder, qint64 receipts, double receiptsPerSecond)
{
    bench::RawLog log(folder);
    const qint64 startNs = bench::nowNs();
    const double cpuBefore = bench::processCpuSeconds();
    for (qint64 receipt = 0; receipt < receipts && log.isOpen(); ++receipt) {
        bench::sleepUntilNs(startNs + qint64(std::llround(receipt * 1e9 / receiptsPerSecond)));
        if (!log.insert(receipt + 1))
            break;
    }
    if (!log.error().isEmpty()) {
        std::fprintf(stderr, "raw: %s\n", qPrintable(log.error()));
        return -1;
    }
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    return 100 * cpu / ((bench::nowNs() - startNs) / 1e9);
}

void printSpread(const char *what, const std::vector<qint64> &durations)
{
    const bench::Spread spread = bench::spreadOfNs(durations);
    std::printf("  %-40s %8zu samples  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", what,
                durations.size(), spread.p50, spread.p99, spread.max);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The whole program at the unit's line rate: losses, CPU time, latency."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("How long the line runs (default 60)."),
                                     QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption rate(
        QStringLiteral("pairs-per-second"),
        QStringLiteral("Selector and value pairs a second (default 480)."), QStringLiteral("n"),
        QStringLiteral("480"));
    const QCommandLineOption folder = bench::folderOption();
    parser.addOptions({seconds, rate, folder});
    parser.process(app);
    const double duration = parser.value(seconds).toDouble();
    const double pairsPerSecond = parser.value(rate).toDouble();
    if (duration <= 0 || pairsPerSecond <= 0)
        parser.showHelp(2);
    const auto receipts = qint64(duration * pairsPerSecond) * 2;

    std::printf("line rate: %g pairs/s for %g s, log files in %s\n", pairsPerSecond, duration,
                qPrintable(QDir(parser.value(folder)).absolutePath()));
    const double rawPercent = rawCpuPercent(parser.value(folder), receipts, 2 * pairsPerSecond);
    if (rawPercent < 0)
        return 1;

    bench::RunningProgram program(parser.value(folder));
    if (!program.isRunning()) {
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));
        return 1;
    }
    const auto feeder = bench::Feeder::paced(program.line(), receipts, 2 * pairsPerSecond);
    ReadingLatency latency(program, *feeder);
    const PaintCount gridPaints(program.gridViewport());

    // The CPU time of the whole process over the run, less the feeder thread's own.
    const qint64 startNs = bench::nowNs();
    const double cpuBefore = bench::processCpuSeconds();
    feeder->start();
    // A receipt that never arrives shows as a stall; the count below tells how many are missing.
    program.waitForCommitted(receipts, 10);
    while (!feeder->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double programCpu = bench::processCpuSeconds() - cpuBefore - feeder->cpuSeconds();
    const double elapsed = (bench::nowNs() - startNs) / 1e9;
    const qint64 stored = bench::storedRecords(program.logPath());
    if (!program.isRunning())
        std::fprintf(stderr, "program: %s\n", qPrintable(program.error()));

    std::printf("  receipts sent %lld, records saved %lld, records stored %lld\n",
                qlonglong(receipts), qlonglong(program.committed()), qlonglong(stored));
    std::printf("  program CPU %.3f s in %.3f s; readings not as sent: %lld\n", programCpu, elapsed,
                qlonglong(latency.wrongReadings()));
    std::printf("  raw SQLite, the same commits at the same pace: CPU %.2f %% of one core\n",
                rawPercent);
    std::printf("  the grid's rows painted %lld times for %lld records\n",
                qlonglong(gridPaints.count()), qlonglong(program.committed()));
    printSpread("byte written -> label text set", latency.toText());
    printSpread("byte written -> label painted", latency.toPaint());
    bool met =
        bench::reportGoal("receipts lost", double(receipts - stored), bench::Goal::Below, 1, "");
    met &= bench::reportGoal("program CPU, % of one core", 100 * programCpu / elapsed,
                             bench::Goal::Below, 3, "%");
    met &= bench::reportGoal("byte -> label painted, p99", bench::spreadOfNs(latency.toPaint()).p99,
                             bench::Goal::Below, 5, "ms");
    met &= !latency.toPaint().empty() && latency.wrongReadings() == 0;
    return met ? 0 : 1;
}
