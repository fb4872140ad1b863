/*
 * Groups the trend's channels by unit on shared value axes and scales each axis to the readings in
 * sight. make() builds the axes from the units in channels_ and notes in indexOf_ which place in
 * axes_ serves each channel; the constructor and arrange() both go through it. New axes stand at 0
 * to 255 until fit() walks the same tables and sets their range, tick step and labels.
 */
#include "trend/trendaxes.h"

#include <QChart>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {
// A step between the count axis's ticks that gives about five of them.
double countStep(double span)
{
    // With fit()'s margins, 0 to 255 spans 280.5: a step of 25 would give more than 11 intervals,
    // so 50 is taken. Spans over 300 fall through to 100.
    for (const double step : {1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0}) {
        if (span / step <= 6)
            return step;
    }
    return 100;
}

// A step of 1, 2, 2.5 or 5 times a power of ten between a value axis's ticks that gives about
// five of them, and the decimals that tell its ticks apart.
std::pair<double, int> valueStep(double span)
{
    // The span must be above zero for the logarithm to be finite; fit()'s margins see to that. A
    // span of 11 gives a rough step of 2.2 and magnitude 1, so 2.5 is taken, with one decimal.
    const double rough = span / 5;
    const int power = int(std::floor(std::log10(rough)));
    const double magnitude = std::pow(10.0, power);
    for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
        if (mantissa * magnitude >= rough)
            return {mantissa * magnitude, std::max(0, -power + (mantissa == 2.5 ? 1 : 0))};
    }
    // Reached when the rough step is over five magnitudes: a span of 0.3 gives 0.06 and magnitude
    // 0.01, so the step is 0.1, with one decimal.
    return {10 * magnitude, std::max(0, -power - 1)};
}
} // namespace

TrendAxes::TrendAxes(QChart *chart, const QString &countsTitle) : chart_(chart)
{
    make(countsTitle);
}

QList<QValueAxis *> TrendAxes::all() const
{
    QList<QValueAxis *> axes;
    for (const Axis &each : axes_)
        axes << each.axis;
    return axes;
}

bool TrendAxes::arrange(const Channels &channels, const QString &countsTitle)
{
    if (channels == channels_ && countsTitle == countsTitle_)
        return false;
    for (const Axis &each : std::as_const(axes_)) {
        // The chart gives up its ownership of an axis it removes, so the axis is deleted here.
        chart_->removeAxis(each.axis);
        delete each.axis;
    }
    axes_.clear();
    channels_ = channels;
    make(countsTitle);
    return true;
}

void TrendAxes::make(const QString &countsTitle)
{
    countsTitle_ = countsTitle;
    for (int channel = 0; channel < TrendChannels::count; ++channel) {
        const QString &unit = channels_[channel].unit;
        const auto found = std::find_if(axes_.cbegin(), axes_.cend(),
                                        [&](const Axis &each) { return each.unit == unit; });
        // Without a match this is axes_.size(), the place the new axis takes when appended below.
        // Units none, °C, none give 0, 1, 0.
        indexOf_[channel] = found - axes_.cbegin();
        if (found != axes_.cend())
            continue;
        auto *axis = new QValueAxis;
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setTickInterval(50);
        axis->setLabelFormat(QStringLiteral("%d"));
        axis->setRange(0, 255);
        axis->setTitleText(unit.isEmpty() ? countsTitle : unit);
        // One grid: the lines of every axis would cross each other.
        axis->setGridLineVisible(axes_.isEmpty());
        chart_->addAxis(axis, axes_.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        axes_ << Axis{unit, axis};
    }
}

void TrendAxes::fit(const std::array<ValueRange, TrendChannels::count> &reached,
                    const std::array<bool, TrendChannels::count> &shown)
{
    for (qsizetype index = 0; index < axes_.size(); ++index) {
        ValueRange range;
        ValueRange fallback;
        bool anyShown = false;
        for (int channel = 0; channel < TrendChannels::count; ++channel) {
            if (indexOf_[channel] != index || !shown[channel])
                continue;
            anyShown = true;
            range.include(reached[channel]);
            fallback.include(channels_[channel].ofAllReadings);
        }
        QValueAxis *axis = axes_[index].axis;
        // The axis of counts stays when all are hidden, as the plot's one axis always has.
        axis->setVisible(anyShown || axes_.size() == 1);
        // Shown channels without a reading in sight span all they could read; with none shown,
        // both ranges are empty and 0 to 255 stands in.
        if (range.isEmpty())
            range = fallback.isEmpty() ? ValueRange{0, 255} : fallback;
        const bool counts = axes_[index].unit.isEmpty();
        const double span = range.max - range.min;
        // A flat line still gets a span above zero: a steady 20 °C is drawn over 19 to 21, a
        // steady count of 100 over 99 to 101.
        const double margin = counts     ? std::max(1.0, span * 0.05)
                              : span > 0 ? span * 0.05
                                         : std::max(std::abs(range.max) * 0.05, 1e-6);
        const double min = range.min - margin;
        const double max = range.max + margin;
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
