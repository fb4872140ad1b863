#pragma once

#include "tests/support/ptypair.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The operator's own alternative to the program, for scale: user_logger.py (beside this file),
// a Python script that saves each received byte in a commit of its own, run as a child process
// on a pseudo-terminal of its own and a new log file in a folder of the same disk.
namespace bench {

class UserLogger
{
public:
    UserLogger(const QString &folder, qint64 records);
    ~UserLogger();

    // False when the script could not start; error() says why.
    bool isRunning() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    PtyPair &line() { return line_; }
    QString logPath() const { return logPath_; }

    // The script's CPU time since it was ready, once it has saved all its records; negative on
    // failure, with error() saying why.
    double cpuSecondsWhenDone(int timeoutSeconds);

private:
    QTemporaryDir dir_;
    QString logPath_;
    PtyPair line_;
    QProcess script_;
    double cpuAtReady_ = 0;
    QString error_;
};

// The Python that runs the script: Debian's, where pyserial is installed; or the first python3
// on PATH.
QString pythonInterpreter();

} // namespace bench
