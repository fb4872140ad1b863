/*
 * Keeps MqttSettings in one group of an INI file. Writes are queued as calls on a worker object
 * living on a separate thread, so they reach the file one after another in the order handed over.
 * Reads go straight to the file on the caller's thread and do not pass through that queue.
 */
#include "publish/mqttsetupfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString group = QStringLiteral("mqtt");

void writeSettings(const QString &path, const MqttSettings &settings)
{
    // Made private before QSettings writes into it: its save keeps the mode of the file it
    // replaces, so the path of a password file is never readable by others, not even briefly.
    if (!settings.passwordFile.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Append creates a missing file but leaves the contents of an existing one, where plain
        // WriteOnly would empty the other sections.
        if (file.open(QIODevice::Append))
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // The destructor saves the values, so the file is written by the time this function returns;
    // waitForWrites() relies on that.
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(group);
    file.setValue(QStringLiteral("enabled"), settings.enabled);
    file.setValue(QStringLiteral("broker"), settings.brokerUrl);
    file.setValue(QStringLiteral("caFile"), settings.caFile);
    file.setValue(QStringLiteral("certFile"), settings.certFile);
    file.setValue(QStringLiteral("keyFile"), settings.keyFile);
    file.setValue(QStringLiteral("user"), settings.userName);
    file.setValue(QStringLiteral("passwordFile"), settings.passwordFile);
    file.setValue(QStringLiteral("clientId"), settings.clientId);
    file.setValue(QStringLiteral("topicPrefix"), settings.topicPrefix);
    file.endGroup();
}
} // namespace

MqttSetupFile::MqttSetupFile(const QString &path, QObject *parent) : QObject(parent), path_(path)
{
    // Made without a parent, because moveToThread() refuses an object that has one.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("MqttSetupFile"));
    thread_.start();
}

MqttSetupFile::~MqttSetupFile()
{
    // Must come before quit(): once the event loop ends, writes still queued would not be run.
    waitForWrites();
    thread_.quit();
    thread_.wait();
}

MqttSettings MqttSetupFile::read() const
{
    // A write still in the queue is not seen here; call waitForWrites() first to read back what
    // was just written.
    QSettings file(path_, QSettings::IniFormat);
    file.beginGroup(group);
    MqttSettings settings;
    settings.enabled = file.value(QStringLiteral("enabled"), false).toBool();
    settings.brokerUrl = file.value(QStringLiteral("broker")).toString();
    settings.caFile = file.value(QStringLiteral("caFile")).toString();
    settings.certFile = file.value(QStringLiteral("certFile")).toString();
    settings.keyFile = file.value(QStringLiteral("keyFile")).toString();
    settings.userName = file.value(QStringLiteral("user")).toString();
    settings.passwordFile = file.value(QStringLiteral("passwordFile")).toString();
    settings.clientId = file.value(QStringLiteral("clientId")).toString();
    settings.topicPrefix = file.value(QStringLiteral("topicPrefix")).toString();
    return settings;
}

void MqttSetupFile::waitForWrites()
{
    // The empty call queues behind the earlier writes, so its return shows they have run. Calling
    // this on the worker's own thread would deadlock.
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}

void MqttSetupFile::write(const MqttSettings &settings)
{
    // Path and settings are captured by value, so the caller may change or destroy its own
    // settings at once.
    QMetaObject::invokeMethod(
        worker_, [path = path_, settings] { writeSettings(path, settings); }, Qt::QueuedConnection);
}
