/*
 * Finds the processes that lock a log by device and inode, since /proc/locks gives no paths. of()
 * takes the ids of the log and its two companions, reads the lock table once, keeps the pids whose
 * lines match an id and looks their names up under /proc. Nothing is cached: the answer is a
 * snapshot, and a process in it may have ended before it is named.
 */
#include "logging/fileholders.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QStringList>

#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace FileHolders {
namespace {
struct FileId {
    unsigned major = 0;
    unsigned minor = 0;
    qulonglong inode = 0;
    bool operator==(const FileId &) const = default;
};

QList<FileId> idsOf(const QString &path)
{
    QList<FileId> ids;
    for (const QString &file :
         {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        struct stat status = {};
        // A file that stat() cannot reach adds no id, so a log without companions gives just one.
        if (::stat(QFile::encodeName(file).constData(), &status) == 0)
            ids.append({::major(status.st_dev), ::minor(status.st_dev), status.st_ino});
    }
    return ids;
}

// "02:1f:123456": the device's major and minor number in hexadecimal, the inode in decimal.
std::optional<FileId> parseId(const QByteArray &field)
{
    const QList<QByteArray> parts = field.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    bool ok[3] = {};
    const FileId id{parts[0].toUInt(&ok[0], 16), parts[1].toUInt(&ok[1], 16),
                    parts[2].toULongLong(&ok[2])};
    // A failed conversion yields 0, which must not pass for a real number.
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    return id;
}

QString nameOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("FileHolders", "process %1").arg(pid);
    return QCoreApplication::translate("FileHolders", "%1, process %2")
        .arg(QString::fromLocal8Bit(comm.readAll().trimmed()))
        .arg(pid);
}
} // namespace

QString of(const QString &path)
{
    QFile locks(QStringLiteral("/proc/locks"));
    const QList<FileId> ids = idsOf(path);
    if (ids.isEmpty() || !locks.open(QIODevice::ReadOnly))
        return {};
    QList<qint64> writers;
    QList<qint64> readers;
    const qint64 self = QCoreApplication::applicationPid();
    // "1: POSIX  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; a waiter's line has "->" after the
    // number, and is none of the holders.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // Runs of blanks collapse here, so the mode, pid and file id stay at indexes 3, 4 and 5.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] == "->")
            continue;
        const std::optional<FileId> id = parseId(fields[5]);
        const qint64 pid = fields[4].toLongLong();
        // Locks owned by an open file description are listed with pid -1 and name no process.
        if (!id || !ids.contains(*id) || pid <= 0 || pid == self)
            continue;
        QList<qint64> &holders = fields[3] == "WRITE" ? writers : readers;
        if (!holders.contains(pid))
            holders.append(pid);
    }
    QStringList names;
    for (const qint64 pid : writers + readers) {
        const QString name = nameOf(pid);
        // A process with both read and write locks is in both lists; it stays once, among the
        // writers.
        if (!names.contains(name))
            names << name;
    }
    return names.join(QStringLiteral("; "));
}

} // namespace FileHolders
