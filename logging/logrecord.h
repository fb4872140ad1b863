#pragma once

#include "acquisition/channelreadings.h"
#include "logging/alarmevent.h"
#include "logging/channelsettings.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// One logged receipt: its serial, one clock reading, and the eight readings by channel.
struct LogRecord {
    QString serial;
    QDateTime dateTime;
    Readings readings;
    // On the first record after the channel settings changed: they hold from this record on,
    // and are stored in the same transaction as the record itself.
    std::shared_ptr<const ChannelSettingsSet> settingsFromHere = nullptr;
    // The alarms this record starts or ends, and the acknowledgements and the steps without a
    // record of their own (the port's loss) since the record before: written in its transaction.
    std::shared_ptr<const std::vector<AlarmEvent>> alarmEvents = nullptr;

    bool operator==(const LogRecord &) const = default;
};
