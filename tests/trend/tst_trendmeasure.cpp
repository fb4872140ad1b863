// Measuring on the trend as an engineer does: two cursors set by Ctrl+click and their readout,
// the statistics of a span against SQL's own aggregates, and a box zoom by Shift+drag with its
// own value range, "F" fitting the axes again, while a plain drag still pans.
#include "logging/logfile.h"
#include "trend/spanstatisticsdialog.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "trendlog.h"
#include "waitforplot.h"

#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QValueAxis>
#include <QtTest>

namespace {

// A line's field, quoted for SQL.
QString field(int line)
{
    // Lines count from 0: field(0) belongs to Sensor 1 and field(2) to Sensor 3. The name must be
    // quoted because it becomes part of the SQL text; a column's name can't be bound as a value.
    return LogFile::quoted(TrendChannels::field(line));
}

// The time of the log's record i (TrendLog: 100 ms apart from 14:00).
double timeOfRecord(double i)
{
    // i may lie between two records: 10.5 is 14:00:01.050, halfway from record 10 to record 11.
    // Records count from 1 like their rowids, so timeOfRecord(0) is 100 ms before the first one.
    return QDateTime(QDate(2026, 12, 22), QTime(14, 0)).toMSecsSinceEpoch() + i * 100;
}

// The window stands before the view because members are initialized in the order of their
// declaration, and the view is taken from the window. The waits stop the run with qFatal: a
// QVERIFY would only return from the constructor or helper it stands in, and the test would go on
// with a trend that isn't ready.
struct ShownTrend {
    TrendWindow window;
    TrendView *view = window.view();

    // records must be exactly the number the trend shows on opening, or the wait runs out. The
    // waits go from the window to its records to the drawn plot, since pointAt() needs a plot area
    // and a shown range that have settled.
    ShownTrend(const QString &path, qint64 records) : window(path)
    {
        window.resize(1000, 700);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the trend is not shown");
        if (!QTest::qWaitFor([&] { return view->shownRecords() == records; }, 30000))
            qFatal("the trend does not show its records");
        if (!waitForPlot(view))
            qFatal("the trend does not draw what it was asked");
    }
    // Maps a time linearly from the shown range to the plot's width: with 10 s shown, a time 2.5 s
    // after the start lies a quarter of the way from the left. x is rounded to a whole pixel, so a
    // click may mean a time up to half a pixel off; the tests allow for that or work from the
    // pixel. heightFraction runs from the top down.
    QPoint pointAt(double msecs, double heightFraction = 0.5) const
    {
        const QRectF plot = view->chart()->plotArea();
        const double from = view->shownFromMsecs();
        const double to = view->shownToMsecs();
        return QPoint(int(std::lround(plot.left() + (msecs - from) / (to - from) * plot.width())),
                      int(plot.top() + heightFraction * plot.height()));
    }
    // Waits for the plot after the click, so that the caller can read the cursors and their
    // readout at once.
    void ctrlClickAt(double msecs) const
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(msecs));
        if (!waitForPlot(view))
            qFatal("the cursor's readout does not come");
    }
};

