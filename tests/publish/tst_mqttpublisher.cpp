// The publisher on a real log and a real mosquitto started here: every serial reaches a
// persistent subscriber in order across a broker outage and a restart of the publisher, and a
// refusal is told while logging goes on.
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "publish/mqttpublisher.h"
#include "tests/support/logprobe.h"
#include "tests/support/mosquittobroker.h"
#include "tests/support/writerjob.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The publisher's settings and the subscribers' topics are both built from this. It must stay
// above recordsTopic, as constants of one file are initialised in the order of their definitions.
const QString prefix = QStringLiteral("test/daq");
const QString recordsTopic = prefix + QStringLiteral("/records");

// The remainder keeps each reading within 0 to 255 and makes it differ from channel to channel:
// serial 300 at index 1 gives 301 % 256 = 45.
LogRecord record(qint64 serial)
{
    Readings readings;
    for (Channel channel : Channel::all())
        readings[channel] = QString::number((serial + channel.index()) % 256);
    return {QString::number(serial), QDateTime::currentDateTime(), readings};
}

// The line's 960 records a second, handed to the writer as the session does, for `ms`.
qint64 feedAtLineRate(LogWriter &writer, qint64 serial, int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 fed = 0;
    while (clock.elapsed() < ms) {
        // The count due follows from the whole time elapsed, so a wait that lasts too long is made
        // up on the next turn. After 10 ms 9 records are due, after 25 ms 24.
        const qint64 due = clock.elapsed() * 960 / 1000;
        for (; fed < due; ++fed)
            writer.addRecs({record(++serial)});
        // Runs the event loop, so that writer and publisher get on with their work between the
        // portions.
        QTest::qWait(10);
    }
    // The last serial handed out, from which the next call goes on. Callers use it instead of
    // computing a count, because the last wait may end after `ms` with records still due.
    return serial;
}
} // namespace

// The writer commits records to the log at path_, the publisher sends them on to the broker, and
// the publisher's mark, a companion of the writer, puts the acknowledged position into the same
// log with a later commit. Tests therefore look at the position twice: in memory through mark(),
// and in the file through keptSerial().
class TestMqttPublisher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldDeliverEverySerialInOrderAcrossABrokerOutage();
    void shouldResumeAfterARestartWhereTheBrokerStoppedAcknowledging();
    void shouldStartAgainFromOneInANewGenerationAfterDeleteAll();
    void shouldPublishAlarmStartsAndEndsAndKeepThemWhileAway();
    void shouldTellARefusalOnceWhileLoggingGoesOn_data();
    void shouldTellARefusalOnceWhileLoggingGoesOn();

private:
    void openLog();
    void closeLog();
    MqttSettings settingsFor(const MosquittoBroker &broker) const;
    qint64 keptSerial() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<LogWriter> writer_;
    std::unique_ptr<MqttPublisher> publisher_;
};

// The log file must exist before openLog(), which the restart test also calls, then on a file that
// already holds records.
void TestMqttPublisher::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    openLog();
}

// The log is closed before its folder is deleted.
void TestMqttPublisher::cleanup()
{
    closeLog();
    dir_.reset();
}

// The mark joins the writer before the open job is requested, so the job finds it there. Settings
// are not applied here: each test calls apply() itself once its broker runs.
void TestMqttPublisher::openLog()
{
    writer_ = std::make_unique<LogWriter>(path_);
    publisher_ = std::make_unique<MqttPublisher>(path_);
    writer_->addCompanion(publisher_->mark());
    QVERIFY(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open));
}

// As at the program's end: the publisher lets go before the writer folds the log.
void TestMqttPublisher::closeLog()
{
    publisher_.reset();
    // Without a writer there is nothing to close, as when init() stopped before openLog().
    if (writer_)
        QVERIFY(writer_->closeLog());
    writer_.reset();
}

// The client id is fixed, so a publisher started again appears to the broker as the same client.
MqttSettings TestMqttPublisher::settingsFor(const MosquittoBroker &broker) const
{
    MqttSettings settings;
    settings.enabled = true;
    settings.brokerUrl = broker.url();
    settings.topicPrefix = prefix;
    settings.clientId = QStringLiteral("daq-under-test");
    return settings;
}

// Reads the file and not the publisher's memory: this is what a publisher started again would have
// to go by.
qint64 TestMqttPublisher::keptSerial() const
{
    return LogProbe(path_)
        .scalar(QStringLiteral("SELECT up_to_serial FROM mqtt_acknowledged"))
        .toLongLong();
}

