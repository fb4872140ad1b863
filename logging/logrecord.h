#pragma once

#include "acquisition/channelreadings.h"
#include "logging/channelsettings.h"

#include <QDateTime>
#include <QString>

#include <memory>

// One logged receipt: its serial, one clock reading, and the eight readings by ChannelIndex.
struct LogRecord {
    QString serial;
    QDateTime dateTime;
    Readings readings;
    // On the first record after the channel settings changed: they hold from this record on,
    // and are stored in the same transaction as the record itself.
    std::shared_ptr<const ChannelSettingsSet> settingsFromHere = nullptr;

    bool operator==(const LogRecord &) const = default;
};
