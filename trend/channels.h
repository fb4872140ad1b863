#pragma once

#include "logging/logfile.h"

#include <QColor>
#include <QString>

#include <array>

// The eight channels as the dashboard shows them, "Sensor 1" to "Sensor 8", each with the colour
// of its line in the trend.
namespace TrendChannels {

inline constexpr int count = 8;

// Distinct in hue and lightness, so neighbours stay apart on a white plot and in print.
inline constexpr std::array<QColor, count> colors = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
};

// 0 for "Sensor 1".
inline QString name(int channel)
{
    return QStringLiteral("Sensor %1").arg(channel + 1);
}

// What the legend and the readouts call a channel: its name, and its unit where it has one.
inline QString label(const QString &name, const QString &unit = {})
{
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

// The log's field of the channel: the fields after "Serial" and "Date/Time" run in the
// dashboard's order.
inline QString field(int channel)
{
    return LogFile::fieldNames().at(2 + channel);
}

} // namespace TrendChannels