// Records are fed before, during and after the outage. Those of the middle part, some 5760 in 6 s,
// can reach the subscriber only if the publisher later catches up from the log.
void TestMqttPublisher::shouldDeliverEverySerialInOrderAcrossABrokerOutage()
{
    MosquittoBroker broker(dir_->filePath(QStringLiteral("broker")));
    QVERIFY(broker.start());
    // Subscribed before the publisher gets its settings, so that no record goes out unseen.
    MqttSubscriber subscriber(broker, QStringLiteral("consumer"), recordsTopic);
    QVERIFY(subscriber.start());
    publisher_->apply(settingsFor(broker));
    QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Connected);

    // 16 s at the line rate, the broker away for 6 of them.
    qint64 serial = feedAtLineRate(*writer_, 0, 5000);
    broker.stop();
    // Feeding resumes once the loss has been noticed, so the next records are really stored while
    // the publisher is away.
    QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Away);
    QVERIFY(MqttPublisher::stateText(publisher_->state()).startsWith(u"MQTT: away since "));
    serial = feedAtLineRate(*writer_, serial, 6000);
    QVERIFY(broker.start());
    serial = feedAtLineRate(*writer_, serial, 5000);

    // The long limit leaves time for the backlog as well as for the reconnection.
    QTRY_VERIFY_WITH_TIMEOUT(gapsIn(subscriber.serials(), serial).isEmpty(), 60000);
    QCOMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Connected);
    // The acknowledgement rides with the next commit.
    QTRY_COMPARE(publisher_->mark()->position()->serial, serial);
    // The mark is kept at intervals. Waiting one interval makes the next commit due to carry it.
    QTest::qWait(OutboxMark::keepEveryMs);
    writer_->addRecs({record(++serial)});
    QVERIFY(writer_->commitWaiting());
    // The record that brought about this commit cannot have been acknowledged yet. If 15000 were
    // acknowledged, record 15001 would take 15000 into the file.
    QCOMPARE(keptSerial(), serial - 1);
}

// 300 records are acknowledged and 300 more stored without a broker, then writer and publisher are
// replaced. The new publisher has just the log to tell it where to go on.
void TestMqttPublisher::shouldResumeAfterARestartWhereTheBrokerStoppedAcknowledging()
{
    MosquittoBroker broker(dir_->filePath(QStringLiteral("broker")));
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker, QStringLiteral("consumer"), recordsTopic);
    QVERIFY(subscriber.start());
    publisher_->apply(settingsFor(broker));
    for (qint64 serial = 1; serial <= 300; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY(writer_->commitWaiting());
    // Both waits come before the broker stops, so that exactly 300 are acknowledged and received,
    // with nothing still on its way.
    QTRY_COMPARE(publisher_->mark()->position()->serial, 300);
    QTRY_VERIFY(gapsIn(subscriber.serials(), 300).isEmpty());

    // The broker goes; the log takes 300 more, which carry the acknowledged 300 with them.
    broker.stop();
    QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Away);
    QTest::qWait(OutboxMark::keepEveryMs);
    for (qint64 serial = 301; serial <= 600; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY(writer_->commitWaiting());
    closeLog();
    QCOMPARE(keptSerial(), 300);

    // Taken while publisher and broker are both down, so it is also the index of the first record
    // to arrive after the restart. That one must be 301: a lower serial would be a repeat, a
    // higher one a gap.
    const std::size_t beforeRestart = subscriber.serials().size();
    openLog();
    QVERIFY(broker.start());
    publisher_->apply(settingsFor(broker));
    QTRY_VERIFY_WITH_TIMEOUT(gapsIn(subscriber.serials(), 600).isEmpty(), 60000);
    QCOMPARE(subscriber.serials().at(beforeRestart), 301);
}

