#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

// Another program that holds a log's write lock for as long as this lives (holdlock): a holder
// that the system names, unlike a connection of the test's own process.
class LockHolder
{
public:
    explicit LockHolder(const QString &log)
    {
        process_.start(
            QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("holdlock")), {log});
        held_ = process_.waitForStarted(10000) && process_.waitForReadyRead(10000) &&
                process_.readLine() == "held\n";
    }
    ~LockHolder()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool isHeld() const { return held_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    bool held_ = false;
};
