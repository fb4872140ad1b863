#pragma once

#include "logging/alarmevent.h"

#include <QDateTime>

#include <optional>

// One alarm as its events tell it so far: when it started and with which value, when it ended
// and its extreme, when the operator acknowledged it.
struct Alarm {
    AlarmEvent::Kind kind = AlarmEvent::Kind::High;
    std::optional<Channel> channel;
    QDateTime startedAt;
    std::optional<double> startValue;
    QDateTime endedAt; // invalid while the alarm is active
    std::optional<double> extreme;
    QDateTime acknowledgedAt; // invalid until acknowledged

    static Alarm startedBy(const AlarmEvent &start);
    bool isActive() const { return !endedAt.isValid(); }
    bool isAcknowledged() const { return acknowledgedAt.isValid(); }
    // Whether the two are one alarm, perhaps at different steps.
    bool isSameAlarm(const Alarm &other) const
    {
        return kind == other.kind && channel == other.channel && startedAt == other.startedAt;
    }
    // This alarm's end or acknowledgement.
    void apply(const AlarmEvent &event);

    bool operator==(const Alarm &) const = default;
};
