#pragma once

#include "logging/alarm.h"
#include "logging/alarmevent.h"
#include "logging/channelsettings.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <deque>
#include <optional>

// The alarms of a session: it weighs each receipt's readings against the channels' limits,
// deadbands and delays, watches the ticked channels for staleness and the port for its loss,
// and tells each start, end and acknowledgement as an AlarmEvent. Its time is the time it is
// handed (the receipts' stamps, the session's clock), never a clock of its own, so that a
// delay is as long in a test as it is in the field.
class AlarmMonitor : public QObject
{
    Q_OBJECT
public:
    using Ticks = std::array<bool, channelCount>;
    // Ended alarms kept for the window beyond the active ones; the log keeps them all.
    static constexpr std::size_t historyKept = 1000;

    using QObject::QObject;

    // Limits, deadbands, delays and stale times apply from the next receipt on.
    void setChannelSettings(const ChannelSettingsSet &settings);
    // Whether any channel has an alarm set up: only then is the port's loss an alarm too.
    bool isWatching() const { return watching_; }

    // A receipt at `at`: the readings after it, the channel whose value it brought (none for a
    // selector alone) and the ticks of the channels then.
    void take(const QDateTime &at, const Readings &readings,
              std::optional<ChannelIndex> valueFor, const Ticks &ticked);
    // The port receives (again) from `at`: a channel's stale time is counted from here.
    void receptionStarted(const QDateTime &at);
    // The port no longer receives, stopped or lost: no channel is stale while nothing comes.
    void receptionStopped(const QDateTime &at);
    void portLost(const QDateTime &at);
    void portBack(const QDateTime &at);
    // The operator's acknowledgement of the alarm that started at startedAt; false when there
    // is no such alarm or it was acknowledged before.
    bool acknowledge(const Alarm &alarm, const QDateTime &at);

    // The active alarms and the latest ended ones, in the order they started.
    const std::deque<Alarm> &alarms() const { return alarms_; }
    int activeCount() const { return activeCount_; }

    // The value that a reading is weighed by against the limits.
    static std::optional<double> comparedValue(const ChannelSettings &settings,
                                               const QString &rawText);

signals:
    // Each start, end and acknowledgement, once, in the order they happen.
    void alarmChanged(const AlarmEvent &event);

private:
    // A limit's alarm of one channel: beyond it since (for the delay) and its extreme so far.
    struct LimitWatch {
        QDateTime beyondSince;
        std::optional<double> extreme;
    };

    void weighLimit(AlarmEvent::Kind kind, ChannelIndex channel, const QDateTime &at,
                    std::optional<double> value);
    void weighStale(ChannelIndex channel, const QDateTime &at, bool received, bool ticked);
    Alarm *activeAlarm(AlarmEvent::Kind kind, std::optional<ChannelIndex> channel);
    void start(AlarmEvent::Kind kind, std::optional<ChannelIndex> channel, const QDateTime &at,
               std::optional<double> value);
    void end(Alarm &alarm, const QDateTime &at, std::optional<double> extreme);
    void endAll(AlarmEvent::Kind kind, const QDateTime &at);
    void tell(Alarm &alarm, AlarmEvent::Change change, const QDateTime &at,
              std::optional<double> value);

    ChannelSettingsSet settings_ = defaultChannelSettings();
    bool watching_ = false;
    int activeCount_ = 0;
    std::array<LimitWatch, channelCount> lowWatch_;
    std::array<LimitWatch, channelCount> highWatch_;
    // The last value of each channel, or the start of reception when none came since.
    std::array<QDateTime, channelCount> lastValueAt_;
    std::deque<Alarm> alarms_;
};
