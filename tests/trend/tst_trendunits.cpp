// The trend in the operator's units: each line in its channel's values under the settings in
// force at each record, on an axis per unit titled with it, as painted; a calibration changed
// in view as its step, an unticked channel as no line; --raw as counts on one axis.
#include "trend/trendreducer.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "trendlog.h"
#include "waitforplot.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsTextItem>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>

namespace {
using ReadingsAs = TrendChannels::ReadingsAs;

const QString allInCelsiusAndVolts = QStringLiteral(
    "INSERT INTO channel_settings SELECT 1, c, 'Channel ' || c, CASE WHEN c <= 4 THEN '°C' "
    "ELSE 'V' END, 0, 0, 255, CASE WHEN c <= 4 THEN 100 ELSE 5 END, 1, NULL, NULL, 1 FROM "
    "(SELECT 1 AS c UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION SELECT 6 "
    "UNION SELECT 7 UNION SELECT 8)");

// A window over the log, shown, with every record reduced.
struct ShownTrend {
    TrendWindow window;
    TrendView *view = window.view();

    ShownTrend(const QString &path, qint64 records, ReadingsAs readings = ReadingsAs::Values)
        : window(path, nullptr, readings)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the trend is not shown");
        if (!QTest::qWaitFor([&] { return view->shownRecords() == records; }, 30000))
            qFatal("the trend does not show its records");
        if (!waitForPlot(view))
            qFatal("the trend does not draw what it was asked");
    }
};

// The text that the view paints at a place of the scene, visible.
QList<QGraphicsTextItem *> paintedTexts(TrendView *view)
{
    QList<QGraphicsTextItem *> texts;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty())
            texts << text;
    }
    return texts;
}

// The plot of the pane that draws a channel, in the viewport's coordinates.
QRectF plotOf(TrendView *view, int channel)
{
    for (QChart *pane : view->panes()) {
        if (pane->axes(Qt::Vertical).contains(view->axisOf(channel)))
            return pane->mapRectToScene(pane->plotArea());
    }
    return {};
}

// The value a channel's axis gives a row of its pane's plot.
double valueAtRow(TrendView *view, int channel, int y)
{
    const QRectF plot = plotOf(view, channel);
    const QValueAxis *axis = view->axisOf(channel);
    return axis->max() - (y - plot.top()) / plot.height() * (axis->max() - axis->min());
}

int columnAtMsecs(TrendView *view, qint64 msecs)
{
    const QRectF plot = view->chart()->plotArea();
    const double from = view->timeAxis()->min().toMSecsSinceEpoch();
    const double to = view->timeAxis()->max().toMSecsSinceEpoch();
    return int(plot.left() + (msecs - from) / (to - from) * plot.width());
}

// The lowest and highest value at which a channel's colour is painted in its pane's plot, in
// the columns from..to; empty when it is painted nowhere there.
ValueRange paintedValues(TrendView *view, const QImage &image, int channel, int from, int to)
{
    const QRect plot = plotOf(view, channel).toRect();
    ValueRange painted;
    for (int x = std::max(from, plot.left()); x <= std::min(to, plot.right()); ++x) {
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            if (image.pixelColor(x, y) == TrendChannels::colors[channel])
                painted.include(valueAtRow(view, channel, y));
        }
    }
    return painted;
}

qint64 msecsOfRecord(qint64 rowid)
{
    return QDateTime(QDate(2026, 12, 22), QTime(14, 0)).toMSecsSinceEpoch() + rowid * 100;
}
} // namespace

class TestTrendUnits : public QObject
{
    Q_OBJECT

private slots:
    void axesAreTitledWithTheirUnits_data();
    void axesAreTitledWithTheirUnits();
    void eachPanesLegendHidesItsLines();
    void linesStepWhereTheSettingsChange_data();
    void linesStepWhereTheSettingsChange();
    void columnsNeverMixTwoSettings_data();
    void columnsNeverMixTwoSettings();
    void untickedChannelDrawsNoLine();
    void readoutsRoundAsTheChannelShows();
};

