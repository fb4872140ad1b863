#pragma once

#include <QString>
#include <QVariant>

// A reader of its own on a log file, as another tool would open it, for the fault tests to
// judge what the program left on disk.
class LogProbe
{
public:
    explicit LogProbe(const QString &path);
    ~LogProbe();
    LogProbe(const LogProbe &) = delete;
    LogProbe &operator=(const LogProbe &) = delete;

    // The first value of the first row, or an invalid value with lastError() set.
    QVariant scalar(const QString &sql);
    QString lastError() const { return lastError_; }

    // PRAGMA integrity_check: "ok" when the file is sound.
    QString integrity();
    qint64 records();
    // Records whose Serial is not their place in the order of saving (1, 2, 3, ...).
    qint64 serialsOutOfStep();
    // Records with a sensor field that is neither empty nor a code from 0 to 255.
    qint64 readingsOutOfRange();

private:
    const QString connection_;
    QString lastError_;
};