// One value of SQL over the log.
double sqlValue(const QString &path, const QString &select, qint64 from, qint64 to)
{
    // Each call uses this same name, so the connection must be removed again before the next call
    // adds it.
    const QString name = QStringLiteral("expected");
    double value = 0;
    {
        // The inner block destroys the query and the connection object before removeDatabase(),
        // which Qt wants called while nothing uses the connection any more.
        QSqlDatabase db = LogFile::addReadOnlyConnection(name, path);
        db.open();
        QSqlQuery query(db);
        if (!query.prepare(select + QStringLiteral(" FROM daq WHERE rowid BETWEEN ? AND ?")))
            qFatal("cannot ask: %s %s", qPrintable(select), qPrintable(query.lastError().text()));
        query.addBindValue(from);
        query.addBindValue(to);
        if (!query.exec() || !query.next())
            qFatal("cannot ask the log: %s", qPrintable(query.lastError().text()));
        // An aggregate over no readings, such as min, is NULL in SQL and would come out as 0 here.
        value = query.value(0).toDouble();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

} // namespace

// Each test writes a log of its own and opens it in its own ShownTrend, so that no zoom, cursor or
// value range carries over to the next. The expected values are found apart from the trend's own
// arithmetic: from known records, from SQL, or from pixels of the plot.
class TrendMeasure : public QObject
{
    Q_OBJECT

private slots:
    void cursorsReadTheRecordsAtThem_data();
    void cursorsReadTheRecordsAtThem();
    void statisticsAreSqlsOverTheSpan_data();
    void statisticsAreSqlsOverTheSpan();
    void boxZoomShowsItsRangeAndFitGoesBack();
    void shiftWheelZoomsTheAxisUnderTheMouse();
};

// The cursors read records 10 and 40, where Sensor 1 holds 10 and 40. With calibrations, 10 * 100
// / 255 = 3.92 shows as 3.9 and 40 * 100 / 255 = 15.69 as 15.7; their difference, 11.76, shows as
// 11.8. A difference keeps its channel's decimals even when it is zero.
void TrendMeasure::cursorsReadTheRecordsAtThem_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("raw counts") << QStringList()
                                << QStringList{QStringLiteral("Sensor 1: 10 to 40, \u0394 30"),
                                               QStringLiteral("Sensor 2: 110 to 140, \u0394 30"),
                                               QStringLiteral("Sensor 3: 50 to 50, \u0394 0")};
    // Boiler 0..100 °C over 0..255 with 1 decimal, Supply 0..5 V with 2.
    QTest::newRow("values in their units")
        << calibrations(1000)
        << QStringList{QStringLiteral("Boiler: 3.9 to 15.7, \u0394 11.8 \u00b0C"),
                       QStringLiteral("Supply: 2.16 to 2.75, \u0394 0.59 V"),
                       QStringLiteral("Flow: 9.8 to 9.8, \u0394 0.0 l/min")};
}

void TrendMeasure::cursorsReadTheRecordsAtThem()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, expected);
    TrendLog log(600, statements);
    ShownTrend trend(log.path, 600);
    // Showing 10 s instead of the whole minute makes a pixel about 10 ms instead of 60 or more.
    // The clicks then stay well between their two records, and the time between the cursors can be
    // checked to 20 ms.
    trend.view->showBetween(timeOfRecord(0), timeOfRecord(100));
    QVERIFY(waitForPlot(trend.view));
    // Rowids start at 1, so the range from record 0 to record 100 holds 100 records, not 101.
    QTRY_COMPARE(trend.view->shownRecords(), 100);
    QVERIFY(trend.view->cursorsText().isEmpty());
    // Taken before the first cursor is set, to show later that the cursors change the picture.
    const QImage before = trend.view->grab().toImage();

    // Between records 10 and 11, then 40 and 41: each reads the record at or before it.
    trend.ctrlClickAt(timeOfRecord(10.5));
    trend.ctrlClickAt(timeOfRecord(40.5));
    const QStringList lines = trend.view->cursorsText().split(u'\n');
    // Checked before the lines are indexed: two for the cursors, one for the time between them,
    // then one for each channel shown.
    QVERIFY2(lines.size() >= 5, qPrintable(trend.view->cursorsText()));
    QVERIFY(lines[0].startsWith(QStringLiteral("Cursor 1: 2026-12-22 14:00:01.0")));
    QVERIFY(lines[1].startsWith(QStringLiteral("Cursor 2: 2026-12-22 14:00:04.0")));
    const QRegularExpressionMatch dt =
        QRegularExpression(QStringLiteral("^\u0394t: (\\d+\\.\\d{3}) s$")).match(lines[2]);
    QVERIFY2(dt.hasMatch(), qPrintable(lines[2]));
    // The clicks are 30 records, or 3 s, apart. Each may be half a pixel off, which together makes
    // about 10 ms, within the 20 ms allowed.
    QVERIFY(qAbs(dt.captured(1).toDouble() - 3.0) < 0.02);
    QCOMPARE(lines.mid(3, 3), expected);
    // The trend paints them: their lines and the readout over the plot.
    QVERIFY(trend.view->grab().toImage() != before);
    // A hidden line leaves the readout.
    trend.view->setChannelShown(1, false);
    QVERIFY(waitForPlot(trend.view));
    // Channel 1 is Sensor 2, as channels count from 0, so Sensor 3's line moves up to follow
    // Sensor 1's.
    QCOMPARE(trend.view->cursorsText().split(u'\n').mid(3, 2),
             (QStringList{expected[0], expected[2]}));

    // Escape must remove the cursors themselves and not just their text, hence both checks.
    QTest::keyClick(trend.view, Qt::Key_Escape);
    QVERIFY(waitForPlot(trend.view));
    QVERIFY(trend.view->cursorsText().isEmpty());
    QVERIFY(trend.view->cursors().times().isEmpty());
}

