#pragma once

#include <QList>
#include <QString>

// One serial port of the machine as the operator chooses it from a list.
struct SerialPortEntry {
    QString device; // "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
    // The name under /dev/serial/by-id that leads to the device, which stays the same from one
    // plug to the next; empty where there is none.
    QString stableName;

    // The name a choice of this port is kept under.
    QString chosenName() const { return stableName.isEmpty() ? device : stableName; }
    bool operator==(const SerialPortEntry &) const = default;
};

// The serial ports of the machine, as the settings list them; tests hand in their own.
class SerialPortList
{
public:
    virtual ~SerialPortList() = default;
    virtual QList<SerialPortEntry> ports() const = 0;
};

// The ports that the system reports (QSerialPortInfo), none of them opened to list them.
class SystemSerialPortList : public SerialPortList
{
public:
    QList<SerialPortEntry> ports() const override;
};
