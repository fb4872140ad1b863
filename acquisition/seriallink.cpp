#include "acquisition/seriallink.h"

#include "acquisition/qserialportservice.h"

SerialLink::SerialLink(QSerialPortService &service, QObject *parent)
    : QObject(parent), service_(service)
{
    connect(&service_, &QSerialPortService::received, this, &SerialLink::readWaiting);
    connect(&service_, &QSerialPortService::failed, this, &SerialLink::onFailed);
    retry_.setInterval(1000);
    connect(&retry_, &QTimer::timeout, this, &SerialLink::tryAgain);
}

void SerialLink::setReconnecting(bool reconnecting)
{
    reconnecting_ = reconnecting;
}

void SerialLink::startUp()
{
    if (service_.isOpen())
        service_.close();
    service_.applySettings(portSettings_);
    if (!openPort())
        return;
    // Whatever arrived before this point is never decoded.
    service_.clearInput();
    setStartEnabled(false);
}

void SerialLink::start()
{
    if (openPort())
        setStartEnabled(false);
}

void SerialLink::stop()
{
    // The operator's Stop holds until the operator's Start, also while reconnecting.
    retry_.stop();
    if (service_.isOpen())
        service_.close();
    setStartEnabled(true);
    emit repaintRequested();
}

void SerialLink::shutDown()
{
    retry_.stop();
    if (!service_.isOpen())
        return;
    service_.clearInput();
    service_.clearOutput();
    service_.close();
}

bool SerialLink::isOpen() const
{
    return service_.isOpen();
}

bool SerialLink::openPort()
{
    if (service_.open())
        return true;
    reportFailure(tr("Serial port 1 (%1) could not be opened: %2")
                      .arg(service_.deviceName(), service_.errorString()));
    return false;
}

void SerialLink::setStartEnabled(bool enabled)
{
    if (startEnabled_ == enabled)
        return;
    startEnabled_ = enabled;
    emit startEnabledChanged(enabled);
}

void SerialLink::readWaiting()
{
    QByteArray bytes;
    for (QByteArray chunk = service_.read(); !chunk.isEmpty(); chunk = service_.read())
        bytes += chunk;
    if (!bytes.isEmpty())
        emit bytesReceived(bytes);
}

void SerialLink::onFailed(const QString &reason)
{
    reportFailure(tr("Serial port 1 (%1) stopped: %2").arg(service_.deviceName(), reason));
}

void SerialLink::reportFailure(const QString &message)
{
    if (reconnecting_) {
        // Nothing for the operator to do: the port is tried again until it opens.
        setStartEnabled(false);
        if (!retry_.isActive()) {
            retry_.start();
            emit lost(message);
        }
        return;
    }
    // The service has left the port closed; the operator may press Start once it is back.
    setStartEnabled(true);
    emit portFailed(message);
}

void SerialLink::tryAgain()
{
    // Quietly: the loss was told once, and a port that stays away says so again each second.
    if (!service_.open())
        return;
    retry_.stop();
    // A line that was away starts a selector and value pair afresh, as after Start.
    emit back(tr("Serial port 1 (%1) is receiving again").arg(service_.deviceName()));
}
