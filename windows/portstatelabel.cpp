#include "windows/portstatelabel.h"

#include "acquisition/seriallink.h"
#include "session/dashboardsession.h"

PortStateLabel::PortStateLabel(DashboardSession &session, QWidget *parent)
    : QLabel(parent), session_(session)
{
    setObjectName(QStringLiteral("portState"));
    setTextFormat(Qt::PlainText);
    setContentsMargins(8, 0, 8, 0);
    connect(&session_, &DashboardSession::loaded, this, &PortStateLabel::watchLink);
    connect(&session_, &DashboardSession::unloaded, this, &PortStateLabel::showState);
    connect(&session_, &DashboardSession::portChosen, this, &PortStateLabel::showState);
    if (session_.isLoaded())
        watchLink();
    else
        showState();
}

void PortStateLabel::watchLink()
{
    SerialLink *link = session_.link();
    lost_ = false;
    connect(link, &SerialLink::startEnabledChanged, this, &PortStateLabel::showState);
    connect(link, &SerialLink::portFailed, this, &PortStateLabel::showState);
    connect(link, &SerialLink::lost, this, [this] {
        lost_ = true;
        showState();
    });
    connect(link, &SerialLink::back, this, [this] {
        lost_ = false;
        showState();
    });
    showState();
}

void PortStateLabel::showState()
{
    const SerialLink *link = session_.isLoaded() ? session_.link() : nullptr;
    const QString device = session_.port1Device();
    QString state;
    if (link && lost_ && !link->isOpen())
        state = tr("Port 1: lost, trying again");
    else if (link && link->isOpen())
        state = tr("Port 1: receiving on %1").arg(link->deviceName());
    else
        state = tr("Port 1: stopped");
    if (link && session_.isPortChangeWaiting())
        state += tr("; %1 from the next Start").arg(device);
    setText(state);
}
