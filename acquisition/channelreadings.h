#pragma once

#include "acquisition/channel.h"

#include <QObject>
#include <QString>

using Readings = PerChannel<QString>;

// What the dashboard shows and the operator ticks: the eight reading texts and the eight
// working ticks. Starts empty at each dashboard load.
class ChannelReadings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &readingText(Channel channel) const { return readings_[channel]; }
    const Readings &readings() const { return readings_; }
    // A text set here counts as a reading.
    void setReadingText(Channel channel, const QString &text);
    // A value received for the channel: its decimal code on a working channel, "0" on any other.
    void showValue(Channel channel, uchar code);
    // Whether the channel's text is a reading: not the "0" shown for a value received while the
    // channel was not working. A channel keeps its last text when its tick changes, so this
    // changes with the next value received.
    bool isReading(Channel channel) const { return isReading_[channel]; }

    bool isWorking(Channel channel) const { return working_[channel]; }
    void setWorking(Channel channel, bool working);

signals:
    // The text or whether it is a reading changed.
    void readingChanged(Channel channel, const QString &text);
    void workingChanged(Channel channel, bool working);

private:
    void show(Channel channel, const QString &text, bool isReading);

    Readings readings_;
    PerChannel<bool> isReading_ = PerChannel<bool>::filled(true);
    PerChannel<bool> working_;
};
