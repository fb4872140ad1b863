#pragma once

#include <QString>
#include <QStringList>

// This program's claim on a serial device against other programs. It respects the UUCP lock
// files that terminal programs and QSerialPort leave for a device they use, and flock() held on
// the device; once taken, it holds flock() on a descriptor of its own until released.
class PortLock
{
public:
    explicit PortLock(const QString &device);
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // Takes the device unless another program holds it; errorString() then says which one. A
    // device that cannot be opened at all is no one's: acquire() leaves that to the port's own
    // open, which says why in its words.
    bool acquire();
    void release();
    QString errorString() const { return errorString_; }
    // Whether a lock file stands for the device, whoever wrote it and whatever it says.
    bool hasLockFile() const;

    // What the operator is told of a device that another program uses; pid 0 when unknown.
    static QString inUseMessage(qint64 pid);

private:
    // Every lock file that may stand for the device: its name as given, the last part of that
    // name and, when that is a link, the name of the device it leads to, in each folder
    // QSerialPort may keep locks in.
    QStringList lockFilePaths() const;

    const QString device_;
    int descriptor_ = -1;
    QString errorString_;
};
