#include "tools/trend/trendview.h"

#include "logging/datetimetext.h"
#include "tools/trend/channels.h"
#include "tools/trend/linethinning.h"

#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// The narrowest range shown: a record's neighbours stay in sight.
constexpr qint64 fewestShown = 3;
constexpr double zoomStep = 1.5;
constexpr double panStep = 0.125;

// A stored time ("2026-12-22 14:00:00.010") read as if it were UTC, by hand: QDateTime's parser
// and its time zone lookups (a file status call each, for local times) took most of a redraw.
// NaN for a text of another form.
qreal utcMsecsOf(const QString &stored)
{
    static constexpr std::array<int, 7> at = {0, 5, 8, 11, 14, 17, 20};
    static constexpr std::array<int, 7> width = {4, 2, 2, 2, 2, 2, 3};
    if (stored.size() != 23)
        return qQNaN();
    std::array<int, 7> fields{};
    for (size_t field = 0; field < at.size(); ++field) {
        for (int i = at[field]; i < at[field] + width[field]; ++i) {
            if (!stored[i].isDigit())
                return qQNaN();
            fields[field] = fields[field] * 10 + stored[i].digitValue();
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!date.isValid() || !time.isValid())
        return qQNaN();
    constexpr qint64 unixEpochJulianDay = 2440588;
    return qreal((date.toJulianDay() - unixEpochJulianDay) * 86'400'000 +
                 time.msecsSinceStartOfDay());
}

// Labels that tell apart the ticks of the range shown.
QString timeFormat(qreal spanMsecs)
{
    if (spanMsecs > 2 * 86'400'000.0)
        return QStringLiteral("yyyy-MM-dd");
    if (spanMsecs > 60'000.0)
        return QStringLiteral("MM-dd HH:mm:ss");
    return QStringLiteral("HH:mm:ss.zzz");
}
} // namespace

TrendView::TrendView(TrendSource *source, TrendReducer *reducer, QWidget *parent)
    : QChartView(parent), source_(source), reducer_(reducer), timeAxis_(new QDateTimeAxis),
      readingAxis_(new QValueAxis)
{
    setFocusPolicy(Qt::StrongFocus);
    // The tooltip is asked for as the mouse rests over the plot with no button held.
    viewport()->setMouseTracking(true);
    chart()->legend()->setAlignment(Qt::AlignTop);
    chart()->addAxis(timeAxis_, Qt::AlignBottom);
    chart()->addAxis(readingAxis_, Qt::AlignLeft);
    timeAxis_->setTickCount(6);
    readingAxis_->setRange(0, 255);
    readingAxis_->setTickType(QValueAxis::TicksDynamic);
    readingAxis_->setTickAnchor(0);
    readingAxis_->setTickInterval(50);
    readingAxis_->setLabelFormat(QStringLiteral("%d"));
    readingAxis_->setTitleText(QStringLiteral("Reading"));
    for (int channel = 0; channel < TrendChannels::count; ++channel) {
        auto *series = new QLineSeries;
        series->setName(TrendChannels::name(channel));
        // One pixel wide: a thicker line is stroked as a path, many times slower to paint.
        QPen pen(TrendChannels::colors[channel], 1);
        pen.setCosmetic(true);
        series->setPen(pen);
        chart()->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(readingAxis_);
        series_ << series;
    }
}

void TrendView::logChanged(TrendSource::Change change)
{
    const qint64 oldFirst = first_;
    const qint64 oldLast = last_;
    first_ = source_->firstRowid();
    last_ = source_->lastRowid();
    reducer_->setExtent(first_, last_);
    if (change == TrendSource::Change::Replaced) {
        reducer_->forget();
        showAll();
    } else if (change == TrendSource::Change::Grown && to_ >= oldLast) {
        const bool wasWhole = from_ <= oldFirst || oldLast == 0;
        show(wasWhole ? first_ : from_ + (last_ - oldLast), last_);
    }
}

void TrendView::showAll()
{
    show(first_, last_);
}

void TrendView::zoom(double factor, double anchor)
{
    const double span = double(to_ - from_ + 1);
    const double newSpan = std::max(double(fewestShown), span / factor);
    const double anchorRow = double(from_) + anchor * span;
    const qint64 from = qint64(std::llround(anchorRow - anchor * newSpan));
    show(from, from + qint64(std::llround(newSpan)) - 1);
}

void TrendView::pan(double fraction)
{
    const qint64 shift = qint64(std::llround(fraction * double(to_ - from_ + 1)));
    show(from_ + shift, to_ + shift);
}

void TrendView::show(qint64 from, qint64 to)
{
    // The range keeps its width where it can and stays inside the log.
    const qint64 span = std::min(to - from, last_ - first_);
    from = std::clamp(from, first_, last_ - span);
    from_ = from;
    to_ = from + span;
    reload();
}

qreal TrendView::msecsOf(const QString &storedTime) const
{
    return utcMsecsOf(storedTime) - qreal(utcOffsetMs_);
}

void TrendView::reload()
{
    shown_.clear();
    const int columns = std::max(1, int(chart()->plotArea().width()));
    const std::optional<TrendRecord> first = source_->recordFrom(from_);
    const std::optional<TrendRecord> last = source_->recordUpTo(to_);
    // The axis tells local time; the range shown is taken to be in the zone of its first record.
    if (first)
        utcOffsetMs_ = qint64(fromStoredDateTime(first->dateTime).offsetFromUtc()) * 1000;

    Plot plot;
    if (first && last) {
        plot.firstTime = msecsOf(first->dateTime);
        plot.lastTime = msecsOf(last->dateTime);
        // A lone record stands in the middle of a second.
        if (!(plot.lastTime - plot.firstTime >= 1)) {
            plot.firstTime -= 500;
            plot.lastTime += 500;
        }
        if (to_ - from_ + 1 <= columns)
            plotRecords(plot);
        else
            plotColumns(reducer_->reduce(from_, to_, columns), plot);
    }
    if (looksDifferent(plot, plotted_)) {
        // Each change of a series' points or of the axis outlines every line anew, the most
        // costly part of a redraw; emptied first, the series are outlined once, with their new
        // points on the new axis.
        for (QLineSeries *series : series_) {
            series->clear();
            series->setPointsVisible(plot.pointsVisible);
        }
        if (plot.lastTime > plot.firstTime) {
            timeAxis_->setFormat(timeFormat(plot.lastTime - plot.firstTime));
            timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(plot.firstTime)),
                                QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(plot.lastTime))));
        }
        for (int channel = 0; channel < TrendChannels::count; ++channel)
            series_[channel]->replace(plot.points[channel]);
        plotted_ = std::move(plot);
    }
    emit shownChanged();
}

