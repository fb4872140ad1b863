#include "acquisition/channelreadings.h"

void ChannelReadings::setReadingText(Channel channel, const QString &text)
{
    show(channel, text, true);
}

void ChannelReadings::showValue(Channel channel, uchar code)
{
    if (working_[channel])
        show(channel, QString::number(code), true);
    else
        show(channel, QStringLiteral("0"), false);
}

void ChannelReadings::show(Channel channel, const QString &text, bool isReading)
{
    if (readings_[channel] == text && isReading_[channel] == isReading)
        return;
    readings_[channel] = text;
    isReading_[channel] = isReading;
    emit readingChanged(channel, text);
}

void ChannelReadings::setWorking(Channel channel, bool working)
{
    if (working_[channel] == working)
        return;
    working_[channel] = working;
    emit workingChanged(channel, working);
}
