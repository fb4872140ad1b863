// The Alarms window as the operator uses it, and the desktop's notification of an alarm's
// start on a bus of the test's own.
#include "windows/alarmswindow.h"

#include "acquisition/channelreadings.h"
#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/ptypair.h"
#include "windows/alarmannouncer.h"
#include "windows/mainwindow.h"
#include "windows/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The freedesktop notification service as a test sees it: each Notify call, kept.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds the arguments that the test checks. The replaced id, the icon and the actions are
    // dropped.
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout;
    };
    // In order of arrival. Its size also serves as the id that Notify() returns.
    QList<Call> calls;

public slots:
    // QtDBus matches a call to this slot by its name and argument types, so the unnamed parameters
    // have to stay although they are not used. The first call returns 1, the second 2, so an id is
    // never 0.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int timeout)
    {
        calls << Call{appName, summary, body, hints, timeout};
        return uint(calls.size());
    }
};

// Whether any pixel of the rectangle is clearly red, as an alarm's text is painted.
bool hasRed(const QImage &image, const QRect &within)
{
    // Clipped so that no pixel outside the image is asked for. A rectangle wholly outside becomes
    // empty, the loops do not run and the answer is false.
    const QRect rect = within.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The limits leave room for smoothed text edges: (200, 40, 40) counts as red, while
            // white fails on green and blue, and a pale (220, 120, 120) does too.
            if (pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90)
                return true;
        }
    }
    return false;
}
} // namespace

// Runs the alarms through a whole session: the test plays the device at one end of a
// pseudo-terminal, the session reads the other end and logs to a temporary file. init() builds all
// this anew for each test, and cleanup() takes it down.
class TestAlarmsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldListActiveAlarmsFirstAndAcknowledgeTheSelectedOnes();
    void shouldListTheLogsEarlierAlarmsLast();
    void shouldNotifyTheDesktopOfEachAlarmsStartOnly();

private:
    // Sends a value for channel 1 or 3 and waits until it is shown.
    void sendValue(Channel channel, uchar value);

    // The order of these three matters: members are destroyed from the last to the first, so the
    // session goes before the terminal and the folder that it uses.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
};

// Sets two limits that the tests rely on. Sensor 1 alarms above 200, and channel 3, named Tank and
// measured in %, alarms below 10.
void TestAlarmsWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    const QString log = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    // The log file has to be there before the session is given its path.
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), log});
    ChannelSettingsSet settings = defaultChannelSettings();
    settings[Channel::ofScreenNumber(1)].highLimit = 200;
    settings[Channel::ofScreenNumber(3)].name = QStringLiteral("Tank");
    settings[Channel::ofScreenNumber(3)].unit = QStringLiteral("%");
    settings[Channel::ofScreenNumber(3)].lowLimit = 10;
    session_->settings().setChannelSettings(settings);
}

