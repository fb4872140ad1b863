// bench-trend: daq-trend's window over a large log: the first painted frame and full detail, each
// zoom step, the memory, and the CPU while it follows a writer at the line rate.
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "logging/blocksummaries.h"
#include "logging/logstore.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>

namespace {

// The writer's schedule, the records' timestamps, the expected record count and the lag figures
// all derive from this one rate, so a change here moves them together.
constexpr double lineRate = 960; // records a second

// The writer, in a process of its own so that its CPU is not the viewer's: records appended one
// commit each at the line rate through the program's log store, block summaries and all,
// continuing the serials and times of fillLog. It prints when its first record is due (the
// steady clock is the machine's, the same in both processes); the k-th is due 1/960 s later each.
int writeAtLineRate(const QString &path, qint64 firstSerial, double seconds)
{
    LogStore store(path);
    store.addCompanion(std::make_shared<BlockSummaries>());
    if (!store.openLog()) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    // Serial n lies n/960 s after midnight, cut to whole milliseconds: serial 10,000,001 gets
    // 02:53:36.667.
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    const qint64 startNs = bench::nowNs();
    std::printf("%lld\n", startNs);
    // A pipe is block-buffered, so without the flush the parent would get this line only when the
    // writer exits, too late to date any record by it.
    std::fflush(stdout);
    // The fraction is dropped, and main adds the same expression to its own count; the two must
    // stay alike or its check of the last shown row fails. 30 seconds make 28,800 records.
    const qint64 records = qint64(seconds * lineRate);
    for (qint64 k = 0; k < records; ++k) {
        // Due times count from the start and not from the previous save, so one slow commit does
        // not push back the schedule of the records after it. Record 960 is due exactly one second
        // in.
        bench::sleepUntilNs(startNs + qint64(double(k) * 1e9 / lineRate));
        const qint64 serial = firstSerial + k;
        Readings readings;
        // The channel's index shifts the value, so the channels differ within a record, and the
        // remainder keeps it within 0 to 255: serial 255 gives 0 on the channel with index 1.
        for (Channel channel : Channel::all())
            readings[channel] = QString::number((serial + channel.index()) % 256);
        const LogRecord record{QString::number(serial),
                               start.addMSecs(qint64(double(serial) * 1000 / lineRate)), readings};
        if (!store.saveRecs({&record, 1})) {
            std::fprintf(stderr, "writer: %s\n", qPrintable(store.lastError()));
            return 1;
        }
    }
    return store.closeLog() ? 0 : 1;
}

// The last rowid of the log at `path`, 0 when it cannot be read.
qint64 lastRowidOf(const QString &path)
{
    qint64 last = 0;
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which otherwise warns that the connection is still in use. An empty table has a NULL
        // maximum, which reads as 0.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-trend"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT max(rowid) FROM daq")) && query.next())
                last = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-trend"));
    return last;
}


// The columns the plot asked for have come from its reader's thread.
void waitForColumns(TrendView *view)
{
    // Sleeps between events instead of spinning, so the wait adds little CPU time of its own. It
    // returns at once when nothing is loading, so a caller must have started the load already.
    while (view->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs `change`, waits for the columns it asks for and paints the plot at once, as the next
// frame would; the time all took.
template <typename Change> qint64 paintedAfter(TrendView *view, Change change)
{
    // The repaint is synchronous, where update() would only queue a paint event, so the painting
    // falls inside the measured time.
    const qint64 startNs = bench::nowNs();
    change();
    waitForColumns(view);
    view->viewport()->repaint();
    return bench::nowNs() - startNs;
}

} // namespace

// One executable plays two parts. With --writer it only appends records and returns before any
// window exists; otherwise it prepares the log, measures opening, zooming and following in that
// order, and starts itself again as the writer. Goals are gathered with &=, which does not
// short-circuit, so a missed goal fails the run at the end but later figures are still measured
// and printed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("daq-trend's window over a large log: first frame and full detail, zoom "
                       "steps, memory, and CPU "
                       "while following a writer at 960 records/s. Runs on the display Qt is given "
                       "(QT_QPA_PLATFORM=offscreen, or DISPLAY of an X server)."));
    parser.addHelpOption();
    const QCommandLineOption folder = bench::folderOption();
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("Records in the log (default 10000000)."),
                                     QStringLiteral("n"), QStringLiteral("10000000"));
    const QCommandLineOption steps(QStringLiteral("steps"),
                                   QStringLiteral("Zoom steps in, then as many out (default 20)."),
                                   QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption follow(QStringLiteral("follow-seconds"),
                                    QStringLiteral("Seconds of following (default 30)."),
                                    QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption writer(QStringLiteral("writer"),
                                    QStringLiteral("(internal) Append to <log> from serial "
                                                   "<first> on for --follow-seconds."),
                                    QStringLiteral("log:first"));
    const QCommandLineOption keep(QStringLiteral("keep-log"),
                                  QStringLiteral("Leaves the log in the folder at the end, for a "
                                                 "look at it in daq-trend."));
    const QCommandLineOption reuse(QStringLiteral("reuse-log"),
                                   QStringLiteral("Reads the log that --keep-log left in the "
                                                  "folder, with what earlier runs appended, "
                                                  "instead of making one anew."));
    parser.addOptions({folder, records, steps, follow, writer, keep, reuse});
    parser.process(app);
    const double followSeconds = parser.value(follow).toDouble();
    if (parser.isSet(writer)) {
        const QString logAndFirst = parser.value(writer);
        // The last colon separates the two, since the path may hold colons itself while the serial
        // has none.
        const qsizetype colon = logAndFirst.lastIndexOf(u':');
        return writeAtLineRate(logAndFirst.left(colon), logAndFirst.mid(colon + 1).toLongLong(),
                               followSeconds);
    }

    qint64 recordCount = parser.value(records).toLongLong();
    const QString path = QDir(parser.value(folder)).filePath(QStringLiteral("bench-trend.mdb"));
    QString error;
    if (parser.isSet(reuse) && QFileInfo::exists(path)) {
        // Earlier runs may have appended records, so the count comes from the log and --records is
        // ignored here. With --reuse-log but no such log, the other branch makes one.
        recordCount = lastRowidOf(path);
        std::printf("platform %s, %lld records of the log kept\n",
                    qPrintable(QGuiApplication::platformName()), recordCount);
    } else {
        QFile::remove(path);
        if (!bench::makeLog(path, {}, &error) || !bench::fillLog(path, recordCount, &error)) {
            std::fprintf(stderr, "bench-trend: %s\n", qPrintable(error));
            return 1;
        }
        // Taken before the summaries are built, so that the growth of the file is their share: 20
        // MB more over 10,000,000 records prints as 2.00 bytes a record.
        const qint64 rawBytes = QFileInfo(path).size();
        const qint64 summarizeNs = bench::nowNs();
        if (!bench::summarizeLog(path, &error)) {
            std::fprintf(stderr, "bench-trend: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("platform %s, %lld records; block summaries built in %.1f s, %.2f bytes a "
                    "record beside %.1f of the records\n",
                    qPrintable(QGuiApplication::platformName()), recordCount,
                    double(bench::nowNs() - summarizeNs) / 1e9,
                    double(QFileInfo(path).size() - rawBytes) / double(recordCount),
                    double(rawBytes) / double(recordCount));
    }
    bool met = true;

    // The clock starts before the window is constructed, so opening the log counts too. Both the
    // first frame and full detail are measured from here, and the second figure includes the
    // first.
    const qint64 openNs = bench::nowNs();
    TrendWindow window(path);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    TrendView *view = window.view();
    waitForColumns(view);
    view->viewport()->repaint();
    met &= bench::reportGoal("first painted frame", double(bench::nowNs() - openNs) / 1e6,
                             bench::Goal::Below, 200, "ms");
    // The records are counted once every block of the plot is reduced.
    while (view->shownRecords() < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view->viewport()->repaint();
    met &= bench::reportGoal("full detail", double(bench::nowNs() - openNs) / 1e6,
                             bench::Goal::Below, 500, "ms");

    std::vector<qint64> zoomNs;
    // A fixed seed gives the same anchors in every run, so the zoom times of two runs can be
    // compared.
    QRandomGenerator random(12);
    const int stepCount = parser.value(steps).toInt();
    // The first half of the steps zooms in and the second undoes it by the inverse factor. Twenty
    // steps in magnify by 1.5^20, about 3325, which leaves some 3007 of 10,000,000 rows; the
    // figure printed below is computed this way and not read from the view.
    for (int step = 0; step < 2 * stepCount; ++step) {
        const double factor = step < stepCount ? 1.5 : 1 / 1.5;
        const double anchor = random.bounded(1.0);
        zoomNs.push_back(paintedAfter(view, [&] { view->zoom(factor, anchor); }));
    }
    const bench::Spread zoom = bench::spreadOfNs(zoomNs);
    std::printf("zoom steps: %d in to %lld rows, then out; p50 %.1f ms, p99 %.1f ms\n", stepCount,
                qint64(double(recordCount) / std::pow(1.5, stepCount)), zoom.p50, zoom.p99);
    met &= bench::reportGoal("slowest zoom step", zoom.max, bench::Goal::Below, 200, "ms");
    met &= bench::reportGoal("resident memory after zooming", bench::residentMB(),
                             bench::Goal::Below, 100, "MB");

    // Following, first with the whole log shown, where a new record seldom moves a pixel, then
    // with the last 20,000 records shown, where every poll scrolls the plot.
    qint64 written = recordCount;
    // 0 stands for the whole log and skips the zoom below.
    for (const qint64 shownRows : {qint64(0), qint64(20'000)}) {
        // Follow, which the zooms above unchecked as they left the end.
        QTest::keyClick(view, Qt::Key_Home);
        view->setFollowing(true);
        // Anchored at the right edge, so the newest record stays in view. The factor assumes that
        // the whole log is shown: after a first pass of 30 s over 10,000,000 records it is
        // 10,028,800 / 20,000, or 501.44.
        if (shownRows > 0)
            view->zoom(double(written) / double(shownRows), 1.0);
        QProcess writing;
        // The writer's errors go straight to this process's stderr, while its stdout stays
        // readable here for the due time.
        writing.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each time the plot moves on to newer records, how long ago the oldest of them was due.
        qint64 firstDueNs = 0;
        qint64 shownTo = view->shownTo();
        std::vector<qint64> lagNs;
        // The handler holds references to locals of this pass and reckons from `written`, so it
        // has to be disconnected before `written` grows and before the pass ends.
        const QMetaObject::Connection watch = QObject::connect(view, &TrendView::shownChanged, [&] {
            if (view->shownTo() > shownTo && firstDueNs > 0) {
                // The place of the oldest newly shown record in the writer's run, counted from 0.
                // With 10,000,000 records before and rows up to 10,000,095 already shown, it is
                // 95, due about 99 ms after the first. The oldest record of a batch has waited
                // longest, so each sample is the worst of its batch.
                const qint64 oldestNew = shownTo + 1 - (written + 1);
                lagNs.push_back(bench::nowNs() -
                                (firstDueNs + qint64(double(oldestNew) * 1e9 / lineRate)));
            }
            shownTo = view->shownTo();
        });
        QObject::connect(&writing, &QProcess::readyReadStandardOutput, [&] {
            if (writing.canReadLine())
                firstDueNs = writing.readLine().trimmed().toLongLong();
        });
        writing.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--writer"),
                       QStringLiteral("%1:%2").arg(path).arg(written + 1),
                       QStringLiteral("--follow-seconds"), QString::number(followSeconds)});
        // Read after the start call, so that launching the child is not charged to following.
        const double cpuBefore = bench::processCpuSeconds();
        const qint64 followNs = bench::nowNs();
        // qWait runs the event loop, which the view's updates, the writer's output and its change
        // of state all depend on.
        while (writing.state() != QProcess::NotRunning)
            QTest::qWait(50);
        const double followedSeconds = double(bench::nowNs() - followNs) / 1e9;
        const double cpu = bench::processCpuSeconds() - cpuBefore;
        // Gives the view time to show the last records before its end is compared with the count.
        // The CPU and the elapsed time were taken before it, so this idle stretch does not flatter
        // the percentage.
        QTest::qWait(600);
        QObject::disconnect(watch);
        written += qint64(followSeconds * lineRate);
        std::printf("following %s: writer's exit code %d; shown rows %lld to %lld of %lld\n",
                    shownRows > 0 ? "the last 20,000 records" : "the whole log", writing.exitCode(),
                    view->shownFrom(), view->shownTo(), written);
        met &= writing.exitCode() == 0 && view->shownTo() == written;
        // 0.3 s of CPU over 30 s is 1 %, which already misses the goal, as it must be below.
        met &= bench::reportGoal("CPU while following 960 records/s", 100 * cpu / followedSeconds,
                                 bench::Goal::Below, 1, "% of one core");
        const bench::Spread lag = bench::spreadOfNs(lagNs);
        std::printf("new records plotted after p50 %.0f ms, p99 %.0f ms\n", lag.p50, lag.p99);
        // Without a single sample there is no lag to judge, so that counts as a miss. The report
        // stands first in the condition so that its line is printed either way.
        met &= bench::reportGoal("slowest new record to be plotted", lag.max, bench::Goal::Below,
                                 250, "ms") &&
               !lagNs.empty();
    }
    met &= bench::reportGoal("resident memory at the end", bench::residentMB(), bench::Goal::Below,
                             100, "MB");
    window.close();
    if (!parser.isSet(keep)) {
        // SQLite keeps the -wal and -shm files beside the database under its name, so they go with
        // it, and only after the window is closed.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    return met ? 0 : 1;
}
