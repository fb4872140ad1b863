#pragma once

#include "tests/support/ptypair.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Another logger of the unit's stream, for scale, run as a child process on a pseudo-terminal
// of its own and a new log file in a folder of the same disk, its CPU time read from /proc:
// the operator's own Python script, user_logger.py (beside this file), which saves each byte in
// a commit of its own; or the smallest Qt program that does the program's job,
// bench-minimal-qt (minimal_qt_logger.cpp).
namespace bench {

class ChildLogger
{
public:
    // Starts `program` with `before`, the line's path, the log's path and `after` as its
    // arguments, and waits until it prints "ready".
    ChildLogger(const QString &folder, const QString &program, const QStringList &before,
                const QStringList &after);
    ~ChildLogger();
    ChildLogger(const ChildLogger &) = delete;
    ChildLogger &operator=(const ChildLogger &) = delete;

    // False when the logger could not start; error() says why.
    bool isRunning() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    PtyPair &line() { return line_; }
    QString logPath() const { return logPath_; }

    // The logger's CPU time since it was ready: once it prints "done" (negative when it does
    // not, with error() saying why); or once its log holds `records` or the time has run out,
    // as its log is looked at every 20 ms (negative when it is gone).
    double cpuSecondsWhenDone(int timeoutSeconds);
    double cpuSecondsWhenStored(qint64 records, int timeoutSeconds);
    // Ends it with SIGTERM; true when it then exits with 0.
    bool terminate();

private:
    double cpuSinceReady();

    QTemporaryDir dir_;
    QString logPath_;
    PtyPair line_;
    QProcess process_;
    double cpuAtReady_ = 0;
    QString error_;
};

// What runs the user's script: Debian's Python, where pyserial is installed, or the first
// python3 on PATH (empty when there is none); and the script's arguments before the line's.
QString pythonInterpreter();
QStringList userLoggerScript();
// The minimal Qt program, built beside the benchmarks.
QString minimalQtLogger();

} // namespace bench
