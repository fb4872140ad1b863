#include "trend/trendview.h"

#include "trend/channels.h"
#include "trend/columnpath.h"
#include "trend/linethinning.h"
#include "trend/panelines.h"
#include "trend/spanstatistics.h"
#include "trend/spanstatisticsdialog.h"

#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The narrowest range shown: a record's neighbours stay in sight.
constexpr double shortestSpanMs = 20;
// One key press or one wheel notch shows the range divided or multiplied by this.
constexpr double zoomStep = 1.5;
// A fraction of the range shown: eight presses move it by its whole width.
constexpr double panStep = 0.125;
// A line a run: past this many gaps in sight, only the longest break the line.
constexpr qsizetype mostRuns = 64;

// What the axis of counts is called: as it always was in a log read as raw counts, beside
// the units of calibrated channels "Counts".
QString countsTitle(const ChannelSettingsSet *latest)
{
    return latest ? QCoreApplication::translate("TrendView", "Counts")
                  : QCoreApplication::translate("TrendView", "Reading");
}

// The values a channel's readings in a stroke are drawn at under the settings they were logged
// with; none where its line breaks, for readings logged under another unit than its axis's.
std::optional<ValueRange> drawnValues(const ReadingSpan &span, const ChannelSettings *settings,
                                      const QString &axisUnit)
{
    if (!settings)
        return ValueRange{double(span.min), double(span.max)};
    // An unticked channel's stored 0 is no reading.
    if (!settings->ticked || TrendChannels::valueUnit(*settings) != axisUnit)
        return std::nullopt;
    if (!TrendChannels::isCalibrated(*settings))
        return ValueRange{double(span.min), double(span.max)};
    ValueRange values;
    values.include(settings->calibration->valueOf(span.min));
    values.include(settings->calibration->valueOf(span.max));
    return values;
}

// A reading, or a column's lowest and highest, as the channel's settings tell them: under a
// calibration the values, their unit and the counts they come from; none for an unticked
// channel's stored 0.
QString toldReadings(const ChannelSettings *settings, const QString &low, const QString &high)
{
    const QString counts =
        low == high ? low : QCoreApplication::translate("TrendView", "%1 to %2").arg(low, high);
    if (settings && !settings->ticked)
        return QCoreApplication::translate("TrendView", "none");
    if (!settings || !TrendChannels::isCalibrated(*settings))
        return counts;
    const std::optional<double> lowValue = settings->valueOf(low);
    const std::optional<double> highValue = settings->valueOf(high);
    if (!lowValue || !highValue)
        return counts;
    QString from = settings->shownText(low);
    QString to = settings->shownText(high);
    // A falling line turns the lowest count into the highest value.
    if (*highValue < *lowValue)
        std::swap(from, to);
    QStringList told{
        from == to ? from : QCoreApplication::translate("TrendView", "%1 to %2").arg(from, to)};
    if (!settings->unit.isEmpty())
        told << settings->unit;
    return QStringLiteral("%1 (%2)").arg(told.join(u' '), counts);
}

// The longest of the gaps, in their order.
QList<qsizetype> longestGaps(QList<qsizetype> gaps, const QList<PlotStep> &steps)
{
    if (gaps.size() < mostRuns)
        return gaps;
    const auto pause = [&](qsizetype gap) { return steps[gap + 1].msecs - steps[gap].msecs; };
    std::nth_element(gaps.begin(), gaps.begin() + (mostRuns - 1), gaps.end(),
                     [&](qsizetype a, qsizetype b) { return pause(a) > pause(b); });
    gaps.resize(mostRuns - 1);
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}
// The value that an axis gives a row of its pane's plot `area`.
double valueAtRow(const QValueAxis *axis, const QRectF &area, double y)
{
    return axis->max() - (y - area.top()) / area.height() * (axis->max() - axis->min());
}

} // namespace

TrendView::TrendView(TrendLoader *loader, QWidget *parent, TrendChannels::ReadingsAs readings)
    : QChartView(parent), loader_(loader), readings_(readings),
      panes_(std::make_unique<TrendPanes>(chart(), countsTitle(nullptr)))
{
    setFocusPolicy(Qt::StrongFocus);
    // The tooltip is asked for as the mouse rests over the plot with no button held.
    viewport()->setMouseTracking(true);
    shownChannels_.fill(true);
    for (int index = 0; index < TrendChannels::count; ++index) {
        labels_[index] = TrendChannels::label(TrendChannels::name(index));
        line(index, 0);
        connectLegendEntry(index);
    }
    connect(loader_, &TrendLoader::columnsRead, this, &TrendView::draw);
    // The legend and the axes' labels take room of their own: a plot of another width has
    // other columns. Queued, after the layout that moved it, and judged by the width it left:
    // a layout passes through others on its way.
    connect(
        chart(), &QChart::plotAreaChanged, this,
        [this] {
            if (int(chart()->plotArea().width()) != plottedColumns_)
                reload();
        },
        Qt::QueuedConnection);
}

