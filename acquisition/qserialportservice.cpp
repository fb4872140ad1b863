#include "acquisition/qserialportservice.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

// Baud rate, parity, data bits and stop bits, as a settings text such as "9600,N,8,1" gives them.
struct LineSettings {
    qint32 baudRate = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

QSerialPort::Parity parityFor(QChar letter)
{
    switch (letter.toUpper().unicode()) {
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    default: // 'N', the only other letter the format lets through
        return QSerialPort::NoParity;
    }
}

std::optional<LineSettings> parseLineSettings(const QString &text)
{
    static const QRegularExpression format(QStringLiteral("^(\\d+),([NEOMS]),([5-8]),(1|1\\.5|2)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = format.match(text);
    bool baudOk = false;
    const qint32 baudRate = match.hasMatch() ? match.captured(1).toInt(&baudOk) : 0;
    if (!baudOk || baudRate <= 0)
        return std::nullopt;
    const QString stopBits = match.captured(4);
    return LineSettings{baudRate, parityFor(match.captured(2).front()),
                        static_cast<QSerialPort::DataBits>(match.captured(3).toInt()),
                        stopBits == u"2"     ? QSerialPort::TwoStop
                        : stopBits == u"1.5" ? QSerialPort::OneAndHalfStop
                                             : QSerialPort::OneStop};
}

// Handshaking 0 to 2: none, XON/XOFF, RTS/CTS. QSerialPort has no mix of the last two (3).
std::optional<QSerialPort::FlowControl> flowControlFor(int handshaking)
{
    switch (handshaking) {
    case 0:
        return QSerialPort::NoFlowControl;
    case 1:
        return QSerialPort::SoftwareControl;
    case 2:
        return QSerialPort::HardwareControl;
    default:
        return std::nullopt;
    }
}

int halfBitsPerByte(const LineSettings &line)
{
    const int stopHalves = line.stopBits == QSerialPort::TwoStop          ? 4
                           : line.stopBits == QSerialPort::OneAndHalfStop ? 3
                                                                          : 2;
    const int parityBits = line.parity == QSerialPort::NoParity ? 0 : 1;
    return 2 * (1 + line.dataBits + parityBits) + stopHalves;
}

// Qt 6.4 reads the line into a buffer of its own and tells of it at each byte while that
// buffer has room; a full buffer turns its notifier off. Between reads it is held at one byte.
constexpr qint64 heldBufferSize = 1;

} // namespace

bool isValidLineSettings(const QString &settings)
{
    return parseLineSettings(settings).has_value();
}

bool isValidHandshaking(int handshaking)
{
    return flowControlFor(handshaking).has_value();
}

QSerialPortService::QSerialPortService(const QString &device, QObject *parent)
    : QObject(parent), device_(device), port_(device)
{
    portLock_.emplace(device_);
    // A read of the system's buffer within readWaiting() tells of its bytes too.
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        if (!reading_)
            emit received();
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &QSerialPortService::onError);
}

void QSerialPortService::applySettings(const PortSettings &settings)
{
    settings_ = settings;
    refusedSettings_.clear();
    halfBitsPerByte_ = 0;
    // Port number 1 is the one device this service was built for.
    port_.setPortName(deviceName());

    if (const auto line = parseLineSettings(settings.settings)) {
        port_.setBaudRate(line->baudRate);
        port_.setParity(line->parity);
        port_.setDataBits(line->dataBits);
        port_.setStopBits(line->stopBits);
        halfBitsPerByte_ = halfBitsPerByte(*line);
        baudRate_ = line->baudRate;
    } else {
        refusedSettings_ = tr("Invalid settings \"%1\"").arg(settings.settings);
    }
    // inputLen, the limit of one read on the unit's own control, changes nothing here: what
    // waits is handed on whole, as reads one after the other would hand it on. inBufferSize is
    // readWaiting()'s limit. rtsEnable and dtrEnable take effect on every open.
    if (port_.isOpen())
        setControlLines();

    if (const auto flowControl = flowControlFor(settings.handshaking))
        port_.setFlowControl(*flowControl);
    else
        refusedSettings_ = tr("Invalid handshaking %1").arg(settings.handshaking);

    port_.setReadBufferSize(heldBufferSize);
}

bool QSerialPortService::isOpen() const
{
    return port_.isOpen();
}

bool QSerialPortService::open()
{
    if (port_.isOpen())
        return true;
    if (!refusedSettings_.isEmpty()) {
        errorString_ = refusedSettings_;
        return false;
    }
    // Two readers of one line would split its bytes between them.
    if (!portLock_->acquire()) {
        errorString_ = portLock_->errorString();
        return false;
    }
    // The system never transmits.
    if (!port_.open(QIODevice::ReadOnly)) {
        // QSerialPort refuses a lock file it takes for live, such as one that names no process
        // yet, in words that say nothing of the other program.
        const bool lockedByOther =
            port_.errorString() == QSerialPort::tr("Permission error while locking the device") &&
            portLock_->hasLockFile();
        errorString_ = lockedByOther ? PortLock::inUseMessage(0) : port_.errorString();
        portLock_->release();
        return false;
    }
    setControlLines();
    return true;
}

void QSerialPortService::close()
{
    port_.close();
    portLock_->release();
}

void QSerialPortService::clearInput()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Input);
}

