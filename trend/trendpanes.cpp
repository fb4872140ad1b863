/*
 * Builds a stack of charts over one time range and shares value axes among the channels by unit.
 * The constructor and arrange() both go through make(), which fills axes_, panes_ and indexOf_: a
 * channel leads by indexOf_ to its axis, and the axis by its pane index to its chart, so the three
 * must change together. Afterwards fit() sets the value ranges, setTimeRange() the time axes and
 * their ticks, and layOut() lines up the plots. The number of time ticks rests on the first plot's
 * width when setTimeRange() runs, so a layout that changes the width counts only from the next
 * call.
 */
#include "trend/trendpanes.h"

#include "trend/timeticks.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {
// About this many pixels a tick label of the time axis.
constexpr int tickSpacing = 130;
// A step between the count axis's ticks that gives about five of them.
double countStep(double span)
{
    for (const double step : {1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0}) {
        // The smallest step that leaves at most six intervals: a span of 22 passes over 2 (11
        // intervals) and takes 5 (4.4).
        if (span / step <= 6)
            return step;
    }
    return 100;
}

// A step of 1, 2, 2.5 or 5 times a power of ten between a value axis's ticks that gives about
// five of them, and the decimals that tell its ticks apart.
std::pair<double, int> valueStep(double span)
{
    // The span must be above zero, as its logarithm is taken. A span of 2 gives rough 0.4, power
    // -1 and magnitude 0.1; 0.25 is too small, so the step is 0.5 with one decimal.
    const double rough = span / 5;
    const int power = int(std::floor(std::log10(rough)));
    const double magnitude = std::pow(10.0, power);
    for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
        // 2.5 needs one decimal more than the others: a span of 12 gives a step of 2.5, which
        // whole numbers could not label.
        if (mantissa * magnitude >= rough)
            return {mantissa * magnitude, std::max(0, -power + (mantissa == 2.5 ? 1 : 0))};
    }
    // Reached when rough is over five magnitudes: a span of 0.3 gives rough 0.06 and magnitude
    // 0.01, so the step is 0.1, with one decimal fewer than the magnitude has.
    return {10 * magnitude, std::max(0, -power - 1)};
}
} // namespace

TrendPanes::TrendPanes(QChart *first, const QString &countsTitle)
{
    // make() needs the first pane in the list. The channels have no units yet, so it finds one
    // axis for them all.
    panes_ << newPane(first);
    make(countsTitle);
}

// A chart owns the axes added to it, so they go with it.
TrendPanes::~TrendPanes()
{
    // The first pane is its view's; the others are this object's, in the view's scene.
    for (qsizetype pane = 1; pane < panes_.size(); ++pane)
        delete panes_[pane].chart;
}

TrendPanes::Pane TrendPanes::newPane(QChart *chart)
{
    chart->legend()->setAlignment(Qt::AlignTop);
    auto *time = new QDateTimeAxis;
    time->setLabelsVisible(false);
    chart->addAxis(time, Qt::AlignBottom);
    // What the time axis shows, its ticks at round times, the axis of ticks beside it does.
    time->setVisible(false);
    auto *ticks = new QCategoryAxis;
    // Puts each label at its category's end value, which is the tick's time, and not in the middle
    // of the category.
    ticks->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    ticks->setLabelsVisible(false);
    chart->addAxis(ticks, Qt::AlignBottom);
    return {chart, time, ticks};
}

// The chart must be one of panes(): the search's result is used as found.
QDateTimeAxis *TrendPanes::timeAxisOf(const QChart *pane) const
{
    const auto found = std::find_if(panes_.cbegin(), panes_.cend(),
                                    [&](const Pane &each) { return each.chart == pane; });
    return found->time;
}

QList<QValueAxis *> TrendPanes::all() const
{
    QList<QValueAxis *> axes;
    for (const Axis &each : axes_)
        axes << each.axis;
    return axes;
}

QList<QChart *> TrendPanes::panes() const
{
    QList<QChart *> charts;
    for (const Pane &each : panes_)
        charts << each.chart;
    return charts;
}

