#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>

#include <vector>

class QChart;
class QValueAxis;

// The lines of one pane's channels, painted into an image kept between frames. A frame with new
// lines repaints only the pixel columns where their strokes differ from those painted last,
// after shifting the image by the whole pixels that the time range moved: while a growing log
// is followed, only its newest columns are painted anew. Stroked as the pane's own series would
// stroke them: one pixel wide, not antialiased, clipped to the plot widened by a pixel.
class PaneLines : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 1 };
    // A channel's line: its runs of points in the values of the pane's time axis and of `axis`,
    // each run drawn as one polyline.
    struct Line {
        QColor color;
        const QValueAxis *axis = nullptr;
        QList<QList<QPointF>> runs;
    };

    // Stands over the plot of `pane`, above its series, as a child of it.
    explicit PaneLines(QChart *pane);

    // The lines over the time range from..to (milliseconds since the epoch, the pane's time
    // axis's), painted at the next frame.
    void setLines(double from, double to, QList<Line> lines);
    const QList<Line> &lines() const { return lines_; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    // A line's strokes, in pixels from the plot's top left.
    struct Strokes {
        QColor color;
        std::vector<QLineF> segments;
    };
    // Where the lines were mapped to pixels: the plot and the ranges of its axes.
    struct Frame {
        QRectF area;
        double timeFrom = 0;
        double timeTo = 0;
        std::vector<std::pair<double, double>> valueRanges;
        // The same plot and value axes: its strokes lie where they did, but for the time's.
        bool mapsValuesAs(const Frame &other) const;
    };

    Frame currentFrame() const;
    std::vector<Strokes> strokesIn(const Frame &frame) const;
    // Paints `strokes` into image_ between the pixel columns `from` and `to` (excluded) of
    // the image, over what was there.
    void paintColumns(const std::vector<Strokes> &strokes, int from, int to);
    // The pixel columns of the image where `now` and `before` shifted by `shift` columns differ.
    std::vector<std::pair<int, int>> changedColumns(const std::vector<Strokes> &now,
                                                    const std::vector<Strokes> &before,
                                                    int shift) const;
    void shiftImage(int shift);
    // Brings image_ up to the lines of the current frame.
    void bringUpToDate();

    void fitToPlot();

    QChart *pane_;
    double timeFrom_ = 0;
    double timeTo_ = 0;
    QList<Line> lines_;
    QRectF bounds_;
    bool linesChanged_ = true;
    // What image_ holds, and where its top left pixel lies in the chart.
    Frame painted_;
    std::vector<Strokes> paintedStrokes_;
    QImage image_;
    QPoint imageOrigin_;
};
