// The trend true to its records at every pixel column: crafted logs, one a fault that a
// reduction by records instead of by time shows, read back from the painted plot and from the
// cursor's readout, column by column, against SQL's own min and max of the records whose time
// falls in the column.
#include "logging/blocksummaries.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"
#include "trend/channels.h"
#include "trend/storedtimes.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"
#include "trend/trendview.h"
#include "waitforplot.h"

#include <QDir>
#include <QLineSeries>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

namespace {
constexpr qint64 startMs = 1'798'794'000'000; // 2027-01-01 10:20 UTC

// One record: its time, and the reading of Sensor 1 as stored (null for NULL).
struct Reading {
    qint64 msecs;
    QString sensor1;
};

QList<Reading> steady(qint64 fromMs, int count, qint64 stepMs,
                      const std::function<QString(int)> &reading)
{
    QList<Reading> readings;
    for (int i = 0; i < count; ++i)
        readings.append({fromMs + i * stepMs, reading(i)});
    return readings;
}

QString number(int value)
{
    return QString::number(value);
}

// The time as the logger stores it: the local wall clock.
QString storedText(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The log of the readings, the others channels' fields NULL, and its block summaries as the
// logger builds them.
void makeLog(const QString &path, const QList<Reading> &readings)
{
    QString error;
    QVERIFY2(createLogFile(path, &error), qPrintable(error));
    QStringList statements{QStringLiteral("BEGIN")};
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const QString reading = readings[i].sensor1.isNull()
                                    ? QStringLiteral("NULL")
                                    : QStringLiteral("'%1'").arg(readings[i].sensor1);
        statements << QStringLiteral("INSERT INTO daq (\"Serial\", \"Date/Time\", \"Sensor 1\") "
                                     "VALUES (%1, '%2', %3)")
                          .arg(i + 1)
                          .arg(storedText(readings[i].msecs), reading);
    }
    statements << QStringLiteral("COMMIT");
    QVERIFY(runSql(path, statements));
    LogStore store(path);
    store.addCompanion(std::make_shared<BlockSummaries>());
    QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    while (store.companionsBehind())
        QVERIFY2(store.catchUpCompanions(), qPrintable(store.lastError()));
    QVERIFY(store.closeLog());
}

// SQL's lowest and highest reading of Sensor 1 over the records stamped from..to (excluded).
std::optional<std::pair<int, int>> sqlSpan(QSqlQuery &query, qint64 fromMs, qint64 toMs)
{
    query.bindValue(0, storedText(fromMs));
    query.bindValue(1, storedText(toMs));
    if (!query.exec() || !query.next() || query.value(0).isNull())
        return std::nullopt;
    return std::pair(query.value(0).toInt(), query.value(1).toInt());
}

// The rows a pixel column shows in Sensor 1's colour, top to bottom.
std::optional<std::pair<int, int>> paintedRows(const QImage &image, int x, const QRect &plot)
{
    std::optional<std::pair<int, int>> rows;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        if (image.pixelColor(x, y) != TrendChannels::colors[0])
            continue;
        if (!rows)
            rows = std::pair(y, y);
        rows->second = y;
    }
    return rows;
}
} // namespace

class TestTrendTruth : public QObject
{
    Q_OBJECT

private slots:
    void drawsEachPixelColumnAsItsRecordsHoldIt_data();
    void drawsEachPixelColumnAsItsRecordsHoldIt();
};

void TestTrendTruth::drawsEachPixelColumnAsItsRecordsHoldIt_data()
{
    QTest::addColumn<QList<Reading>>("readings");

    // Blocks of 256 records reach over the gap: the last before it is at most 56, the first
    // after it 111.
    QTest::newRow("a gap straddled by a block")
        << steady(startMs, 3000, 100, [](int i) { return number(20 + (i * 7) % 37); }) +
               steady(startMs + 300'000 + 7'200'000, 3000, 100,
                      [](int i) { return number(111 + (i * 11) % 50); });
    // Every 1,499th record rises to 250 and the next falls to 5, wherever they fall in their
    // columns: in some, they are its last records.
    QTest::newRow("extremes in a column's last records") << steady(startMs, 40'000, 50, [](int i) {
        return number(i % 1499 == 1497 ? 250 : i % 1499 == 1498 ? 5 : 100 + i % 7);
    });
    // A minute of empty texts and one of NULLs from another program's writer.
    QTest::newRow("empty text and NULL") << steady(startMs, 12'000, 50, [](int i) {
        if (i >= 4000 && i < 5200)
            return QString("");
        if (i >= 8000 && i < 9200)
            return QString();
        return number(60 + i % 13);
    });
    // The clock set back by a minute after ten minutes: the minute before the turn holds the
    // records of both passes.
    QTest::newRow("a clock set back")
        << steady(startMs, 6000, 100, [](int i) { return number(30 + i % 20); }) +
               steady(startMs + 540'000, 6000, 100, [](int i) { return number(150 + i % 30); });
}

