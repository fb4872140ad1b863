// The trend's reading of the log without a widget: its reduction to the plot's columns, the
// thinning of its lines, its gaps, and the times as typed and as stored.

#include "tests/support/saveone.h"
#include "tests/support/writelock.h"
#include "trend/channels.h"
#include "trend/csvexport.h"
#include "trend/linethinning.h"
#include "trend/plotgaps.h"
#include "trend/storedtimes.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"
#include "trendrows.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

// Only reduction() works on a stored log. The other tests hand values straight to the functions
// that thin lines, find gaps and read times, so their rows can hold cases that are hard to bring
// about in a log.
class TestTrendReduction : public QObject
{
    Q_OBJECT

private slots:
    void reduction_data();
    void reduction();
    void lineThinning_data();
    void lineThinning();
    void gaps_data();
    void gaps();
    void timesAsTyped_data();
    void timesAsTyped();
    void leadingPartsSpanTheirTimes_data();
    void leadingPartsSpanTheirTimes();
};

void TestTrendReduction::reduction_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<qint64>("blockRecords");

    // 75 records over rowids 1 to 1000, with none from 41 to 299 or from 334 to 999. Columns cut
    // by rowid may thus hold few records or none.
    QList<Row> gaps = steadyRows(1, 40) + steadyRows(300, 333) + steadyRows(1000, 1000);
    QList<Row> emptyReadings = steadyRows(1, 90);
    // Rowids 1, 5, 9 and so on get a null text in channel 1, and 3, 7, 11 and so on an empty one;
    // the even ones keep their reading.
    for (Row &row : emptyReadings) {
        // Channel 1 is empty in every other record, channel 8 in all but one, as NULL or as an
        // empty text; 0 in channel 2 must stay a reading.
        if (row.rowid % 2)
            row.readings[0] = row.rowid % 4 == 1 ? QString() : QStringLiteral("");
        // Record 45 alone keeps its reading in channel 8, so a column without that record has
        // nothing to show there.
        if (row.rowid != 45)
            row.readings[7] = QString();
        // The column with record 30 must have 0 as its minimum; taking 0 for a missing reading
        // would give 200.
        row.readings[1] = row.rowid == 30 ? QStringLiteral("0") : QStringLiteral("200");
    }
    // A million is more than any log here holds. Four is less than a column's share when 90
    // records are cut into 7 columns, about 13 each, so there a column has to be put together from
    // several blocks.
    for (const qint64 blockRecords : {qint64(1'000'000), qint64(4)}) {
        const QByteArray kind = blockRecords == 4 ? " in blocks" : " by columns";
        QTest::newRow("gaps in rowid" + kind) << gaps << blockRecords;
        QTest::newRow("empty readings" + kind) << emptyReadings << blockRecords;
        QTest::newRow("one record" + kind) << steadyRows(7, 7) << blockRecords;
    }
}

void TestTrendReduction::reduction()
{
    QFETCH(QList<Row>, rows);
    QFETCH(qint64, blockRecords);
    const Log log(rows);
    TrendSource source(log.path);
    QVERIFY2(source.open(), qPrintable(source.error()));
    // One reducer serves the whole test, so that later calls meet what earlier ones kept; a new
    // one for each check would read everything afresh.
    TrendReducer reducer(log.path, blockRecords);

    // The columns run without a gap or an overlap over every stored row.
    const auto checkWholeLog = [&] {
        // The reducer doesn't follow the log by itself: it is told the extent here, from what the
        // source last saw.
        reducer.setExtent(source.firstRowid(), source.lastRowid());
        const QList<TrendColumn> columns =
            reducer.reduce(source.firstRowid(), source.lastRowid(), 7);
        QVERIFY2(!columns.isEmpty(), qPrintable(reducer.error()));
        // The outer columns may reach beyond the log's ends, so these checks don't ask for equal
        // rowids.
        QVERIFY(columns.front().from <= source.firstRowid());
        QVERIFY(columns.back().to >= source.lastRowid());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                QCOMPARE(columns[i].from, columns[i - 1].to + 1);
            compareWithPlainRead(log.path, columns[i]);
            // A failed check inside the helper returns from the helper alone, so the loop has to
            // ask whether to stop. The same holds for the lambda and the test that calls it.
            if (QTest::currentTestFailed())
                return;
        }
    };
    checkWholeLog();
    if (QTest::currentTestFailed())
        return;
    // The end of the log, reduced again from what was kept, before and after records are
    // appended: what was not filled then is read again.
    const auto checkEnd = [&] {
        // Asks for the last 21 rowids in 3 columns. In the log with the single record 7 the range
        // starts at -13, before the first record, which must do no harm.
        for (const TrendColumn &column :
             reducer.reduce(source.lastRowid() - 20, source.lastRowid(), 3))
            compareWithPlainRead(log.path, column);
    };
    // Fills what the reducer keeps of the log's end, so that the call after the append meets an
    // end that has since grown.
    checkEnd();
    log.append(steadyRows(source.lastRowid() + 1, source.lastRowid() + 9));
    // The poll moves lastRowid() to the new end. With 90 records before, the end checked next is
    // 79 to 99, where 91 to 99 are new.
    QCOMPARE(source.poll(), TrendSource::Change::Grown);
    reducer.setExtent(source.firstRowid(), source.lastRowid());
    checkEnd();
    checkWholeLog();
}