void TrendView::labelChannels()
{
    const ChannelSettingsSet *latest =
        readings_ == TrendChannels::ReadingsAs::Values ? extent().latestSettings() : nullptr;
    for (const auto &[line, channel] : TrendChannels::lines) {
        const QString label = latest ? TrendChannels::label((*latest)[channel])
                                     : TrendChannels::label(TrendChannels::name(line));
        // Asked at each poll that finds new records; the legend is laid out anew only for a
        // change.
        if (label == labels_[line])
            continue;
        labels_[line] = label;
        for (QLineSeries *series : std::as_const(lines_[line]))
            series->setName(labels_[line]);
    }
    arrangeAxes(latest);
}

void TrendView::arrangeAxes(const ChannelSettingsSet *latest)
{
    TrendPanes::Channels drawn;
    for (const auto &[line, channel] : TrendChannels::lines) {
        if (!latest)
            break;
        const ChannelSettings &settings = (*latest)[channel];
        drawn[line].unit = TrendChannels::valueUnit(settings);
        if (TrendChannels::isCalibrated(settings)) {
            drawn[line].ofAllReadings = {};
            for (const int raw : {0, 255})
                drawn[line].ofAllReadings.include(settings.calibration->valueOf(raw));
        }
    }
    if (panes_->isArrangedFor(drawn, countsTitle(latest)))
        return;
    // The series leave their panes while the panes are made anew, and come to their new ones
    // with new legend entries.
    for (const QList<QLineSeries *> &lines : lines_) {
        for (QLineSeries *series : lines)
            series->chart()->removeSeries(series);
    }
    panes_->arrange(drawn, countsTitle(latest));
    for (int line = 0; line < TrendChannels::count; ++line) {
        QChart *pane = panes_->paneOf(line);
        for (QLineSeries *series : std::as_const(lines_[line])) {
            pane->addSeries(series);
            series->attachAxis(panes_->timeAxisOf(pane));
            series->attachAxis(panes_->axisOf(line));
            pane->legend()->markers(series).constFirst()->setVisible(series ==
                                                                     lines_[line].front());
        }
        connectLegendEntry(line);
        styleLegendEntry(line);
    }
    layOutPanes();
    // Drawn anew on the new axes.
    plotted_ = Plot{};
    redraw();
}

void TrendView::connectLegendEntry(int channel)
{
    QLineSeries *first = lines_[channel].front();
    QLegendMarker *marker = first->chart()->legend()->markers(first).constFirst();
    connect(marker, &QLegendMarker::clicked, this,
            [this, channel] { setChannelShown(channel, !shownChannels_[channel]); });
}

void TrendView::styleLegendEntry(int channel)
{
    QLineSeries *first = lines_[channel].front();
    QLegendMarker *own = first->chart()->legend()->markers(first).constFirst();
    const bool shown = shownChannels_[channel];
    QColor text = first->chart()->legend()->labelColor();
    text.setAlpha(shown ? 255 : 90);
    own->setLabelBrush(text);
    QColor swatch = TrendChannels::colors[channel];
    swatch.setAlpha(shown ? 255 : 60);
    own->setBrush(swatch);
    own->setPen(QPen(swatch));
}

void TrendView::layOutPanes()
{
    panes_->layOut(QRectF(QPointF(), QSizeF(viewport()->size())));
}

double TrendView::timeAt(double x) const
{
    const QRectF area = panes_->plotArea();
    const double from = double(panes_->timeAxis()->min().toMSecsSinceEpoch());
    const double to = double(panes_->timeAxis()->max().toMSecsSinceEpoch());
    return from + (x - area.left()) / std::max(1.0, area.width()) * (to - from);
}

const ChannelSettingsSet *TrendView::drawnSettingsAt(qint64 rowid) const
{
    return readings_ == TrendChannels::ReadingsAs::Values ? extent().settingsAtRowid(rowid)
                                                          : nullptr;
}

const ChannelSettingsSet *TrendView::settingsOf(const TrendRecord &record) const
{
    return readings_ == TrendChannels::ReadingsAs::Values
               ? extent().settingsAt(record.serial.toLongLong())
               : nullptr;
}

QString TrendView::readingText(const TrendChannels::Line &line, const ChannelSettingsSet *settings,
                               const QString &low, const QString &high) const
{
    const ChannelSettings *own = settings ? &(*settings)[line.channel] : nullptr;
    return QStringLiteral("%1: %2").arg(own ? own->name : TrendChannels::name(line.index),
                                        toldReadings(own, low, high));
}

void TrendView::setChannelShown(int channel, bool shown)
{
    shownChannels_[channel] = shown;
    for (QLineSeries *series : std::as_const(lines_[channel]))
        series->setVisible(shown);
    // A hidden series takes its legend entry along; the channel's stays, greyed, to be clicked
    // again, and its other runs have none.
    for (QChart *pane : panes_->panes()) {
        const QList<QLegendMarker *> markers = pane->legend()->markers();
        for (QLegendMarker *marker : markers) {
            marker->setVisible(std::any_of(lines_.cbegin(), lines_.cend(), [&](const auto &lines) {
                return lines.front() == marker->series();
            }));
        }
    }
    styleLegendEntry(channel);
    plotted_ = Plot{};
    redraw();
    readCursors();
}