void TrendMeasure::statisticsAreSqlsOverTheSpan_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("betweenCursors");
    // Sensor 1's and Sensor 3's values in SQL, as the settings in force at each record give
    // them, NULL for no reading; every seventh of Sensor 3's is an empty text.
    QTest::addColumn<QString>("sensor1");
    QTest::addColumn<QString>("sensor3");
    QTest::addColumn<int>("decimals");
    // Rowids 7, 14 and so on to 4998 lose their reading, 714 of the 5000 records.
    const QStringList emptyTexts{
        QStringLiteral("UPDATE daq SET %1 = '' WHERE rowid % 7 = 0").arg(field(2))};
    // Adding 0 makes SQL compare numbers even where readings are stored as text; as texts, '9'
    // would be greater than '10'.
    const QString raw1 = field(0) + QStringLiteral("+0");
    // NULLIF has to come first: ''+0 is 0 in SQLite and would count as a reading and pull down the
    // minimum, while NULL stays NULL and the aggregates skip it.
    const QString raw3 = QStringLiteral("NULLIF(%1, '')+0").arg(field(2));
    QTest::newRow("all shown, raw") << emptyTexts << false << raw1 << raw3 << 0;
    QTest::newRow("between cursors, raw") << emptyTexts << true << raw1 << raw3 << 0;
    // The span crosses a change of settings at rowid 2500, so one formula for all its records
    // would be wrong. For Sensor 1 a raw 51 means 20 before that record and 220 from it on.
    QTest::newRow("across a recalibration")
        << calibrations(2500) + emptyTexts << false
        << QStringLiteral("CASE WHEN rowid < 2500 THEN %1 * 100.0 / 255 ELSE 200 + %1 * 100.0 / "
                          "255 END")
               .arg(field(0))
        << QStringLiteral("NULLIF(%1, '') * 50.0 / 255").arg(field(2)) << 1;
}

void TrendMeasure::statisticsAreSqlsOverTheSpan()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, betweenCursors);
    QFETCH(QString, sensor1);
    QFETCH(QString, sensor3);
    QFETCH(int, decimals);
    TrendLog log(5000, statements);
    ShownTrend trend(log.path, 5000);
    qint64 from = 1;
    qint64 to = 5000;
    if (betweenCursors) {
        // The later time is clicked first: span() must still give the earlier one as its start.
        trend.ctrlClickAt(timeOfRecord(4200));
        trend.ctrlClickAt(timeOfRecord(1200));
        const auto span = trend.view->cursors().span();
        QVERIFY(span);
        // The rowids come from where the cursors really are, because with 500 s shown a pixel
        // covers several records. Rounding inwards takes the records within the span: cursors at
        // 1200.4 and 4199.7 give 1201 to 4199.
        from = qint64(std::ceil((span->first - timeOfRecord(0)) / 100));
        to = qint64(std::floor((span->second - timeOfRecord(0)) / 100));
        QVERIFY(from > 1000 && to < 4500);
    }
    QTest::keyClick(trend.view, Qt::Key_S);
    QVERIFY(waitForPlot(trend.view));
    auto *dialog = trend.view->findChild<SpanStatisticsDialog *>();
    QVERIFY(dialog);
    // The statistics are computed after the dialog appears, so its cells are read only once it has
    // finished.
    QTRY_VERIFY(!dialog->isComputing());
    QTableWidget *table = dialog->table();
    QVERIFY2(table->rowCount() == 8, qPrintable(dialog->text()));

    // The table's texts are rounded to the channel's decimals, the mean to two more.
    const double tolerance = 0.5 * std::pow(10, -decimals) + 1e-9;
    // Row 0 of the table is Sensor 1 and row 2 is Sensor 3, the one with empty readings. Columns 1
    // to 4 are minimum, maximum, mean and count.
    for (const auto &[row, value] : {std::pair{0, sensor1}, std::pair{2, sensor3}}) {
        const double count =
            sqlValue(log.path, QStringLiteral("SELECT count(%1)").arg(value), from, to);
        QCOMPARE(table->item(row, 4)->text().toDouble(), count);
        for (const auto &[column, aggregate] :
             {std::pair{1, u"min"}, std::pair{2, u"max"}, std::pair{3, u"avg"}}) {
            const double expected =
                sqlValue(log.path, QStringLiteral("SELECT %1(%2)").arg(aggregate, value), from, to);
            const double shown = table->item(row, column)->text().toDouble();
            // With no decimals a minimum may differ by 0.5 and a mean by 0.005; with one decimal,
            // by 0.05 and 0.0005. The tiny addition to the tolerance covers floating-point error
            // at an exact half.
            QVERIFY2(qAbs(shown - expected) <= (column == 3 ? tolerance / 100 : tolerance),
                     qPrintable(QStringLiteral("row %1 column %2: %3, SQL %4")
                                    .arg(row)
                                    .arg(column)
                                    .arg(shown)
                                    .arg(expected)));
        }
    }

    // "Copy" puts the table on the clipboard as tab-separated text.
    const auto buttons = dialog->findChildren<QPushButton *>();
    const auto copy = std::find_if(buttons.cbegin(), buttons.cend(), [](QPushButton *button) {
        return button->text() == QStringLiteral("Copy");
    });
    QVERIFY(copy != buttons.cend());
    QTest::mouseClick(*copy, Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(u'\n');
    QCOMPARE(copied.value(1), QStringLiteral("Channel\tMin\tMax\tMean\tCount"));
    QCOMPARE(copied.value(2).split(u'\t').value(4), table->item(0, 4)->text());
}

