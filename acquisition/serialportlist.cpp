#include "acquisition/serialportlist.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
// Each link in /dev/serial/by-id by the device it leads to.
QString stableNameOf(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList links =
        byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (!target.isEmpty() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return {};
}
} // namespace

QList<SerialPortEntry> SystemSerialPortList::ports() const
{
    QList<SerialPortEntry> entries;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        entries.append({port.systemLocation(), port.description(), port.manufacturer(),
                        port.serialNumber(), stableNameOf(port.systemLocation())});
    }
    return entries;
}