void TestTrendReduction::lineThinning_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QSizeF>("tolerance");
    QTest::addColumn<int>("mostKept");

    // Pixel columns 23 ms apart, each a stroke over 21 readings, as a log that runs 0 to 255
    // over 256 records shows zoomed in: two rises of 12 columns, each back down at once.
    QList<QPointF> rises;
    // Column 0 runs from 0 to 21 and column 11 from 231 to 252; column 12 starts at 0 again. That
    // makes 48 points, and the turns of the two rises need 4, so the limit of 6 leaves two to
    // spare.
    for (int column = 0; column < 24; ++column) {
        const int low = (column % 12) * 21;
        rises << QPointF(column * 23, low) << QPointF(column * 23, low + 21);
    }
    // Each column goes the full height, so the line can't do without its turns. The limit is the
    // number of points: here it matters that nothing visible is lost.
    QList<QPointF> fullColumns;
    for (int column = 0; column < 10; ++column)
        fullColumns << QPointF(column, 0) << QPointF(column, 255);
    const QSizeF pixel(1, 1);

    // The tolerance's width is in the units of x and its height in those of y; a point's distance
    // is measured against both.
    QTest::newRow("steep rises") << rises << QSizeF(1.5 * 22, 0.54) << 6;
    QTest::newRow("full columns") << fullColumns << pixel << int(fullColumns.size());
    // Leaving out the point at 100 would put it about 100 tolerances from the line, so a single
    // reading like this has to stay.
    QTest::newRow("a spike") << QList<QPointF>{{0, 0}, {5, 0}, {10, 0}, {10, 100}, {15, 0}, {20, 0}}
                             << pixel << 6;
    // A straight line along 0 would pass the middle point at 2 tolerances, more than the 1
    // allowed.
    QTest::newRow("a bump of twice the tolerance")
        << QList<QPointF>{{0, 0}, {10, 0}, {20, 2}, {30, 0}, {40, 0}} << pixel << 5;
    // The line turns back at the same x. Without the point at 10, the line would end its climb at
    // 5 and miss it by 5 tolerances.
    QTest::newRow("back down its own stroke")
        << QList<QPointF>{{0, 0}, {0, 10}, {0, 5}, {3, 5}} << pixel << 4;
    // The directions seen from the first point lie close to 180 degrees on both sides, where
    // angles as atan2 gives them jump to -180. Comparing such angles as plain numbers would go
    // wrong here.
    QTest::newRow("leftwards, across the backward direction")
        << QList<QPointF>{{0, 0}, {-10, 0.5}, {-20, -0.5}, {-30, 0}, {-40, 0.5}} << pixel << 5;
    QTest::newRow("none") << QList<QPointF>{} << pixel << 0;
}

// Checks the thinning from two sides: few enough points are kept, and none left out is farther
// from the new line than the tolerance. The exact choice of points is left open.
void TestTrendReduction::lineThinning()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QSizeF, tolerance);
    QFETCH(int, mostKept);
    const QList<QPointF> kept = thinnedLine(points, tolerance);

    QVERIFY2(kept.size() <= mostKept, qPrintable(QString::number(kept.size())));
    // An empty line must stay empty, and a line with points must not vanish. The return after this
    // keeps front() and back() from being called on an empty list.
    QCOMPARE(kept.isEmpty(), points.isEmpty());
    if (points.isEmpty())
        return;
    QCOMPARE(kept.front(), points.front());
    QCOMPARE(kept.back(), points.back());
    // Kept in their order, and every point left out is near the line drawn instead.
    qsizetype next = 0;
    // next moves on when a point equals the kept one it waits for. If it has reached the end after
    // the loop, every kept point is one of the given ones and in their order, with none made up.
    for (const QPointF &point : points) {
        if (next < kept.size() && point == kept[next])
            ++next;
        // 1 means exactly at the tolerance; the small addition allows for rounding.
        const qreal distance = distanceInTolerances(point, kept, tolerance);
        QVERIFY2(
            distance <= 1 + 1e-9,
            qPrintable(
                QStringLiteral("(%1, %2) is %3 away").arg(point.x()).arg(point.y()).arg(distance)));
    }
    QCOMPARE(next, kept.size());
}

