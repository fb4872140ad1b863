#pragma once

#include <QObject>
#include <QString>

#include <array>

// A channel number as the wire, the check boxes and the reading labels use it: index 0 is the
// channel captioned "Channel8" and "Sensor 8", indexes 1 to 7 carry their own digit on screen.
using ChannelIndex = int;
constexpr int channelCount = 8;

// The number a channel carries on screen, in its captions and the log's columns and fields.
constexpr int screenNumber(ChannelIndex channel)
{
    return channel == 0 ? channelCount : channel;
}

// The channel that carries `number` (1 to 8) on screen.
constexpr ChannelIndex channelOfScreenNumber(int number)
{
    return number == channelCount ? 0 : number;
}

using Readings = std::array<QString, channelCount>;

// What the dashboard shows and the operator ticks: the eight reading texts and the eight
// working ticks. Starts empty at each dashboard load.
class ChannelReadings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &readingText(ChannelIndex channel) const { return readings_[channel]; }
    const Readings &readings() const { return readings_; }
    // A text set here counts as a reading.
    void setReadingText(ChannelIndex channel, const QString &text);
    // A value received for the channel: its decimal code on a working channel, "0" on any other.
    void showValue(ChannelIndex channel, uchar code);
    // Whether the channel's text is a reading: not the "0" shown for a value received while the
    // channel was not working. A channel keeps its last text when its tick changes, so this
    // changes with the next value received.
    bool isReading(ChannelIndex channel) const { return isReading_[channel]; }

    bool isWorking(ChannelIndex channel) const { return working_[channel]; }
    void setWorking(ChannelIndex channel, bool working);

signals:
    // The text or whether it is a reading changed.
    void readingChanged(ChannelIndex channel, const QString &text);
    void workingChanged(ChannelIndex channel, bool working);

private:
    void show(ChannelIndex channel, const QString &text, bool isReading);

    Readings readings_;
    std::array<bool, channelCount> isReading_ = {true, true, true, true, true, true, true, true};
    std::array<bool, channelCount> working_{};
};
