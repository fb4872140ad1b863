#pragma once

#include "logging/channelsettings.h"
#include "logging/logfile.h"

#include <QColor>
#include <QString>

#include <array>

// The trend's eight lines in the order the dashboard shows the channels, "Sensor 1" to
// "Sensor 8", each with its colour. A line is not a channel's index: channelOf() tells which
// channel it draws.
namespace TrendChannels {

inline constexpr int count = 8;

// Whether readings are told as values under the channel settings they were logged with (names,
// units, calibrated values), or as the raw counts of the table daq alone (--raw).
enum class ReadingsAs { Values, RawCounts };

// Distinct in hue and lightness, so neighbours stay apart on a white plot and in print.
inline constexpr std::array<QColor, count> colors = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
};

// Line 0 draws "Sensor 1".
inline constexpr Channel channelOf(int line)
{
    return Channel::all()[std::size_t(line)];
}

// One of the trend's lines: its place among them, by which the plot's arrays (a column's spans,
// the colours, the lines shown) are indexed, and the channel it draws, by which the channel
// settings are.
struct Line {
    int index = 0;
    Channel channel = Channel::ofIndex(0);
};

// The lines in their order, each knowing its channel.
inline constexpr std::array<Line, count> lines = [] {
    std::array<Line, count> all;
    for (int index = 0; index < count; ++index)
        all[index] = {index, channelOf(index)};
    return all;
}();

inline QString name(int line)
{
    return channelOf(line).defaultName();
}

// The log's field of the line's channel.
inline QString field(int line)
{
    return channelOf(line).fieldName();
}

// What the legend and the readouts call a channel: its name, and its unit where it has one.
inline QString label(const QString &name, const QString &unit = {})
{
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

inline bool isCalibrated(const ChannelSettings &settings)
{
    return settings.isCalibrated();
}

// The unit a channel's values are in: none for raw counts, which an uncalibrated channel shows.
inline QString valueUnit(const ChannelSettings &settings)
{
    return isCalibrated(settings) ? settings.unit : QString();
}

// "Boiler (°C)" for a calibrated channel, its name alone for one that shows counts: as the
// grid heads it.
inline QString label(const ChannelSettings &settings)
{
    return settings.label();
}

} // namespace TrendChannels
