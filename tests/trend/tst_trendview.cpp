// The trend's plot under the operator's keys, wheel and mouse: where it draws the records, its
// legend, its cursor line and the ranges it shows.

#include "tests/support/saveone.h"
#include "tests/support/writelock.h"
#include "trend/channels.h"
#include "trend/csvexport.h"
#include "trend/panelines.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "trendpixels.h"
#include "trendrows.h"
#include "waitforplot.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>

namespace {
// Until the guard goes, the plot reads local times as UTC, as the rows are stamped; then the
// zone is as it was.
[[nodiscard]] auto readTimesInUtc()
{
    // qgetenv gives the same empty array for an unset variable and for one set to nothing, so
    // whether TZ was set is kept apart and decides between putting it back and removing it.
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool zoneWasSet = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "UTC");
    // The lambda copies both values, as the locals are gone once the function returns. The caller
    // must keep the guard in a variable: a dropped one would put the old zone back at once, hence
    // nodiscard.
    return qScopeGuard([zoneBefore, zoneWasSet] {
        if (zoneWasSet)
            qputenv("TZ", zoneBefore);
        else
            qunsetenv("TZ");
    });
}
} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in _data. The class has no fields: the tests write their own log and open their own
// window or view on it, so none depends on what another left behind.
class TestTrendView : public QObject
{
    Q_OBJECT

private slots:
    void keysAndWheelChangeTheShownRange();
    void readsTimesAcrossTheClockSetBack_data();
    void readsTimesAcrossTheClockSetBack();
    void drawsRecordsWhereTheirTimesAre_data();
    void drawsRecordsWhereTheirTimesAre();
    void showsNoTimesForAnEmptyLog();
    void showsALongLogAtOnceAndRefinesIt();
    void legendHidesAndShowsChannelsAndTheAxisFitsThem();
    void cursorLineReadsEachChannel_data();
    void cursorLineReadsEachChannel();
    void showsARangeAsTyped_data();
    void showsARangeAsTyped();
    void legendAndReadoutsTellEachRecordUnderItsSettings_data();
    void legendAndReadoutsTellEachRecordUnderItsSettings();
};

// Zooms and pans by key, goes back to the whole log, then zooms by wheel down to single records.
// The checks compare spans with one another instead of expecting exact ones, so the zoom step can
// change within wide bounds. waitForPlot comes before the ranges are read, so that they are those
// of the settled plot.
void TestTrendView::keysAndWheelChangeTheShownRange()
{
    const Log log(steadyRows(1, 5000));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    // The whole log is the yardstick for the later checks: from 14:00:00.010 to 14:00:50.000,
    // which is 49.99 seconds for 5000 records.
    const qint64 whole = shownMsecs(view);
    QCOMPARE(view->timeAxis()->min().toString("HH:mm:ss.zzz"), QStringLiteral("14:00:00.010"));
    QCOMPARE(view->timeAxis()->max().toString("HH:mm:ss.zzz"), QStringLiteral("14:00:50.000"));
    QVERIFY(channelPixels(view) > 0);

    QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY(waitForPlot(view));
    const qint64 zoomedIn = shownMsecs(view);
    QVERIFY2(zoomedIn < whole * 0.7, qPrintable(QString::number(zoomedIn)));
    QTest::keyClick(view, Qt::Key_Right);
    QVERIFY(waitForPlot(view));
    // Zoomed in and moved right, the plot must have left the first record behind.
    QVERIFY(view->shownFrom() > 1);
    QTest::keyClick(view, Qt::Key_Minus);
    QVERIFY(waitForPlot(view));
    QVERIFY(shownMsecs(view) > zoomedIn);

    // The wheel zooms around the mouse: the time under it stays where it was.
    QTest::keyClick(view, Qt::Key_Home);
    QVERIFY(waitForPlot(view));
    QCOMPARE(shownMsecs(view), whole);
    const QRectF plot = view->chart()->plotArea();
    // A quarter across, not the middle, so that zooming around the centre would fail: the time
    // here is about 12.5 seconds into the log, but after such a zoom the same spot would show one
    // near 24 seconds, far beyond the 200 ms allowed below.
    const QPointF mouse(plot.left() + plot.width() / 4, plot.center().y());
    const QDateTime underMouse =
        QDateTime::fromMSecsSinceEpoch(qint64(view->chart()->mapToValue(mouse).x()));
    // An angle of 120 is one notch of a common wheel. For eight of them to end below a twentieth
    // of the whole, a notch must on average cut the span to less than about 0.69 of what it was.
    for (int notch = 0; notch < 8; ++notch) {
        // The event goes to the viewport, where a graphics view takes its mouse input. The same
        // point serves as a viewport position here and as a chart position in mapToValue.
        // sendEvent delivers before it returns, so an event on the stack will do.
        QWheelEvent wheel(mouse, view->mapToGlobal(mouse), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    QVERIFY(waitForPlot(view));
    QVERIFY(shownMsecs(view) < whole / 20);
    QVERIFY(qAbs(view->chart()->mapToValue(mouse).x() - underMouse.toMSecsSinceEpoch()) < 200);
    // Down to single records, each a point, and still painted.
    QVERIFY(view->shownTo() - view->shownFrom() + 1 < plot.width());
    QVERIFY(channelPixels(view) > 0);

    // The record under the mouse, in full.
    QTest::mouseMove(view->viewport(), mouse.toPoint());
    // The tooltip need not be up as soon as the mouse has moved, so the test waits for it before
    // it reads the text.
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), generousMs);
    QVERIFY2(QToolTip::text().startsWith("Serial ") && QToolTip::text().contains("Sensor 8: "),
             qPrintable(QToolTip::text()));
}

