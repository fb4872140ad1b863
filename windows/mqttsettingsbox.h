#pragma once

#include "publish/mqttsettings.h"

#include <QGroupBox>

class QLineEdit;

// The settings window's group "MQTT": whether and where the records are published, the broker's
// TLS files, the user name and the file that holds the password (the password itself is never
// typed here, shown or kept in daq.ini), the client id and the topic prefix.
class MqttSettingsBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit MqttSettingsBox(QWidget *parent = nullptr);

    void showSettings(const MqttSettings &settings);
    MqttSettings chosenSettings() const;
    // Empty when what it shows can be applied; else what is wrong, in words.
    QString problem() const;

private:
    QLineEdit *addField(const char *name, const QString &label, int row, int column);

    QLineEdit *broker_ = nullptr;
    QLineEdit *caFile_ = nullptr;
    QLineEdit *certFile_ = nullptr;
    QLineEdit *keyFile_ = nullptr;
    QLineEdit *userName_ = nullptr;
    QLineEdit *passwordFile_ = nullptr;
    QLineEdit *clientId_ = nullptr;
    QLineEdit *topicPrefix_ = nullptr;
};
