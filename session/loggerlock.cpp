#include "session/loggerlock.h"

#include <QCoreApplication>

namespace {
QString lockPathOf(const QString &logPath)
{
    return logPath + QStringLiteral("-logger");
}
} // namespace

LoggerLock::LoggerLock(const QString &logPath) : logPath_(logPath), lock_(lockPathOf(logPath))
{
    // Only a process that no longer runs leaves a lock to be taken over, however old the lock:
    // a logger runs for months.
    lock_.setStaleLockTime(0);
}

bool LoggerLock::tryLock()
{
    return lock_.tryLock(0) || lock_.error() != QLockFile::LockFailedError;
}

QString LoggerLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock_.getLockInfo(&pid, &host, &application))
        return {};
    return QCoreApplication::translate("LoggerLock", "process %1 (%2) on %3")
        .arg(pid)
        .arg(application.isEmpty() ? QStringLiteral("daq") : application, host);
}