// Takes things down in the reverse order of init(), the session first because it uses the terminal
// and the log.
void TestAlarmsWindow::cleanup()
{
    session_.reset();
    pty_.reset();
    dir_.reset();
    // Drops the handler that a test may have set, which would otherwise answer the messages of the
    // next one.
    Messages::setHandler({});
    // A window left open by a test is reported here, against that test, and not in a later one.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

// Writes two bytes, the channel's selector and the value, then waits for the reading's text to
// match: 230 goes out as the byte 0xE6 and has to be shown as "230". The value must differ from
// the one shown, or the wait ends at once and nothing is known to have arrived.
void TestAlarmsWindow::sendValue(Channel channel, uchar value)
{
    session_->readings()->setWorking(channel, true);
    QVERIFY(pty_->write(QByteArray(1, channel.selector()) + QByteArray(1, char(value))));
    QTRY_COMPARE(session_->readings()->readingText(channel), QString::number(value));
}

void TestAlarmsWindow::shouldListActiveAlarmsFirstAndAcknowledgeTheSelectedOnes()
{
    // Answers No to every message, so that no box waits for a hand and stalls the test.
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    MainWindow frame(*session_);
    frame.startUp();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_VERIFY_WITH_TIMEOUT(session_->isLoaded(), 30000);
    // No alarm yet: the window opens only when asked for.
    QVERIFY(frame.findChildren<AlarmsWindow *>().isEmpty());

    sendValue(Channel::ofScreenNumber(1), 230); // channel 1 above 200, then back
    sendValue(Channel::ofScreenNumber(1), 120);
    sendValue(Channel::ofScreenNumber(3), 4); // Tank below 10 %, and stays
    frame.findChild<QAction *>(QStringLiteral("mnu_alarms"))->trigger();
    const QList<AlarmsWindow *> opened = frame.findChildren<AlarmsWindow *>();
    QCOMPARE(opened.size(), 1);
    AlarmsWindow *window = opened.first();
    auto *list = window->findChild<QTableWidget *>(QStringLiteral("alarmList"));
    auto *acknowledge = window->findChild<QPushButton *>(QStringLiteral("acknowledge"));
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QCOMPARE(list->rowCount(), 2);
    // Tank comes first although Sensor 1's alarm began earlier: an active alarm goes before one
    // that has ended.
    QCOMPARE(list->item(0, AlarmsWindow::What)->text(), QStringLiteral("Tank below 10 %"));
    QCOMPARE(list->item(0, AlarmsWindow::Value)->text(), QStringLiteral("4 %"));
    QCOMPARE(list->item(0, AlarmsWindow::Ended)->text(), QStringLiteral("active"));
    QCOMPARE(list->item(1, AlarmsWindow::What)->text(), QStringLiteral("Sensor 1 above 200 °C"));
    // The extreme is kept from the time in alarm, so the later 120 does not replace 230.
    QCOMPARE(list->item(1, AlarmsWindow::Extreme)->text(), QStringLiteral("230 °C"));
    QVERIFY(!list->item(1, AlarmsWindow::Ended)->text().isEmpty());
    QVERIFY(!acknowledge->isEnabled());
    // Spans the row from the first of these cells to the last, in the viewport's coordinates, the
    // same as those of the grabbed image. It is worked out at each call, so it stays right after
    // rows have moved.
    const auto rowRect = [list](int row) {
        return list->visualItemRect(list->item(row, AlarmsWindow::What))
            .united(list->visualItemRect(list->item(row, AlarmsWindow::Acknowledged)));
    };
    QImage painted = list->viewport()->grab().toImage();
    QVERIFY(hasRed(painted, rowRect(0)));
    QVERIFY(!hasRed(painted, rowRect(1)));

    // The operator picks the active alarm and acknowledges it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    QVERIFY(acknowledge->isEnabled());
    QTest::mouseClick(acknowledge, Qt::LeftButton);
    // Tank's is the only active alarm at this point, so back() is the one that was picked.
    QVERIFY(session_->alarms().active().back().isAcknowledged());
    QVERIFY(!list->item(0, AlarmsWindow::Acknowledged)->text().isEmpty());
    // The row is still selected, but nothing in it is left to acknowledge.
    QVERIFY(!acknowledge->isEnabled());
    painted = list->viewport()->grab().toImage();
    // Red marks an alarm that is active and not yet acknowledged; this one is still active.
    QVERIFY(!hasRed(painted, rowRect(0)));

    // A new alarm goes on top, in red, while the list is open.
    sendValue(Channel::ofScreenNumber(1), 255);
    // Sensor 1's second alarm gets a row of its own, and its ended one stays in the list.
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->item(0, AlarmsWindow::What)->text(), QStringLiteral("Sensor 1 above 200 °C"));
    QCOMPARE(list->item(1, AlarmsWindow::What)->text(), QStringLiteral("Tank below 10 %"));
    QVERIFY(hasRed(list->viewport()->grab().toImage(), rowRect(0)));

    frame.findChild<QAction *>(QStringLiteral("mnu_alarms"))->trigger();
    // With the window already open, the menu must bring up that one and not make a second.
    QCOMPARE(frame.findChildren<AlarmsWindow *>().size(), 1);
    frame.close();
    // The session ends some time after the close, so the test waits for that before cleanup()
    // destroys it.
    QTRY_VERIFY_WITH_TIMEOUT(session_->hasEnded(), 30000);
}

