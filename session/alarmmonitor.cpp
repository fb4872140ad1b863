#include "session/alarmmonitor.h"

#include <algorithm>

namespace {
qint64 msOf(double seconds)
{
    return qint64(seconds * 1000.0 + 0.5);
}
} // namespace

std::optional<double> AlarmMonitor::comparedValue(const ChannelSettings &settings,
                                                  const QString &rawText)
{
    return settings.valueOf(rawText);
}

void AlarmMonitor::setChannelSettings(const ChannelSettingsSet &settings)
{
    settings_ = settings;
    watching_ = std::any_of(settings_.begin(), settings_.end(), [](const ChannelSettings &one) {
        return one.lowLimit || one.highLimit || one.staleSeconds;
    });
}

void AlarmMonitor::take(const QDateTime &at, const Readings &readings,
                        std::optional<ChannelIndex> valueFor, const Ticks &ticked)
{
    // Channels with no alarm set up cost a receipt nothing.
    if (!watching_ && activeCount_ == 0)
        return;
    for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
        const std::optional<double> value = comparedValue(settings_[channel], readings[channel]);
        weighLimit(AlarmEvent::Kind::Low, channel, at, value);
        weighLimit(AlarmEvent::Kind::High, channel, at, value);
        weighStale(channel, at, valueFor == channel, ticked[channel]);
    }
}

void AlarmMonitor::weighLimit(AlarmEvent::Kind kind, ChannelIndex channel, const QDateTime &at,
                              std::optional<double> value)
{
    const ChannelSettings &settings = settings_[channel];
    const bool low = kind == AlarmEvent::Kind::Low;
    const std::optional<double> limit = low ? settings.lowLimit : settings.highLimit;
    LimitWatch &watch = low ? lowWatch_[channel] : highWatch_[channel];
    Alarm *active = activeAlarm(kind, channel);
    const bool beyond = limit && value && (low ? *value < *limit : *value > *limit);
    if (beyond)
        watch.extreme = !watch.extreme ? *value
                        : low          ? std::min(*watch.extreme, *value)
                                       : std::max(*watch.extreme, *value);
    if (active) {
        // Back inside by the deadband, or the limit is no more: a reading that wavers on the
        // limit keeps its one alarm.
        const bool inside = !limit || !value ||
                            (low ? *value >= *limit + settings.deadband
                                 : *value <= *limit - settings.deadband);
        if (inside) {
            end(*active, at, watch.extreme);
            watch = {};
        }
        return;
    }
    if (!beyond) {
        watch = {};
        return;
    }
    if (!watch.beyondSince.isValid())
        watch.beyondSince = at;
    if (watch.beyondSince.msecsTo(at) >= msOf(settings.delaySeconds))
        start(kind, channel, at, value);
}

void AlarmMonitor::weighStale(ChannelIndex channel, const QDateTime &at, bool received,
                              bool ticked)
{
    QDateTime &lastValueAt = lastValueAt_[channel];
    if (received || !lastValueAt.isValid())
        lastValueAt = at;
    const std::optional<double> &staleSeconds = settings_[channel].staleSeconds;
    Alarm *active = activeAlarm(AlarmEvent::Kind::Stale, channel);
    const bool stale =
        ticked && staleSeconds && lastValueAt.msecsTo(at) >= msOf(*staleSeconds) && !received;
    if (active && !stale)
        end(*active, at, std::nullopt);
    else if (!active && stale)
        start(AlarmEvent::Kind::Stale, channel, at, std::nullopt);
}

void AlarmMonitor::receptionStarted(const QDateTime &at)
{
    lastValueAt_.fill(at);
}

void AlarmMonitor::receptionStopped(const QDateTime &at)
{
    endAll(AlarmEvent::Kind::Stale, at);
}

void AlarmMonitor::portLost(const QDateTime &at)
{
    receptionStopped(at);
    if (isWatching() && !activeAlarm(AlarmEvent::Kind::Port, std::nullopt))
        start(AlarmEvent::Kind::Port, std::nullopt, at, std::nullopt);
}

void AlarmMonitor::portBack(const QDateTime &at)
{
    endAll(AlarmEvent::Kind::Port, at);
    receptionStarted(at);
}

bool AlarmMonitor::acknowledge(const Alarm &alarm, const QDateTime &at)
{
    const auto found = std::find_if(alarms_.begin(), alarms_.end(), [&](const Alarm &one) {
        return one.kind == alarm.kind && one.channel == alarm.channel &&
               one.startedAt == alarm.startedAt;
    });
    if (found == alarms_.end() || found->isAcknowledged())
        return false;
    tell(*found, AlarmEvent::Change::Acknowledge, at, std::nullopt);
    return true;
}

Alarm *AlarmMonitor::activeAlarm(AlarmEvent::Kind kind, std::optional<ChannelIndex> channel)
{
    const auto found = std::find_if(alarms_.begin(), alarms_.end(), [&](const Alarm &alarm) {
        return alarm.isActive() && alarm.kind == kind && alarm.channel == channel;
    });
    return found == alarms_.end() ? nullptr : &*found;
}

void AlarmMonitor::start(AlarmEvent::Kind kind, std::optional<ChannelIndex> channel,
                         const QDateTime &at, std::optional<double> value)
{
    const AlarmEvent event{kind, AlarmEvent::Change::Start, channel, at, at, value};
    alarms_.push_back(Alarm::startedBy(event));
    ++activeCount_;
    emit alarmChanged(event);
}

void AlarmMonitor::end(Alarm &alarm, const QDateTime &at, std::optional<double> extreme)
{
    --activeCount_;
    tell(alarm, AlarmEvent::Change::End, at, extreme);
    // The oldest ended alarm goes once the history is full; active ones stay.
    if (alarms_.size() > historyKept + std::size_t(activeCount_))
        alarms_.erase(std::find_if(alarms_.begin(), alarms_.end(),
                                   [](const Alarm &one) { return !one.isActive(); }));
}

void AlarmMonitor::endAll(AlarmEvent::Kind kind, const QDateTime &at)
{
    // One at a time: an end may let the oldest of the history go.
    for (;;) {
        const auto active = std::find_if(alarms_.begin(), alarms_.end(), [kind](const Alarm &one) {
            return one.isActive() && one.kind == kind;
        });
        if (active == alarms_.end())
            return;
        end(*active, at, std::nullopt);
    }
}

void AlarmMonitor::tell(Alarm &alarm, AlarmEvent::Change change, const QDateTime &at,
                        std::optional<double> value)
{
    const AlarmEvent event{alarm.kind, change, alarm.channel, alarm.startedAt, at, value};
    alarm.apply(event);
    emit alarmChanged(event);
}
