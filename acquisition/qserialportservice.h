#pragma once

#include "acquisition/portlock.h"
#include "acquisition/serialservice.h"

#include <QSerialPort>

// The serial service over QSerialPort, on the device that stands for port 1.
class QSerialPortService : public SerialService
{
    Q_OBJECT
public:
    explicit QSerialPortService(const QString &device, QObject *parent = nullptr);

    void applySettings(const PortSettings &settings) override;
    bool isOpen() const override;
    bool open() override;
    void close() override;
    void clearInput() override;
    void clearOutput() override;
    QByteArray read() override;
    QString errorString() const override;
    QString deviceName() const override;

private:
    void setControlLines();
    void onError(QSerialPort::SerialPortError error);

    const QString device_;
    QSerialPort port_;
    PortLock portLock_; // held exactly while port_ is open
    PortSettings settings_;
    QString refusedSettings_; // why open() must refuse the settings in force; empty when sound
    QString errorString_;
};