// A step holds its time, its first and last rowid and its number of records. The expected numbers
// are the indexes of the steps after which the line breaks.
void TestTrendReduction::gaps_data()
{
    QTest::addColumn<QList<PlotStep>>("steps");
    QTest::addColumn<QList<qsizetype>>("gaps");

    QList<PlotStep> steady;
    for (qint64 rowid = 1; rowid <= 20; ++rowid)
        steady << PlotStep{double(rowid * 100), rowid, rowid, 1};
    QList<PlotStep> paused = steady;
    // Step 9 is at 1,000 ms and step 10 now at 181,100 ms, while the rowids run on: the time alone
    // makes this gap.
    for (qsizetype i = 10; i < paused.size(); ++i)
        paused[i].msecs += 3 * 60'000;
    QList<PlotStep> deleted = steady;
    // Step 4 ends at rowid 5 and step 5 starts at 1006, while the times stay 100 ms apart: the
    // rowids alone make this gap.
    for (qsizetype i = 5; i < deleted.size(); ++i)
        deleted[i].firstRowid = deleted[i].lastRowid += 1000;
    // Columns of 100 records 10 ms apart; the sixth lacks rowids inside it.
    QList<PlotStep> columns;
    for (qint64 column = 0; column < 10; ++column)
        columns << PlotStep{double(column * 1000), column * 100 + 1, column * 100 + 100, 100};
    // Rowids 501 to 600 with 60 records: 40 are missing within the step, so the gap is reported at
    // its own index, 5.
    columns[5].records = 60;
    // Bursts of records stamped alike, as a unit's bursts come: no gaps between them.
    QList<PlotStep> bursts;
    // The division is one of whole numbers: rowids 4 to 7 all get 400 ms and 8 to 11 all get 800
    // ms. Steps of 0 and 400 ms alternate, and neither may count as a pause.
    for (qint64 rowid = 1; rowid <= 40; ++rowid)
        bursts << PlotStep{double(rowid / 4 * 400), rowid, rowid, 1};
    QList<PlotStep> slowUnit; // one record each 30 s, one missing
    // Rowid 6 is at 180 s and rowid 7 at 240 s. Twice the usual step is not yet a gap.
    for (qint64 rowid = 1; rowid <= 10; ++rowid)
        slowUnit << PlotStep{double(rowid * 30'000 + (rowid > 6 ? 30'000 : 0)), rowid, rowid, 1};

    QTest::newRow("steady") << steady << QList<qsizetype>{};
    QTest::newRow("a pause of 3 minutes") << paused << QList<qsizetype>{9};
    QTest::newRow("rowids deleted") << deleted << QList<qsizetype>{4};
    QTest::newRow("rowids missing inside a column") << columns << QList<qsizetype>{5};
    QTest::newRow("bursts stamped alike") << bursts << QList<qsizetype>{};
    QTest::newRow("a slow unit that missed one record") << slowUnit << QList<qsizetype>{};
    QTest::newRow("one step") << steady.mid(0, 1) << QList<qsizetype>{};
}

void TestTrendReduction::gaps()
{
    QFETCH(QList<PlotStep>, steps);
    QFETCH(QList<qsizetype>, gaps);
    QCOMPARE(gapsAfter(steps), gaps);
}