void TrendView::showEnd()
{
    setFollowing(true);
    if (lastMsecs_)
        showRange(*lastMsecs_ - (askedToMsecs_ - askedFromMsecs_), *lastMsecs_);
}

void TrendView::showLast(double msecs)
{
    setFollowing(true);
    if (lastMsecs_)
        showRange(*lastMsecs_ - msecs, *lastMsecs_);
}

// The ends are cut to the log before showRange() sees them, since that would keep the width and
// shift the range instead. In a log of 0 to 1000, asking for -500 to 200 shows 0 to 200 here, but
// would show 0 to 700 there.
void TrendView::showBetween(double from, double to)
{
    if (firstMsecs_ && lastMsecs_)
        showRange(std::max(from, *firstMsecs_), std::min(to, *lastMsecs_));
}

void TrendView::showStoredRange(const QString &from, const QString &to)
{
    const auto msecs = [](const QString &stored) {
        return double(QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                          .toMSecsSinceEpoch());
    };
    showBetween(from.isEmpty() ? -std::numeric_limits<double>::infinity()
                               : msecs(StoredTimes::firstStartingWith(from)),
                to.isEmpty() ? std::numeric_limits<double>::infinity()
                             : msecs(StoredTimes::lastStartingWith(to)));
}

// Signals only a real change, so a control that both sets this and listens to it does not go round
// in a loop.
void TrendView::setFollowing(bool following)
{
    if (following == following_)
        return;
    following_ = following;
    emit followingChanged(following);
}

QLineSeries *TrendView::line(int channel, qsizetype run)
{
    QList<QLineSeries *> &lines = lines_[channel];
    while (lines.size() <= run) {
        auto *series = new QLineSeries;
        series->setName(labels_[channel]);
        series->setVisible(shownChannels_[channel]);
        // One pixel wide: a thicker line is stroked as a path, many times slower to paint.
        QPen pen(TrendChannels::colors[channel], 1);
        pen.setCosmetic(true);
        series->setPen(pen);
        QChart *pane = panes_->paneOf(channel);
        pane->addSeries(series);
        series->attachAxis(panes_->timeAxisOf(pane));
        series->attachAxis(panes_->axisOf(channel));
        if (!lines.isEmpty())
            pane->legend()->markers(series).constFirst()->setVisible(false);
        lines << series;
    }
    return lines[run];
}

void TrendView::logChanged(TrendSource::Change change)
{
    const std::optional<double> oldFirst = firstMsecs_;
    const std::optional<double> oldLast = lastMsecs_;
    firstMsecs_ = extent().firstMsecs;
    lastMsecs_ = extent().lastMsecs;
    if (change != TrendSource::Change::None)
        labelChannels();
    // A shade spans the whole plot, over items that do not change when it moves: with shades,
    // the whole plot is painted anew at each change, so that none is left where it was.
    setViewportUpdateMode(extent().alarmSpans.isEmpty() ? updateModeWithoutShades_
                                                        : QGraphicsView::FullViewportUpdate);
    if (change == TrendSource::Change::Replaced || !oldFirst || !oldLast) {
        showAll();
    } else if (change == TrendSource::Change::Grown && following_ && lastMsecs_ &&
               askedToMsecs_ >= *oldLast) {
        const bool wasWhole = askedFromMsecs_ <= *oldFirst;
        followingGrowth_ = true;
        showRange(wasWhole ? *firstMsecs_ : askedFromMsecs_ + (*lastMsecs_ - *oldLast),
                  *lastMsecs_);
        followingGrowth_ = false;
    }
}

void TrendView::showAll()
{
    if (firstMsecs_ && lastMsecs_)
        showRange(*firstMsecs_, *lastMsecs_);
    else
        reload();
}

void TrendView::zoom(double factor, double anchor)
{
    // From the range asked for last: zooms in quick succession add up before their columns come.
    const double span = askedToMsecs_ - askedFromMsecs_;
    const double from = askedFromMsecs_ + anchor * (span - span / factor);
    showRange(from, from + span / factor);
}

void TrendView::pan(double fraction)
{
    const double shift = fraction * (askedToMsecs_ - askedFromMsecs_);
    showRange(askedFromMsecs_ + shift, askedToMsecs_ + shift);
}

void TrendView::showRange(double from, double to)
{
    // While another program locks the log, the last picture stays, and with it what the
    // window tells of it.
    if (extent().locked)
        return;
    if (!firstMsecs_ || !lastMsecs_) {
        reload();
        return;
    }
    // The range keeps its width where it can and stays inside the log; a lone record stands in
    // the middle of a second.
    double first = *firstMsecs_;
    double last = std::max(first, *lastMsecs_);
    if (last == first) {
        first -= 500;
        last += 500;
    }
    const double span = std::clamp(to - from, std::min(shortestSpanMs, last - first), last - first);
    askedFromMsecs_ = std::clamp(from, first, last - span);
    askedToMsecs_ = askedFromMsecs_ + span;
    // A view that has left the end of the log no longer follows it.
    if (askedToMsecs_ < *lastMsecs_)
        setFollowing(false);
    reload();
}