// The rows differ in which passes through the repeated hour, 02:00 to 03:00 local time, the log
// touches. That hour is 00:00 to 01:00 UTC the first time and 01:00 to 02:00 UTC the second.
void TestTrendView::readsTimesAcrossTheClockSetBack_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("count");

    // In Berlin the clock went back from 03:00 to 02:00 at 01:00 UTC on 25 October 2026.
    const QDateTime turn(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC);
    // From 01:30 local time, 1080 records ten seconds apart last until 03:29:50 after the change,
    // so both passes are in the log in full.
    QTest::newRow("across the turn") << turn.addSecs(-5400) << 1080;
    // From 02:10 to 02:43:10, all on the second pass: each stamp could as well mean an hour
    // earlier, and the log holds no step back that would tell.
    QTest::newRow("begun on the second pass") << turn.addSecs(600) << 200;
    // From 01:50 to 02:39:50 before the change: the log enters the repeated hour but ends ahead of
    // the step back.
    QTest::newRow("ran into the hour, ended on its first pass") << turn.addSecs(-4200) << 300;
}

// Checks the times twice: first as TrendSource works them out from stamp and rowid, then as
// TrendView draws them. Both are given Berlin as the zone, so the result does not hang on the zone
// of the machine.
void TestTrendView::readsTimesAcrossTheClockSetBack()
{
    QFETCH(QDateTime, from);
    QFETCH(int, count);
    const QTimeZone berlin("Europe/Berlin");
    constexpr qint64 step = 10'000;
    const Log log(stampedRows(1, count, from, step, berlin));
    TrendSource source(log.path, berlin);
    QVERIFY2(source.open(), qPrintable(source.error()));

    // Every record at its own instant, though an hour of stamps repeats.
    const QList<TrendRecord> records = source.records(1, count);
    for (const TrendRecord &record : records) {
        // Rowid 1 is at the start and each further one a step later, so the expected instant comes
        // from the rowid alone and never from the ambiguous stamp.
        const qint64 expected = from.toMSecsSinceEpoch() + (record.rowid - 1) * step;
        QCOMPARE(source.msecsOf(record.dateTime, record.rowid), std::optional<qint64>(expected));
    }
    QCOMPARE(source.lastMsecs(),
             std::optional<qint64>(from.toMSecsSinceEpoch() + (count - 1) * step));
    // In the row across the turn this is the turn itself: 540 steps of ten seconds are the 5400
    // seconds from the start to 01:00 UTC, and the record there is number 541, as rowids begin at
    // 1.
    const qint64 middle = from.toMSecsSinceEpoch() + count / 2 * step;
    QCOMPARE(source.rowidAt(middle), qint64(count / 2 + 1));

    // The plot neither folds back nor ends early.
    TrendLoader loader(log.path, TrendChannels::ReadingsAs::Values, berlin);
    // The poll is started here and awaited below, so that the loader knows the log before the view
    // is built on it.
    loader.poll();
    QVERIFY(waitForPoll(loader));
    TrendView view(&loader);
    view.resize(800, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // No TrendWindow is used here, so the test itself tells the view that there is a log to draw.
    view.logChanged(TrendSource::Change::Replaced);
    QVERIFY(waitForPlot(&view));
    // The optional can be dereferenced: the comparison of lastMsecs() above has already ended the
    // test if it was empty.
    QCOMPARE(view.timeAxis()->max().toMSecsSinceEpoch(), *source.lastMsecs());
    QCOMPARE(view.shownRecords(), qint64(count));
    for (QAbstractSeries *series : view.chart()->series()) {
        // The cast is unchecked and relies on the chart holding line series only; a series of
        // another kind added to the chart needs a check here.
        const QList<QPointF> points = static_cast<QLineSeries *>(series)->points();
        // Equal times pass, since several points may share one place; only a step to the left
        // fails. Starting at 1 also lets empty and single-point series through.
        for (qsizetype i = 1; i < points.size(); ++i)
            QVERIFY(points[i].x() >= points[i - 1].x());
    }
    // The lines of many records, painted beside the series.
    for (QGraphicsItem *item : view.scene()->items()) {
        // The cast gives null for scene items of other types, and the loop below then walks an
        // empty list. The temporary list lives until that loop is done.
        const auto *painted = qgraphicsitem_cast<PaneLines *>(item);
        for (const PaneLines::Line &line : painted ? painted->lines() : QList<PaneLines::Line>()) {
            for (const QList<QPointF> &run : line.runs) {
                for (qsizetype i = 1; i < run.size(); ++i)
                    QVERIFY(run[i].x() >= run[i - 1].x());
            }
        }
    }
}

// Each row gives the records and the gaps between them as a flat list of pairs: the last time
// before a gap, then the first time after it.
void TestTrendView::drawsRecordsWhereTheirTimesAre_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QList<QDateTime>>("gapsFromTo");

    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0), Qt::UTC);
    const auto steadyFrom = [](qint64 firstRowid, int count, const QDateTime &at) {
        return stampedRows(firstRowid, count, at, 10, QTimeZone::utc());
    };
    // The first 2000 records end at 19.99 seconds, as the last is 1999 steps of 10 ms after the
    // first. The gap runs from there to 200 seconds while the rowids go on without a break.
    QTest::newRow("a pause of 3 minutes")
        << steadyFrom(1, 2000, start) + steadyFrom(2001, 2000, start.addSecs(200))
        << QList<QDateTime>{start.addMSecs(19'990), start.addSecs(200)};
    // Three lone records an hour apart, so the middle one ends the first gap and begins the
    // second. Placed by rowid it would lie about 2% across the plot; by time it belongs halfway.
    QTest::newRow("sparse rowids")
        << QList<Row>{rowAt(1, start), rowAt(100001, start.addSecs(3600)),
                      rowAt(5002001, start.addSecs(7200))}
        << QList<QDateTime>{start, start.addSecs(3600), start.addSecs(3600), start.addSecs(7200)};
    // Here the rowids jump too, from 3000 to 9001, together with the time.
    QTest::newRow("a pause of 2 hours after a restart, rowids deleted")
        << steadyFrom(1, 3000, start) + steadyFrom(9001, 3000, start.addSecs(7200))
        << QList<QDateTime>{start.addMSecs(29'990), start.addSecs(7200)};
}

void TestTrendView::drawsRecordsWhereTheirTimesAre()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QList<QDateTime>, gapsFromTo);
    // Declared ahead of the log and the window, the guard is destroyed after them, so the zone
    // stays UTC for as long as the window lives.
    const auto restoreZone = readTimesInUtc();
    const Log log(rows);
    TrendWindow window(log.path);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    // Rowids that run into millions are reduced in blocks, on other threads.
    QTRY_VERIFY_WITH_TIMEOUT(view->shownRecords() >= 0, generousMs);
    // The status bar must count the records that exist, not the span of rowids: 3 for the sparse
    // log, though its rowids reach 5002001. The number is written as the locale groups digits.
    QVERIFY(window.statusBar()->currentMessage().startsWith(
        QStringLiteral("%1 records shown").arg(QLocale().toString(rows.size()))));

    // Nothing is painted inside a gap, and its ends are.
    const QList<bool> painted = paintedColumns(view);
    // Two at a time, as the list holds pairs.
    for (qsizetype gap = 0; gap < gapsFromTo.size(); gap += 2) {
        const int from = columnAt(view, gapsFromTo[gap]);
        const int to = columnAt(view, gapsFromTo[gap + 1]);
        // A time may round to the column beside its own, so a neighbour counts as well. value()
        // gives false outside the list, which lets the ends of the plot be asked for their missing
        // neighbours.
        QVERIFY2(painted.value(from) || painted.value(from - 1) || painted.value(from + 1),
                 qPrintable(QString::number(from)));
        QVERIFY2(painted.value(to) || painted.value(to - 1) || painted.value(to + 1),
                 qPrintable(QString::number(to)));
        // Three columns at either end are left out, as the painted ends of the gap may reach a
        // little into it.
        for (int x = from + 3; x < to - 3; ++x)
            QVERIFY2(!painted[x],
                     qPrintable(QStringLiteral("%1 in %2..%3").arg(x).arg(from).arg(to)));
    }

    // The wheel keeps the time under the mouse in place, in the gap as beside it.
    for (const double share : {0.3, 0.5, 0.9}) {
        // Home undoes the zoom of the round before, so each share starts from the whole log.
        QTest::keyClick(view, Qt::Key_Home);
        QVERIFY(waitForPlot(view));
        const QRectF plot = view->chart()->plotArea();
        const QPointF mouse(plot.left() + plot.width() * share, plot.center().y());
        const double underMouse = view->chart()->mapToValue(mouse).x();
        for (int notch = 0; notch < 5; ++notch) {
            QWheelEvent wheel(mouse, view->mapToGlobal(mouse), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        QVERIFY(waitForPlot(view));
        // The tolerance is a hundredth of the span now shown, so it shrinks with the zoom and
        // stays below ten pixels in a window 1000 wide.
        const double span = view->shownToMsecs() - view->shownFromMsecs();
        QVERIFY(qAbs(view->chart()->mapToValue(mouse).x() - underMouse) < span / 100);
    }
}

// An empty log has no first or last time to label, so the axis must hide its labels and the note
// must say why. The same window then has to take up records appended later, without being opened
// anew.
void TestTrendView::showsNoTimesForAnEmptyLog()
{
    const Log log;
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    QVERIFY(window.note()->text().contains("no records"));
    QVERIFY(!window.view()->timeAxis()->labelsVisible());
    log.append(steadyRows(1, 10));
    // Polls at once instead of leaving it to the window to notice the new rows in its own time.
    QVERIFY(pollAndWait(window));
    QVERIFY(window.view()->timeAxis()->labelsVisible());
    QCOMPARE(window.view()->shownRecords(), qint64(10));
}

// Takes the reducer by itself first, then a whole window. Both must give something to draw at once
// and the exact result once the work on the other threads is done.
void TestTrendView::showsALongLogAtOnceAndRefinesIt()
{
    constexpr qint64 count = 200'000;
    const Log log;
    QVERIFY(runSql(log.path, manyRows(count)));
    TrendSource source(log.path);
    QVERIFY(source.open());

    // Reduced on other threads: at first coarse, each column from what is in, then in full.
    TrendReducer reducer(log.path);
    // The reducer is told the log's first and last rowid before it is asked for columns; here they
    // come from a TrendSource opened on the same file.
    reducer.setExtent(source.firstRowid(), source.lastRowid());
    // Fifty columns over 200,000 rowids make about 4000 to a column. The check below accepts 40 or
    // more, so the reducer need not hit the number asked for.
    const QList<TrendColumn> coarse = reducer.reduce(1, count, 50);
    QVERIFY(coarse.size() >= 40);
    QVERIFY(reducer.isRefining());
    for (const TrendColumn &column : coarse)
        QVERIFY2(
            column.firstRowid && !column.complete,
            qPrintable(
                QStringLiteral("%1..%2 %3").arg(column.from).arg(column.to).arg(column.complete)));
    // Connected before the wait, which runs the event loop, so that a refinement arriving during
    // it is counted.
    QSignalSpy refined(&reducer, &TrendReducer::refined);
    QTRY_VERIFY_WITH_TIMEOUT(!reducer.isRefining(), generousMs);
    QVERIFY(refined.size() >= 1);
    // The same request again, now answered from finished blocks: the columns must be complete and
    // agree with what a plain read of the log finds in their range.
    for (const TrendColumn &column : reducer.reduce(1, count, 50)) {
        QVERIFY(column.complete);
        compareWithPlainRead(log.path, column);
    }

    // The window draws before the first block is in, and counts once all are.
    TrendWindow window(log.path);
    QVERIFY(waitForPlot(window.view()));
    // A count of -1 means that the records are not all read yet, so that a partial number is never
    // shown as the total.
    QCOMPARE(window.view()->shownRecords(), qint64(-1));
    QVERIFY(window.statusBar()->currentMessage().startsWith("Reading the records"));
    QVERIFY(channelPixels(window.view()) > 0);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownRecords(), count, generousMs);
    QVERIFY(channelPixels(window.view()) > 0);
}

void TestTrendView::legendHidesAndShowsChannelsAndTheAxisFitsThem()
{
    // Channel 8 reads near the top, the others between 100 and 109.
    QList<Row> rows = steadyRows(1, 300);
    // The seven lower channels cycle through ten values: rowid 1 gives channel 0 the reading 101,
    // and rowid 9 gives channel 1 the reading 100. With 300 rows each of them covers 100 to 109 in
    // full.
    for (Row &row : rows) {
        for (int channel = 0; channel < 7; ++channel)
            row.readings[channel] = QString::number(100 + (row.rowid + channel) % 10);
        row.readings[7] = QStringLiteral("250");
    }
    const Log log(rows);
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    // Channels are counted from 0 in the code and from 1 in the legend, so 7 is Sensor 8.
    QVERIFY(pixelsOf(view, 7) > 0);
    QVERIFY(view->readingAxis()->max() >= 250);

    clickLegend(view, QStringLiteral("Sensor 8"));
    QVERIFY(!view->isChannelShown(7));
    QCOMPARE(pixelsOf(view, 7), 0);
    QVERIFY(pixelsOf(view, 2) > 0);
    // Fitted to what is shown: the lines span most of the plot's height.
    QVERIFY2(view->readingAxis()->min() >= 90 && view->readingAxis()->max() <= 120,
             qPrintable(QStringLiteral("%1..%2")
                            .arg(view->readingAxis()->min())
                            .arg(view->readingAxis()->max())));

    // The entry of a hidden channel has to stay in the legend, or there would be nothing to click
    // to bring the channel back.
    clickLegend(view, QStringLiteral("Sensor 8"));
    QVERIFY(view->isChannelShown(7));
    QVERIFY(pixelsOf(view, 7) > 0);
    QVERIFY(view->readingAxis()->max() >= 250);
}

// reading is a pattern for the third channel's line of the cursor text, and settings are
// statements run on the log before it is opened. label is the legend entry to click, which can
// differ from the name in the cursor text: "Level (%)" there, "Level" here.
void TestTrendView::cursorLineReadsEachChannel_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("label");
    // Few records: each its own reading; many: each pixel column's lowest and highest.
    QTest::newRow("single records")
        << 200 << QStringLiteral("^Sensor 3: \\d+$") << QStringList() << "Sensor 3";
    // Far more records than the plot has pixels across, so a column stands for many and its line
    // gives a range instead of one reading.
    QTest::newRow("a column's span")
        << 20000 << QStringLiteral("^Sensor 3: \\d+ to \\d+$") << QStringList() << "Sensor 3";
    // The lowest value comes from the highest count.
    QTest::newRow("a column's span on a falling line")
        << 20000 << QStringLiteral("^Level: (\\d+\\.\\d) to (\\d+\\.\\d) % \\(\\d+ to \\d+\\)$")
        << QStringList{"INSERT INTO channel_settings VALUES "
                       "(1, 3, 'Level', '%', 0, 100, 255, 0, 1, NULL, NULL, 1)"}
        << "Level (%)";
}

void TestTrendView::cursorLineReadsEachChannel()
{
    QFETCH(int, records);
    QFETCH(QString, reading);
    QFETCH(QStringList, settings);
    QFETCH(QString, label);
    const Log log(steadyRows(1, records));
    // Without settings nothing is run and the check passes. They must be in the log before the
    // window opens it.
    QVERIFY(settings.isEmpty() || runSql(log.path, settings));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    QTRY_VERIFY(view->shownRecords() == records);
    const QRectF plot = view->chart()->plotArea();
    const QPoint mouse(int(plot.left() + plot.width() / 3), int(plot.center().y()));
    QTest::mouseMove(view->viewport(), mouse);

    const QStringList lines = view->cursorText().split(u'\n');
    // One line for the time and one for each of the eight channels, so lines[3] is the third
    // channel.
    QCOMPARE(lines.size(), 9);
    // The prefix fits either length of log: 20,000 records 10 ms apart end before 14:04.
    QVERIFY2(lines[0].startsWith("2026-12-22 14:0"), qPrintable(lines[0]));
    const QRegularExpressionMatch read = QRegularExpression(reading).match(lines[3]);
    QVERIFY2(read.hasMatch(), qPrintable(lines[3]));
    // Only the pattern for the falling line has two groups. There the range must still read from
    // low to high, though the lower value belongs to the higher count.
    if (read.lastCapturedIndex() == 2)
        QVERIFY2(read.captured(1).toDouble() < read.captured(2).toDouble(), qPrintable(lines[3]));
    // The line is painted down the plot at the mouse.
    const QImage image = view->grab().toImage();
    int lineDots = 0;
    // The comparison adds 1 for each pixel in the exact colour of the cursor line. A quarter of
    // the height is enough, so not every pixel down the plot has to match.
    for (int y = int(plot.top()); y < int(plot.bottom()); ++y)
        lineDots += image.pixelColor(mouse.x(), y) == QColor(0x40, 0x40, 0x40);
    QVERIFY2(lineDots > plot.height() / 4, qPrintable(QString::number(lineDots)));

    // A hidden channel is not read; off the plot, nothing is.
    clickLegend(view, label);
    QTest::mouseMove(view->viewport(), mouse);
    QCOMPARE(view->cursorText().split(u'\n').size(), 8);
    // The part before the colon is the channel's name, which must be gone along with its reading.
    QVERIFY(!view->cursorText().contains(lines[3].section(u':', 0, 0)));
    QTest::mouseMove(view->viewport(), QPoint(2, 2));
    QVERIFY(view->cursorText().isEmpty());
}

// A time may be typed in part: as a start it means the first instant that fits, as an end the
// last. So 14:1 begins at 14:10:00.000 and 14:2 ends at 14:29:59.999. An empty told means that the
// range is accepted; otherwise it is a part of the message expected.
void TestTrendView::showsARangeAsTyped_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shownFrom");
    QTest::addColumn<QString>("shownTo");
    QTest::addColumn<QString>("told");

    // The log runs from 14:00:01 to 16:00:00, a record a second.
    QTest::newRow("leading parts, both included") << "2026-12-22 14:1"
                                                  << "2026-12-22 14:2"
                                                  << "2026-12-22 14:10:00.000"
                                                  << "2026-12-22 14:29:59.999" << QString();
    // An end given to the second takes in that whole second, up to .999.
    QTest::newRow("ISO 8601 with T") << "2026-12-22T14:30"
                                     << "2026-12-22T14:40:30"
                                     << "2026-12-22 14:30:00.000"
                                     << "2026-12-22 14:40:30.999" << QString();
    // The log's end is its last record, 7199 seconds after 14:00:01, so no milliseconds are added
    // here.
    QTest::newRow("from alone: to the log's end") << "2026-12-22 15:30"
                                                  << ""
                                                  << "2026-12-22 15:30:00.000"
                                                  << "2026-12-22 16:00:00.000" << QString();
    // Refused for want of a date. The expected range stays empty in the refused rows, as the test
    // does not read it there.
    QTest::newRow("a time of day alone") << "14:00"
                                         << ""
                                         << ""
                                         << ""
                                         << "is not a time";
    QTest::newRow("from after to") << "2026-12-22 15"
                                   << "2026-12-22 14"
                                   << ""
                                   << ""
                                   << "is after";
}

