#include "windows/pacedupdate.h"

#include <algorithm>
#include <utility>

PacedUpdate::PacedUpdate(int gapMs, std::function<void()> update, QObject *parent)
    : QObject(parent), gapMs_(gapMs), update_(std::move(update))
{
    due_.setSingleShot(true);
    // A coarse timer may come due early: the pace is a bound.
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &PacedUpdate::runNow);
}

void PacedUpdate::request()
{
    if (due_.isActive())
        return;
    // Even when the update is due at once, it runs once the event at hand is handled: the rest
    // of a read changes the same texts again.
    const qint64 sinceRun = sinceRun_.isValid() ? sinceRun_.elapsed() : gapMs_;
    due_.start(int(std::max<qint64>(0, gapMs_ - sinceRun)));
}

void PacedUpdate::runNow()
{
    due_.stop();
    sinceRun_.start();
    update_();
}
