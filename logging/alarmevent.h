#pragma once

#include "acquisition/channelreadings.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// One step in an alarm's life: its start, its end or the operator's acknowledgement. An alarm
// is known by its kind, its channel and the time it started: a channel has at most one alarm
// of a kind at a time.
struct AlarmEvent {
    enum class Kind {
        Low,   // the value is below the channel's low limit
        High,  // the value is above the channel's high limit
        Stale, // a ticked channel received nothing for its stale time while the port received
        Port,  // port 1 was lost
    };
    enum class Change { Start, End, Acknowledge };

    Kind kind = Kind::High;
    Change change = Change::Start;
    std::optional<Channel> channel;      // none for the port alarm
    QDateTime startedAt;                 // when the alarm started
    QDateTime at;                        // when this step happened
    // Start: the value that started it; End: its extreme, the lowest below a low limit and the
    // highest above a high one. None for the stale and the port alarm, and on Acknowledge.
    std::optional<double> value;

    bool operator==(const AlarmEvent &) const = default;

    // The words the log, the CSV and the window use for a kind: "low", "high", "stale", "port".
    static QString kindName(Kind kind);
    static std::optional<Kind> kindOf(const QString &name);
};

Q_DECLARE_METATYPE(AlarmEvent)
