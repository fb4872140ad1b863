/*
 * Builds the wording of alarms from the settings passed in. title() names the trouble, valueText()
 * formats a reading, and sentence() joins the two according to whether the alarm starts, ends or
 * is acknowledged. An event holds no limit of its own, so a limit changed since the alarm started
 * shows with its present value.
 */
#include "session/alarmtext.h"

#include <QCoreApplication>

namespace AlarmText {

namespace {
// Rounds to the channel's decimals and pads with zeros: 2.5 with two decimals and the unit bar
// gives "2.50 bar". Without a unit no trailing space is left.
QString withUnit(double value, const ChannelSettings &settings)
{
    const QString number = QString::number(value, 'f', settings.decimals);
    return settings.unit.isEmpty() ? number : number + u' ' + settings.unit;
}
} // namespace

QString title(AlarmEvent::Kind kind, std::optional<Channel> channel,
              const ChannelSettingsSet &settings)
{
    if (!channel)
        return QCoreApplication::translate("AlarmText", "Serial port 1 lost");
    const ChannelSettings &one = settings[*channel];
    switch (kind) {
    case AlarmEvent::Kind::Low:
        // The limit may have been removed while its alarm lives on, hence the wording without one.
        // Passing both texts to a single arg() keeps a "%2" within a channel's name from being
        // replaced.
        return one.lowLimit ? QCoreApplication::translate("AlarmText", "%1 below %2")
                                  .arg(one.name, withUnit(*one.lowLimit, one))
                            : QCoreApplication::translate("AlarmText", "%1 low").arg(one.name);
    case AlarmEvent::Kind::High:
        return one.highLimit ? QCoreApplication::translate("AlarmText", "%1 above %2")
                                   .arg(one.name, withUnit(*one.highLimit, one))
                             : QCoreApplication::translate("AlarmText", "%1 high").arg(one.name);
    case AlarmEvent::Kind::Stale:
        return QCoreApplication::translate("AlarmText", "%1 stale").arg(one.name);
    case AlarmEvent::Kind::Port:
        break;
    }
    return QCoreApplication::translate("AlarmText", "Serial port 1 lost");
}

QString title(const Alarm &alarm, const ChannelSettingsSet &settings)
{
    return title(alarm.kind, alarm.channel, settings);
}

QString valueText(std::optional<double> value, std::optional<Channel> channel,
                  const ChannelSettingsSet &settings)
{
    if (!value || !channel)
        return {};
    return withUnit(*value, settings[*channel]);
}

QString sentence(const AlarmEvent &event, const ChannelSettingsSet &settings)
{
    const QString what = title(event.kind, event.channel, settings);
    const QString value = valueText(event.value, event.channel, settings);
    switch (event.change) {
    case AlarmEvent::Change::Start:
        // Reads the channel unchecked: a stale event must carry one, as those from AlarmMonitor
        // do. If the stale time has been removed since, the text says 0 s.
        if (event.kind == AlarmEvent::Kind::Stale)
            return QCoreApplication::translate("AlarmText", "Alarm: %1, nothing received for %2 s")
                .arg(what, QString::number(settings[*event.channel].staleSeconds.value_or(0)));
        return value.isEmpty()
                   ? QCoreApplication::translate("AlarmText", "Alarm: %1").arg(what)
                   : QCoreApplication::translate("AlarmText", "Alarm: %1: %2").arg(what, value);
    case AlarmEvent::Change::End:
        // Stale and port alarms end without a value and take the short form. For a limit's alarm
        // the value is the extreme reached, which is the lowest for a low limit and otherwise the
        // highest.
        return value.isEmpty()
                   ? QCoreApplication::translate("AlarmText", "Alarm over: %1").arg(what)
               : event.kind == AlarmEvent::Kind::Low
                   ? QCoreApplication::translate("AlarmText", "Alarm over: %1, lowest %2")
                         .arg(what, value)
                   : QCoreApplication::translate("AlarmText", "Alarm over: %1, highest %2")
                         .arg(what, value);
    case AlarmEvent::Change::Acknowledge:
        break;
    }
    return QCoreApplication::translate("AlarmText", "Alarm acknowledged: %1").arg(what);
}

} // namespace AlarmText
