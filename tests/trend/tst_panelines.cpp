// The lines of a pane painted from the image kept between frames: the pixels that the pane's own
// series paint, and after any run of frames the same as the last frame painted from nothing.
#include "trend/panelines.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <QtTest>

#include <memory>

namespace {

constexpr QSize sceneSize(640, 400);

// A frame: the time range shown, and the lowest reading of the newest column.
struct Frame {
    double from;
    double to;
    int lastLow;
};

// Columns of 40 ms as the trend draws them: each upright from its lowest to its highest reading
// in the middle of the pixel that its middle falls in (`perPixel` ms wide, from `from`), joined
// level to the next; a gap of 2 s in the middle. `seed` makes the readings.
QList<QList<QPointF>> columnRuns(const Frame &frame, double perPixel, int seed)
{
    constexpr double columnMs = 40;
    QList<QList<QPointF>> runs{{}};
    for (int k = 0; k * columnMs <= frame.to; ++k) {
        const double middle = k * columnMs + columnMs / 2;
        if (middle > 9000 && middle < 11000) {
            if (!runs.back().isEmpty())
                runs.append(QList<QPointF>());
            continue;
        }
        const double at =
            frame.from + (std::floor((middle - frame.from) / perPixel) + 0.5) * perPixel;
        const bool last = (k + 1) * columnMs > frame.to;
        const int low = last ? frame.lastLow : (k * seed) % 200;
        const int high = low + (k * 11) % 50;
        if (!runs.back().isEmpty())
            runs.back().append({at, runs.back().back().y()});
        runs.back() << QPointF(at, low) << QPointF(at, high);
    }
    return runs;
}

// One pane in a scene of its own, painted as the view paints it.
class Pane
{
public:
    Pane()
    {
        chart_ = new QChart;
        scene_.addItem(chart_);
        chart_->legend()->hide();
        chart_->setGeometry(QRectF(QPointF(), QSizeF(sceneSize)));
        chart_->addAxis(time_, Qt::AlignBottom);
        chart_->addAxis(values_, Qt::AlignLeft);
        // Labels of one width: the plot keeps its place from frame to frame.
        time_->setFormat(QStringLiteral("mm:ss"));
        values_->setLabelFormat(QStringLiteral("%03d"));
        lines_ = new PaneLines(chart_);
    }

    // By the lines' own series instead of PaneLines: `bySeries`.
    QImage paint(const Frame &frame, double valuesTo = 260, bool bySeries = false)
    {
        time_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(frame.from)),
                        QDateTime::fromMSecsSinceEpoch(qint64(frame.to)));
        values_->setRange(0, valuesTo);
        QCoreApplication::sendPostedEvents();
        const double perPixel = (frame.to - frame.from) / chart_->plotArea().width();
        const QList<PaneLines::Line> lines{
            {QColor(Qt::blue), values_, columnRuns(frame, perPixel, 37)},
            {QColor(Qt::red), values_, columnRuns(frame, perPixel, 7)}};
        lines_->setLines(frame.from, frame.to, bySeries ? QList<PaneLines::Line>() : lines);
        for (const PaneLines::Line &line : bySeries ? lines : QList<PaneLines::Line>()) {
            for (const QList<QPointF> &run : line.runs) {
                auto *series = new QLineSeries;
                QPen pen(line.color, 1);
                pen.setCosmetic(true);
                series->setPen(pen);
                chart_->addSeries(series);
                series->attachAxis(time_);
                series->attachAxis(values_);
                series->replace(run);
            }
        }
        QCoreApplication::sendPostedEvents();
        QImage image(sceneSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene_.render(&painter, QRectF(image.rect()), QRectF(image.rect()));
        return image;
    }

private:
    QGraphicsScene scene_;
    QChart *chart_;
    QDateTimeAxis *time_ = new QDateTimeAxis;
    QValueAxis *values_ = new QValueAxis;
    PaneLines *lines_;
};

} // namespace

class TestPaneLines : public QObject
{
    Q_OBJECT

private slots:
    void paintsWhatAFreshFramePaints_data();
    void paintsWhatAFreshFramePaints();
    void followsAValueAxisOfItsOwn();
    void paintsWhatTheSeriesPaint_data();
    void paintsWhatTheSeriesPaint();
};

void TestPaneLines::paintsWhatAFreshFramePaints_data()
{
    QTest::addColumn<QList<Frame>>("frames");

    // The plot is a little over 500 pixels wide, 20 s: some 40 ms a pixel.
    QTest::newRow("the newest column grows")
        << QList<Frame>{{0, 20000, 100}, {0, 20000, 60}, {0, 20000, 0}};
    QTest::newRow("following: the range moves on by fractions of a pixel") << QList<Frame>{
        {0, 20000, 100}, {17, 20017, 90}, {123, 20123, 80}, {400, 20400, 70}, {401, 20401, 70}};
    QTest::newRow("following: its width changes by a millisecond")
        << QList<Frame>{{0, 20000, 100}, {100, 20101, 90}, {250, 20250, 80}};
    QTest::newRow("a pan back, past the gap")
        << QList<Frame>{{5000, 25000, 100}, {3000, 23000, 100}};
    QTest::newRow("a jump beyond the plot")
        << QList<Frame>{{0, 20000, 100}, {30000, 50000, 100}, {29000, 49000, 100}};
    QTest::newRow("a zoom") << QList<Frame>{{0, 20000, 100}, {5000, 10000, 100}};
}

void TestPaneLines::paintsWhatAFreshFramePaints()
{
    QFETCH(QList<Frame>, frames);
    Pane kept;
    for (const Frame &frame : frames) {
        const QImage painted = kept.paint(frame);
        const QImage fresh = Pane().paint(frame);
        QCOMPARE(painted, fresh);
    }
    // Lines were drawn at all: many pixels of each colour.
    const QImage last = kept.paint(frames.back());
    for (const QColor color : {QColor(Qt::blue), QColor(Qt::red)}) {
        int pixels = 0;
        for (int y = 0; y < last.height(); ++y) {
            for (int x = 0; x < last.width(); ++x)
                pixels += last.pixelColor(x, y) == color;
        }
        QVERIFY2(pixels > 200, qPrintable(color.name()));
    }
}

void TestPaneLines::followsAValueAxisOfItsOwn()
{
    // A change of the value axis moves every stroke: none of the last frame's stays.
    Pane kept;
    const Frame frame{0, 20000, 100};
    kept.paint(frame);
    QCOMPARE(kept.paint(frame, 520), Pane().paint(frame, 520));
}

void TestPaneLines::paintsWhatTheSeriesPaint_data()
{
    QTest::addColumn<double>("valuesTo");

    QTest::newRow("inside the plot") << 260.0;
    // The highest reading on the plot's top edge, the lowest, 0, on its bottom edge.
    QTest::newRow("along the plot's edges") << 249.0;
}

void TestPaneLines::paintsWhatTheSeriesPaint()
{
    QFETCH(double, valuesTo);
    const Frame frame{3, 20003, 0};
    QCOMPARE(Pane().paint(frame, valuesTo), Pane().paint(frame, valuesTo, true));
}

QTEST_MAIN(TestPaneLines)
#include "tst_panelines.moc"
