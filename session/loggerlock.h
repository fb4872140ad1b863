#pragma once

#include <QLockFile>
#include <QString>

// The sign that a process logs into a log: the lock file "<log>-logger" beside it, holding the
// process's id, host and name, taken for as long as the process logs. A lock left behind by a
// process that was killed is taken over, since its process no longer runs; a second daq on the
// same log finds who holds it and opens the log as a viewer only.
class LoggerLock
{
public:
    explicit LoggerLock(const QString &logPath);

    // False when another live process logs into the log. True otherwise: this process now
    // holds the lock, or, in a folder where no lock file can be made, logs without one, as
    // before there were lock files.
    bool tryLock();
    bool isLocked() const { return lock_.isLocked(); }
    // After a failed tryLock(): who logs, in words ("process 1234 (daq) on host"); empty when
    // it cannot be read.
    QString holder() const;

private:
    QString logPath_;
    QLockFile lock_;
};
