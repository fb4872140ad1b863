#pragma once

#include "logging/alarmevent.h"
#include "logging/channelsettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>

class DashboardSession;

// Tells the operator of each alarm's start beyond the program's windows: a notification of the
// desktop, through the freedesktop notification service on the session bus where there is one,
// and a sound when the operator chose it.
class AlarmAnnouncer : public QObject
{
    Q_OBJECT
public:
    // The bus is asked for only at the first alarm: a program without alarms never touches it.
    using BusSource = std::function<QDBusConnection()>;

    AlarmAnnouncer(DashboardSession &session, BusSource bus, QObject *parent = nullptr);

    // The Notify call for an alarm's start.
    static QDBusMessage notification(const AlarmEvent &start, const ChannelSettingsSet &settings);

private:
    void announce(const AlarmEvent &event);

    DashboardSession &session_;
    BusSource bus_;
};
