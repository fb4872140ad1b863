#pragma once

#include <QFile>
#include <QString>

// The UUCP lock file that QSerialPort keeps for a device, looked at by the process id it names:
// another program on the machine that opens a pseudo-terminal of the same number meanwhile
// makes a lock file of the same name, which is none of the program's under test.
namespace PortLockFile {

inline QString pathOf(const QString &device)
{
    return QStringLiteral("/var/lock/LCK..") + device.mid(5).replace(u'/', u'_');
}

// Whether the lock file of device is there and names the process pid; its first line holds the
// id, in QLockFile's form and in the UUCP form alike.
inline bool isHeldBy(const QString &device, qint64 pid)
{
    QFile file(pathOf(device));
    return file.open(QIODevice::ReadOnly) && file.readLine().trimmed().toLongLong() == pid;
}

} // namespace PortLockFile
