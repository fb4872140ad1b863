#include "acquisition/seriallink.h"

#include "acquisition/qserialportservice.h"

SerialLink::SerialLink(QSerialPortService &service, QObject *parent)
    : QObject(parent), service_(service)
{
    connect(&service_, &QSerialPortService::received, this, &SerialLink::readWaiting);
    connect(&service_, &QSerialPortService::failed, this, &SerialLink::onFailed);
}

void SerialLink::startUp()
{
    if (service_.isOpen())
        service_.close();
    service_.applySettings(PortSettings{});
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
    if (service_.isOpen())
        service_.close();
    setStartEnabled(true);
    emit repaintRequested();
}

void SerialLink::shutDown()
{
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
    // The service has left the port closed; the operator may press Start once it is back.
    setStartEnabled(true);
    emit portFailed(message);
}
