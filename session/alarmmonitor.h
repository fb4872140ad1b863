#pragma once

#include "logging/alarm.h"
#include "logging/alarmevent.h"
#include "logging/channelsettings.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <deque>
#include <optional>
#include <vector>

// The alarms of a session: it weighs each receipt's readings against the channels' limits,
// deadbands and delays, watches the ticked channels for staleness and the port for its loss,
// and tells each start, end and acknowledgement as an AlarmEvent. Its time is the time it is
// handed (the receipts' stamps, the session's clock), never a clock of its own, so that a
// delay is as long in a test as it is in the field.
class AlarmMonitor : public QObject
{
    Q_OBJECT
public:
    using Ticks = PerChannel<bool>;
    // Ended alarms kept for the window beyond the active ones; the log keeps them all.
    static constexpr std::size_t historyKept = 1000;

    using QObject::QObject;

    // Limits, deadbands, delays and stale times apply from the next receipt on.
    void setChannelSettings(const ChannelSettingsSet &settings);
    // Whether any channel has an alarm set up: only then is the port's loss an alarm too.
    bool isWatching() const { return watching_; }

    // A receipt at `at`: the readings after it, the channel whose value it brought (none for a
    // selector alone) and the ticks of the channels then.
    void take(const QDateTime &at, const Readings &readings, std::optional<Channel> valueFor,
              const Ticks &ticked);
    // The port receives (again) from `at`: a channel's stale time is counted from here.
    void receptionStarted(const QDateTime &at);
    // The port no longer receives, stopped or lost: no channel is stale while nothing comes.
    void receptionStopped(const QDateTime &at);
    void portLost(const QDateTime &at);
    void portBack(const QDateTime &at);
    // The operator's acknowledgement of the alarm, of this run or recalled; false when there
    // is no such alarm or it was acknowledged before.
    bool acknowledge(const Alarm &alarm, const QDateTime &at);

    // The active alarms in the order they started, and the latest that ended, in the order
    // they ended.
    const std::vector<Alarm> &active() const { return active_; }
    const std::deque<Alarm> &ended() const { return ended_; }
    // The alarms the log held before this run, in the order they started: none of them is
    // watched any more, and one the log does not see end never ends. Those that this run
    // knows already are left out.
    void recall(std::vector<Alarm> logged);
    const std::vector<Alarm> &recalled() const { return recalled_; }

    // The value that a reading is weighed by against the limits: the one shown.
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

    void weighLimit(AlarmEvent::Kind kind, Channel channel, const QDateTime &at,
                    std::optional<double> value);
    void weighStale(Channel channel, const QDateTime &at, bool received, bool ticked);
    const Alarm *activeAlarm(AlarmEvent::Kind kind, std::optional<Channel> channel) const;
    void start(AlarmEvent::Kind kind, std::optional<Channel> channel, const QDateTime &at,
               std::optional<double> value);
    void end(const Alarm &alarm, const QDateTime &at, std::optional<double> extreme);
    void endAll(AlarmEvent::Kind kind, const QDateTime &at);
    void tell(Alarm &alarm, AlarmEvent::Change change, const QDateTime &at,
              std::optional<double> value);

    ChannelSettingsSet settings_ = defaultChannelSettings();
    bool watching_ = false;
    PerChannel<LimitWatch> lowWatch_;
    PerChannel<LimitWatch> highWatch_;
    // The last value of each channel, or the start of reception when none came since.
    PerChannel<QDateTime> lastValueAt_;
    // Few at a time: each receipt looks through them.
    std::vector<Alarm> active_;
    std::deque<Alarm> ended_;
    std::vector<Alarm> recalled_;
};
