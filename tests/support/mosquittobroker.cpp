#include "tests/support/mosquittobroker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
sockaddr_in localAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = localAddress(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void stopByPid(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
}

bool run(const QString &program, const QStringList &arguments, const QString &folder,
         QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    *error = program + QStringLiteral(" ") + arguments.join(u' ') + QStringLiteral(": ") +
             QString::fromUtf8(process.readAll());
    return false;
}
} // namespace

int freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = localAddress(0);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

MosquittoBroker::MosquittoBroker(const QString &folder, const QStringList &listenerLines)
    : folder_(folder), port_(freeLocalPort())
{
    QDir().mkpath(folder_);
    QFile config(folder_ + QStringLiteral("/mosquitto.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    QStringList lines = {
        QStringLiteral("per_listener_settings false"),
        // Started as root, the broker would become the user mosquitto, who cannot write here.
        QStringLiteral("user %1").arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)),
        QStringLiteral("persistence true"),
        QStringLiteral("persistence_location %1/").arg(folder_),
        QStringLiteral("log_dest file %1/mosquitto.log").arg(folder_),
        QStringLiteral("log_type all"),
        // A persistent subscriber away with the broker gets everything queued meanwhile.
        QStringLiteral("max_queued_messages 0"),
        QStringLiteral("listener %1 127.0.0.1").arg(port_),
    };
    if (!listenerLines.join(u'\n').contains(QStringLiteral("password_file")))
        lines << QStringLiteral("allow_anonymous true");
    lines << listenerLines;
    config.write((lines.join(u'\n') + u'\n').toUtf8());
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

bool MosquittoBroker::start()
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("mosquitto"),
                   {QStringLiteral("-c"), folder_ + QStringLiteral("/mosquitto.conf")});
    if (!process_.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (process_.state() != QProcess::Running)
            return false;
        if (accepts(port_))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void MosquittoBroker::stop()
{
    stopByPid(process_);
}

QString MosquittoBroker::url() const
{
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(port_);
}

QString MosquittoBroker::log() const
{
    QFile file(folder_ + QStringLiteral("/mosquitto.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

MqttSubscriber::MqttSubscriber(const MosquittoBroker &broker, const QString &clientId,
                               const QString &topic)
    : broker_(broker), clientId_(clientId), topic_(topic)
{
}

MqttSubscriber::~MqttSubscriber()
{
    stop();
}

bool MqttSubscriber::start()
{
    process_.start(QStringLiteral("mosquitto_sub"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(broker_.port()), QStringLiteral("-q"), QStringLiteral("1"),
                    QStringLiteral("-c"), QStringLiteral("-i"), clientId_, QStringLiteral("-t"),
                    topic_});
    if (!process_.waitForStarted(10000))
        return false;
    const QString subscribed = QStringLiteral("Received SUBSCRIBE from %1").arg(clientId_);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (broker_.log().contains(subscribed))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void MqttSubscriber::stop()
{
    stopByPid(process_);
}

const QList<QByteArray> &MqttSubscriber::messages()
{
    pending_ += process_.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        messages_ << pending_.left(end);
        pending_.remove(0, end + 1);
    }
    return messages_;
}

const std::vector<qint64> &MqttSubscriber::serials()
{
    for (messages(); parsed_ < messages_.size(); ++parsed_) {
        const QJsonDocument message = QJsonDocument::fromJson(messages_.at(parsed_));
        for (const QJsonValue record : message.object().value(QStringLiteral("records")).toArray())
            serials_.push_back(record.toObject().value(QStringLiteral("serial")).toInteger());
    }
    return serials_;
}

bool makeTestCertificates(const QString &folder, QString *error)
{
    QDir().mkpath(folder);
    const QString openssl = QStringLiteral("openssl");
    const QStringList ec = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0)
        return false;
    extensions.close();
    return run(openssl,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                               QStringLiteral("-out"), QStringLiteral("ca.crt"),
                               QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=daq test CA")},
               folder, error) &&
           run(openssl,
               QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                               QStringLiteral("-out"), QStringLiteral("server.csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
               folder, error) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), QStringLiteral("server.ext")},
               folder, error);
}

QString gapsIn(const std::vector<qint64> &serials, qint64 last)
{
    qint64 kept = 0;
    for (const qint64 serial : serials) {
        if (serial <= kept)
            continue;
        if (serial != kept + 1)
            return QStringLiteral("%1 follows %2").arg(serial).arg(kept);
        kept = serial;
    }
    return kept == last ? QString() : QStringLiteral("ends at %1 of %2").arg(kept).arg(last);
}
