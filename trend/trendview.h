#pragma once

#include "trend/plotgaps.h"
#include "trend/trendcursors.h"
#include "trend/trendloader.h"
#include "trend/trendpanes.h"

#include <QChartView>
#include <QList>
#include <QPoint>

#include <array>
#include <memory>

class PaneLines;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class SpanStatisticsDialog;

// The plot of the eight channels against time over a time range of the log, reduced anew to the
// plot's width at every change by the trend's reader (TrendLoader) on its own thread: the plot
// shows the last columns read until the next come. Each record stands at its time, and the line
// breaks where the log holds none for a while. As values, each line is drawn in its channel's
// values under the settings in force at each record, on the axis of its latest unit in its pane
// (TrendPanes), and breaks where its records were logged under another unit. Wheel and +/- zoom
// around a time, a drag and the arrows pan, Home shows the whole log; the tooltip tells the record
// under the mouse. Ctrl+click sets the two cursors (TrendCursors), Escape takes them away; S tells
// the statistics between them, or of what is shown; Shift+drag zooms into the box drawn, its values
// the axes' own range, as Shift+wheel zooms the values of a pane or of the axis under the mouse; F
// fits the axes to the lines again.
class TrendView : public QChartView
{
    Q_OBJECT

public:
    // As values, the legend names each channel by the log's latest channel settings and the
    // lines and readouts tell each record's reading under the settings in force at it; as raw
    // counts, all are drawn and told in counts on one axis.
    TrendView(TrendLoader *loader, QWidget *parent = nullptr,
              TrendChannels::ReadingsAs readings = TrendChannels::ReadingsAs::Values);

    // Follows what the loader's poll found: a grown log stays in sight at its end when its end
    // was shown, a replaced one is shown whole.
    void logChanged(TrendSource::Change change);
    void showAll();
    // factor > 1 zooms in, keeping the time at `anchor` (0 left edge .. 1 right edge) in place.
    void zoom(double factor, double anchor = 0.5);
    // By a fraction of the shown range; > 0 towards the end of the log.
    void pan(double fraction);
    // The end of the log at the width shown, followed from then on.
    void showEnd();
    // The last `msecs` of the log, followed.
    void showLast(double msecs);
    // The time range from..to (milliseconds since the epoch), as much of it as the log spans.
    void showBetween(double from, double to);
    // The same between two times as stored or leading parts of them (CsvExport::storedTime()),
    // each included with every time that starts with it; an empty end is the log's.
    void showStoredRange(const QString &from, const QString &to);
    // Following, a view of the log's end moves with the end as records come; paused, it stays.
    void setFollowing(bool following);
    bool isFollowing() const { return following_; }

    // A click on a channel's entry in the legend hides or shows its line; each value axis
    // spans what its shown lines reach.
    void setChannelShown(int channel, bool shown);
    bool isChannelShown(int channel) const { return shownChannels_[channel]; }
    // The channel's entry in the legend: "Boiler (°C)".
    QString channelLabel(int channel) const { return labels_[channel]; }
    // The first value axis, on the left: the only one as raw counts.
    QValueAxis *readingAxis() const { return panes_->first(); }
    QValueAxis *axisOf(int channel) const { return panes_->axisOf(channel); }
    QList<QValueAxis *> valueAxes() const { return panes_->all(); }
    // The chart of each pane, top to bottom; the first is chart().
    QList<QChart *> panes() const { return panes_->panes(); }
    // What the cursor line under the mouse reads: the time and each shown channel's value (the
    // lowest and highest where a pixel column holds many records); empty off the plot.
    QString cursorText() const { return cursorText_; }

    // The first and last rowids of the records shown, and how many records they are (-1 while
    // they are being counted); from is after to when the range holds none.
    qint64 shownFrom() const { return shownFrom_; }
    qint64 shownTo() const { return shownTo_; }
    qint64 shownRecords() const { return shownRecords_; }
    // The times of those two records as stored.
    QString shownFromDateTime() const { return drawn_.shownFromDateTime; }
    QString shownToDateTime() const { return drawn_.shownToDateTime; }
    // The time range shown, in milliseconds since the epoch: the one drawn, while the next is
    // read.
    double shownFromMsecs() const { return fromMsecs_; }
    double shownToMsecs() const { return toMsecs_; }
    // Columns asked for are not drawn yet, or blocks of those drawn are still being reduced.
    bool isLoading() const { return loader_->isBusy(); }
    bool isRefining() const { return drawn_.refining; }
    // The time axis that tells the times, under the bottom pane.
    QDateTimeAxis *timeAxis() const { return panes_->timeAxis(); }
    // The shade of an alarm's span over the plot: red for a limit, amber for a stale channel,
    // grey for the lost port.
    static QColor alarmShade(AlarmEvent::Kind kind);
    // While the plot shows pixel columns of time (TimeColumns), the width of one in
    // milliseconds; else 0, where many records are drawn a column of equal records each.
    double columnMsecs() const { return byTime_ ? drawn_.columnMsecs : 0; }

    // The cursors' readout, drawn at the plot's top left; empty while none is set.
    QString cursorsText() const { return cursorsText_; }
    const TrendCursors &cursors() const { return cursors_; }
    void placeCursor(double msecs);
    void clearCursors();
    // The statistics between the cursors, or of what is shown, in a dialog of their own, once
    // the records at the span's ends are found.
    void showStatistics();
    // The axis spans min..max, whatever its lines reach, till fitValues().
    void setValueRange(QValueAxis *axis, double min, double max);
    void fitValues();

signals:
    void shownChanged();
    void followingChanged(bool following);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    // Where a point of the plot stands and the record it comes from.
    struct Shown {
        double time;
        qint64 rowid;
        std::array<ReadingSpan, TrendChannels::count> spans;
        bool oneRecord;
    };

