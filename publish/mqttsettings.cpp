/*
 * Supplies fallback names built from the host's name, splits a broker URL into an address and
 * reads a password from its file. The two free functions return false with a translated sentence
 * in *error on failure, and leave their result argument untouched then.
 */
#include "publish/mqttsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QUrl>

QString MqttSettings::defaultTopicPrefix()
{
    return QStringLiteral("daq/") + QSysInfo::machineHostName();
}

QString MqttSettings::clientIdOrDefault() const
{
    return clientId.isEmpty() ? QStringLiteral("daq-") + QSysInfo::machineHostName() : clientId;
}

bool parseBrokerUrl(const QString &url, BrokerAddress *address, QString *error)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // A user name, password or path in the URL is refused, since BrokerAddress has no field for
    // them and they would otherwise be dropped silently.
    if (!parsed.isValid() || (scheme != u"mqtt" && scheme != u"mqtts") || parsed.host().isEmpty() ||
        !parsed.userInfo().isEmpty() || (!parsed.path().isEmpty() && parsed.path() != u"/")) {
        *error = QCoreApplication::translate(
                     "MqttSettings", "The broker \"%1\" is not of the form mqtt://host:1883 or "
                                     "mqtts://host:8883.")
                     .arg(url);
        return false;
    }
    address->tls = scheme == u"mqtts";
    address->host = parsed.host();
    address->port = parsed.port(address->tls ? 8883 : 1883);
    return true;
}

bool readPasswordFile(const QString &path, QByteArray *password, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QCoreApplication::translate("MqttSettings", "cannot read the password file \"%1\": %2.")
                .arg(path, file.errorString());
        return false;
    }
    QByteArray line = file.readLine();
    // Takes off CR and LF in any mix, while blanks stay part of the password. An empty file gives
    // an empty password and true.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = line;
    return true;
}
