/*
 * Turns the readings of each receipt, and the port's loss and return, into alarms that start and
 * end. take() weighs each channel against its low limit, its high limit and its stale time;
 * start() adds an alarm to active_, and end() moves it on to ended_. The lists are changed before
 * alarmChanged is emitted, so a slot already finds the new state in them. Nothing here runs on a
 * timer: a delay or stale time that has run out is noticed at the next take().
 */
#include "session/alarmmonitor.h"

#include <algorithm>

namespace {
// The cast cuts off the fraction, so the added half rounds a time of zero or more to the nearest
// millisecond: 1.2346 s becomes 1235.1, then 1235.
qint64 msOf(double seconds)
{
    return qint64(seconds * 1000.0 + 0.5);
}
} // namespace

std::optional<double> AlarmMonitor::comparedValue(const ChannelSettings &settings,
                                                  const QString &rawText)
{
    return settings.shownValue(rawText);
}

void AlarmMonitor::setChannelSettings(const ChannelSettingsSet &settings)
{
    settings_ = settings;
    // A deadband or a delay alone gives nothing to watch. Active alarms are left as they are here;
    // the next take() weighs them by the new settings.
    watching_ = std::any_of(settings_.begin(), settings_.end(), [](const ChannelSettings &one) {
        return one.lowLimit || one.highLimit || one.staleSeconds;
    });
}

// The early return leaves lastValueAt_ untouched too, so receptionStarted() must be called when
// watching begins, or a stale time would count from an old value. An alarm still active keeps the
// weighing going after its settings are gone, so that it can end.
void AlarmMonitor::take(const QDateTime &at, const Readings &readings,
                        std::optional<Channel> valueFor, const Ticks &ticked)
{
    // Channels with no alarm set up cost a receipt nothing.
    if (!watching_ && active_.empty())
        return;
    for (Channel channel : Channel::all()) {
        // An unticked channel's stored 0 is no reading.
        const std::optional<double> value =
            ticked[channel] ? comparedValue(settings_[channel], readings[channel]) : std::nullopt;
        weighLimit(AlarmEvent::Kind::Low, channel, at, value);
        weighLimit(AlarmEvent::Kind::High, channel, at, value);
        // A receipt that brought no value has an empty valueFor, which equals no channel and so
        // renews no stale time.
        weighStale(channel, at, valueFor == channel, ticked[channel]);
    }
}

