#include "logging/channelsettings.h"

#include <cmath>

QString ChannelSettings::defaultName(ChannelIndex channel)
{
    return QStringLiteral("Sensor %1").arg(screenNumber(channel));
}

ChannelSettings ChannelSettings::defaults(ChannelIndex channel)
{
    ChannelSettings settings;
    settings.name = defaultName(channel);
    return settings;
}

std::optional<double> ChannelSettings::valueOf(const QString &rawText) const
{
    bool ok = false;
    const double raw = rawText.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (calibration && calibration->isValid())
        return calibration->valueOf(raw);
    return raw;
}

QString ChannelSettings::shownText(const QString &rawText) const
{
    if (!calibration || !calibration->isValid())
        return rawText;
    const std::optional<double> value = valueOf(rawText);
    if (!value)
        return rawText;
    QString text = QString::number(*value, 'f', decimals);
    // A value that rounds to nothing shows no sign: "-0.0" would read as a reading below zero.
    if (text.startsWith(u'-') && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

bool ChannelSettings::isBeyondLimits(const QString &rawText) const
{
    const std::optional<double> value = valueOf(rawText);
    return value && ((lowLimit && *value < *lowLimit) || (highLimit && *value > *highLimit));
}

ChannelSettingsSet defaultChannelSettings()
{
    ChannelSettingsSet set;
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        set[channel] = ChannelSettings::defaults(channel);
    return set;
}