void TrendView::reload()
{
    // The last picture stays while another program locks the log.
    if (extent().locked)
        return;
    plottedColumns_ = std::max(1, int(chart()->plotArea().width()));
    loader_->readColumns({askedFromMsecs_, askedToMsecs_, plottedColumns_, followingGrowth_});
}

void TrendView::draw(const TrendPlotColumns &columns)
{
    // Read under a lock, nothing came: the plot and the window tell what they told.
    if (!columns.locked)
        drawn_ = columns;
    redraw();
}

void TrendView::redraw()
{
    fromMsecs_ = drawn_.fromMsecs;
    toMsecs_ = drawn_.toMsecs;
    byTime_ = drawn_.byTime;
    shown_.clear();
    shownFrom_ = drawn_.shownFrom;
    shownTo_ = drawn_.shownTo;
    shownRecords_ = drawn_.shownRecords;
    Plot plot;
    plot.firstTime = fromMsecs_;
    plot.lastTime = toMsecs_;
    if (shownFrom_ <= shownTo_) {
        plot.pointsVisible = drawn_.pointsVisible;
        drawStrokes(strokesOf(drawn_), plot);
        panes_->fit(plot.reached, shownChannels_);
        // The axes' labels may take more room or less.
        layOutPanes();
    }
    if (shownFrom_ <= shownTo_ && !plot.pointsVisible) {
        const QRectF area = panes_->plotArea();
        // Columns of time are drawn stroke for stroke, each inside its column: a change
        // repaints only its own columns (PaneLines). Columns of equal records stand at their
        // first record's time, so the points that the line through their neighbours passes
        // near are left out: within half a pixel of their value, and within a column and a
        // half of their time, for a column's records spread over its whole width.
        const double columnMsecs = (plot.lastTime - plot.firstTime) / area.width();
        for (int channel = 0; channel < TrendChannels::count; ++channel) {
            const QValueAxis *axis = panes_->axisOf(channel);
            const QSizeF near(1.5 * columnMsecs, 0.5 * (axis->max() - axis->min()) /
                                                     panes_->paneOf(channel)->plotArea().height());
            for (QList<QPointF> &run : plot.runs[channel])
                run = byTime_ ? joinedInColumns(run) : thinnedLine(run, near);
        }
    }
    panes_->setTimeLabelsVisible(firstMsecs_.has_value());
    if (looksDifferent(plot, plotted_))
        showPlot(plot);
    if (cursor_)
        updateCursor(*cursor_);
    emit shownChanged();
}

QList<TrendView::Stroke> TrendView::strokesOf(const TrendPlotColumns &columns) const
{
    QList<Stroke> strokes;
    strokes.reserve(columns.strokes.size());
    for (const TrendPlotColumns::Stroke &each : columns.strokes) {
        Stroke stroke{each.step, each.spans, drawnSettingsAt(each.step.firstRowid)};
        if (byTime_)
            stroke.step.msecs = pixelMiddleOf(stroke.step.msecs);
        strokes << stroke;
    }
    return strokes;
}

double TrendView::pixelMiddleOf(double msecs) const
{
    // On the time axis's range as showPlot() sets it: the middle of the pixel that the middle
    // of the column of time holding `msecs` falls in, so that the strokes joining two columns
    // split their way between the two pixels.
    const QRectF area = panes_->plotArea();
    const double first = std::floor(fromMsecs_);
    const double perPixel = (std::ceil(toMsecs_) - first) / area.width();
    const double columnMsecs = drawn_.columnMsecs;
    const double middle = (std::floor(msecs / columnMsecs) + 0.5) * columnMsecs;
    const double x = area.left() + (middle - first) / perPixel;
    return first + (std::floor(x) + 0.5 - area.left()) * perPixel;
}

