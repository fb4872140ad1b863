#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

// A mosquitto broker of the test's own: its config, persistence and log in the test's folder,
// listening on 127.0.0.1 only, on a port that was free when it was made. Started and stopped by
// its process id; a stop is the broker's own orderly end (SIGTERM), which saves its sessions.
class MosquittoBroker
{
public:
    // `listenerLines` go under the listener (TLS files, password file, ...).
    explicit MosquittoBroker(const QString &folder, const QStringList &listenerLines = {});
    ~MosquittoBroker();

    bool start();
    void stop();
    int port() const { return port_; }
    QString url() const;
    QString log() const;

private:
    QString folder_;
    int port_ = 0;
    QProcess process_;
};

// mosquitto_sub with a persistent session (-c, QoS 1): every payload it receives, one a line.
class MqttSubscriber
{
public:
    MqttSubscriber(const MosquittoBroker &broker, const QString &clientId, const QString &topic);
    ~MqttSubscriber();
    // Started once the broker tells of its subscription.
    bool start();
    void stop();
    // Every payload received so far, in its order.
    const QList<QByteArray> &messages();
    // The serials of every record of every records message received so far, in their order.
    const std::vector<qint64> &serials();

private:
    const MosquittoBroker &broker_;
    QString clientId_;
    QString topic_;
    QProcess process_;
    QByteArray pending_;
    QList<QByteArray> messages_;
    qsizetype parsed_ = 0; // messages whose serials are taken
    std::vector<qint64> serials_;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int freeLocalPort();

// Makes, with openssl, a CA (ca.crt, ca.key) in folder/name and a server certificate for
// localhost and 127.0.0.1 signed by it (server.crt, server.key). False with the tool's words.
bool makeTestCertificates(const QString &folder, QString *error);

// The serials with repeats dropped (a serial no greater than one before it), as a consumer
// keeps them; "" when they are 1 to last without a gap, else where they go wrong.
QString gapsIn(const std::vector<qint64> &serials, qint64 last);
