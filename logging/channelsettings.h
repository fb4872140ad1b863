#pragma once

#include "acquisition/channelreadings.h"

#include <QString>

#include <array>
#include <optional>

// A straight line through two points, raw reading r1 -> value v1 and r2 -> v2, that turns a
// channel's raw count into a value in its unit.
struct Calibration {
    double raw1 = 0;
    double value1 = 0;
    double raw2 = 255;
    double value2 = 255;

    // Two points on one raw reading make no line.
    bool isValid() const { return raw1 != raw2; }
    double valueOf(double raw) const
    {
        return value1 + (raw - raw1) * (value2 - value1) / (raw2 - raw1);
    }
    bool operator==(const Calibration &) const = default;
};

// A value as a person reads it, in the text that shows it: the decimal number to 15 significant
// digits, rounded half away from zero to `decimals` decimals, as spreadsheets do and as the
// README's query does with SQLite's round(). Reading the binary value as it lies would round
// 0.105 (stored as 0.10499999...) down where a person, and the query, round it up. A value that
// rounds to nothing shows no sign: "-0.0" would read as a reading below zero.
QString roundedText(double value, int decimals);

// One channel as the operator set it up: its name, unit, calibration, the decimals its value
// shows and its alarm limits, and the text that a raw reading shows under them. The defaults
// show the raw count under the channel's own caption, as the dashboard always has.
struct ChannelSettings {
    static constexpr int maxDecimals = 6;

    QString name;
    QString unit = defaultUnit();
    std::optional<Calibration> calibration; // none: the raw count is the value
    int decimals = 0;
    // A value below low or above high is an alarm; each limit is in the channel's unit.
    std::optional<double> lowLimit;
    std::optional<double> highLimit;
    // Whether the channel is ticked as working. An unticked channel's field holds 0 at every
    // record, which is no reading; what the operator set up leaves this true, the dashboard's
    // ticks set it for the log.
    bool ticked = true;
    // An alarm ends once the value is back inside its limit by the deadband (in the unit), so
    // that a reading that wavers on a limit does not start alarm after alarm; it starts once
    // the value has been beyond the limit for the delay.
    double deadband = 0;
    double delaySeconds = 0;
    // A ticked channel that receives nothing for so long while the port receives is stale.
    std::optional<double> staleSeconds;

    static QString defaultUnit() { return QStringLiteral("\u00b0C"); }
    static ChannelSettings defaults(Channel channel);

    bool isCalibrated() const { return calibration && calibration->isValid(); }
    // The channel as a heading names it: "Boiler (°C)", or the name alone for a raw count,
    // which has no unit.
    QString label() const;
    // The value of a raw reading text ("150"), unrounded; none for an empty or unreadable one.
    std::optional<double> valueOf(const QString &rawText) const;
    // Whether a stored reading text is a reading: a number, on a ticked channel.
    bool isReading(const QString &rawText) const { return ticked && valueOf(rawText); }
    // The value as shownText() shows it, which the alarm limits compare; none for no reading.
    std::optional<double> shownValue(const QString &rawText) const;
    // What the channel shows for a raw reading text: the text itself while uncalibrated, else
    // the calibrated value with its decimals, or nothing for no reading. Empty stays empty.
    QString shownText(const QString &rawText) const;
    bool isBeyondLimits(const QString &rawText) const;

    bool operator==(const ChannelSettings &) const = default;
};

using ChannelSettingsSet = PerChannel<ChannelSettings>;

// Every channel at its defaults: the raw view.
ChannelSettingsSet defaultChannelSettings();
