#include "bench/userlogger.h"

#include "bench/logfiles.h"
#include "bench/measures.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace bench {

QString pythonInterpreter()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable()
               ? debian
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

UserLogger::UserLogger(const QString &folder, qint64 records)
    : dir_(QDir(folder).filePath(QStringLiteral("daq-bench-user-XXXXXX"))),
      logPath_(dir_.filePath(QStringLiteral("daq.mdb")))
{
    QString why;
    const QString scriptPath = QStringLiteral(DAQ_BENCH_SOURCE_DIR "/user_logger.py");
    if (!dir_.isValid())
        error_ = QStringLiteral("cannot make a folder in %1").arg(folder);
    else if (!makeLog(logPath_, {}, &why))
        error_ = why;
    else if (!line_.isValid())
        error_ = QStringLiteral("cannot open a pseudo-terminal");
    else if (pythonInterpreter().isEmpty())
        error_ = QStringLiteral("no python3 to run %1").arg(scriptPath);
    if (!error_.isEmpty())
        return;

    script_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script_.start(pythonInterpreter(),
                  {scriptPath, line_.slavePath(), logPath_, QString::number(records)});
    // Blocking is fine here: nothing is measured before the script is ready.
    while (!script_.canReadLine() && script_.waitForReadyRead(10000)) {
    }
    if (script_.readLine().trimmed() != "ready") {
        error_ = QStringLiteral("%1 did not start: %2").arg(scriptPath, script_.errorString());
        return;
    }
    cpuAtReady_ = cpuSecondsOfProcess(script_.processId());
}

UserLogger::~UserLogger()
{
    if (script_.state() == QProcess::NotRunning)
        return;
    script_.closeWriteChannel();
    if (!script_.waitForFinished(5000)) {
        script_.kill();
        script_.waitForFinished();
    }
}

double UserLogger::cpuSecondsWhenDone(int timeoutSeconds)
{
    while (!script_.canReadLine() && script_.waitForReadyRead(timeoutSeconds * 1000)) {
    }
    if (script_.readLine().trimmed() != "done") {
        error_ = QStringLiteral("the script did not save all its records");
        return -1;
    }
    const double cpu = cpuSecondsOfProcess(script_.processId());
    return cpu < 0 ? -1 : cpu - cpuAtReady_;
}

} // namespace bench