void TestTrendView::showsARangeAsTyped()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shownFrom);
    QFETCH(QString, shownTo);
    QFETCH(QString, told);
    const auto restoreZone = readTimesInUtc();
    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0, 1), Qt::UTC);
    const Log log(stampedRows(1, 7200, start, 1000, QTimeZone::utc()));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    QStringList boxes;
    QTimer answer;
    // A modal box can hold up the key press that opened it until it is answered, so a timer
    // started beforehand looks for one, notes its text and presses its default button. The click
    // is queued, so the box closes only after this function has returned.
    connect(&answer, &QTimer::timeout, &window, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            QMetaObject::invokeMethod(box->defaultButton(), &QAbstractButton::click,
                                      Qt::QueuedConnection);
        }
    });
    answer.start(20);

    auto *fromField = window.findChild<QLineEdit *>(QStringLiteral("rangeFrom"));
    auto *toField = window.findChild<QLineEdit *>(QStringLiteral("rangeTo"));
    // The end is typed first because Return is pressed in the start field: by then both fields
    // hold their text. An empty string types nothing.
    QTest::keyClicks(toField, to);
    QTest::keyClicks(fromField, from);
    QTest::keyClick(fromField, Qt::Key_Return);
    QVERIFY(waitForPlot(view));

    // Written in UTC, to match the typed times, which the plot reads as UTC while the guard is
    // held.
    const auto text = [](double msecs) {
        return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC)
            .toString("yyyy-MM-dd HH:mm:ss.zzz");
    };
    if (told.isEmpty()) {
        // The boxes are compared first, so a range refused by surprise fails with the text of the
        // message.
        QCOMPARE(boxes, QStringList());
        QCOMPARE(text(view->shownFromMsecs()), shownFrom);
        QCOMPARE(text(view->shownToMsecs()), shownTo);
    } else {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(told), qPrintable(boxes.first()));
        QCOMPARE(view->shownRecords(), qint64(7200)); // the whole log, as before
    }
}

