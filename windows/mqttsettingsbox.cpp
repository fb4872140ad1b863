/*
 * Lays out a checkable group of text fields and converts between them and an MqttSettings value.
 * The constructor builds the fields through addField; after that showSettings fills them and
 * chosenSettings reads them back, while problem judges the broker address. Nothing is stored or
 * applied here: the widgets themselves hold the state.
 */
#include "windows/mqttsettingsbox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

MqttSettingsBox::MqttSettingsBox(QWidget *parent)
    : QGroupBox(tr("MQTT: publish every record to a broker"), parent)
{
    setObjectName(QStringLiteral("mqttBox"));
    setCheckable(true);
    setChecked(false);
    // The grid must be in place before the first addField, which fetches it through layout().
    auto *grid = new QGridLayout(this);
    setLayout(grid);
    broker_ = addField("mqttBroker", tr("Broker:"), 0, 0);
    broker_->setPlaceholderText(tr("mqtt://host:1883 or mqtts://host:8883"));
    topicPrefix_ = addField("mqttTopicPrefix", tr("Topic prefix:"), 0, 1);
    topicPrefix_->setPlaceholderText(MqttSettings::defaultTopicPrefix());
    userName_ = addField("mqttUser", tr("User name:"), 1, 0);
    passwordFile_ = addField("mqttPasswordFile", tr("Password file:"), 1, 1);
    passwordFile_->setPlaceholderText(tr("a file whose first line is the password"));
    caFile_ = addField("mqttCaFile", tr("CA file:"), 2, 0);
    clientId_ = addField("mqttClientId", tr("Client id:"), 2, 1);
    // A placeholder is only a hint: a field left empty still reads back as an empty string, not as
    // the default shown.
    clientId_->setPlaceholderText(MqttSettings().clientIdOrDefault());
    certFile_ = addField("mqttCertFile", tr("Client certificate:"), 3, 0);
    keyFile_ = addField("mqttKeyFile", tr("Client key:"), 3, 1);
}

QLineEdit *MqttSettingsBox::addField(const char *name, const QString &label, int row, int column)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    field->setMinimumWidth(220);
    auto *caption = new QLabel(label, this);
    caption->setBuddy(field);
    auto *grid = static_cast<QGridLayout *>(layout());
    // Each logical column takes two grid columns, caption then field: column 1 puts its caption in
    // grid column 2 and its field in 3.
    grid->addWidget(caption, row, 2 * column);
    grid->addWidget(field, row, 2 * column + 1);
    return field;
}

void MqttSettingsBox::showSettings(const MqttSettings &settings)
{
    setChecked(settings.enabled);
    broker_->setText(settings.brokerUrl);
    caFile_->setText(settings.caFile);
    certFile_->setText(settings.certFile);
    keyFile_->setText(settings.keyFile);
    userName_->setText(settings.userName);
    passwordFile_->setText(settings.passwordFile);
    clientId_->setText(settings.clientId);
    topicPrefix_->setText(settings.topicPrefix);
}

// The fields are read even when the group is unchecked, so switching publishing off does not lose
// what was typed. Spaces around each entry are dropped.
MqttSettings MqttSettingsBox::chosenSettings() const
{
    MqttSettings settings;
    settings.enabled = isChecked();
    settings.brokerUrl = broker_->text().trimmed();
    settings.caFile = caFile_->text().trimmed();
    settings.certFile = certFile_->text().trimmed();
    settings.keyFile = keyFile_->text().trimmed();
    settings.userName = userName_->text().trimmed();
    settings.passwordFile = passwordFile_->text().trimmed();
    settings.clientId = clientId_->text().trimmed();
    settings.topicPrefix = topicPrefix_->text().trimmed();
    return settings;
}

QString MqttSettingsBox::problem() const
{
    // With publishing off the address is not examined, so an empty or unfinished one does not
    // count as a problem.
    if (!isChecked())
        return {};
    // The parsed address is discarded; only the verdict and its message matter here.
    BrokerAddress address;
    QString problem;
    if (!parseBrokerUrl(broker_->text(), &address, &problem))
        return problem;
    return {};
}