// Serials start at 1 again once the log is cleared, so a serial alone no longer tells which record
// is meant. The generation stored beside it does.
void TestMqttPublisher::shouldStartAgainFromOneInANewGenerationAfterDeleteAll()
{
    MosquittoBroker broker(dir_->filePath(QStringLiteral("broker")));
    QVERIFY(broker.start());
    publisher_->apply(settingsFor(broker));
    for (qint64 serial = 1; serial <= 50; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY(writer_->commitWaiting());
    // The position has to be past 0 before the clear, or its return to 0 would prove nothing.
    QTRY_COMPARE(publisher_->mark()->position()->serial, 50);

    QVERIFY(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear));
    // Both columns are joined into one text, so a single query checks them together: generation 2
    // after one clear, and nothing acknowledged in it.
    QCOMPARE(LogProbe(path_).scalar(QStringLiteral("SELECT generation || '/' || up_to_serial "
                                                       "FROM mqtt_acknowledged")),
             QVariant(QStringLiteral("2/0")));
    // Subscribes only now, so that serials 1 to 50 of the first generation do not mix with 1 to 20
    // of the second.
    MqttSubscriber subscriber(broker, QStringLiteral("consumer"), recordsTopic);
    QVERIFY(subscriber.start());
    for (qint64 serial = 1; serial <= 20; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY(writer_->commitWaiting());
    QTRY_VERIFY(gapsIn(subscriber.serials(), 20).isEmpty());
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    QTRY_COMPARE(publisher_->mark()->position(), (OutboxMark::Position{2, 20, 20}));
}

// Four events are handed over: a start while connected, an acknowledgement, then an end and a
// start while the broker is away. Three messages must arrive, in that order.
void TestMqttPublisher::shouldPublishAlarmStartsAndEndsAndKeepThemWhileAway()
{
    MosquittoBroker broker(dir_->filePath(QStringLiteral("broker")));
    QVERIFY(broker.start());
    MqttSubscriber subscriber(broker, QStringLiteral("alarm-watch"),
                              prefix + QStringLiteral("/alarms"));
    QVERIFY(subscriber.start());
    publisher_->apply(settingsFor(broker));
    QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Connected);

    ChannelSettingsSet settings = defaultChannelSettings();
    settings[Channel::ofScreenNumber(2)].name = QStringLiteral("Boiler");
    // In degrees: a raw count has no unit.
    settings[Channel::ofScreenNumber(2)].calibration = Calibration{0, 0, 255, 255};
    // A fixed offset makes the expected "+01:00" independent of the zone of the machine that runs
    // the test.
    const QDateTime started(QDate(2027, 1, 4), QTime(7, 0), Qt::OffsetFromUTC, 3600);
    AlarmEvent high{AlarmEvent::Kind::High,
                    AlarmEvent::Change::Start,
                    Channel::ofScreenNumber(2),
                    started,
                    started,
                    92.5};
    publisher_->publishAlarm(high, settings);
    QTRY_COMPARE(subscriber.messages().size(), 1);
    // The degree sign is written as its two UTF-8 bytes. The literal is split before the C, which
    // would otherwise be read as another hexadecimal digit of the escape.
    QCOMPARE(subscriber.messages().at(0),
             QByteArray("{\"alarm\":\"high\",\"change\":\"start\",\"channel\":2,\"name\":"
                        "\"Boiler\",\"unit\":\"\xc2\xb0"
                        "C\",\"started\":\"2027-01-04T07:00:00.000+01:00\","
                        "\"at\":\"2027-01-04T07:00:00.000+01:00\",\"value\":92.5}"));

    // An acknowledgement is no start or end; the end that comes while the broker is away is
    // sent once it is back, and so is the port's loss.
    publisher_->publishAlarm({AlarmEvent::Kind::High,
                              AlarmEvent::Change::Acknowledge,
                              Channel::ofScreenNumber(2),
                              started,
                              started.addSecs(5),
                              {}},
                             settings);
    broker.stop();
    QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Away);
    // The same alarm ends: its start time stays, while the time and value of the change are new.
    high.change = AlarmEvent::Change::End;
    high.at = started.addSecs(60);
    high.value = 97;
    publisher_->publishAlarm(high, settings);
    // The port belongs to no channel, so channel and name must come out as JSON null.
    publisher_->publishAlarm({AlarmEvent::Kind::Port, AlarmEvent::Change::Start, std::nullopt,
                              started.addSecs(70), started.addSecs(70), std::nullopt},
                             settings);
    QVERIFY(broker.start());
    // Waits for at least three, so that a message too many ends the wait as well and the exact
    // count below reports it.
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.messages().size() >= 3, 30000);
    QCOMPARE(subscriber.messages().size(), 3);
    QVERIFY(subscriber.messages().at(1).contains("\"change\":\"end\""));
    // The closing brace belongs to the check: it shows that 97 is the whole number written,
    // without decimals, and the last field.
    QVERIFY(subscriber.messages().at(1).contains("\"value\":97}"));
    QVERIFY(subscriber.messages().at(2).startsWith(
        "{\"alarm\":\"port\",\"change\":\"start\",\"channel\":null,\"name\":null"));
}