void TrendPanes::arrange(const Channels &channels, const QString &countsTitle)
{
    // Removing an axis from its chart hands it back to the caller, hence the delete.
    for (const Axis &each : std::as_const(axes_)) {
        panes_[each.pane].chart->removeAxis(each.axis);
        delete each.axis;
    }
    axes_.clear();
    // The first pane outlives the rebuilding, so its time axis can carry the range across.
    const QDateTimeAxis *time = panes_.front().time;
    // Read before the panes go, since timeAxis() is the bottom pane's.
    const bool timesTold = timeAxis()->labelsVisible();
    while (panes_.size() > 1)
        delete panes_.takeLast().chart;
    // Must be set before make(), which reads the units from it.
    channels_ = channels;
    make(countsTitle);
    // New panes show the range of the first.
    setTimeRange(time->min(), time->max());
    setTimeLabelsVisible(timesTold);
}

void TrendPanes::make(const QString &countsTitle)
{
    countsTitle_ = countsTitle;
    for (int line = 0; line < TrendChannels::count; ++line) {
        const QString &unit = channels_[line].unit;
        const auto found = std::find_if(axes_.cbegin(), axes_.cend(),
                                        [&](const Axis &each) { return each.unit == unit; });
        // For a new unit this is the size of axes_, the very index its axis gets when appended
        // below. Units A, B, A, C give 0, 1, 0, 2, and C opens the second pane.
        indexOf_[line] = found - axes_.cbegin();
        if (found != axes_.cend())
            continue;
        const qsizetype pane = axes_.size() / 2;
        if (pane == panes_.size()) {
            auto *chart = new QChart;
            // The first chart must be in a scene by the time a third unit appears.
            panes_.front().chart->scene()->addItem(chart);
            panes_ << newPane(chart);
        }
        auto *axis = new QValueAxis;
        axis->setTickType(QValueAxis::TicksDynamic);
        // Ticks stand at multiples of the interval, whatever the ends of the range.
        axis->setTickAnchor(0);
        axis->setTickInterval(50);
        // Stays for counts, whose steps are whole numbers; fit() sets another format for axes with
        // a unit.
        axis->setLabelFormat(QStringLiteral("%d"));
        axis->setRange(0, 255);
        axis->setTitleText(unit.isEmpty() ? countsTitle : unit);
        // One grid a pane: the lines of its two axes would cross each other.
        axis->setGridLineVisible(axes_.size() % 2 == 0);
        panes_[pane].chart->addAxis(axis, axes_.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        axes_ << Axis{unit, axis, pane, std::nullopt};
    }
}

void TrendPanes::setTimeRange(const QDateTime &from, const QDateTime &to)
{
    const qint64 first = from.toMSecsSinceEpoch();
    const qint64 last = to.toMSecsSinceEpoch();
    // A plot 1000 pixels wide allows 7 ticks; a narrow one, or one with no width yet, still allows
    // 2.
    const int most = std::max(2, int(panes_.front().chart->plotArea().width()) / tickSpacing);
    const QList<TimeTick> ticks = timeTicks(first, last, most, QTimeZone::systemTimeZone());
    for (const Pane &each : std::as_const(panes_)) {
        each.time->setRange(from, to);
        for (const QString &label : each.ticks->categoriesLabels())
            each.ticks->remove(label);
        // The first category starts here and each later one where the last ended, so ticks must
        // come in rising order to be added.
        each.ticks->setStartValue(double(first));
        // Milliseconds since the epoch, so that the ticks line up with the date axis.
        each.ticks->setRange(double(first), double(last));
        // The axis tells its categories apart by their labels: one that recurs, as the same
        // hour on the next day, is told apart by a mark of no width.
        QStringList labels;
        for (const TimeTick &tick : ticks) {
            QString label = tick.label;
            while (labels.contains(label))
                label += QChar(0x200B);
            labels << label;
            each.ticks->append(label, double(tick.msecs));
        }
    }
}

void TrendPanes::setTimeLabelsVisible(bool visible)
{
    for (const Pane &each : std::as_const(panes_)) {
        // newPane() hides this axis, but its flag is what arrange() reads to restore the labels.
        each.time->setLabelsVisible(visible && each.chart == panes_.back().chart);
        each.ticks->setLabelsVisible(visible && each.chart == panes_.back().chart);
    }
}

void TrendPanes::layOut(const QRectF &area)
{
    if (panes_.size() == 1)
        return;
    const double height = area.height() / panes_.size();
    double left = area.left();
    double right = area.right();
    for (qsizetype pane = 0; pane < panes_.size(); ++pane) {
        QChart *chart = panes_[pane].chart;
        chart->setGeometry(QRectF(area.left(), area.top() + pane * height, area.width(), height));
        // Laid out on its own first, for the room its axes take.
        chart->setPlotArea(QRectF());
        // Forces the layout now, so that the plot area read next is the one for this geometry.
        chart->layout()->invalidate();
        chart->layout()->activate();
        // Takes the innermost edges: plots from 55 to 760 and from 40 to 700 both end up from 55
        // to 700. A second loop applies them, as they are known only once every pane is measured.
        left = std::max(left, chart->plotArea().left());
        right = std::min(right, chart->plotArea().right());
    }
    for (const Pane &each : std::as_const(panes_)) {
        const QRectF own = each.chart->plotArea();
        each.chart->setPlotArea(QRectF(left, own.top(), right - left, own.height()));
    }
}

QRectF TrendPanes::plotArea() const
{
    const QRectF top = panes_.front().chart->plotArea();
    if (panes_.size() == 1)
        return top;
    const QChart *last = panes_.back().chart;
    // A plot area is in its own chart's coordinates, so panes can be joined only after mapping to
    // the scene.
    const QPointF bottom = last->mapToScene(last->plotArea().bottomRight());
    return QRectF(panes_.front().chart->mapToScene(top.topLeft()), bottom);
}

void TrendPanes::fit(const std::array<ValueRange, TrendChannels::count> &reached,
                     const std::array<bool, TrendChannels::count> &shown)
{
    for (qsizetype index = 0; index < axes_.size(); ++index) {
        // Both ranges start empty, and including an empty range changes nothing, so a channel
        // without readings does not disturb the others.
        ValueRange range;
        ValueRange fallback;
        bool anyShown = false;
        for (int line = 0; line < TrendChannels::count; ++line) {
            if (indexOf_[line] != index || !shown[line])
                continue;
            anyShown = true;
            range.include(reached[line]);
            fallback.include(channels_[line].ofAllReadings);
        }
        QValueAxis *axis = axes_[index].axis;
        // The one axis of a log read as counts stays when all its lines are hidden, as it
        // always has.
        axis->setVisible(anyShown || axes_.size() == 1);
        // With no reading in sight the axis spans what its shown channels could give, and with
        // none shown, 0 to 255.
        if (range.isEmpty())
            range = fallback.isEmpty() ? ValueRange{0, 255} : fallback;
        const bool counts = axes_[index].unit.isEmpty();
        const double span = range.max - range.min;
        // Keeps the range wider than zero even for a flat line: a constant 20 with a unit gets 19
        // to 21, and a constant 0 gets a millionth either side. Counts from 100 to 120 get the
        // least margin of 1, so 99 to 121.
        const double margin = counts     ? std::max(1.0, span * 0.05)
                              : span > 0 ? span * 0.05
                                         : std::max(std::abs(range.max) * 0.05, 1e-6);
        // The operator's range is taken as it is, without a margin.
        const std::optional<ValueRange> &own = axes_[index].ownRange;
        const double min = own ? own->min : range.min - margin;
        const double max = own ? own->max : range.max + margin;
        // The same input gives exactly the same ends, so comparing for equality is enough.
        if (min == axis->min() && max == axis->max())
            continue;
        if (counts) {
            axis->setTickInterval(countStep(max - min));
        } else {
            const auto [step, decimals] = valueStep(max - min);
            axis->setTickInterval(step);
            axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
        }
        axis->setRange(min, max);
    }
}

// Only stores the range; the axis moves at the next fit(). An axis not in the list changes
// nothing.
void TrendPanes::setOwnRange(QValueAxis *axis, const ValueRange &range)
{
    for (Axis &each : axes_) {
        if (each.axis == axis)
            each.ownRange = range;
    }
}

// The axes keep their present ranges until fit() runs again.
void TrendPanes::clearOwnRanges()
{
    for (Axis &each : axes_)
        each.ownRange.reset();
}

// The left axis comes before the right, as make() appends them; a chart that is no pane gives an
// empty list.
QList<QValueAxis *> TrendPanes::axesOf(const QChart *pane) const
{
    QList<QValueAxis *> axes;
    for (const Axis &each : axes_) {
        if (panes_[each.pane].chart == pane)
            axes.append(each.axis);
    }
    return axes;
}
