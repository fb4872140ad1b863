#pragma once

#include "trend/channels.h"

#include <QList>
#include <QString>

#include <array>
#include <limits>
#include <optional>

class QCategoryAxis;
class QChart;
class QDateTimeAxis;
class QDateTime;
class QRectF;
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

// The trend's panes and value axes. Each unit its channels are drawn in has a value axis
// titled with the unit, two units to a pane, on its left and its right, in the order of their
// channels; uncalibrated channels share one axis of counts. A third unit and on stack more
// panes below the first, each a chart of its own in the first one's scene with a time axis
// over the same range, their plots one above the other at the same left and right, the times
// told under the bottom one. With one pane the first chart lies as its view lays it out.
class TrendPanes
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

    // One pane, `first`, with an axis of counts titled `countsTitle` for every channel.
    TrendPanes(QChart *first, const QString &countsTitle);
    ~TrendPanes();
    TrendPanes(const TrendPanes &) = delete;
    TrendPanes &operator=(const TrendPanes &) = delete;

    bool isArrangedFor(const Channels &channels, const QString &countsTitle) const
    {
        return channels == channels_ && countsTitle == countsTitle_;
    }
    // Gives each channel the axis of its unit, making the axes and the panes after the first
    // anew: the channels' series, which must be in no pane while this runs, are to be put in
    // theirs.
    void arrange(const Channels &channels, const QString &countsTitle);
    QChart *paneOf(int channel) const { return panes_[axes_[indexOf_[channel]].pane].chart; }
    QValueAxis *axisOf(int channel) const { return axes_[indexOf_[channel]].axis; }
    QDateTimeAxis *timeAxisOf(const QChart *pane) const;
    QString unitOf(int channel) const { return channels_[channel].unit; }
    // The first axis, on the left of the first pane.
    QValueAxis *first() const { return axes_.front().axis; }
    QList<QValueAxis *> all() const;
    QList<QChart *> panes() const;
    // The bottom pane's time axis, whose labels tell the times.
    QDateTimeAxis *timeAxis() const { return panes_.back().time; }

    // Spans each axis over what its shown channels reach, with a margin; an axis none of whose
    // channels is shown is hidden.
    void fit(const std::array<ValueRange, TrendChannels::count> &reached,
             const std::array<bool, TrendChannels::count> &shown);
    // The operator's own range of the axis, which fit() keeps to from then on, till
    // clearOwnRanges() or a new arrangement.
    void setOwnRange(QValueAxis *axis, const ValueRange &range);
    void clearOwnRanges();
    // The value axes of one pane.
    QList<QValueAxis *> axesOf(const QChart *pane) const;
    // Each pane's lines are drawn on its time axis, and its ticks (timeTicks(), at round times,
    // the date where the day changes) shown on an axis of ticks beside it.
    void setTimeRange(const QDateTime &from, const QDateTime &to);
    void setTimeLabelsVisible(bool visible);
    // Stacks the panes over `area` of the scene, an equal height each, and puts their plots at
    // the same left and right: where the widest axes leave room.
    void layOut(const QRectF &area);
    // The plots of all panes, from the top of the first to the bottom of the last, in the
    // scene's coordinates.
    QRectF plotArea() const;

private:
    struct Pane {
        QChart *chart;
        QDateTimeAxis *time;
        QCategoryAxis *ticks;
    };
    struct Axis {
        QString unit;
        QValueAxis *axis;
        qsizetype pane;
        std::optional<ValueRange> ownRange;
    };
    void make(const QString &countsTitle);
    Pane newPane(QChart *chart);

    Channels channels_;
    QString countsTitle_;
    std::array<qsizetype, TrendChannels::count> indexOf_{};
    QList<Pane> panes_;
    QList<Axis> axes_;
};
