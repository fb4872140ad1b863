#pragma once

#include "acquisition/qserialportservice.h"
#include "acquisition/receivedecoder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class SerialLink;

// Port 1 for the session: the device and line settings chosen, the port and its link while
// loaded, the decoder that makes receipts of its bytes, and the time each byte came in.
class Reception : public QObject
{
    Q_OBJECT
public:
    Reception(QString device, PortSettings settings);
    ~Reception() override;
    Reception(const Reception &) = delete;
    Reception &operator=(const Reception &) = delete;

    // The port and its link for a load, with the settings chosen; the port stays closed until
    // the link starts it.
    SerialLink &make();
    // The port shut down and let go of, its lock files with it; nothing is read after this.
    void release();
    SerialLink *link() const { return link_.get(); }

    // The next receipt is read from a selector on: after a Start, or a line that was away.
    void resync() { decoder_.resync(); }
    Receipt take(char byte) { return decoder_.take(byte); }
    const ReceiveDecoder &decoder() const { return decoder_; }
    // When the byte that stands `bytesBehind` before the last of a read taken at `readAt` came
    // in: a byte's time on the line each, never before the byte ahead of it.
    QDateTime receiveTime(const QDateTime &readAt, qsizetype bytesBehind);

    const QString &device() const { return device_; }
    const PortSettings &settings() const { return settings_; }
    // A change waits while the port is open, so that no byte is lost in the middle of
    // reception: it applies at once while stopped or unloaded, else at applyWaitingChange().
    void choose(const QString &device, const PortSettings &settings);
    bool isChangeWaiting() const { return changeWaiting_; }
    // Makes a change chosen while the port was open, once it is closed.
    void applyWaitingChange();

signals:
    // The device or the line settings chosen changed, and again once they apply.
    void portChosen();
    // With the link reconnecting only: the port was lost and why; it receives again.
    void portLost(const QString &message);
    void portBack(const QString &message);

private:
    // True when a waiting change could be made.
    bool applyChange();

    QString device_;
    PortSettings settings_;
    bool changeWaiting_ = false;
    ReceiveDecoder decoder_;
    QDateTime lastReceiveTime_;
    std::unique_ptr<QSerialPortService> service_;
    std::unique_ptr<SerialLink> link_;
};