void TestTrendUnits::axesAreTitledWithTheirUnits_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<ReadingsAs>("readings");
    // Each axis as "title side low high pane": its title, Left or Right, the lowest and highest
    // value that its lines reach, and the pane it stands in, from the top.
    QTest::addColumn<QStringList>("axes");
    QTest::newRow("a log without settings")
        << QStringList() << ReadingsAs::Values << QStringList{"Reading Left 0 255 0"};
    QTest::newRow("--raw") << calibrations(1000) << ReadingsAs::RawCounts
                           << QStringList{"Reading Left 0 255 0"};
    // Boiler 0 to 255 is 0 to 100 °C; Sensor 2 to 8 read 10 to 149 on the axis of counts.
    QTest::newRow("one unit and counts")
        << QStringList{"INSERT INTO channel_settings VALUES (1, 1, 'Boiler', '°C', 0, 0, 255, "
                       "100, 1, NULL, NULL, 1)"}
        << ReadingsAs::Values << QStringList{"°C Left 0 100 0", "Counts Right 10 149 0"};
    // Sensor 2 reads up to 149 counts, 58.4 °C; Sensor 5 to 8 read 10 to 90, 0.196 to 1.765 V.
    QTest::newRow("two units") << QStringList{allInCelsiusAndVolts} << ReadingsAs::Values
                               << QStringList{"°C Left 0 100 0", "V Right 0.196 1.765 0"};
    // Supply reads 100 to 149 counts, 1.96 to 2.92 V; Flow stands at 50 counts, 9.8 l/min;
    // Sensor 4 to 8 read 10 to 90.
    QTest::newRow("three units and counts in two panes")
        << calibrations(5000) << ReadingsAs::Values
        << QStringList{"°C Left 0 100 0", "V Right 1.961 2.922 0", "l/min Left 9.804 9.804 1",
                       "Counts Right 10 90 1"};
}

