#include "logging/channelsettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

QString roundedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // The 15 significant digits d0 d1 ... d14 of 0.d0d1...d14 times ten to the power `point`.
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(value));
    std::string digits{scientific[0]};
    digits.append(scientific + 2, 14);
    int point = std::atoi(scientific + 17) + 1;

    // Kept: the digits up to the last decimal; the first one dropped rounds them, half away
    // from zero (on the magnitude: up), carrying on to the left.
    const int kept = point + decimals;
    if (kept < 0) {
        digits.clear();
    } else if (kept < int(digits.size())) {
        const bool up = digits[std::size_t(kept)] >= '5';
        digits.resize(std::size_t(kept));
        for (int i = kept - 1; up && i >= -1; --i) {
            if (i == -1) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else if (digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
            } else {
                ++digits[std::size_t(i)];
                break;
            }
        }
    }

    // Laid out in fixed notation; digit i stands for ten to the power point - 1 - i.
    const auto digitAt = [&](int i) {
        return i >= 0 && i < int(digits.size()) ? digits[std::size_t(i)] : '0';
    };
    std::string text = point > 0 ? std::string() : std::string("0");
    for (int i = 0; i < point; ++i)
        text += digitAt(i);
    if (decimals > 0)
        text += '.';
    for (int i = point; i < point + decimals; ++i)
        text += digitAt(i);
    if (value < 0 && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
    return QString::fromStdString(text);
}

ChannelSettings ChannelSettings::defaults(Channel channel)
{
    ChannelSettings settings;
    settings.name = channel.defaultName();
    return settings;
}

QString ChannelSettings::label() const
{
    return isCalibrated() ? QStringLiteral("%1 (%2)").arg(name, unit) : name;
}

std::optional<double> ChannelSettings::valueOf(const QString &rawText) const
{
    bool ok = false;
    const double raw = rawText.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (isCalibrated())
        return calibration->valueOf(raw);
    return raw;
}

std::optional<double> ChannelSettings::shownValue(const QString &rawText) const
{
    const std::optional<double> value = valueOf(rawText);
    if (!ticked || !value)
        return std::nullopt;
    if (!isCalibrated())
        return value;
    return roundedText(*value, decimals).toDouble();
}

QString ChannelSettings::shownText(const QString &rawText) const
{
    if (!isCalibrated())
        return rawText;
    const std::optional<double> value = valueOf(rawText);
    if (!value)
        return rawText;
    return ticked ? roundedText(*value, decimals) : QString();
}

bool ChannelSettings::isBeyondLimits(const QString &rawText) const
{
    const std::optional<double> value = shownValue(rawText);
    return value && ((lowLimit && *value < *lowLimit) || (highLimit && *value > *highLimit));
}

ChannelSettingsSet defaultChannelSettings()
{
    ChannelSettingsSet set;
    for (Channel channel : Channel::all())
        set[channel] = ChannelSettings::defaults(channel);
    return set;
}
