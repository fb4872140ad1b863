#pragma once

#include "logging/alarm.h"
#include "logging/alarmevent.h"
#include "logging/channelsettings.h"

#include <QString>

// The words for an alarm and its steps, by the channels' names, units and decimals: one
// wording for the window, the desktop's notification and the standard error.
namespace AlarmText {

// What is wrong: "Boiler above 90 °C", "Tank below 10 %", "Sensor 3 stale",
// "Serial port 1 lost".
QString title(AlarmEvent::Kind kind, std::optional<Channel> channel,
              const ChannelSettingsSet &settings);
QString title(const Alarm &alarm, const ChannelSettingsSet &settings);
// A value in its channel's unit with its decimals: "95.3 °C"; empty for none.
QString valueText(std::optional<double> value, std::optional<Channel> channel,
                  const ChannelSettingsSet &settings);
// One step in a sentence: "Alarm: Boiler above 90 °C: 95.3 °C", "Alarm over: Boiler above
// 90 °C, highest 97.1 °C", "Alarm acknowledged: Boiler above 90 °C".
QString sentence(const AlarmEvent &event, const ChannelSettingsSet &settings);

} // namespace AlarmText
