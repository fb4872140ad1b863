#include "bench/childlogger.h"

#include "bench/logfiles.h"
#include "bench/measures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace bench {

QString pythonInterpreter()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable()
               ? debian
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QStringList userLoggerScript()
{
    return {QStringLiteral(DAQ_BENCH_SOURCE_DIR "/user_logger.py")};
}

QString minimalQtLogger()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("bench-minimal-qt"));
}

ChildLogger::ChildLogger(const QString &folder, const QString &program, const QStringList &before,
                         const QStringList &after)
    : dir_(QDir(folder).filePath(QStringLiteral("daq-bench-child-XXXXXX"))),
      logPath_(dir_.filePath(QStringLiteral("daq.mdb")))
{
    QString why;
    if (!dir_.isValid())
        error_ = QStringLiteral("cannot make a folder in %1").arg(folder);
    else if (!makeLog(logPath_, {}, &why))
        error_ = why;
    else if (!line_.isValid())
        error_ = QStringLiteral("cannot open a pseudo-terminal");
    else if (program.isEmpty())
        error_ = QStringLiteral("nothing to run %1").arg(before.join(u' '));
    if (!error_.isEmpty())
        return;

    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, before + QStringList{line_.slavePath(), logPath_} + after);
    // Blocking is fine here: nothing is measured before the logger is ready.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    if (process_.readLine().trimmed() != "ready") {
        error_ = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
        return;
    }
    cpuAtReady_ = cpuSecondsOfProcess(process_.processId());
}

ChildLogger::~ChildLogger()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The script ends when its input closes, the Qt program on SIGTERM.
    process_.closeWriteChannel();
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

double ChildLogger::cpuSecondsWhenDone(int timeoutSeconds)
{
    while (!process_.canReadLine() && process_.waitForReadyRead(timeoutSeconds * 1000)) {
    }
    if (process_.readLine().trimmed() != "done") {
        error_ = QStringLiteral("it did not save all its records");
        return -1;
    }
    return cpuSinceReady();
}

double ChildLogger::cpuSecondsWhenStored(qint64 records, int timeoutSeconds)
{
    const qint64 dueNs = nowNs() + timeoutSeconds * 1000000000LL;
    while (storedRecords(logPath_) < records && nowNs() < dueNs &&
           process_.state() == QProcess::Running)
        QThread::msleep(20);
    return cpuSinceReady();
}

double ChildLogger::cpuSinceReady()
{
    const double cpu = cpuSecondsOfProcess(process_.processId());
    if (cpu < 0)
        error_ = QStringLiteral("its CPU time cannot be read");
    return cpu < 0 ? -1 : cpu - cpuAtReady_;
}

bool ChildLogger::terminate()
{
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        error_ = QStringLiteral("it did not end on SIGTERM");
        return false;
    }
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
        error_ = QStringLiteral("it ended with %1").arg(process_.exitCode());
        return false;
    }
    return true;
}

} // namespace bench
