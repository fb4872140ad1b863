#pragma once

#include "acquisition/portlock.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

// The settings of serial port 1, applied in this order at start-up; the unit's own, 9600 8N1
// without flow control, unless the operator chose others.
struct PortSettings {
    QString settings = QStringLiteral("9600,N,8,1");
    int inputLen = 100; // a read returns at most this many bytes
    bool rtsEnable = false;
    bool dtrEnable = false;
    int handshaking = 0; // no flow control
    int inBufferSize = 1024;
};

// Whether a port takes a settings text such as "9600,N,8,1", and a handshaking of 0 to 2.
bool isValidLineSettings(const QString &settings);
bool isValidHandshaking(int handshaking);

// Serial port 1 over QSerialPort, on the device that stands for it: what the serial link needs
// of a port, and nothing more.
class QSerialPortService : public QObject
{
    Q_OBJECT
public:
    explicit QSerialPortService(const QString &device, QObject *parent = nullptr);

    // Makes every setting, in the order the fields are declared; they stay in force across
    // later closes and opens.
    void applySettings(const PortSettings &settings);
    bool isOpen() const;
    // Opens the port with the settings in force. On failure returns false and errorString()
    // says why in the system's words.
    bool open();
    void close();
    void clearInput();
    void clearOutput();
    // Returns and removes the bytes that wait, in the port and in the system's buffer, up to
    // inBufferSize; empty when none waits.
    QByteArray readWaiting();
    qsizetype readLimit() const { return settings_.inBufferSize; }
    // The line's time for `bytes` bytes at the settings in force, in whole milliseconds: a start
    // bit, the data bits, the parity bit and the stop bits each; 0 while the settings are
    // refused.
    qint64 lineTimeMs(qint64 bytes) const;
    // The bytes that the device's driver has dropped since it was set up (overruns of the
    // UART and of the driver's buffer), while open; none from a device that does not count
    // them, such as a pseudo-terminal.
    std::optional<qint64> droppedBytes() const;
    QString errorString() const;
    QString deviceName() const;
    // Port 1 stands for another device from the next open on, with the settings in force.
    // Only while closed: an open port keeps its device.
    void setDevice(const QString &device);

signals:
    // Bytes are waiting to be read: as soon as the first byte after a read waits. Between reads
    // the port takes that one byte from the line and no more, so that the program is woken
    // once between reads and not once a byte.
    void received();
    // The open port failed (unplugged, hung up); the port is already closed when this arrives.
    void failed(const QString &reason);

private:
    void setControlLines();
    void onError(QSerialPort::SerialPortError error);

    QString device_;
    QSerialPort port_;
    std::optional<PortLock> portLock_; // on device_; held exactly while port_ is open
    PortSettings settings_;
    QString refusedSettings_; // why open() must refuse the settings in force; empty when sound
    QString errorString_;
    // A byte's bits on the line, in halves for one and a half stop bits, and the baud rate.
    int halfBitsPerByte_ = 0;
    qint32 baudRate_ = 1;
    bool reading_ = false; // within readWaiting()
};