void QSerialPortService::clearOutput()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Output);
}

QByteArray QSerialPortService::readWaiting()
{
    if (!port_.isOpen())
        return {};
    // The byte that Qt holds first: a hang-up that the read of the line finds closes the port,
    // and Qt's buffer goes with it.
    QByteArray bytes = port_.readAll();
    const QScopedValueRollback reading(reading_, true);
    port_.setReadBufferSize(std::max<qint64>(1, settings_.inBufferSize - bytes.size()));
    port_.waitForReadyRead(0);
    if (!port_.isOpen())
        return bytes;
    bytes += port_.readAll();
    port_.setReadBufferSize(heldBufferSize);
    return bytes;
}

qint64 QSerialPortService::lineTimeMs(qint64 bytes) const
{
    return bytes * halfBitsPerByte_ * 1000 / (2 * qint64(baudRate_));
}

std::optional<qint64> QSerialPortService::droppedBytes() const
{
    serial_icounter_struct counts{};
    if (!port_.isOpen() || ::ioctl(int(port_.handle()), TIOCGICOUNT, &counts) != 0)
        return std::nullopt;
    return qint64(counts.overrun) + qint64(counts.buf_overrun);
}

QString QSerialPortService::errorString() const
{
    return errorString_;
}

QString QSerialPortService::deviceName() const
{
    return device_;
}

void QSerialPortService::setDevice(const QString &device)
{
    if (port_.isOpen() || device == device_)
        return;
    device_ = device;
    port_.setPortName(device_);
    portLock_.emplace(device_);
}

void QSerialPortService::setControlLines()
{
    // Opening a terminal raises RTS and DTR, and QSerialPort can set them only while open. A
    // device without modem lines (a pseudo-terminal) refuses both, and has nothing raised
    // either: that is no failure of the port.
    const QSignalBlocker quiet(port_);
    port_.setRequestToSend(settings_.rtsEnable);
    port_.setDataTerminalReady(settings_.dtrEnable);
}

void QSerialPortService::onError(QSerialPort::SerialPortError error)
{
    // A failed open is open()'s to report. After a hang-up Qt reports the same error in a tight
    // loop, so the first one closes the port, which silences the rest. A read of the line that
    // finds nothing more waiting is reported as a timeout.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port_.isOpen())
        return;
    // Qt reports a read that finds the line ended (a hang-up) as ReadError or ResourceError,
    // depending on whether bytes were arriving, with a text made from whatever errno an earlier
    // call left behind.
    const bool hungUp = error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
    errorString_ = hungUp ? tr("the device hung up") : port_.errorString();
    close();
    emit failed(errorString_);
}
