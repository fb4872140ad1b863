#pragma once

#include "trend/channels.h"

#include <QList>
#include <QString>

#include <array>
#include <limits>

class QAbstractAxis;
class QChart;
class QValueAxis;

// The lowest and highest of some values; empty when none was included.
struct ValueRange {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return min > max; }
    bool operator==(const ValueRange &) const = default;
    void include(double value)
    {
        min = std::min(min, value);
        max = std::max(max, value);
    }
    void include(const ValueRange &other)
    {
        min = std::min(min, other.min);
        max = std::max(max, other.max);
    }
};

// The trend's value axes: one for each unit that its channels are drawn in, titled with the
// unit, on the left and the right in turn in the order of their channels; uncalibrated
// channels on one axis of counts.
class TrendAxes
{
public:
    // What a channel is drawn in: its unit, none for counts, and the values its raw readings
    // 0 to 255 give, which its axis spans while no reading of it is in sight.
    struct Drawn {
        QString unit;
        ValueRange ofAllReadings{0, 255};
        bool operator==(const Drawn &) const = default;
    };
    using Channels = std::array<Drawn, TrendChannels::count>;

    // One axis of counts titled `countsTitle`, for every channel.
    TrendAxes(QChart *chart, const QString &countsTitle);
    TrendAxes(const TrendAxes &) = delete;
    TrendAxes &operator=(const TrendAxes &) = delete;

    // Gives each channel the axis of its unit. True when the axes were made anew: the channels'
    // series are to be attached to them again.
    bool arrange(const Channels &channels, const QString &countsTitle);
    QValueAxis *axisOf(int channel) const { return axes_[indexOf_[channel]].axis; }
    QString unitOf(int channel) const { return channels_[channel].unit; }
    // The first axis, on the left.
    QValueAxis *first() const { return axes_.front().axis; }
    QList<QValueAxis *> all() const;

    // Spans each axis over what its shown channels reach, with a margin; an axis none of whose
    // channels is shown is hidden.
    void fit(const std::array<ValueRange, TrendChannels::count> &reached,
             const std::array<bool, TrendChannels::count> &shown);

private:
    struct Axis {
        QString unit;
        QValueAxis *axis;
    };
    void make(const QString &countsTitle);

    QChart *chart_;
    Channels channels_;
    QString countsTitle_;
    std::array<qsizetype, TrendChannels::count> indexOf_{};
    QList<Axis> axes_;
};