// Accepted texts are leading parts of a stored time, which may break off within a number, with T
// allowed for the blank. The rows refused further down either don't have this form or can't begin
// any time that exists.
void TestTrendReduction::timesAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    const QString refused;
    QTest::newRow("as stored") << "2026-12-22 14:03:07.412"
                               << "2026-12-22 14:03:07.412";
    QTest::newRow("a year") << "2026"
                            << "2026";
    QTest::newRow("a date") << "2026-12-22"
                            << "2026-12-22";
    QTest::newRow("an hour") << "2026-12-22 14"
                             << "2026-12-22 14";
    QTest::newRow("ten minutes") << "2026-12-22 14:3"
                                 << "2026-12-22 14:3";
    QTest::newRow("a month begun") << "2026-1"
                                   << "2026-1";
    QTest::newRow("ISO 8601 with T") << "2026-12-22T14:00"
                                     << "2026-12-22 14:00";
    QTest::newRow("T, milliseconds") << "2026-12-22T14:00:00.5"
                                     << "2026-12-22 14:00:00.5";
    QTest::newRow("29 February of a leap year") << "2028-02-29"
                                                << "2028-02-29";
    // Breaks off within the day, and days from 20 on exist in February. "2026-02-3" below is
    // refused because no day there starts with 3.
    QTest::newRow("20 to 29 February") << "2026-02-2"
                                       << "2026-02-2";
    QTest::newRow("the last millisecond of a day") << "2026-12-31 23:59:59.999"
                                                   << "2026-12-31 23:59:59.999";

    QTest::newRow("empty") << "" << refused;
    QTest::newRow("a time of day alone") << "14:00" << refused;
    QTest::newRow("day first") << "22.12.2026" << refused;
    QTest::newRow("slashes") << "2026/12/22" << refused;
    QTest::newRow("a word") << "yesterday" << refused;
    QTest::newRow("month 13") << "2026-13" << refused;
    QTest::newRow("no 29 February") << "2026-02-29" << refused;
    QTest::newRow("no day 30 or 31 in February") << "2026-02-3" << refused;
    QTest::newRow("hour 24") << "2026-12-22 24" << refused;
    QTest::newRow("minute 60") << "2026-12-22 14:60" << refused;
    QTest::newRow("year 0") << "0000-12-22" << refused;
    QTest::newRow("a zone") << "2026-12-22T14:00Z" << refused;
    QTest::newRow("a UTC offset") << "2026-12-22T14:00+01:00" << refused;
    // Stored times end with milliseconds, so a fourth digit after the point can't match any of
    // them.
    QTest::newRow("microseconds") << "2026-12-22 14:00:00.0001" << refused;
    QTest::newRow("two blanks") << "2026-12-22  14" << refused;
    QTest::newRow("a small t") << "2026-12-22t14" << refused;
    // These are digits to Unicode, and QChar::isDigit() accepts them, but stored times are written
    // with 0 to 9.
    QTest::newRow("digits of another script") << QString::fromUtf8("٢٠٢٦") << refused;
    QTest::newRow("a sign") << "+2026-12-22" << refused;
}

void TestTrendReduction::timesAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    // A refusal comes back as no value; value_or() turns it into the empty text that the refused
    // rows expect.
    QCOMPARE(CsvExport::storedTime(typed).value_or(QString()), stored);
}

// A leading part stands for all times that start with it. The rows give the earliest and the
// latest of them, to the millisecond.
void TestTrendReduction::leadingPartsSpanTheirTimes_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("a year") << "2026"
                            << "2026-01-01 00:00:00.000"
                            << "2026-12-31 23:59:59.999";
    QTest::newRow("October to December") << "2026-1"
                                         << "2026-10-01 00:00:00.000"
                                         << "2026-12-31 23:59:59.999";
    // 2026 is not a leap year, so the last day is the 28th and not the 29th.
    QTest::newRow("20 to 28 February") << "2026-02-2"
                                       << "2026-02-20 00:00:00.000"
                                       << "2026-02-28 23:59:59.999";
    // Hours starting with 2 are 20 to 23, so the end is 23:59 and not 29:59.
    QTest::newRow("the evening hours") << "2026-12-22 2"
                                       << "2026-12-22 20:00:00.000"
                                       << "2026-12-22 23:59:59.999";
    // Nothing is left to fill in, so both ends are the time itself.
    QTest::newRow("a whole time") << "2026-12-22 14:03:07.412"
                                  << "2026-12-22 14:03:07.412"
                                  << "2026-12-22 14:03:07.412";
}

void TestTrendReduction::leadingPartsSpanTheirTimes()
{
    QFETCH(QString, part);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QCOMPARE(StoredTimes::firstStartingWith(part), first);
    QCOMPARE(StoredTimes::lastStartingWith(part), last);
}

// No window is opened here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestTrendReduction)
#include "tst_trendreduction.moc"
