#include "session/reception.h"

#include "acquisition/seriallink.h"

#include <utility>

Reception::Reception(QString device, PortSettings settings)
    : device_(std::move(device)), settings_(std::move(settings))
{
}

Reception::~Reception()
{
    release();
}

SerialLink &Reception::make()
{
    service_ = std::make_unique<QSerialPortService>(device_);
    link_ = std::make_unique<SerialLink>(*service_);
    link_->setPortSettings(settings_);
    changeWaiting_ = false;
    connect(link_.get(), &SerialLink::lost, this, &Reception::portLost);
    connect(link_.get(), &SerialLink::back, this, [this](const QString &message) {
        // The line was away, perhaps in the middle of a pair: the next byte is a selector.
        resync();
        emit portBack(message);
    });
    return *link_;
}

void Reception::release()
{
    if (!link_)
        return;
    link_->shutDown();
    link_.reset();
    service_.reset();
}

QDateTime Reception::receiveTime(const QDateTime &readAt, qsizetype bytesBehind)
{
    // The port is read at a pace, not at each byte, so one read holds the bytes of several
    // milliseconds; each still gets the time it came in, reckoned back from the read's time.
    QDateTime at = readAt.addMSecs(-service_->lineTimeMs(bytesBehind));
    // Never before the byte ahead of it, unless the clock itself was set back.
    if (lastReceiveTime_.isValid() && at < lastReceiveTime_ && lastReceiveTime_ <= readAt)
        at = lastReceiveTime_;
    lastReceiveTime_ = at;
    return at;
}

void Reception::choose(const QString &device, const PortSettings &settings)
{
    device_ = device;
    settings_ = settings;
    // Unloaded, the next load opens the port chosen.
    changeWaiting_ = link_ != nullptr;
    applyChange();
    emit portChosen();
}

void Reception::applyWaitingChange()
{
    if (applyChange())
        emit portChosen();
}

bool Reception::applyChange()
{
    if (!changeWaiting_ || !link_ || link_->isOpen())
        return false;
    service_->setDevice(device_);
    link_->setPortSettings(settings_);
    service_->applySettings(settings_);
    changeWaiting_ = false;
    return true;
}
