#pragma once

#include <QString>

// Where and how the records are published to a site's MQTT broker. Off unless a broker is
// given; a password is never held here, only the file it is read from.
struct MqttSettings {
    bool enabled = false;
    QString brokerUrl; // mqtt://host:1883 or mqtts://host:8883
    QString caFile;    // the CA that signed the broker's certificate (mqtts)
    QString certFile;  // the client's own certificate and key, when the broker asks for one
    QString keyFile;
    QString userName;
    QString passwordFile; // its first line is the password
    QString clientId;     // empty: one made from the host's name
    QString topicPrefix;  // empty: defaultTopicPrefix()

    bool operator==(const MqttSettings &) const = default;

    // "daq/<hostname>".
    static QString defaultTopicPrefix();
    QString prefix() const { return topicPrefix.isEmpty() ? defaultTopicPrefix() : topicPrefix; }
    QString clientIdOrDefault() const;
};

// A broker's address as a URL names it.
struct BrokerAddress {
    QString host;
    int port = 0;
    bool tls = false;
};

// Reads mqtt://host[:port] and mqtts://host[:port] (1883 and 8883 unless given). False with
// *error in words for anything else.
bool parseBrokerUrl(const QString &url, BrokerAddress *address, QString *error);

// The first line of the password file, without its line end; false with *error in words when it
// cannot be read. The password itself never appears in *error.
bool readPasswordFile(const QString &path, QByteArray *password, QString *error);
