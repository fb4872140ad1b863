#include "acquisition/channelreadings.h"

void ChannelReadings::setReadingText(ChannelIndex channel, const QString &text)
{
    if (readings_[channel] == text)
        return;
    readings_[channel] = text;
    emit readingChanged(channel, text);
}

void ChannelReadings::showValue(ChannelIndex channel, uchar code)
{
    setReadingText(channel, working_[channel] ? QString::number(code) : QStringLiteral("0"));
}

void ChannelReadings::setWorking(ChannelIndex channel, bool working)
{
    if (working_[channel] == working)
        return;
    working_[channel] = working;
    emit workingChanged(channel, working);
}
