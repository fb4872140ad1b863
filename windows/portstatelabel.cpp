#include "windows/portstatelabel.h"

#include "acquisition/seriallink.h"
#include "session/dashboardsession.h"

#include <QEvent>
#include <QMenuBar>
#include <QStyle>

#include <algorithm>

PortStateLabel::PortStateLabel(DashboardSession &session, QWidget *parent)
    : QLabel(parent), session_(session)
{
    setObjectName(QStringLiteral("portState"));
    setTextFormat(Qt::PlainText);
    setContentsMargins(8, 0, 8, 0);
    connect(&session_, &DashboardSession::loaded, this, &PortStateLabel::watchLink);
    connect(&session_, &DashboardSession::unloaded, this, &PortStateLabel::showState);
    connect(&session_.reception(), &Reception::portChosen, this, &PortStateLabel::showState);
    if (parent)
        parent->installEventFilter(this);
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
    connect(session_.reception().link(), &SerialLink::stateChanged, this,
            &PortStateLabel::showState);
    showState();
}

void PortStateLabel::showState()
{
    const SerialLink *link = session_.isLoaded() ? session_.reception().link() : nullptr;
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
    if (link && session_.reception().isChangeWaiting())
        text += tr("; %1 from the next Start").arg(session_.reception().device());
    if (!publishState_.isEmpty())
        text += QStringLiteral("    ") + publishState_;
    wholeText_ = text;
    setToolTip(text);
    fitMenuBar();
}

bool PortStateLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitMenuBar();
    return QLabel::eventFilter(watched, event);
}

void PortStateLabel::fitMenuBar()
{
    auto *bar = qobject_cast<QMenuBar *>(parentWidget());
    if (!bar) {
        setText(wholeText_);
        return;
    }
    // The menu items come first: where they end with the corner empty, the room for the text
    // begins. The menu bar lays out its corner only when it is set.
    setText(QString());
    bar->setCornerWidget(this, Qt::TopRightCorner);
    int itemsEnd = 0;
    for (QAction *item : bar->actions())
        itemsEnd = std::max(itemsEnd, bar->actionGeometry(item).right() + 1);
    const int frame = bar->style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar) +
                      bar->style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar);
    const QMargins margins = contentsMargins();
    const int room = bar->width() - frame - itemsEnd - margins.left() - margins.right();
    setText(fontMetrics().elidedText(wholeText_, Qt::ElideMiddle, std::max(0, room)));
    bar->setCornerWidget(this, Qt::TopRightCorner);
}