void TrendView::plotRecords(Plot &plot)
{
    plot.pointsVisible = true;
    for (const TrendRecord &record : source_->records(from_, to_)) {
        const qreal time = msecsOf(record.dateTime);
        if (qIsNaN(time))
            continue;
        shown_.append({time, record.rowid});
        for (int channel = 0; channel < TrendChannels::count; ++channel) {
            bool isNumber = false;
            const int reading = record.readings[channel].toInt(&isNumber);
            if (isNumber)
                plot.points[channel].append({time, qreal(reading)});
        }
    }
}

void TrendView::plotColumns(const QList<TrendColumn> &columns, Plot &plot)
{
    // Each column is a stroke from its lowest reading to its highest, at its first record's time.
    for (const TrendColumn &column : columns) {
        const qreal time = column.firstRowid ? msecsOf(column.firstDateTime) : qQNaN();
        if (qIsNaN(time))
            continue;
        shown_.append({time, *column.firstRowid});
        for (int channel = 0; channel < TrendChannels::count; ++channel) {
            const ReadingSpan &span = column.spans[channel];
            if (span.isEmpty())
                continue;
            plot.points[channel].append({time, qreal(span.min)});
            plot.points[channel].append({time, qreal(span.max)});
        }
    }
    // Each point costs Qt Charts an outline and a stroke at every scroll, so those that the line
    // through their neighbours passes near are left out: within a pixel of their reading, and
    // within a column and a half of their time, for a column's records spread over its whole
    // width though its stroke stands at the first. A steep run of columns becomes one stroke.
    const QRectF area = chart()->plotArea();
    if (area.isEmpty())
        return;
    const QSizeF near(1.5 * (plot.lastTime - plot.firstTime) / area.width(), 255 / area.height());
    for (QList<QPointF> &points : plot.points)
        points = thinnedLine(points, near);
}