void TrendMeasure::boxZoomShowsItsRangeAndFitGoesBack()
{
    TrendLog log(600);
    ShownTrend trend(log.path, 600);
    QValueAxis *axis = trend.view->readingAxis();
    // Fitted to the whole log. The last check needs this same range shown again, as "F" fits to
    // the lines in view.
    const double fittedMin = axis->min();
    const double fittedMax = axis->max();
    const QRectF plot = trend.view->chart()->plotArea();
    // Pixels grow downwards while values grow upwards, so the plot's top is the maximum: in a
    // range of 0 to 200, a quarter of the way down is 150. It uses the saved range and so stays
    // right after the zoom.
    const auto valueAt = [&](int y) {
        return fittedMax - (y - plot.top()) / plot.height() * (fittedMax - fittedMin);
    };
    // Reads the range shown at the time of the call, unlike valueAt. The box's times must
    // therefore be worked out before the drag changes that range.
    const auto timeAt = [&](int x) {
        return trend.view->shownFromMsecs() +
               (x - plot.left()) / plot.width() *
                   (trend.view->shownToMsecs() - trend.view->shownFromMsecs());
    };
    const QPoint start = trend.pointAt(timeOfRecord(100), 0.25);
    const QPoint end = trend.pointAt(timeOfRecord(300), 0.6);
    // Taken from the whole pixels of the corners, not from records 100 and 300, so that rounding
    // in pointAt() doesn't count as an error of the zoom.
    const double fromMsecs = timeAt(start.x());
    const double toMsecs = timeAt(end.x());

    QTest::mousePress(trend.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, start);
    QTest::mouseMove(trend.view->viewport(), (start + end) / 2);
    QTest::mouseMove(trend.view->viewport(), end);
    QTest::mouseRelease(trend.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, end);
    QVERIFY(waitForPlot(trend.view));
    QTRY_VERIFY(qAbs(trend.view->shownFromMsecs() - fromMsecs) < 1);
    QVERIFY(qAbs(trend.view->shownToMsecs() - toMsecs) < 1);
    // The drag runs downwards, so its end gives the lower value and its start the upper one.
    QVERIFY(qAbs(axis->min() - valueAt(end.y())) < 1e-6);
    QVERIFY(qAbs(axis->max() - valueAt(start.y())) < 1e-6);

    // A plain drag still pans, and keeps the box's values.
    const QPoint middle = plot.center().toPoint();
    QTest::mousePress(trend.view->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(trend.view->viewport(), middle + QPoint(100, 0));
    QTest::mouseRelease(trend.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        middle + QPoint(100, 0));
    QVERIFY(waitForPlot(trend.view));
    // Dragging to the right brings earlier times into view.
    QVERIFY(trend.view->shownFromMsecs() < fromMsecs - 1);
    QVERIFY(qAbs(axis->min() - valueAt(end.y())) < 1e-6);

    // A range of one's own, then "F" fits again to what the lines reach.
    trend.view->showAll();
    QVERIFY(waitForPlot(trend.view));
    // This range holds until "F" is pressed; without it the axis would already be fitted and the
    // key would prove nothing.
    trend.view->setValueRange(axis, 40, 60);
    QCOMPARE(axis->min(), 40.0);
    QCOMPARE(axis->max(), 60.0);
    QTest::keyClick(trend.view, Qt::Key_F);
    QVERIFY(waitForPlot(trend.view));
    QCOMPARE(axis->min(), fittedMin);
    QCOMPARE(axis->max(), fittedMax);
}

void TrendMeasure::shiftWheelZoomsTheAxisUnderTheMouse()
{
    // Boiler in °C on the left of the first pane, Supply in V on its right.
    TrendLog log(600, calibrations(1000));
    ShownTrend trend(log.path, 600);
    QValueAxis *celsius = trend.view->axisOf(0);
    QValueAxis *volts = trend.view->axisOf(1);
    QCOMPARE(trend.view->panes().first()->axes(Qt::Vertical),
             (QList<QAbstractAxis *>{celsius, volts}));
    const std::pair fittedCelsius{celsius->min(), celsius->max()};
    const std::pair fittedVolts{volts->min(), volts->max()};
    const double shownMsecs = trend.view->shownToMsecs() - trend.view->shownFromMsecs();
    const QRectF plot = trend.view->chart()->plotArea();
    // Sends one notch of the wheel forwards, an angle of 120, and waits for the plot to be
    // redrawn. The modifiers and the place decide what is zoomed.
    const auto wheel = [&](const QPointF &at, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, trend.view->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(trend.view->viewport(), &event);
        QVERIFY(waitForPlot(trend.view));
    };

    // Over the left axis, at its middle: that axis alone spans 1/1.5 of its range, around it.
    wheel(QPointF(plot.left() - 10, plot.center().y()), Qt::ShiftModifier);
    const double middle = (fittedCelsius.first + fittedCelsius.second) / 2;
    // A fitted range of 0 to 90 would become 15 to 75: 60 wide, still around 45. The middle stays
    // because the mouse is at the middle of the axis.
    QVERIFY(qAbs(celsius->max() - celsius->min() -
                 (fittedCelsius.second - fittedCelsius.first) / 1.5) < 1e-6);
    QVERIFY(qAbs((celsius->min() + celsius->max()) / 2 - middle) < 1e-6);
    // Neither the other axis of the same pane nor the time may follow.
    QCOMPARE(std::pair(volts->min(), volts->max()), fittedVolts);
    QCOMPARE(trend.view->shownToMsecs() - trend.view->shownFromMsecs(), shownMsecs);

    // The plain wheel still zooms the time, and the axis keeps its own range.
    const std::pair own{celsius->min(), celsius->max()};
    wheel(plot.center(), Qt::NoModifier);
    // Asks just for a zoom of more than 1.4 times, which leaves room for rounding.
    QVERIFY(trend.view->shownToMsecs() - trend.view->shownFromMsecs() < shownMsecs / 1.4);
    QCOMPARE(std::pair(celsius->min(), celsius->max()), own);

    // "F" gives up the axis's own range while the time is still zoomed in; the axis then follows
    // the lines again, so showAll() brings back the first fit.
    QTest::keyClick(trend.view, Qt::Key_F);
    QVERIFY(waitForPlot(trend.view));
    trend.view->showAll();
    QVERIFY(waitForPlot(trend.view));
    QCOMPARE(std::pair(celsius->min(), celsius->max()), fittedCelsius);
    QCOMPARE(std::pair(volts->min(), volts->max()), fittedVolts);
}

// The windows and the clipboard need a QApplication, which this macro creates as widgets are
// linked in.
QTEST_MAIN(TrendMeasure)
#include "tst_trendmeasure.moc"