void TestTrendTruth::drawsEachPixelColumnAsItsRecordsHoldIt()
{
    QFETCH(QList<Reading>, readings);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("daq.mdb"));
    makeLog(path, readings);
    if (QTest::currentTestFailed())
        return;

    // The other channels hold no reading: Sensor 1 alone is drawn.
    TrendLoader loader(path);
    loader.poll();
    QVERIFY(waitForPoll(loader));
    QVERIFY(loader.isOpen());
    TrendView view(&loader);
    const QSize size(900, 500);
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.logChanged(TrendSource::Change::Replaced);
    QVERIFY(waitForFullPlot(&view));
    // The axes lay themselves out anew for the readings in sight, and the plot follows.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(waitForFullPlot(&view));
    const double columnMsecs = view.columnMsecs();
    QVERIFY(columnMsecs > 0);

    // As painted in the window, and as daq-trend --image draws it at the window's size.
    const QString png = folder.filePath(QStringLiteral("trend.png"));
    QProcess drawing;
    drawing.start(QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-trend")),
                  {QStringLiteral("--image"), png, QStringLiteral("--size"),
                   QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), path});
    QVERIFY(drawing.waitForFinished(60000));
    QCOMPARE(drawing.exitCode(), 0);
    const QList<std::pair<QString, QImage>> images{
        {QStringLiteral("painted"), view.grab().toImage()},
        {QStringLiteral("--image"), QImage(png)}};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sql"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    for (const auto &[drawnBy, image] : images) {
        QVERIFY2(image.size() == size, qPrintable(drawnBy));
        // The pixel columns wholly inside the plot.
        const QRectF area = view.chart()->plotArea();
        const QRect plot(
            QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))),
            QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1));
        QAbstractSeries *series = view.chart()->series().front();
        const auto xOf = [&](double msecs) {
            return int(std::floor(view.chart()->mapToPosition({msecs, 0}, series).x()));
        };
        const auto yOf = [&](int reading) {
            return view.chart()->mapToPosition({0, double(reading)}, series).y();
        };

        {
            QSqlQuery query(db);
            const QString reading = LogFile::readingAsNumber(TrendChannels::channelOf(0));
            QVERIFY(query.prepare(QStringLiteral("SELECT min(%1), max(%1) FROM daq WHERE "
                                                 "\"Date/Time\" >= ? AND \"Date/Time\" < ?")
                                      .arg(reading)));
            int compared = 0;
            int empty = 0;
            const auto first = qint64(std::floor(view.shownFromMsecs() / columnMsecs));
            const auto last = qint64(std::floor(view.shownToMsecs() / columnMsecs));
            for (qint64 column = first; column <= last; ++column) {
                const int x = xOf((double(column) + 0.5) * columnMsecs);
                if (x < plot.left() || x > plot.right())
                    continue;
                const auto expected =
                    sqlSpan(query, qint64(std::ceil(double(column) * columnMsecs)),
                            qint64(std::ceil(double(column + 1) * columnMsecs)));
                const auto painted = paintedRows(image, x, plot);
                const QString where = QStringLiteral("%9, column %1 at x %2: SQL %3..%4, painted "
                                                     "rows %5..%6, expected rows %7..%8")
                                          .arg(column)
                                          .arg(x)
                                          .arg(expected ? expected->first : -1)
                                          .arg(expected ? expected->second : -1)
                                          .arg(painted ? painted->first : -1)
                                          .arg(painted ? painted->second : -1)
                                          .arg(expected ? yOf(expected->second) : -1)
                                          .arg(expected ? yOf(expected->first) : -1)
                                          .arg(drawnBy);
                if (!expected) {
                    // A column of no reading stays blank: the line breaks across it.
                    const bool besideReadings =
                        sqlSpan(query, qint64(std::ceil(double(column - 1) * columnMsecs)),
                                qint64(std::ceil(double(column + 2) * columnMsecs)))
                            .has_value();
                    QVERIFY2(!painted || besideReadings, qPrintable(where));
                    ++empty;
                    continue;
                }
                QVERIFY2(painted, qPrintable(where));
                // The column reaches its own lowest and highest reading, and beyond them only half
                // way towards a neighbour that reaches none of its readings: the step between the
                // two is drawn half in each.
                double highest = expected->second;
                double lowest = expected->first;
                for (const qint64 beside : {column - 1, column + 1}) {
                    const auto neighbour =
                        sqlSpan(query, qint64(std::ceil(double(beside) * columnMsecs)),
                                qint64(std::ceil(double(beside + 1) * columnMsecs)));
                    if (neighbour && neighbour->first > expected->second)
                        highest = std::max(highest, (expected->second + neighbour->first) / 2.0);
                    if (neighbour && neighbour->second < expected->first)
                        lowest = std::min(lowest, (expected->first + neighbour->second) / 2.0);
                }
                const auto yAt = [&](double reading) {
                    return view.chart()->mapToPosition({0, reading}, series).y();
                };
                QVERIFY2(painted->first <= yOf(expected->second) + 1.5 &&
                             painted->first >= yAt(highest) - 1.5,
                         qPrintable(where));
                QVERIFY2(painted->second >= yOf(expected->first) - 1.5 &&
                             painted->second <= yAt(lowest) + 1.5,
                         qPrintable(where));
                ++compared;
                // The readout under the mouse tells the same.
                if (drawnBy == QStringLiteral("painted") && column % 5 == 0) {
                    QTest::mouseMove(view.viewport(), QPoint(x, plot.center().y()));
                    const QString told = expected->first == expected->second
                                             ? QStringLiteral("Sensor 1: %1").arg(expected->first)
                                             : QStringLiteral("Sensor 1: %1 to %2")
                                                   .arg(expected->first)
                                                   .arg(expected->second);
                    QVERIFY2(view.cursorText().split(u'\n').contains(told),
                             qPrintable(where + QStringLiteral(", readout ") + view.cursorText()));
                }
            }
            QVERIFY2(compared > 50 && compared + empty > plot.width() / 2,
                     qPrintable(QStringLiteral("%1 and %2 empty").arg(compared).arg(empty)));
        }
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("sql"));
}

QTEST_MAIN(TestTrendTruth)
#include "tst_trendtruth.moc"