    // What the series and the axes are given: each channel's runs of points, a run ending at a
    // gap, and the values each reaches.
    struct Plot {
        std::array<QList<QList<QPointF>>, TrendChannels::count> runs;
        std::array<ValueRange, TrendChannels::count> reached;
        bool pointsVisible = false;
        double firstTime = 0;
        double lastTime = 0;
    };
    // A stroke of the plot, each channel's readings in it and the settings they were logged
    // under (none as raw counts).
    struct Stroke {
        PlotStep step;
        std::array<ReadingSpan, TrendChannels::count> spans;
        const ChannelSettingsSet *settings = nullptr;
    };

    void showRange(double from, double to);
    // Asks for the columns of the range at the plot's width; draw() shows them.
    void reload();
    void draw(const TrendPlotColumns &columns);
    // The columns drawn, drawn again: for other lines shown or other axes.
    void redraw();
    QList<Stroke> strokesOf(const TrendPlotColumns &columns) const;
    // The dialog of the span from..to, whose records are the rowids first..last.
    void showStatistics(double from, double to, qint64 first, qint64 last);
    void drawStrokes(const QList<Stroke> &strokes, Plot &plot);
    bool looksDifferent(const Plot &next, const Plot &now) const;
    void showPlot(const Plot &plot);
    // The pane's painter of lines, made at its first plot.
    PaneLines *linesOf(QChart *pane);
    double pixelMiddleOf(double msecs) const;
    QLineSeries *line(int channel, qsizetype run);
    // The channel's entry in its pane's legend answers a click, greyed while its line is hidden.
    void connectLegendEntry(int channel);
    void styleLegendEntry(int channel);
    void layOutPanes();
    // The time at a place of the plot, in milliseconds since the epoch.
    double timeAt(double x) const;
    double plotFraction(const QPointF &position) const;
    void showRecordAt(const QPoint &position, const QPoint &globalPosition);
    const Shown *nearestShown(const QPoint &position) const;
    // Each alarm's time in the log, shaded across the plot.
    void shadeAlarms(QPainter *painter) const;
    void updateCursor(const QPoint &position);
    // The cursors' readout anew, for the lines shown now.
    void readCursors();
    void drawCursors(QPainter *painter) const;
    // The box of a Shift+drag, zoomed into on release: its times shown, its values the range
    // of its pane's axes.
    void zoomToBox(const QRect &box);
    // Shift+wheel: the values of the pane under the mouse, or of the axis beside its plot that
    // the mouse is over, zoom around the value there, as their own range.
    void zoomValues(const QPointF &position, double steps);
    // The legend's text of each channel (TrendChannels::label()) and the axis of its unit, by
    // the latest settings.
    void labelChannels();
    void arrangeAxes(const ChannelSettingsSet *latest);
    // The settings of the record `rowid` as the lines draw it; none as raw counts.
    const ChannelSettingsSet *drawnSettingsAt(qint64 rowid) const;
    // The settings that a record was logged under; none when its readings are told as raw
    // counts.
    const ChannelSettingsSet *settingsOf(const TrendRecord &record) const;
    const TrendExtent &extent() const { return loader_->extent(); }
    // A channel's reading, or its lowest and highest: "Sensor 3: 150", or under a calibration
    // "Boiler: 20.0 to 25.0 °C (150 to 160)".
    QString readingText(const TrendChannels::Line &line, const ChannelSettingsSet *settings,
                        const QString &low, const QString &high) const;

    TrendLoader *loader_;
    // The columns drawn, the last answer of the loader.
    TrendPlotColumns drawn_;
    const TrendChannels::ReadingsAs readings_;
    // Each channel's lines, one a run; the first stands for the channel in the legend.
    std::array<QList<QLineSeries *>, TrendChannels::count> lines_;
    std::unique_ptr<TrendPanes> panes_;
    // The log's time extent, none while it holds no record with a time.
    std::optional<double> firstMsecs_;
    std::optional<double> lastMsecs_;
    // The range asked for, shown once its columns are read.
    double askedFromMsecs_ = 0;
    double askedToMsecs_ = 0;
    double fromMsecs_ = 0;
    double toMsecs_ = 0;
    qint64 shownFrom_ = 1;
    qint64 shownTo_ = 0;
    qint64 shownRecords_ = 0;
    QList<Shown> shown_;
    // The plot shows pixel columns of time (TrendReducer::reduceBetween()), each stroke inside
    // its own column.
    bool byTime_ = false;
    // The range shown moves on with the records that a poll found.
    bool followingGrowth_ = false;
    // The pixel columns of the last reduction.
    int plottedColumns_ = 0;
    Plot plotted_;
    std::optional<QPoint> dragStart_;
    double dragFromMsecs_ = 0;
    bool following_ = true;
    std::array<bool, TrendChannels::count> shownChannels_;
    std::array<QString, TrendChannels::count> labels_;
    std::optional<QPoint> cursor_;
    // The tooltip asked for last: an earlier one found later is not shown.
    quint64 tipsAsked_ = 0;
    QString cursorText_;
    TrendCursors cursors_;
    QString cursorsText_;
    std::optional<QPoint> boxStart_;
    std::optional<QPoint> boxEnd_;
    const ViewportUpdateMode updateModeWithoutShades_ = viewportUpdateMode();
};
