#include "trend/plotgaps.h"

#include <algorithm>
#include <vector>

namespace {
// A pause is a gap once it is this many sample periods longer than its step's records take, and
// never under a second: a unit's bursts and the writer's groups come closer than that.
constexpr double gapPeriods = 5;
constexpr double shortestGapMs = 1000;

// Most steps are of steady logging, so the median of their periods is the log's own.
double samplePeriod(const QList<PlotStep> &steps)
{
    std::vector<double> periods;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i)
        periods.push_back((steps[i + 1].msecs - steps[i].msecs) / double(steps[i].records));
    if (periods.empty())
        return 0;
    const auto middle = periods.begin() + qsizetype(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return *middle;
}
} // namespace

QList<qsizetype> gapsAfter(const QList<PlotStep> &steps)
{
    const double period = samplePeriod(steps);
    const double longest = std::max(shortestGapMs, gapPeriods * period);
    QList<qsizetype> gaps;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const PlotStep &step = steps[i];
        const bool rowidsMissing = step.records < step.lastRowid - step.firstRowid + 1 ||
                                   steps[i + 1].firstRowid > step.lastRowid + 1;
        const double pause = steps[i + 1].msecs - step.msecs - double(step.records) * period;
        // A clock set back: the line would run back over what it drew.
        const bool backwards = steps[i + 1].msecs < step.msecs;
        if (rowidsMissing || backwards || pause > longest)
            gaps.append(i);
    }
    return gaps;
}