void TestTrendUnits::axesAreTitledWithTheirUnits()
{
    QFETCH(QStringList, statements);
    QFETCH(ReadingsAs, readings);
    QFETCH(QStringList, axes);
    const TrendLog log(1000, statements);
    ShownTrend trend(log.path, 1000, readings);
    TrendView *view = trend.view;
    const QImage painted = view->grab().toImage();
    const QList<QGraphicsTextItem *> texts = paintedTexts(view);

    QCOMPARE(view->valueAxes().size(), axes.size());
    QCOMPARE(view->panes().size(), (axes.size() + 1) / 2);
    for (qsizetype i = 0; i < axes.size(); ++i) {
        const QStringList expected = axes[i].split(u' ');
        const QValueAxis *axis = view->valueAxes()[i];
        const bool left = expected[1] == u"Left";
        QChart *pane = view->panes().at(expected[4].toInt());
        // The scene is the view's size: its coordinates are the viewport's.
        const QRectF plot = pane->mapRectToScene(pane->plotArea());
        const QRectF paneArea = pane->sceneBoundingRect();
        QCOMPARE(axis->titleText(), expected[0]);
        QCOMPARE(axis->alignment(), left ? Qt::AlignLeft : Qt::AlignRight);
        QVERIFY(pane->axes(Qt::Vertical).contains(axis));
        // Spanning what its lines reach, with a margin of a few percent.
        const double low = expected[2].toDouble();
        const double high = expected[3].toDouble();
        const double margin = 0.1 * (high - low) + (low == high ? 0.1 * low : 1.5);
        QVERIFY2(axis->min() <= low + 0.001 && axis->min() >= low - margin,
                 qPrintable(QString::number(axis->min())));
        QVERIFY2(axis->max() >= high - 0.001 && axis->max() <= high + margin,
                 qPrintable(QString::number(axis->max())));

        // The title is painted on its side of its pane's plot, in dark ink.
        const auto title = std::find_if(texts.cbegin(), texts.cend(), [&](QGraphicsTextItem *t) {
            return t->toPlainText() == expected[0] &&
                   paneArea.contains(t->sceneBoundingRect().center());
        });
        QVERIFY2(title != texts.cend(), qPrintable(expected[0]));
        const QRect place = view->mapFromScene((*title)->sceneBoundingRect()).boundingRect();
        QVERIFY(left ? place.right() < plot.left() : place.left() > plot.right());
        int ink = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                ink += qGray(painted.pixel(x, y)) < 128;
        }
        QVERIFY2(ink > 5, qPrintable(expected[0]));
        // So are the tick labels, numbers of the axis's range, on the same side.
        QList<double> ticks;
        for (QGraphicsTextItem *text : texts) {
            bool isNumber = false;
            const double tick = text->toPlainText().toDouble(&isNumber);
            const QRectF at = text->sceneBoundingRect();
            if (isNumber && at.top() > plot.top() - 10 && at.bottom() < plot.bottom() + 10 &&
                (left ? at.right() < plot.left() : at.left() > plot.right()))
                ticks << tick;
        }
        QVERIFY2(ticks.size() >= 2, qPrintable(expected[0]));
        for (const double tick : std::as_const(ticks))
            QVERIFY2(axis->min() <= tick && tick <= axis->max(), qPrintable(QString::number(tick)));
    }
    // The lines are drawn in the values of their axes: Sensor 1 reaches its highest.
    const QRectF plot = view->chart()->plotArea();
    const ValueRange sensor1 = paintedValues(view, painted, 0, int(plot.left()), int(plot.right()));
    const double top = axes.front().split(u' ').at(3).toDouble();
    QVERIFY2(qAbs(sensor1.max - top) < 0.02 * top, qPrintable(QString::number(sensor1.max)));
    // Panes stand one above the other, their plots as wide as the view allows at the same left
    // and right, also once the window is made larger; the times are told under the bottom one
    // alone.
    const QList<QChart *> panes = view->panes();
    for (const QSize size : {trend.window.size(), QSize(1400, 1000)}) {
        trend.window.resize(size);
        QTRY_COMPARE(view->size().width(), trend.window.centralWidget()->width());
        for (qsizetype i = 0; i < panes.size(); ++i) {
            const QRectF plot = panes[i]->mapRectToScene(panes[i]->plotArea());
            QVERIFY2(
                plot.width() > 0.75 * view->width() && plot.bottom() < view->height(),
                qPrintable(QStringLiteral("%1 wide, to %2").arg(plot.width()).arg(plot.bottom())));
            if (i == 0)
                continue;
            const QRectF above = panes[i - 1]->mapRectToScene(panes[i - 1]->plotArea());
            QVERIFY(plot.top() > above.bottom());
            QCOMPARE(plot.left(), above.left());
            QCOMPARE(plot.right(), above.right());
        }
    }
    for (QChart *pane : panes) {
        const auto *time = qobject_cast<QDateTimeAxis *>(pane->axes(Qt::Horizontal).value(0));
        QVERIFY(time);
        QCOMPARE(time->labelsVisible(), pane == panes.back());
        QCOMPARE(time->min(), view->timeAxis()->min());
    }
}

void TestTrendUnits::eachPanesLegendHidesItsLines()
{
    const TrendLog log(1000, calibrations(5000));
    ShownTrend trend(log.path, 1000);
    TrendView *view = trend.view;
    QCOMPARE(view->panes().size(), 2);
    const auto click = [&](const QString &label) {
        const QList<QGraphicsTextItem *> texts = paintedTexts(view);
        const auto entry = std::find_if(texts.cbegin(), texts.cend(), [&](QGraphicsTextItem *t) {
            return t->toPlainText() == label;
        });
        QVERIFY2(entry != texts.cend(), qPrintable(label));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene((*entry)->sceneBoundingRect().center()));
    };
    const auto painted = [&](int channel) {
        const QImage image = view->grab().toImage();
        return !paintedValues(view, image, channel, 0, image.width()).isEmpty();
    };
    QVERIFY(painted(0) && painted(2));

    // Flow's entry stands in the lower pane's legend, Boiler's in the upper one's.
    click(QStringLiteral("Flow (l/min)"));
    QVERIFY(!view->isChannelShown(2));
    QVERIFY(!painted(2) && painted(0));
    click(QStringLiteral("Boiler (°C)"));
    QVERIFY(!view->isChannelShown(0));
    QVERIFY(!painted(0));
    click(QStringLiteral("Flow (l/min)"));
    QVERIFY(view->isChannelShown(2) && !view->isChannelShown(0));
    QVERIFY(painted(2));
}

