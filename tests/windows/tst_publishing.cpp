// Publishing as the operator meets it: the settings' group "MQTT" applied on OK, and the
// broker's state beside the port's in the menu bar, with a real mosquitto.
#include "logging/logschema.h"
#include "publish/mqttpublisher.h"
#include "session/dashboardsession.h"
#include "tests/support/mosquittobroker.h"
#include "tests/support/ptypair.h"
#include "tests/support/wideframe.h"
#include "windows/mainwindow.h"
#include "windows/messagebox.h"
#include "windows/settingswindow.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives the main window, a session and a publisher against a real broker process, with a pseudo
// terminal as the serial port, and reads the outcome off one label in the menu bar. Session and
// publisher are built on the same log file; the publisher's mark goes to the session's writer as a
// companion, and the session's end is passed to the publisher by a signal. Both tests close the
// frame and wait for the session's end before these objects go out of scope.
class TestPublishing : public QObject
{
    Q_OBJECT
private slots:
    void shouldApplyTheMqttGroupOnOkAndShowTheBrokersStateBesideThePort();
    void shouldTryARefusedConnectionAgainOnOk();
};

void TestPublishing::shouldApplyTheMqttGroupOnOkAndShowTheBrokersStateBesideThePort()
{
    // Declared first and so destroyed last: the log file and the broker's directory lie in it.
    const QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    const PtyPair pty;
    QVERIFY(pty.isValid());
    MosquittoBroker broker(dir.filePath(QStringLiteral("broker")));
    QVERIFY(broker.start());
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    {
        // The inner block destroys the frame, the publisher and the session, in that order, while
        // the message handler is still set and the broker object still exists.
        DashboardSession session(DashboardOptions{pty.slavePath(), log});
        MqttPublisher publisher(log);
        session.recording().writer().addCompanion(publisher.mark());
        // The session is built without the publisher, so this connection is what carries its end
        // over.
        QObject::connect(&session, &DashboardSession::endBegun, &publisher, &MqttPublisher::stop);
        MainWindow frame(session, &publisher);
        frame.startUp();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Room for the port's and the broker's state whole: a narrower frame shortens them.
        QVERIFY(widen(frame, 1600));
        auto *state = frame.menuBar()->findChild<QLabel *>(QStringLiteral("portState"));
        QVERIFY(state);
        // Off, nothing of it shows.
        QTRY_COMPARE(state->text(), QStringLiteral("Port 1: receiving on ") + pty.slavePath());

        frame.findChild<QAction *>(QStringLiteral("mnu_settings"))->trigger();
        auto *settings = frame.findChild<SettingsWindow *>();
        QVERIFY(settings);
        auto *box = settings->findChild<QGroupBox *>(QStringLiteral("mqttBox"));
        QVERIFY(box && !box->isChecked());
        // A checkable group box takes Space only with the focus. Its fields are disabled while it
        // is unchecked, so it is switched on before typing.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        auto *url = box->findChild<QLineEdit *>(QStringLiteral("mqttBroker"));
        // An address of the wrong scheme has to be refused with a hint at the right form, and the
        // publisher has to keep its default settings although the group is checked.
        QTest::keyClicks(url, QStringLiteral("http://127.0.0.1"));
        auto *ok = settings->findChild<QPushButton *>(QStringLiteral("ok"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(settings->findChild<QLabel *>(QStringLiteral("problem"))
                    ->text()
                    .contains(u"mqtt://host:1883"));
        QCOMPARE(publisher.settings(), MqttSettings());

        // The refused address still stands in the field; selected, it is replaced instead of added
        // to.
        url->selectAll();
        QTest::keyClicks(url, broker.url());
        QTest::keyClicks(box->findChild<QLineEdit *>(QStringLiteral("mqttTopicPrefix")),
                         QStringLiteral("site/unit7"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // The window goes through the event loop, so its end is polled. The pointers into it (box,
        // url, ok) are not to be used after this.
        QTRY_VERIFY(frame.findChildren<SettingsWindow *>().isEmpty());
        QVERIFY(publisher.settings().enabled);
        QCOMPARE(publisher.settings().brokerUrl, broker.url());
        QCOMPARE(publisher.settings().topicPrefix, QStringLiteral("site/unit7"));

        const auto shows = [state](const QString &text) {
            // The menu bar lays the whole text out, none of it cut off.
            return state->text().endsWith(text) && state->width() >= state->sizeHint().width() &&
                   !state->grab().isNull();
        };
        // Connecting takes its own time, hence the polling. The leading spaces belong to the
        // comparison: they part the broker's state from the port's.
        QTRY_VERIFY(shows(QStringLiteral("    MQTT: connected")));
        QVERIFY(state->text().startsWith(QStringLiteral("Port 1: receiving on ")));
        broker.stop();
        // The time after "since" is not known beforehand, so the fixed words are awaited first and
        // the whole is then compared with the publisher's own text.
        QTRY_VERIFY(state->text().contains(QStringLiteral("MQTT: away since ")));
        QVERIFY(shows(MqttPublisher::stateText(publisher.state())));
        frame.close();
        QTRY_VERIFY(session.hasEnded());
    }
    Messages::setHandler({});
}

void TestPublishing::shouldTryARefusedConnectionAgainOnOk()
{
    const QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    MosquittoBroker broker(dir.filePath(QStringLiteral("broker")));
    QVERIFY(broker.start());
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    {
        const PtyPair pty;
        DashboardSession session(DashboardOptions{pty.slavePath(), log});
        MqttPublisher publisher(log);
        session.recording().writer().addCompanion(publisher.mark());
        QObject::connect(&session, &DashboardSession::endBegun, &publisher, &MqttPublisher::stop);
        MainWindow frame(session, &publisher);
        frame.startUp();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Room for the port's and the broker's state whole: a narrower frame shortens them.
        QVERIFY(widen(frame, 1600));
        MqttSettings settings;
        settings.enabled = true;
        settings.brokerUrl = broker.url();
        settings.userName = QStringLiteral("logger");
        settings.passwordFile = dir.filePath(QStringLiteral("password"));
        // Applied directly, past the window, while the password file does not exist yet.
        publisher.apply(settings);
        auto *state = frame.menuBar()->findChild<QLabel *>(QStringLiteral("portState"));
        QTRY_VERIFY(state->text().contains(QStringLiteral("MQTT: cannot read the password file")));

        // The operator mends the file and presses OK on the settings as they are.
        QFile file(settings.passwordFile);
        // Opening for writing creates the file. Six letters and the line feed make the 7 bytes; a
        // short write fails here and not later at the broker.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("secret\n") == 7);
        // Closing flushes the bytes to the file before the publisher reads it again.
        file.close();
        frame.findChild<QAction *>(QStringLiteral("mnu_settings"))->trigger();
        auto *settingsWindow = frame.findChild<SettingsWindow *>();
        QVERIFY(settingsWindow);
        auto *ok = settingsWindow->findChild<QPushButton *>(QStringLiteral("ok"));
        QTRY_VERIFY(ok->isVisible());
        // No field was changed, so OK has to lead to a new attempt even with the settings already
        // in force.
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(frame.findChildren<SettingsWindow *>().isEmpty());
        // The reconnection gets 20 seconds in place of the usual 5, and a failure prints what the
        // label showed last.
        QTRY_VERIFY2_WITH_TIMEOUT(state->text().endsWith(QStringLiteral("MQTT: connected")),
                                  qPrintable(state->text()), 20000);
        frame.close();
        QTRY_VERIFY(session.hasEnded());
    }
    Messages::setHandler({});
}

QTEST_MAIN(TestPublishing)
#include "tst_publishing.moc"