// record2 lists only the first four channels, the ones that the test compares. Channel 1 has the
// count 255 in record 2, told as 25.5 °C under its settings and as plain 255 without them.
void TestTrendView::legendAndReadoutsTellEachRecordUnderItsSettings_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<TrendChannels::ReadingsAs>("readings");
    QTest::addColumn<QStringList>("legend");
    QTest::addColumn<QStringList>("record2");
    const QStringList rawLegend{"Sensor 1", "Sensor 2", "Sensor 3", "Sensor 4",
                                "Sensor 5", "Sensor 6", "Sensor 7", "Sensor 8"};
    const QStringList rawRecord2{"Sensor 1: 255", "Sensor 2: 2", "Sensor 3: 3", "Sensor 4: 4"};
    // Record 2 is told under the first calibration of Boiler, not the latest.
    QTest::newRow("values") << QStringList{threeRecords, settingsChangedMidLog}
                            << TrendChannels::ReadingsAs::Values
                            << QStringList{"Boiler (°C)", "Supply (V)", "Flow",     "Sensor 4",
                                           "Sensor 5",    "Sensor 6",   "Sensor 7", "Sensor 8"}
                            << QStringList{"Boiler: 25.5 °C (255)", "Supply: 4.96 V (2)", "Flow: 3",
                                           "Sensor 4: 4"};
    // The same log with the same settings, but asked for raw counts: names and units must then be
    // left out as well as the calibration.
    QTest::newRow("--raw") << QStringList{threeRecords, settingsChangedMidLog}
                           << TrendChannels::ReadingsAs::RawCounts << rawLegend << rawRecord2;
    // With no settings table, asking for values must still work and give the plain names and
    // counts.
    QTest::newRow("a log from before the settings")
        << QStringList{threeRecords, noSettingsTable} << TrendChannels::ReadingsAs::Values
        << rawLegend << rawRecord2;
}

