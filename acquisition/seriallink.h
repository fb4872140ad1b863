#pragma once

#include "acquisition/qserialportservice.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

// Opens, starts, stops and shuts down serial port 1, and hands every received byte on.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    explicit SerialLink(QSerialPortService &service, QObject *parent = nullptr);

    // The settings that startUp() makes; the unit's own until told otherwise.
    void setPortSettings(const PortSettings &settings) { portSettings_ = settings; }
    void startUp();  // the last step of the dashboard's load
    void start();    // "Start"
    void stop();     // "Stop"
    void shutDown(); // the dashboard's unload

    bool isStartEnabled() const { return startEnabled_; }
    bool isOpen() const;
    // The device that stands for port 1 now.
    QString deviceName() const { return service_.deviceName(); }

    // Whether a port that cannot be opened or hangs up is tried again every second, receiving
    // again as soon as it opens, instead of waiting for the operator's Start. Each loss and
    // each return is told by lost() and back(), never by portFailed().
    void setReconnecting(bool reconnecting);

signals:
    void startEnabledChanged(bool enabled);
    // Stop asks for the whole dashboard to be repainted at once.
    void repaintRequested();
    // The port could not be opened or failed while open: it is closed and "Start" is enabled.
    void portFailed(const QString &message);
    // Everything that one receive notification read, in order.
    void bytesReceived(const QByteArray &bytes);
    // While reconnecting: the port was lost, and why; it is open and receiving again.
    void lost(const QString &message);
    void back(const QString &message);

private:
    bool openPort();
    void setStartEnabled(bool enabled);
    void readWaiting();
    void onFailed(const QString &reason);
    void reportFailure(const QString &message);
    void tryAgain();

    QSerialPortService &service_;
    PortSettings portSettings_;
    bool startEnabled_ = true;
    bool reconnecting_ = false;
    QTimer retry_;
};