void TrendView::drawStrokes(const QList<Stroke> &strokes, Plot &plot)
{
    QList<PlotStep> steps;
    for (const Stroke &stroke : strokes)
        steps << stroke.step;
    const QList<qsizetype> gaps = longestGaps(gapsAfter(steps), steps);
    for (auto &runs : plot.runs)
        runs = {QList<QPointF>()};
    auto gap = gaps.cbegin();
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const Stroke &stroke = strokes[i];
        shown_.append(
            {stroke.step.msecs, stroke.step.firstRowid, stroke.spans, stroke.step.records == 1});
        // Each stroke runs from its lowest value to its highest, at its first record's time.
        for (int channel = 0; channel < TrendChannels::count; ++channel) {
            const ReadingSpan &span = stroke.spans[channel];
            // No reading there: the channel's line breaks, as far as it has runs to spare.
            if (span.isEmpty()) {
                QList<QList<QPointF>> &runs = plot.runs[channel];
                if (!runs.back().isEmpty() && runs.size() < mostRuns)
                    runs.append(QList<QPointF>());
                continue;
            }
            const std::optional<ValueRange> values = drawnValues(
                span,
                stroke.settings ? &(*stroke.settings)[TrendChannels::channelOf(channel)] : nullptr,
                panes_->unitOf(channel));
            QList<QList<QPointF>> &runs = plot.runs[channel];
            if (!values) {
                if (!runs.back().isEmpty())
                    runs.append(QList<QPointF>());
                continue;
            }
            runs.back().append({stroke.step.msecs, values->min});
            if (values->max != values->min)
                runs.back().append({stroke.step.msecs, values->max});
            if (shownChannels_[channel])
                plot.reached[channel].include(*values);
        }
        if (gap != gaps.cend() && *gap == i) {
            ++gap;
            for (auto &runs : plot.runs) {
                if (!runs.back().isEmpty())
                    runs.append(QList<QPointF>());
            }
        }
    }
}

bool TrendView::looksDifferent(const Plot &next, const Plot &now) const
{
    // Near enough is the same picture: while a long log is followed, most new records move
    // nothing by half a pixel. A comparison with NaN, of an empty range, counts as a move.
    if (next.pointsVisible != now.pointsVisible)
        return true;
    const QRectF area = chart()->plotArea();
    const double nextScale = area.width() / (next.lastTime - next.firstTime);
    const double nowScale = area.width() / (now.lastTime - now.firstTime);
    const auto moved = [&](double nextTime, double nowTime) {
        return !(qAbs((nextTime - next.firstTime) * nextScale -
                      (nowTime - now.firstTime) * nowScale) < 0.5);
    };
    if (moved(next.lastTime, now.lastTime) ||
        !(qAbs(next.firstTime - now.firstTime) * nowScale < 0.5))
        return true;
    for (int channel = 0; channel < TrendChannels::count; ++channel) {
        const QValueAxis *axis = panes_->axisOf(channel);
        const double readingScale =
            panes_->paneOf(channel)->plotArea().height() / (axis->max() - axis->min());
        if (next.runs[channel].size() != now.runs[channel].size())
            return true;
        for (qsizetype run = 0; run < next.runs[channel].size(); ++run) {
            const QList<QPointF> &nextPoints = next.runs[channel][run];
            const QList<QPointF> &nowPoints = now.runs[channel][run];
            if (nextPoints.size() != nowPoints.size())
                return true;
            for (qsizetype i = 0; i < nextPoints.size(); ++i) {
                if (moved(nextPoints[i].x(), nowPoints[i].x()) ||
                    qAbs(nextPoints[i].y() - nowPoints[i].y()) * readingScale >= 0.5)
                    return true;
            }
        }
    }
    return false;
}

void TrendView::showPlot(const Plot &plot)
{
    // Each change of a series' points or of the axis outlines every line anew, the most costly
    // part of a redraw; emptied first, the series are outlined once, with their new points on
    // the new axis.
    for (const QList<QLineSeries *> &lines : lines_) {
        for (QLineSeries *series : lines)
            series->clear();
    }
    if (plot.lastTime > plot.firstTime) {
        panes_->setTimeRange(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(plot.firstTime))),
                             QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(plot.lastTime))));
    }
    // The lines of many records are painted by each pane's PaneLines, which paints anew only
    // what changed; the series draw the points of records few enough to be seen one by one, and
    // a run's lone point.
    QHash<QChart *, QList<PaneLines::Line>> paneLines;
    for (int channel = 0; channel < TrendChannels::count; ++channel) {
        const QList<QList<QPointF>> &runs = plot.runs[channel];
        PaneLines::Line painted{TrendChannels::colors[channel], panes_->axisOf(channel), {}};
        for (qsizetype run = 0; run < runs.size(); ++run) {
            QLineSeries *series = line(channel, run);
            const bool asPoints = plot.pointsVisible || runs[run].size() == 1;
            series->setPointsVisible(asPoints);
            if (asPoints)
                series->replace(runs[run]);
            else if (shownChannels_[channel])
                painted.runs << runs[run];
        }
        paneLines[panes_->paneOf(channel)] << painted;
    }
    for (QChart *pane : panes_->panes())
        linesOf(pane)->setLines(std::floor(plot.firstTime), std::ceil(plot.lastTime),
                                paneLines.value(pane));
    plotted_ = plot;
}

PaneLines *TrendView::linesOf(QChart *pane)
{
    // A pane made anew by TrendPanes::arrange() comes without, and takes its own along when it
    // goes.
    for (QGraphicsItem *child : pane->childItems()) {
        if (auto *lines = qgraphicsitem_cast<PaneLines *>(child))
            return lines;
    }
    return new PaneLines(pane);
}

double TrendView::plotFraction(const QPointF &position) const
{
    const QRectF plot = panes_->plotArea();
    return std::clamp((position.x() - plot.left()) / std::max(1.0, plot.width()), 0.0, 1.0);
}