void TestTrendView::legendAndReadoutsTellEachRecordUnderItsSettings()
{
    QFETCH(QStringList, statements);
    QFETCH(TrendChannels::ReadingsAs, readings);
    QFETCH(QStringList, legend);
    QFETCH(QStringList, record2);
    const Log log;
    QVERIFY(runSql(log.path, statements));
    TrendWindow window(log.path, nullptr, readings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    QTRY_COMPARE(view->shownRecords(), 3);

    // The legend's entries as painted, in each pane's legend from the top.
    QStringList shownLegend;
    // The order counts as well: panes from the top, and within a pane its markers in turn. Hidden
    // markers are passed over, so a channel must show up in the legends exactly once.
    for (QChart *pane : view->panes()) {
        for (QLegendMarker *marker : pane->legend()->markers()) {
            if (marker->isVisible())
                shownLegend << marker->label();
        }
    }
    QCOMPARE(shownLegend, legend);
    // The marker's label is the text it was given, while Qt Charts may shorten what it paints when
    // room is scarce. So the whole label must also be found in a visible text item of the scene.
    for (const QString &label : std::as_const(legend)) {
        const QList<QGraphicsItem *> items = view->scene()->items();
        QVERIFY2(std::any_of(items.cbegin(), items.cend(),
                             [&](QGraphicsItem *item) {
                                 auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                                 return text && text->isVisible() && text->toPlainText() == label;
                             }),
                 qPrintable(label));
    }

    // Record 2 lies in the middle of the three; the mouse comes to it from outside the plot.
    const QPoint middle = view->chart()->plotArea().center().toPoint();
    QTest::mouseMove(view->viewport(), QPoint(1, 1));
    QTest::mouseMove(view->viewport(), middle);
    // Skips the time on the first line and takes the four channels that record2 lists.
    QCOMPARE(view->cursorText().split(u'\n').mid(1, 4), record2);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), generousMs);
    // The tooltip starts with the record's serial and time, then has the same channel lines as the
    // cursor text. Only its beginning is compared, as the other channels follow.
    const QString told = "Serial 2, 2026-12-24 18:00:00.010\n" + record2.join(u'\n');
    QVERIFY2(QToolTip::text().startsWith(told), qPrintable(QToolTip::text()));
}

// The macro supplies a main with the application object that widgets need. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestTrendView)
#include "tst_trendview.moc"
