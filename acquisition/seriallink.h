#pragma once

#include "acquisition/qserialportservice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

// Where serial port 1 stands: stopped (never opened, "Stop", a failure, the unload), receiving,
// or lost and tried again every second while reconnecting.
enum class PortState { Stopped, Receiving, Retrying };

// Opens, starts, stops and shuts down serial port 1, and hands every received byte on. It reads
// readPaceMs after the first byte that waits: waking for each byte cost more than all the rest.
// The first byte after a quiet spell is read at once, and so is everything while the bytes come
// faster than the line carries them (a pseudo-terminal, a sender faster than its setting).
class SerialLink : public QObject
{
    Q_OBJECT
public:
    // The pace at which the dashboard shows readings, ten times a second: a byte read sooner
    // would only wait for its label, and each read wakes the program, its writer and the disk.
    // A record then reaches its commit within about 100 ms, half of what it may take.
    static constexpr int readPaceMs = 100;

    explicit SerialLink(QSerialPortService &service, QObject *parent = nullptr);

    // The settings that startUp() makes; the unit's own until told otherwise.
    void setPortSettings(const PortSettings &settings) { portSettings_ = settings; }
    void startUp();  // the last step of the dashboard's load
    void start();    // "Start"
    void stop();     // "Stop": what arrived before it is handed on first
    void shutDown(); // the dashboard's unload

    PortState state() const { return state_; }
    bool isOpen() const;
    // The device that stands for port 1 now.
    QString deviceName() const { return service_.deviceName(); }

    // Whether a port that cannot be opened or hangs up is tried again every second, receiving
    // again as soon as it opens, instead of waiting for the operator's Start. Each loss and
    // each return is told by lost() and back(), never by portFailed().
    void setReconnecting(bool reconnecting);

    // While held, nothing is read: the bytes wait in the port and the system's buffer, and
    // once those are full the line's flow holds the sender back, or the port drops what comes.
    // Resuming reads what waits at once. Open, close and Start leave the hold as it is.
    void holdReading();
    void resumeReading();
    bool isHoldingReading() const { return holding_; }

signals:
    void stateChanged(PortState state);
    // The port could not be opened or failed while open: it is closed and stopped.
    void portFailed(const QString &message);
    // Everything that one read took, in order; the last byte came in about at the time of
    // the signal, each one before it a byte's time on the line earlier.
    void bytesReceived(const QByteArray &bytes);
    // While reconnecting: the port was lost, and why; it is open and receiving again.
    void lost(const QString &message);
    void back(const QString &message);
    // Reading was held back: once, at the first hold, on a port that does not count what it
    // drops; on one that does, after each hold in which it dropped bytes, with their number.
    void readingHeldBack(const QString &message);

private:
    bool openPort();
    void setState(PortState state);
    void readSoon();
    void readWaiting();
    void read();
    void onFailed(const QString &reason);
    void reportFailure(const QString &message);
    void tryAgain();

    QSerialPortService &service_;
    PortSettings portSettings_;
    PortState state_ = PortState::Stopped;
    bool reconnecting_ = false;
    bool holding_ = false;
    bool toldHeldBack_ = false;
    // The last read took more than the line carries in the time its bytes waited.
    bool outpaced_ = false;
    QElapsedTimer sinceRead_;
    QElapsedTimer sinceFirstWaiting_;
    std::optional<qint64> droppedBeforeHold_;
    QTimer retry_;
    QTimer pace_;
};
