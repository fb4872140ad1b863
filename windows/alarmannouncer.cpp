#include "windows/alarmannouncer.h"

#include "session/alarmtext.h"
#include "session/dashboardsession.h"

#include <QApplication>
#include <QVariantMap>

AlarmAnnouncer::AlarmAnnouncer(DashboardSession &session, BusSource bus, QObject *parent)
    : QObject(parent), session_(session), bus_(std::move(bus))
{
    connect(&session_.alarms(), &AlarmMonitor::alarmChanged, this, &AlarmAnnouncer::announce);
}

QDBusMessage AlarmAnnouncer::notification(const AlarmEvent &start,
                                          const ChannelSettingsSet &settings)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Critical: it stays until the operator closes it, as an alarm should.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                            {QStringLiteral("category"), QStringLiteral("device.error")}};
    const QString body = QStringLiteral("%1\n%2").arg(
        AlarmText::sentence(start, settings), QLocale().toString(start.at, QLocale::ShortFormat));
    call << QStringLiteral("daq") << uint(0) << QStringLiteral("daq")
         << AlarmText::title(start.kind, start.channel, settings) << body << QStringList() << hints
         << int(-1);
    return call;
}

void AlarmAnnouncer::announce(const AlarmEvent &event)
{
    if (event.change != AlarmEvent::Change::Start)
        return;
    if (session_.settings().alarmSound())
        QApplication::beep();
    const QDBusConnection bus = bus_();
    // No bus, or no one serving notifications on it: the window and the log tell it alone.
    // The call is not waited for; its answer, an id or an error, is of no use here.
    if (bus.isConnected())
        bus.send(notification(event, session_.settings().channelSettings()));
}
