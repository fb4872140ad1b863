#pragma once

#include "tools/trend/trendreducer.h"
#include "tools/trend/trendsource.h"

#include <QChartView>
#include <QList>
#include <QPoint>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// The plot of the eight channels against time over a range of the log's rows, reduced anew to
// the plot's width at every change. Wheel and +/- zoom, a drag and the arrows pan, Home shows the
// whole log; the tooltip tells the record under the mouse.
class TrendView : public QChartView
{
    Q_OBJECT

public:
    TrendView(TrendSource *source, TrendReducer *reducer, QWidget *parent = nullptr);

    // Follows what poll() found: a grown log stays in sight at its end when its end was shown,
    // a replaced one is shown whole.
    void logChanged(TrendSource::Change change);
    void showAll();
    // factor > 1 zooms in, keeping the row at `anchor` (0 left edge .. 1 right edge) in place.
    void zoom(double factor, double anchor = 0.5);
    // By a fraction of the shown range; > 0 towards the end of the log.
    void pan(double fraction);

    qint64 shownFrom() const { return from_; }
    qint64 shownTo() const { return to_; }
    QDateTimeAxis *timeAxis() const { return timeAxis_; }

signals:
    void shownChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // Where a point of the plot stands and the record it comes from.
    struct Shown {
        qreal time;
        qint64 rowid;
    };

    // What the series and the time axis are given.
    struct Plot {
        QList<QList<QPointF>> points = QList<QList<QPointF>>(TrendChannels::count);
        bool pointsVisible = false;
        qreal firstTime = 0;
        qreal lastTime = 0;
    };

    void show(qint64 from, qint64 to);
    void reload();
    void plotRecords(Plot &plot);
    void plotColumns(const QList<TrendColumn> &columns, Plot &plot);
    bool looksDifferent(const Plot &next, const Plot &now) const;
    qreal msecsOf(const QString &storedTime) const;
    double plotFraction(const QPointF &position) const;
    void showRecordAt(const QPoint &position, const QPoint &globalPosition);

    TrendSource *source_;
    TrendReducer *reducer_;
    QList<QLineSeries *> series_;
    QDateTimeAxis *timeAxis_;
    QValueAxis *readingAxis_;
    qint64 utcOffsetMs_ = 0;
    qint64 first_ = 0;
    qint64 last_ = 0;
    qint64 from_ = 0;
    qint64 to_ = 0;
    QList<Shown> shown_;
    Plot plotted_;
    std::optional<QPoint> dragStart_;
    qint64 dragFrom_ = 0;
};