void TestTrendUnits::linesStepWhereTheSettingsChange_data()
{
    QTest::addColumn<qint64>("records");
    QTest::newRow("each record a point") << qint64(400);
    QTest::newRow("pixel columns of many records") << qint64(60'000);
}

void TestTrendUnits::linesStepWhereTheSettingsChange()
{
    QFETCH(qint64, records);
    // From the middle on, Boiler is calibrated anew from 0..100 °C to 200..300 °C, and Level,
    // counts before, is in volts.
    const qint64 middle = records / 2;
    const TrendLog log(
        records, {QStringLiteral("INSERT INTO channel_settings VALUES "
                                 "(1, 1, 'Boiler', '°C', 0, 0, 255, 100, 1, NULL, NULL, 1), "
                                 "(1, 3, 'Level', 'V', NULL, NULL, NULL, NULL, 0, NULL, NULL, 1), "
                                 "(%1, 1, 'Boiler', '°C', 0, 200, 255, 300, 1, NULL, NULL, 1), "
                                 "(%1, 3, 'Level', 'V', 0, 0, 255, 5, 2, NULL, NULL, 1)")
                      .arg(middle),
                  // Sensor 2 stands still, off the values of Boiler's line.
                  QStringLiteral("UPDATE daq SET Sensor2 = 30")});
    ShownTrend trend(log.path, records);
    TrendView *view = trend.view;
    QCOMPARE(view->axisOf(0)->titleText(), QStringLiteral("°C"));
    QCOMPARE(view->axisOf(2)->titleText(), QStringLiteral("V"));
    const QImage painted = view->grab().toImage();
    const int step = columnAtMsecs(view, msecsOfRecord(middle));
    // Two records either side of the step draw the line from one to the other.
    const int aside = 2 + int(2 * view->chart()->plotArea().width() / records);

    const ValueRange before = paintedValues(view, painted, 0, 0, step - aside);
    const ValueRange after = paintedValues(view, painted, 0, step + aside, painted.width());
    const double pixel = 300.0 / view->chart()->plotArea().height() * 2;
    QVERIFY(!before.isEmpty() && !after.isEmpty());
    QVERIFY2(before.min > -pixel && before.max < 100 + pixel,
             qPrintable(QStringLiteral("%1..%2").arg(before.min).arg(before.max)));
    QVERIFY2(after.min > 200 - pixel && after.max < 300 + pixel,
             qPrintable(QStringLiteral("%1..%2").arg(after.min).arg(after.max)));
    // Level's counts are not volts: its line starts at the middle, at 50 counts' 0.98 V.
    QVERIFY(paintedValues(view, painted, 2, 0, step - aside).isEmpty());
    const ValueRange volts = paintedValues(view, painted, 2, step + aside, painted.width());
    QVERIFY2(volts.min > 0.97 && volts.max < 0.99,
             qPrintable(QStringLiteral("%1..%2").arg(volts.min).arg(volts.max)));
}

void TestTrendUnits::columnsNeverMixTwoSettings_data()
{
    QTest::addColumn<qint64>("records");
    QTest::addColumn<QList<qint64>>("cuts");
    // Reduced column by column, and from blocks reduced on other threads; a cut on a block's
    // edge, one inside a block, two in one column.
    QTest::newRow("few rows a column") << qint64(5000) << QList<qint64>{2501, 2503};
    QTest::newRow("blocks") << qint64(200'000) << QList<qint64>{256 * 300 + 1, 100'007};
}

void TestTrendUnits::columnsNeverMixTwoSettings()
{
    QFETCH(qint64, records);
    QFETCH(QList<qint64>, cuts);
    const TrendLog log(records);
    TrendReducer reducer(log.path);
    reducer.setExtent(1, records);
    reducer.reduce(1, records, 700);
    QTRY_VERIFY_WITH_TIMEOUT(!reducer.isRefining(), 30000);
    const qsizetype uncut = reducer.reduce(1, records, 700).size();

    reducer.setCuts(cuts);
    const QList<TrendColumn> columns = reducer.reduce(1, records, 700);
    qint64 counted = 0;
    for (const TrendColumn &column : columns) {
        QVERIFY(column.firstRowid);
        for (const qint64 cut : cuts)
            QVERIFY(column.lastRowid < cut || *column.firstRowid >= cut);
        counted += column.records;
    }
    QCOMPARE(counted, records);
    // A cut on a column's edge leaves it whole.
    QVERIFY(columns.size() > uncut && columns.size() <= uncut + cuts.size());
}

void TestTrendUnits::untickedChannelDrawsNoLine()
{
    // Boiler is unticked from record 500 on, its field 0 there as the program stores it.
    const TrendLog log(
        1000, {QStringLiteral("INSERT INTO channel_settings VALUES "
                              "(1, 1, 'Boiler', '°C', 0, -50, 255, 100, 1, NULL, NULL, 1), "
                              "(500, 1, 'Boiler', '°C', 0, -50, 255, 100, 1, NULL, NULL, 0)"),
               QStringLiteral("UPDATE daq SET \"Sensor 1\" = 0 WHERE rowid >= 500")});
    ShownTrend trend(log.path, 1000);
    TrendView *view = trend.view;
    const QImage painted = view->grab().toImage();
    const int unticked = columnAtMsecs(view, msecsOfRecord(500));
    QVERIFY(!paintedValues(view, painted, 0, 0, unticked - 2).isEmpty());
    // No -50 °C of a reading never made.
    QVERIFY(paintedValues(view, painted, 0, unticked + 1, painted.width()).isEmpty());
    QVERIFY(paintedValues(view, painted, 2, unticked + 1, painted.width()).min > 0);

    const int y = int(view->chart()->plotArea().center().y());
    QTest::mouseMove(view->viewport(), QPoint(unticked + 40, y));
    QCOMPARE(view->cursorText().split(u'\n').value(1), QStringLiteral("Boiler: none"));
    QTest::mouseMove(view->viewport(), QPoint(unticked - 40, y));
    QVERIFY2(view->cursorText().split(u'\n').value(1).endsWith(u')'),
             qPrintable(view->cursorText()));
}

void TestTrendUnits::readoutsRoundAsTheChannelShows()
{
    // 0.105 V, whose binary neighbour lies below it, reads 0.11 V as on the dashboard.
    const TrendLog log(0,
                       {QStringLiteral("INSERT INTO daq VALUES "
                                       "(1, '2026-12-22 14:00:00.000', 5, 1, 1, 1, 1, 1, 1, 1), "
                                       "(2, '2026-12-22 14:00:00.100', 105, 1, 1, 1, 1, 1, 1, 1), "
                                       "(3, '2026-12-22 14:00:00.200', 255, 1, 1, 1, 1, 1, 1, 1)"),
                        QStringLiteral("INSERT INTO channel_settings VALUES (1, 1, 'Boiler', "
                                       "'V', 0, 0, 1000, 1, 2, NULL, NULL, 1)")});
    ShownTrend trend(log.path, 3);
    TrendView *view = trend.view;
    const QPoint middle = view->chart()->plotArea().center().toPoint();
    QTest::mouseMove(view->viewport(), QPoint(1, 1));
    QTest::mouseMove(view->viewport(), middle);
    QCOMPARE(view->cursorText().split(u'\n').value(1), QStringLiteral("Boiler: 0.11 V (105)"));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 30000);
    QVERIFY2(QToolTip::text().contains(QStringLiteral("\nBoiler: 0.11 V (105)\n")),
             qPrintable(QToolTip::text()));
}

QTEST_MAIN(TestTrendUnits)
#include "tst_trendunits.moc"