void TrendView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(zoomStep);
        break;
    case Qt::Key_Minus:
        zoom(1 / zoomStep);
        break;
    case Qt::Key_Left:
        pan(-panStep);
        break;
    case Qt::Key_Right:
        pan(panStep);
        break;
    case Qt::Key_Home:
        showAll();
        break;
    case Qt::Key_End:
        showEnd();
        break;
    case Qt::Key_Escape:
        clearCursors();
        break;
    case Qt::Key_S:
        showStatistics();
        break;
    case Qt::Key_F:
        fitValues();
        break;
    default:
        QChartView::keyPressEvent(event);
    }
}

void TrendView::wheelEvent(QWheelEvent *event)
{
    // Shift turns the wheel sideways on some systems.
    const QPoint angle = event->angleDelta();
    const double steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (steps != 0 && event->modifiers().testFlag(Qt::ShiftModifier))
        zoomValues(event->position(), steps);
    else if (steps != 0)
        zoom(std::pow(zoomStep, steps), plotFraction(event->position()));
    event->accept();
}

void TrendView::mousePressEvent(QMouseEvent *event)
{
    const bool onPlot = panes_->plotArea().contains(event->pos());
    if (event->button() == Qt::LeftButton && onPlot &&
        event->modifiers().testFlag(Qt::ControlModifier)) {
        placeCursor(timeAt(event->pos().x()));
    } else if (event->button() == Qt::LeftButton && onPlot &&
               event->modifiers().testFlag(Qt::ShiftModifier)) {
        boxStart_ = boxEnd_ = event->pos();
    } else if (event->button() == Qt::LeftButton) {
        dragStart_ = event->pos();
        dragFromMsecs_ = askedFromMsecs_;
    }
    QChartView::mousePressEvent(event);
}

void TrendView::mouseMoveEvent(QMouseEvent *event)
{
    if (dragStart_) {
        const double span = askedToMsecs_ - askedFromMsecs_;
        const double moved =
            (event->pos().x() - dragStart_->x()) / std::max(1.0, chart()->plotArea().width());
        showRange(dragFromMsecs_ - moved * span, dragFromMsecs_ - moved * span + span);
    }
    if (boxStart_)
        boxEnd_ = event->pos();
    updateCursor(event->pos());
    QChartView::mouseMoveEvent(event);
}

void TrendView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && boxStart_) {
        const QRect box = QRect(*boxStart_, event->pos()).normalized();
        boxStart_.reset();
        boxEnd_.reset();
        zoomToBox(box);
    }
    if (event->button() == Qt::LeftButton)
        dragStart_.reset();
    QChartView::mouseReleaseEvent(event);
}

bool TrendView::viewportEvent(QEvent *event)
{
    // Answered here, before the scene, which would hide any tooltip that none of its items has.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        showRecordAt(help->pos(), help->globalPos());
        return true;
    }
    return QChartView::viewportEvent(event);
}

void TrendView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    layOutPanes();
    reload();
}

void TrendView::leaveEvent(QEvent *event)
{
    cursor_.reset();
    cursorText_.clear();
    viewport()->update();
    QChartView::leaveEvent(event);
}

const TrendView::Shown *TrendView::nearestShown(const QPoint &position) const
{
    if (shown_.isEmpty() || !panes_->plotArea().contains(position))
        return nullptr;
    // The middle of the pixel column under the mouse.
    const double time = timeAt(position.x() + 0.5);
    const auto after =
        std::lower_bound(shown_.cbegin(), shown_.cend(), time,
                         [](const Shown &shown, double t) { return shown.time < t; });
    if (byTime_) {
        // The stroke of the pixel column under the mouse, whose records are those of its time.
        const auto columnOf = [this](double t) { return std::floor(t / drawn_.columnMsecs); };
        if (after != shown_.cbegin() && columnOf(std::prev(after)->time) == columnOf(time))
            return &*std::prev(after);
        if (after != shown_.cend() && columnOf(after->time) == columnOf(time))
            return &*after;
    }
    const bool beforeIsNearer =
        after == shown_.cend() ||
        (after != shown_.cbegin() && time - std::prev(after)->time < after->time - time);
    return &*(beforeIsNearer ? std::prev(after) : after);
}

void TrendView::updateCursor(const QPoint &position)
{
    const Shown *nearest = nearestShown(position);
    cursorText_.clear();
    cursor_.reset();
    if (nearest) {
        cursor_ = position;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(timeAt(position.x())));
        QStringList lines{at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))};
        // A column's readings are told under the settings of its first record.
        const ChannelSettingsSet *settings = drawnSettingsAt(nearest->rowid);
        for (const TrendChannels::Line &line : TrendChannels::lines) {
            if (!shownChannels_[line.index])
                continue;
            const ReadingSpan &span = nearest->spans[line.index];
            const QString low = span.isEmpty() ? tr("none") : QString::number(span.min);
            const QString high = span.isEmpty() ? low : QString::number(span.max);
            lines << readingText(line, settings, low, high);
        }
        cursorText_ = lines.join(u'\n');
    }
    viewport()->update();
}