// Replaces the session while Tank is still in alarm, so the log holds a start without an end. The
// second session has to list that alarm from the log, below its own.
void TestAlarmsWindow::shouldListTheLogsEarlierAlarmsLast()
{
    // A run before this one ended with Tank in alarm.
    QVERIFY(loadDashboard(*session_));
    sendValue(Channel::ofScreenNumber(3), 4);
    // Copied out because the settings go with the old session, and the texts checked below need
    // the name Tank and both limits.
    const ChannelSettingsSet settings = session_->settings().channelSettings();
    session_ = std::make_unique<DashboardSession>(
        DashboardOptions{pty_->slavePath(), dir_->filePath(QStringLiteral("daq.mdb"))});
    session_->settings().setChannelSettings(settings);
    QVERIFY(loadDashboard(*session_));
    sendValue(Channel::ofScreenNumber(1), 240);

    AlarmsWindow window(*session_);
    window.resize(900, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<QTableWidget *>(QStringLiteral("alarmList"));
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->item(0, AlarmsWindow::What)->text(), QStringLiteral("Sensor 1 above 200 °C"));
    QCOMPARE(list->item(1, AlarmsWindow::What)->text(), QStringLiteral("Tank below 10 %"));
    // Tank has sent no value in this session, so the old alarm is neither active nor given a
    // made-up end.
    QCOMPARE(list->item(1, AlarmsWindow::Ended)->text(), QStringLiteral("not seen to end"));
    const QImage painted = list->viewport()->grab().toImage();
    const auto rowRect = [list](int row) {
        return list->visualItemRect(list->item(row, AlarmsWindow::What));
    };
    QVERIFY(hasRed(painted, rowRect(0)));
    QVERIFY(!hasRed(painted, rowRect(1)));
}

// Sends Tank 12, 2, 1 and 50, then Sensor 1 201. Only the 2 and the 201 start an alarm, so two
// notifications are due: the 1 belongs to the alarm already running, and the 50 ends it.
void TestAlarmsWindow::shouldNotifyTheDesktopOfEachAlarmsStartOnly()
{
    // A session bus of the test's own, with a stand-in for the desktop's service on it.
    QTemporaryDir busDir;
    QProcess daemon;
    // --nofork keeps the daemon a child of this process, so that terminate() reaches it.
    // --print-address makes it write the address to its output, where the test reads it.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"),
                  QStringLiteral("--address=unix:dir=") + busDir.path(), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    QVERIFY(daemon.waitForStarted());
    QTRY_VERIFY(daemon.canReadLine());
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        QVERIFY(service.isConnected());
        FakeNotifications desktop;
        // The object is registered before the name, so whoever finds the service on the bus finds
        // its object too.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &desktop,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        // Uses a connection of its own, so that the calls cross the bus as they would between two
        // programs.
        AlarmAnnouncer announcer(*session_, [&address] {
            return QDBusConnection::connectToBus(address, QStringLiteral("program"));
        });
        QVERIFY(loadDashboard(*session_));
        sendValue(Channel::ofScreenNumber(3), 12);
        sendValue(Channel::ofScreenNumber(3), 2); // starts
        sendValue(Channel::ofScreenNumber(3), 1);
        sendValue(Channel::ofScreenNumber(3), 50);  // ends: no notification
        sendValue(Channel::ofScreenNumber(1), 201); // starts

        QTRY_COMPARE(desktop.calls.size(), 2);
        const FakeNotifications::Call &first = desktop.calls.first();
        QCOMPARE(first.appName, QStringLiteral("daq"));
        QCOMPARE(first.summary, QStringLiteral("Tank below 10 %"));
        // The body gives the value that started the alarm, 2, and not the 1 that came after it.
        QVERIFY2(first.body.startsWith(QStringLiteral("Alarm: Tank below 10 %: 2 %\n")),
                 qPrintable(first.body));
        // Urgency 2 is the critical level, and a timeout of -1 leaves the time on screen to the
        // desktop.
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(first.timeout, -1);
        QCOMPARE(desktop.calls.last().summary, QStringLiteral("Sensor 1 above 200 °C"));
        // Gives a surplus notification time to arrive, since the wait above ends as soon as two
        // are there.
        QTest::qWait(100);
        QCOMPARE(desktop.calls.size(), 2);
        session_.reset();
    }
    // A named connection stays open until it is dropped by its name, so both are closed while the
    // bus still runs.
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    daemon.terminate();
    QVERIFY(daemon.waitForFinished());
}

QTEST_MAIN(TestAlarmsWindow)
#include "tst_alarmswindow.moc"
