// The publishing settings: the broker's URL, the section [mqtt] of daq.ini beside the rest of the
// setup, and a password that only its file holds.
#include "publish/mqttsetupfile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A USB adapter as daq.ini keeps it; never opened here.
const QString adapter =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0");
} // namespace

// The slots share no state: those that need a file make their own temporary directory, so they can
// run alone and in either order.
class TestMqttSettings : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadBrokerUrls_data();
    void shouldReadBrokerUrls();
    void shouldKeepItsSectionBesideTheRestAndTheFilePrivateWithAPasswordFile();
    void shouldBeOffWithNothingSet();
};

// An empty host marks a URL that must be refused; the port 0 and the false beside it then only
// fill their columns and are not compared.
void TestMqttSettings::shouldReadBrokerUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");

    // Without a port in the URL the scheme decides: 1883 for mqtt, 8883 for mqtts.
    QTest::newRow("plain, default port") << "mqtt://broker.site"
                                         << "broker.site" << 1883 << false;
    QTest::newRow("TLS, default port") << "mqtts://broker.site"
                                       << "broker.site" << 8883 << true;
    QTest::newRow("own port") << "mqtt://10.0.0.7:1884"
                              << "10.0.0.7" << 1884 << false;
    // The scheme counts in either case, and a lone slash at the end is no path, unlike the /topic
    // of the last row.
    QTest::newRow("upper-case scheme") << "MQTTS://b:8884/"
                                       << "b" << 8884 << true;
    QTest::newRow("other scheme") << "http://broker:1883"
                                  << "" << 0 << false;
    QTest::newRow("no host") << "mqtt://:1883"
                             << "" << 0 << false;
    QTest::newRow("credentials in the URL") << "mqtt://user:pw@broker"
                                            << "" << 0 << false;
    QTest::newRow("a path") << "mqtt://broker/topic"
                            << "" << 0 << false;
}

void TestMqttSettings::shouldReadBrokerUrls()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);

    BrokerAddress address;
    QString error;
    // One check for both outcomes: parsing must succeed exactly when the row names a host.
    QCOMPARE(parseBrokerUrl(url, &address, &error), !host.isEmpty());
    if (host.isEmpty()) {
        // A refusal has to show the form of URL that is accepted; the address is not looked at
        // then.
        QVERIFY(error.contains(u"mqtt://host:1883"));
        return;
    }
    QCOMPARE(address.host, host);
    QCOMPARE(address.port, port);
    QCOMPARE(address.tls, tls);
}

void TestMqttSettings::shouldKeepItsSectionBesideTheRestAndTheFilePrivateWithAPasswordFile()
{
    const QTemporaryDir dir;
    // The directory daq does not exist yet, so the first write has to create it too.
    const QString path = dir.filePath(QStringLiteral("daq/daq.ini"));
    {
        // The block matters: the destructor of QSettings writes the key out, so a file with
        // another section is on disk before MqttSetupFile comes to it.
        QSettings other(path, QSettings::IniFormat);
        other.setValue(QStringLiteral("port/device"), adapter);
    }
    MqttSettings settings;
    settings.enabled = true;
    settings.brokerUrl = QStringLiteral("mqtts://broker:8883");
    settings.caFile = QStringLiteral("/etc/site/ca.crt");
    settings.userName = QStringLiteral("logger");
    settings.passwordFile = QStringLiteral("/etc/site/daq.password");
    settings.topicPrefix = QStringLiteral("plant/line3");
    {
        MqttSetupFile file(path);
        file.write(settings);
        // Waits before reading back, so that the comparison does not depend on a write still under
        // way.
        file.waitForWrites();
        QCOMPARE(file.read(), settings);
    }
    // Qt reports the current user's rights in the User bits beside the Owner bits. With those
    // masked out, read and write for the owner must be all that is left: mode 0600, nothing for
    // group or others.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QSettings back(path, QSettings::IniFormat);
    QCOMPARE(back.value(QStringLiteral("port/device")).toString(), adapter);
    QCOMPARE(back.value(QStringLiteral("mqtt/passwordFile")).toString(), settings.passwordFile);
}

void TestMqttSettings::shouldBeOffWithNothingSet()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daq.ini"));
    const MqttSetupFile file(path);
    // A missing file reads as the default settings, and reading must not bring it into being.
    QCOMPARE(file.read(), MqttSettings());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(MqttSettings().prefix(), QStringLiteral("daq/") + QSysInfo::machineHostName());
}

QTEST_GUILESS_MAIN(TestMqttSettings)
#include "tst_mqttsettings.moc"