// With a high limit of 90, a deadband of 2 and a delay of 5 s, readings must stay above 90 for 5 s
// to start the alarm; it then lasts through 89 and ends at 88. One reading back at 90 during the
// delay starts the count afresh.
void AlarmMonitor::weighLimit(AlarmEvent::Kind kind, Channel channel, const QDateTime &at,
                              std::optional<double> value)
{
    const ChannelSettings &settings = settings_[channel];
    const bool low = kind == AlarmEvent::Kind::Low;
    const std::optional<double> limit = low ? settings.lowLimit : settings.highLimit;
    LimitWatch &watch = low ? lowWatch_[channel] : highWatch_[channel];
    const Alarm *active = activeAlarm(kind, channel);
    const bool beyond = limit && value && (low ? *value < *limit : *value > *limit);
    // Gathered during the delay as well, so the extreme told at the end may date from before the
    // alarm's start.
    if (beyond)
        watch.extreme = !watch.extreme ? *value
                        : low          ? std::min(*watch.extreme, *value)
                                       : std::max(*watch.extreme, *value);
    if (active) {
        // Back inside by the deadband, or the limit is no more: a reading that wavers on the
        // limit keeps its one alarm.
        const bool inside =
            !limit || !value ||
            (low ? *value >= *limit + settings.deadband : *value <= *limit - settings.deadband);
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
    // With no delay, the first reading beyond the limit starts the alarm, as beyondSince was set
    // to this same time just above.
    if (watch.beyondSince.msecsTo(at) >= msOf(settings.delaySeconds))
        start(kind, channel, at, value);
}

void AlarmMonitor::weighStale(Channel channel, const QDateTime &at, bool received, bool ticked)
{
    QDateTime &lastValueAt = lastValueAt_[channel];
    if (received || !lastValueAt.isValid())
        lastValueAt = at;
    const std::optional<double> &staleSeconds = settings_[channel].staleSeconds;
    const Alarm *active = activeAlarm(AlarmEvent::Kind::Stale, channel);
    // Without the check of received, a stale time of 0 would make a channel stale at the very
    // receipt that brings its value.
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
    // Stale alarms end before the port's alarm starts. The check below keeps a loss that is
    // reported twice to one alarm.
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
    const auto same = [&alarm](const Alarm &one) { return one.isSameAlarm(alarm); };
    Alarm *found = nullptr;
    if (const auto one = std::find_if(active_.begin(), active_.end(), same); one != active_.end())
        found = &*one;
    else if (const auto gone = std::find_if(ended_.begin(), ended_.end(), same);
             gone != ended_.end())
        found = &*gone;
    else if (const auto earlier = std::find_if(recalled_.begin(), recalled_.end(), same);
             earlier != recalled_.end())
        found = &*earlier;
    if (!found || found->isAcknowledged())
        return false;
    tell(*found, AlarmEvent::Change::Acknowledge, at, std::nullopt);
    return true;
}

void AlarmMonitor::recall(std::vector<Alarm> logged)
{
    std::erase_if(logged, [this](const Alarm &one) {
        const auto same = [&one](const Alarm &known) { return known.isSameAlarm(one); };
        return std::any_of(active_.begin(), active_.end(), same) ||
               std::any_of(ended_.begin(), ended_.end(), same);
    });
    recalled_ = std::move(logged);
}

// The pointer leads into active_, so it holds only until the next start() or end().
const Alarm *AlarmMonitor::activeAlarm(AlarmEvent::Kind kind, std::optional<Channel> channel) const
{
    const auto found = std::find_if(active_.begin(), active_.end(), [&](const Alarm &alarm) {
        return alarm.kind == kind && alarm.channel == channel;
    });
    return found == active_.end() ? nullptr : &*found;
}

void AlarmMonitor::start(AlarmEvent::Kind kind, std::optional<Channel> channel, const QDateTime &at,
                         std::optional<double> value)
{
    const AlarmEvent event{kind, AlarmEvent::Change::Start, channel, at, at, value};
    active_.push_back(Alarm::startedBy(event));
    emit alarmChanged(event);
}

void AlarmMonitor::end(const Alarm &alarm, const QDateTime &at, std::optional<double> extreme)
{
    // The alarm passed in may itself be an element of active_, so it must not be read once erase()
    // has shifted the elements.
    const auto found = std::find_if(active_.begin(), active_.end(),
                                    [&alarm](const Alarm &one) { return one.isSameAlarm(alarm); });
    ended_.push_back(*found);
    active_.erase(found);
    // The oldest ended alarm goes once the history is full.
    if (ended_.size() > historyKept)
        ended_.pop_front();
    tell(ended_.back(), AlarmEvent::Change::End, at, extreme);
}

void AlarmMonitor::endAll(AlarmEvent::Kind kind, const QDateTime &at)
{
    // One at a time: each end takes its alarm out of those active.
    for (;;) {
        const auto active = std::find_if(active_.begin(), active_.end(),
                                         [kind](const Alarm &one) { return one.kind == kind; });
        if (active == active_.end())
            return;
        end(*active, at, std::nullopt);
    }
}

void AlarmMonitor::tell(Alarm &alarm, AlarmEvent::Change change, const QDateTime &at,
                        std::optional<double> value)
{
    // The event carries the start time along with its own, and apply() changes the listed alarm
    // itself, so callers must pass the element, not a copy.
    const AlarmEvent event{alarm.kind, change, alarm.channel, alarm.startedAt, at, value};
    alarm.apply(event);
    emit alarmChanged(event);
}
