#include "acquisition/seriallink.h"

#include "acquisition/portadvice.h"
#include "acquisition/qserialportservice.h"

#include <utility>

SerialLink::SerialLink(QSerialPortService &service, QObject *parent)
    : QObject(parent), service_(service)
{
    connect(&service_, &QSerialPortService::received, this, &SerialLink::readSoon);
    pace_.setSingleShot(true);
    // A coarse timer may come due 5 % late, and the readings' labels wait for the read.
    pace_.setTimerType(Qt::PreciseTimer);
    connect(&pace_, &QTimer::timeout, this, &SerialLink::readWaiting);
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
    setState(PortState::Receiving);
}

void SerialLink::start()
{
    if (openPort())
        setState(PortState::Receiving);
}

void SerialLink::stop()
{
    // The operator's Stop holds until the operator's Start, also while reconnecting.
    retry_.stop();
    if (service_.isOpen()) {
        // Bytes that came in before the Stop wait for their read; closing would drop the one
        // that the port holds. Held or not, it is one read more.
        read();
        service_.close();
    }
    pace_.stop();
    setState(PortState::Stopped);
}

void SerialLink::shutDown()
{
    retry_.stop();
    pace_.stop();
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
    QString message = tr("Serial port 1 (%1) could not be opened: %2")
                          .arg(service_.deviceName(), service_.errorString());
    // On a first start the built-in port is often missing or not the user's: say what to do.
    if (const QString advice = PortAdvice::forFailedOpen(service_.deviceName()); !advice.isEmpty())
        message += QStringLiteral(". ") + advice;
    reportFailure(message);
    return false;
}

void SerialLink::setState(PortState state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void SerialLink::holdReading()
{
    if (holding_)
        return;
    holding_ = true;
    droppedBeforeHold_ = service_.droppedBytes();
    if (droppedBeforeHold_ || std::exchange(toldHeldBack_, true))
        return;
    emit readingHeldBack(tr("Serial port 1 (%1): reading held back, the log's disk cannot keep up "
                            "with the input; bytes that arrive while the port's buffer is full "
                            "may be lost, and this port cannot count them")
                             .arg(service_.deviceName()));
}

void SerialLink::resumeReading()
{
    if (!holding_)
        return;
    holding_ = false;
    const std::optional<qint64> dropped = service_.droppedBytes();
    if (droppedBeforeHold_ && dropped && *dropped > *droppedBeforeHold_) {
        emit readingHeldBack(tr("Serial port 1 (%1): reading held back, the log's disk could not "
                                "keep up with the input; the port dropped %2 bytes meanwhile")
                                 .arg(service_.deviceName())
                                 .arg(*dropped - *droppedBeforeHold_));
    }
    // The port tells of no byte again until it has been read.
    readWaiting();
}

void SerialLink::readSoon()
{
    if (holding_ || pace_.isActive())
        return;
    sinceFirstWaiting_.start();
    const bool quiet = !sinceRead_.isValid() || sinceRead_.elapsed() >= readPaceMs;
    pace_.start(quiet || outpaced_ ? 0 : readPaceMs);
}

void SerialLink::readWaiting()
{
    if (holding_)
        pace_.stop();
    else
        read();
}

void SerialLink::read()
{
    pace_.stop();
    const QByteArray bytes = service_.readWaiting();
    if (bytes.isEmpty())
        return;
    sinceRead_.start();
    // A full read leaves more waiting, and more bytes than the line carries in twice the time
    // they waited (less a receive FIFO's worth) mean a sender faster than the line: either is
    // read as fast as it is taken.
    constexpr qsizetype fifoBytes = 16;
    const qint64 waitedMs =
        sinceFirstWaiting_.isValid() ? sinceFirstWaiting_.elapsed() : qint64(readPaceMs);
    outpaced_ = bytes.size() >= service_.readLimit() ||
                service_.lineTimeMs(bytes.size() - fifoBytes) > 2 * waitedMs;
    if (outpaced_)
        pace_.start(0);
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
        setState(PortState::Retrying);
        if (!retry_.isActive()) {
            retry_.start();
            emit lost(message);
        }
        return;
    }
    // The service has left the port closed; the operator may press Start once it is back.
    setState(PortState::Stopped);
    emit portFailed(message);
}

void SerialLink::tryAgain()
{
    // Quietly: the loss was told once, and a port that stays away says so again each second.
    if (!service_.open())
        return;
    retry_.stop();
    setState(PortState::Receiving);
    // A line that was away starts a selector and value pair afresh, as after Start.
    emit back(tr("Serial port 1 (%1) is receiving again").arg(service_.deviceName()));
}
