/*
 * Folds an alarm's events into one record. apply() does not check whose event it gets, so callers
 * match it with isAlarmOf() first; a Start event changes nothing there.
 */
#include "logging/alarm.h"

Alarm Alarm::startedBy(const AlarmEvent &start)
{
    Alarm alarm;
    alarm.kind = start.kind;
    alarm.channel = start.channel;
    alarm.startedAt = start.startedAt;
    alarm.startValue = start.value;
    return alarm;
}

bool Alarm::isAlarmOf(const AlarmEvent &event) const
{
    return event.kind == kind && event.channel == channel && event.startedAt == startedAt;
}

void Alarm::apply(const AlarmEvent &event)
{
    if (event.change == AlarmEvent::Change::End) {
        endedAt = event.at;
        extreme = event.value;
    } else if (event.change == AlarmEvent::Change::Acknowledge) {
        acknowledgedAt = event.at;
    }
}