void TrendView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    shadeAlarms(painter);
    drawCursors(painter);
    if (!cursor_)
        return;
    // The scene is the view's own size, so its coordinates are the viewport's.
    const QRectF area = panes_->plotArea();
    painter->save();
    painter->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
    painter->drawLine(QPointF(cursor_->x(), area.top()), QPointF(cursor_->x(), area.bottom()));
    const QStringList lines = cursorText_.split(u'\n');
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString &text : lines)
        width = std::max(width, metrics.horizontalAdvance(text));
    QRectF box(cursor_->x() + 8, area.top() + 4, width + 12, lines.size() * metrics.height() + 8);
    if (box.right() > area.right())
        box.moveRight(cursor_->x() - 8);
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->setBrush(QColor(255, 255, 255, 230));
    painter->drawRect(box);
    painter->setFont(font());
    // The first line is the time, then one a shown channel, in its colour.
    int channel = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QColor color(Qt::black);
        if (i > 0) {
            do
                ++channel;
            while (!shownChannels_[channel]);
            color = TrendChannels::colors[channel].darker(130);
        }
        painter->setPen(color);
        painter->drawText(
            QPointF(box.left() + 6, box.top() + 4 + metrics.ascent() + i * metrics.height()),
            lines[i]);
    }
    painter->restore();
}

void TrendView::shadeAlarms(QPainter *painter) const
{
    const QList<AlarmSpan> &spans = extent().alarmSpans;
    if (spans.isEmpty() || !(toMsecs_ > fromMsecs_))
        return;
    const QRectF area = chart()->plotArea();
    const double scale = area.width() / (toMsecs_ - fromMsecs_);
    painter->save();
    painter->setPen(Qt::NoPen);
    for (const AlarmSpan &span : spans) {
        // An active alarm lasts to the log's end, as far as the log tells.
        const double to = span.toMsecs ? double(*span.toMsecs) : lastMsecs_.value_or(toMsecs_);
        const double left =
            std::max(area.left(), area.left() + (double(span.fromMsecs) - fromMsecs_) * scale);
        const double right = std::min(area.right(), area.left() + (to - fromMsecs_) * scale);
        if (right < left)
            continue; // out of sight
        // At least a pixel wide, so that a brief alarm still shows.
        painter->setBrush(alarmShade(span.kind));
        painter->drawRect(QRectF(left, area.top(), std::max(1.0, right - left), area.height()));
    }
    painter->restore();
}

QColor TrendView::alarmShade(AlarmEvent::Kind kind)
{
    // Light enough that the lines read through it.
    switch (kind) {
    case AlarmEvent::Kind::Low:
    case AlarmEvent::Kind::High:
        return QColor(255, 0, 0, 45);
    case AlarmEvent::Kind::Stale:
        return QColor(255, 160, 0, 55);
    case AlarmEvent::Kind::Port:
        break;
    }
    return QColor(96, 96, 96, 55);
}

void TrendView::showRecordAt(const QPoint &position, const QPoint &globalPosition)
{
    const Shown *nearest = nearestShown(position);
    if (!nearest) {
        QToolTip::hideText();
        return;
    }
    const quint64 asked = ++tipsAsked_;
    loader_->findRecords({{TrendLoader::Find::FromRowid, nearest->rowid}}, this,
                         [this, asked, globalPosition](const TrendLoader::Found &found) {
                             const std::optional<TrendRecord> &record = found.constFirst();
                             if (asked != tipsAsked_ || !record)
                                 return;
                             QStringList lines{
                                 tr("Serial %1, %2").arg(record->serial, record->dateTime)};
                             const ChannelSettingsSet *settings = settingsOf(*record);
                             for (const TrendChannels::Line &line : TrendChannels::lines)
                                 lines << readingText(line, settings, record->readings[line.index],
                                                      record->readings[line.index]);
                             QToolTip::showText(globalPosition, lines.join(u'\n'), this);
                         });
}

void TrendView::placeCursor(double msecs)
{
    cursors_.place(msecs);
    readCursors();
}

void TrendView::readCursors()
{
    const QList<double> times = cursors_.times();
    if (times.isEmpty()) {
        cursorsText_.clear();
        viewport()->update();
        return;
    }
    // The record that the line shows at a cursor: the last one at or before it.
    QList<TrendLoader::Place> places;
    for (const double time : times)
        places.append({TrendLoader::Find::UpToTime, qint64(std::floor(time))});
    loader_->findRecords(places, this, [this, times](const TrendLoader::Found &found) {
        // Moved since: the answer for where they stand now follows.
        if (times != cursors_.times())
            return;
        cursorsText_ = cursors_.text(found, extent(), readings_, shownChannels_);
        viewport()->update();
    });
}

void TrendView::clearCursors()
{
    cursors_.clear();
    readCursors();
}

