#include "windows/portstatelabel.h"

#include "acquisition/seriallink.h"
#include "session/dashboardsession.h"

#include <QMenuBar>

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

void PortStateLabel::setPublishState(const QString &text)
{
    publishState_ = text;
    showState();
}

void PortStateLabel::watchLink()
{
    connect(session_.link(), &SerialLink::stateChanged, this, &PortStateLabel::showState);
    showState();
}

void PortStateLabel::showState()
{
    const SerialLink *link = session_.isLoaded() ? session_.link() : nullptr;
    const PortState state = link ? link->state() : PortState::Stopped;
    QString text;
    switch (state) {
    case PortState::Receiving:
        text = tr("Port 1: receiving on %1").arg(link->deviceName());
        break;
    case PortState::Retrying:
        text = tr("Port 1: lost, trying again");
        break;
    case PortState::Stopped:
        text = tr("Port 1: stopped");
        break;
    }
    if (link && session_.isPortChangeWaiting())
        text += tr("; %1 from the next Start").arg(session_.port1Device());
    if (!publishState_.isEmpty())
        text += QStringLiteral("    ") + publishState_;
    setText(text);
    // The menu bar lays out its corner only when it is set, so a longer text would be cut off.
    if (auto *bar = qobject_cast<QMenuBar *>(parentWidget()))
        bar->setCornerWidget(this, Qt::TopRightCorner);
}