bool TrendView::looksDifferent(const Plot &next, const Plot &now) const
{
    // Near enough is the same picture: while a long log is followed, most new records move
    // nothing by half a pixel. A comparison with NaN, of an empty range, counts as a move.
    if (next.pointsVisible != now.pointsVisible)
        return true;
    const QRectF area = chart()->plotArea();
    const qreal nextScale = area.width() / (next.lastTime - next.firstTime);
    const qreal nowScale = area.width() / (now.lastTime - now.firstTime);
    const auto moved = [&](qreal nextTime, qreal nowTime) {
        return !(qAbs((nextTime - next.firstTime) * nextScale -
                      (nowTime - now.firstTime) * nowScale) < 0.5);
    };
    if (moved(next.lastTime, now.lastTime))
        return true;
    const qreal readingScale = area.height() / 255;
    for (int channel = 0; channel < TrendChannels::count; ++channel) {
        const QList<QPointF> &nextPoints = next.points[channel];
        const QList<QPointF> &nowPoints = now.points[channel];
        if (nextPoints.size() != nowPoints.size())
            return true;
        for (qsizetype i = 0; i < nextPoints.size(); ++i) {
            if (moved(nextPoints[i].x(), nowPoints[i].x()) ||
                qAbs(nextPoints[i].y() - nowPoints[i].y()) * readingScale >= 0.5)
                return true;
        }
    }
    return false;
}

double TrendView::plotFraction(const QPointF &position) const
{
    const QRectF plot = chart()->plotArea();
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
    default:
        QChartView::keyPressEvent(event);
    }
}

void TrendView::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoom(std::pow(zoomStep, steps), plotFraction(event->position()));
    event->accept();
}

void TrendView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragStart_ = event->pos();
        dragFrom_ = from_;
    }
    QChartView::mousePressEvent(event);
}

void TrendView::mouseMoveEvent(QMouseEvent *event)
{
    if (dragStart_) {
        const double moved =
            (event->pos().x() - dragStart_->x()) / std::max(1.0, chart()->plotArea().width());
        const qint64 shift = qint64(std::llround(-moved * double(to_ - from_ + 1)));
        show(dragFrom_ + shift, dragFrom_ + shift + (to_ - from_));
    }
    QChartView::mouseMoveEvent(event);
}

void TrendView::mouseReleaseEvent(QMouseEvent *event)
{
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
    reload();
}

void TrendView::showRecordAt(const QPoint &position, const QPoint &globalPosition)
{
    if (shown_.isEmpty() || !chart()->plotArea().contains(position)) {
        QToolTip::hideText();
        return;
    }
    const qreal time = chart()->mapToValue(position, series_.front()).x();
    const auto after = std::lower_bound(shown_.cbegin(), shown_.cend(), time,
                                        [](const Shown &shown, qreal t) { return shown.time < t; });
    const bool beforeIsNearer =
        after == shown_.cend() ||
        (after != shown_.cbegin() && time - std::prev(after)->time < after->time - time);
    const auto nearest = beforeIsNearer ? std::prev(after) : after;
    const std::optional<TrendRecord> record = source_->recordFrom(nearest->rowid);
    if (!record)
        return;
    QStringList lines{QStringLiteral("Serial %1, %2").arg(record->serial, record->dateTime)};
    for (int channel = 0; channel < TrendChannels::count; ++channel)
        lines << QStringLiteral("%1: %2").arg(TrendChannels::name(channel),
                                              record->readings[channel]);
    QToolTip::showText(globalPosition, lines.join(u'\n'), this);
}