void TrendView::showStatistics()
{
    const auto [from, to] = cursors_.span().value_or(std::pair(fromMsecs_, toMsecs_));
    loader_->findRecords({{TrendLoader::Find::FromTime, qint64(std::ceil(from))},
                          {TrendLoader::Find::UpToTime, qint64(std::floor(to))}},
                         this, [this, from, to](const TrendLoader::Found &found) {
                             const qint64 first =
                                 found[0] ? found[0]->rowid : extent().lastRowid() + 1;
                             const qint64 last = found[1] ? found[1]->rowid : 0;
                             showStatistics(from, to, first, last);
                         });
}

void TrendView::showStatistics(double from, double to, qint64 first, qint64 last)
{
    QList<SpanStatisticsDialog::Line> lines;
    const ChannelSettingsSet *latest =
        readings_ == TrendChannels::ReadingsAs::Values ? extent().latestSettings() : nullptr;
    for (const auto &[line, channel] : TrendChannels::lines) {
        if (!shownChannels_[line])
            continue;
        const ChannelSettings *named = latest ? &(*latest)[channel] : nullptr;
        lines.append({line, labels_[line], named && named->isCalibrated() ? named->decimals : 0});
    }
    const auto timeText = [](double msecs) {
        return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(msecs)))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    auto *dialog = new SpanStatisticsDialog(
        loader_->path(), SpanStatistics::runsOf(extent(), first, last, readings_),
        tr("%1 to %2").arg(timeText(from), timeText(to)), lines, this);
    dialog->show();
}

void TrendView::setValueRange(QValueAxis *axis, double min, double max)
{
    panes_->setOwnRange(axis, ValueRange{std::min(min, max), std::max(min, max)});
    redraw();
}

void TrendView::fitValues()
{
    panes_->clearOwnRanges();
    redraw();
}

void TrendView::zoomToBox(const QRect &box)
{
    // A click, or a slip of the hand, is no box.
    if (box.width() < 3 || box.height() < 3)
        return;
    for (QChart *pane : panes_->panes()) {
        const QRectF area = pane->mapRectToScene(pane->plotArea());
        if (!area.contains(box.topLeft()))
            continue;
        for (QValueAxis *axis : panes_->axesOf(pane)) {
            panes_->setOwnRange(axis, ValueRange{valueAtRow(axis, area, box.bottom()),
                                                 valueAtRow(axis, area, box.top())});
        }
    }
    showBetween(timeAt(box.left()), timeAt(box.right()));
}

void TrendView::zoomValues(const QPointF &position, double steps)
{
    const double scale = std::pow(zoomStep, -steps);
    for (QChart *pane : panes_->panes()) {
        const QRectF area = pane->mapRectToScene(pane->plotArea());
        if (position.y() < area.top() || position.y() > area.bottom())
            continue;
        const Qt::Alignment side = position.x() < area.left()    ? Qt::AlignLeft
                                   : position.x() > area.right() ? Qt::AlignRight
                                                                 : Qt::Alignment();
        for (QValueAxis *axis : panes_->axesOf(pane)) {
            if (side && axis->alignment() != side)
                continue;
            const double at = valueAtRow(axis, area, position.y());
            panes_->setOwnRange(
                axis, ValueRange{at - (at - axis->min()) * scale, at + (axis->max() - at) * scale});
        }
    }
    redraw();
}

void TrendView::drawCursors(QPainter *painter) const
{
    if (boxStart_ && boxEnd_) {
        painter->save();
        painter->setPen(QPen(QColor(0x20, 0x50, 0xa0), 1, Qt::DashLine));
        painter->setBrush(QColor(0x20, 0x50, 0xa0, 30));
        painter->drawRect(QRect(*boxStart_, *boxEnd_).normalized());
        painter->restore();
    }
    if (cursors_.times().isEmpty() || !(toMsecs_ > fromMsecs_))
        return;
    const QRectF area = panes_->plotArea();
    const double scale = area.width() / (toMsecs_ - fromMsecs_);
    const QFontMetrics metrics(font());
    painter->save();
    painter->setFont(font());
    for (qsizetype i = 0; i < cursors_.times().size(); ++i) {
        const double x = area.left() + (cursors_.times()[i] - fromMsecs_) * scale;
        if (x < area.left() || x > area.right())
            continue; // out of sight
        painter->setPen(QPen(QColor(0x20, 0x50, 0xa0), 1));
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter->drawText(QPointF(x + 3, area.bottom() - 4), QString::number(i + 1));
    }
    const QStringList lines = cursorsText_.split(u'\n');
    int width = 0;
    for (const QString &text : lines)
        width = std::max(width, metrics.horizontalAdvance(text));
    const QRectF box(area.left() + 4, area.top() + 4, width + 12,
                     lines.size() * metrics.height() + 8);
    painter->setPen(QColor(0x20, 0x50, 0xa0));
    painter->setBrush(QColor(255, 255, 255, 230));
    painter->drawRect(box);
    painter->setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter->drawText(
            QPointF(box.left() + 6, box.top() + 4 + metrics.ascent() + i * metrics.height()),
            lines[i]);
    }
    painter->restore();
}
