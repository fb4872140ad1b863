#pragma once

#include "publish/mqttsettings.h"

#include <QObject>
#include <QString>
#include <QThread>

// The publishing settings in the section [mqtt] of the operator's daq.ini, beside what the rest
// of the program keeps there. Written on a thread of its own, so the window's thread never
// waits for the disk; while the section names a password file the whole file is kept to its
// owner (0600).
class MqttSetupFile : public QObject
{
    Q_OBJECT
public:
    explicit MqttSetupFile(const QString &path, QObject *parent = nullptr);
    // Waits for the writes handed over.
    ~MqttSetupFile() override;

    QString path() const { return path_; }
    MqttSettings read() const;
    void write(const MqttSettings &settings);
    // Returns once every write handed over is in the file.
    void waitForWrites();

private:
    const QString path_;
    QThread thread_;
    QObject *worker_ = nullptr; // lives on thread_
};