// Each refused row has one thing wrong: a password without TLS, or a CA with the right password.
// The last row has neither and must connect, which shows that the setup itself works. An empty
// problem stands for that.
void TestMqttPublisher::shouldTellARefusalOnceWhileLoggingGoesOn_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("trustedCa");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("problem");

    QTest::newRow("wrong password")
        << false << true << QStringLiteral("wrong")
        << QStringLiteral("the broker refused the user name or password");
    QTest::newRow("unknown CA") << true << false << QStringLiteral("secret")
                                << QStringLiteral("the broker's certificate is not trusted");
    QTest::newRow("known CA and right password")
        << true << true << QStringLiteral("secret") << QString();
}

void TestMqttPublisher::shouldTellARefusalOnceWhileLoggingGoesOn()
{
    QFETCH(bool, tls);
    QFETCH(bool, trustedCa);
    QFETCH(QString, password);
    QFETCH(QString, problem);

    const QString certificates = dir_->filePath(QStringLiteral("certificates"));
    const QString otherCa = dir_->filePath(QStringLiteral("other"));
    QString error;
    QVERIFY2(makeTestCertificates(certificates, &error), qPrintable(error));
    // A second, unrelated set: the broker uses the first one, so a publisher given this CA cannot
    // verify the broker's certificate.
    QVERIFY2(makeTestCertificates(otherCa, &error), qPrintable(error));
    const QString brokerPasswords = dir_->filePath(QStringLiteral("passwords"));
    // -c creates the file and -b takes the password from the command line instead of asking for
    // it. The result is not 0 either when the tool cannot be started.
    QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_passwd"),
                               {QStringLiteral("-c"), QStringLiteral("-b"), brokerPasswords,
                                QStringLiteral("logger"), QStringLiteral("secret")}),
             0);
    QStringList lines = {QStringLiteral("password_file %1").arg(brokerPasswords),
                         QStringLiteral("allow_anonymous false")};
    if (tls)
        lines << QStringLiteral("cafile %1/ca.crt").arg(certificates)
              << QStringLiteral("certfile %1/server.crt").arg(certificates)
              << QStringLiteral("keyfile %1/server.key").arg(certificates);
    MosquittoBroker broker(dir_->filePath(QStringLiteral("broker")), lines);
    QVERIFY(broker.start());

    const QString passwordFile = dir_->filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The line end must not count as part of the password, or the row with the right one could not
    // connect.
    file.write(password.toUtf8() + '\n');
    file.close();
    MqttSettings settings = settingsFor(broker);
    if (tls)
        settings.brokerUrl = QStringLiteral("mqtts://localhost:%1").arg(broker.port());
    settings.caFile = (trustedCa ? certificates : otherCa) + QStringLiteral("/ca.crt");
    settings.userName = QStringLiteral("logger");
    settings.passwordFile = passwordFile;
    // Set up before apply(), so that the first changes of state are recorded too.
    QSignalSpy states(publisher_.get(), &MqttPublisher::stateChanged);
    publisher_->apply(settings);

    for (qint64 serial = 1; serial <= 100; ++serial)
        writer_->addRecs({record(serial)});
    if (problem.isEmpty()) {
        QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Connected);
    } else {
        QTRY_COMPARE(publisher_->state().kind, MqttPublisher::State::Kind::Problem);
        QVERIFY2(MqttPublisher::stateText(publisher_->state())
                     .startsWith(QStringLiteral("MQTT: ") + problem),
                 qPrintable(MqttPublisher::stateText(publisher_->state())));
        // The library tries again meanwhile; the operator is told once.
        QTest::qWait(2500);
        // Counts the signals whose state is a problem. Other states may come between the library's
        // attempts and add nothing.
        qsizetype told = 0;
        for (const QList<QVariant> &state : states)
            told += state.at(0).value<MqttPublisher::State>().kind ==
                    MqttPublisher::State::Kind::Problem;
        QCOMPARE(told, 1);
    }
    // Neither "wrong" nor "secret" occurs in the expected problem texts, so a match would be the
    // password itself.
    QVERIFY(!MqttPublisher::stateText(publisher_->state()).contains(password));
    // Writes whatever the writer has not committed by itself. All 100 records must then be in the
    // log, whether the broker accepted the publisher or not.
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(LogProbe(path_).records(), 100);
}

QTEST_GUILESS_MAIN(TestMqttPublisher)
#include "tst_mqttpublisher.moc"
