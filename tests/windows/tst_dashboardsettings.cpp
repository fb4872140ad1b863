// The dashboard under the operator's channel settings, and port 1's state in words: with no
// settings made it looks as it always has.
#include "windows/dashboardwindow.h"

#include "acquisition/channelreadings.h"
#include "acquisition/seriallink.h"
#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/logprobe.h"
#include "tests/support/ptypair.h"
#include "tests/support/wideframe.h"
#include "windows/mainwindow.h"
#include "windows/messagebox.h"
#include "windows/portstatelabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QColor white(Qt::white);

ChannelSettingsSet gauges()
{
    ChannelSettingsSet set = defaultChannelSettings();
    set[Channel::ofScreenNumber(1)].name = QStringLiteral("Boiler");
    set[Channel::ofScreenNumber(1)].calibration = Calibration{0, -273, 255, 227};
    set[Channel::ofScreenNumber(1)].decimals = 1;
    set[Channel::ofScreenNumber(1)].highLimit = 90;
    set[Channel::ofScreenNumber(2)].name = QStringLiteral("Supply");
    set[Channel::ofScreenNumber(2)].unit = QStringLiteral("V");
    set[Channel::ofScreenNumber(2)].calibration = Calibration{0, 0, 255, 5};
    set[Channel::ofScreenNumber(2)].decimals = 2;
    set[Channel::ofScreenNumber(2)].lowLimit = 4.5;
    return set;
}

// Whether any pixel of the widget is painted in a strong red.
bool showsRed(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() < 100 && colour.blue() < 100)
                return true;
        }
    }
    return false;
}
} // namespace

class TestDashboardSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shouldLookAsAlwaysWithNoSettingsMade();
    void shouldShowNamesValuesAndUnits_data();
    void shouldShowNamesValuesAndUnits();
    void shouldPaintReadingBeyondItsLimitsRed();
    void shouldShowNoReadingOfUntickedChannel();
    void shouldRoundAndAlarmOnTheValueShown();
    void shouldTellPortStateInMenuBar();
    void shouldTellOfLostPortTriedAgain();
    void shouldShortenPortStateToTheRoomBesideTheMenu();

private:
    template <typename Control = QWidget> Control *control(const QString &name) const
    {
        return form_->findChild<Control *>(name);
    }
    // Sends a value for each channel, all ticked, and waits until channel 8's shows.
    void receiveOnEveryChannel();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<DashboardWindow> form_;
};

void TestDashboardSettings::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    const QString log = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), log});
    QVERIFY(loadDashboard(*session_));
    form_ = std::make_unique<DashboardWindow>(*session_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestDashboardSettings::cleanup()
{
    form_.reset();
    session_.reset();
    pty_.reset();
    dir_.reset();
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList());
}

void TestDashboardSettings::receiveOnEveryChannel()
{
    for (Channel channel : Channel::all())
        session_->readings()->setWorking(channel, true);
    QVERIFY(pty_->write(QByteArray("1\x96"
                                   "2\xff"
                                   "3\xf0"
                                   "4\x07"
                                   "5\x80"
                                   "6\x10"
                                   "7\xfe"
                                   "0\x01")));
    QTRY_COMPARE(control<QLabel>(QStringLiteral("Label2_0"))->text(), QStringLiteral("1"));
}

void TestDashboardSettings::shouldLookAsAlwaysWithNoSettingsMade()
{
    receiveOnEveryChannel();
    QWidget *channelValues = control(QStringLiteral("Frame1"));
    const QImage asAlways = channelValues->grab().toImage();

    const QStringList raw = {"1", "150", "255", "240", "7", "128", "16", "254"};
    for (Channel channel : Channel::all()) {
        auto *reading = control<QLabel>(QStringLiteral("Label2_%1").arg(channel.index()));
        QCOMPARE(reading->text(), raw.at(channel.index()));
        QCOMPARE(reading->palette().color(QPalette::WindowText), white);
        QCOMPARE(qobject_cast<QGroupBox *>(reading->parentWidget())->title(),
                 QStringLiteral("Sensor %1").arg(channel.screenNumber()));
        QVERIFY(!control(QStringLiteral("unit_%1").arg(channel.index()))->isVisible());
    }
    for (int picture = 1; picture <= Channel::count; ++picture)
        QVERIFY(control(QStringLiteral("Image%1").arg(picture))->isVisible());

    // Settings made and taken back leave every pixel as it was.
    session_->settings().setChannelSettings(gauges());
    QVERIFY(channelValues->grab().toImage() != asAlways);
    session_->settings().setChannelSettings(defaultChannelSettings());
    QCOMPARE(channelValues->grab().toImage(), asAlways);
}

void TestDashboardSettings::shouldShowNamesValuesAndUnits_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("picture"); // shown for °C
    QTest::addColumn<QString>("unit");    // empty: the picture stands for it
    QTest::newRow("°C, calibrated") << 1 << "Boiler"
                                    << "21.1"
                                    << "Image2"
                                    << "";
    QTest::newRow("volts") << 2 << "Supply"
                           << "5.00"
                           << "Image3"
                           << "V";
    QTest::newRow("uncalibrated") << 3 << "Sensor 3"
                                  << "240"
                                  << "Image4"
                                  << "";
}

void TestDashboardSettings::shouldShowNamesValuesAndUnits()
{
    QFETCH(int, channel);
    QFETCH(QString, picture);
    QFETCH(QString, unit);
    session_->settings().setChannelSettings(gauges());
    receiveOnEveryChannel();

    auto *reading = control<QLabel>(QStringLiteral("Label2_%1").arg(channel));
    QTEST(reading->text(), "reading");
    QTEST(qobject_cast<QGroupBox *>(reading->parentWidget())->title(), "caption");
    QCOMPARE(control(picture)->isVisible(), unit.isEmpty());
    auto *unitLabel = control<QLabel>(QStringLiteral("unit_%1").arg(channel));
    QCOMPARE(unitLabel->isVisible(), !unit.isEmpty());
    if (!unit.isEmpty())
        QCOMPARE(unitLabel->text(), unit);
    // The whole text shows within the label.
    QVERIFY(QFontMetrics(reading->font()).horizontalAdvance(reading->text()) <= reading->width());
}

void TestDashboardSettings::shouldPaintReadingBeyondItsLimitsRed()
{
    session_->settings().setChannelSettings(gauges());
    auto *boiler = control<QLabel>(QStringLiteral("Label2_1"));
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    QVERIFY(pty_->write("1\x96"));
    QTRY_COMPARE(boiler->text(), QStringLiteral("21.1"));
    QVERIFY(!showsRed(boiler));

    QVERIFY(pty_->write("\xff")); // 227 °C, above its 90
    QTRY_COMPARE(boiler->text(), QStringLiteral("227.0"));
    QVERIFY(showsRed(boiler));

    QVERIFY(pty_->write("\x80"));
    QTRY_COMPARE(boiler->text(), QStringLiteral("-22.0"));
    QVERIFY(!showsRed(boiler));
}

void TestDashboardSettings::shouldShowNoReadingOfUntickedChannel()
{
    ChannelSettingsSet settings = gauges();
    settings[Channel::ofScreenNumber(1)].lowLimit = -100;
    session_->settings().setChannelSettings(settings);
    auto *boiler = control<QLabel>(QStringLiteral("Label2_1"));
    auto *raw = control<QLabel>(QStringLiteral("Label2_3"));
    auto *tick1 = control<QCheckBox>(QStringLiteral("Check1_1"));
    auto *tick3 = control<QCheckBox>(QStringLiteral("Check1_3"));
    tick1->click();
    tick3->click();
    QVERIFY(pty_->write("1\x96"
                        "3\x20"));
    QTRY_COMPARE(raw->text(), QStringLiteral("32"));
    QCOMPARE(boiler->text(), QStringLiteral("21.1"));

    // Unticked, a channel receives 0s, which are no readings: a calibrated one would show
    // -273.0 in red, below its -100.
    tick1->click();
    tick3->click();
    QVERIFY(pty_->write("1\x10"
                        "3\x20"));
    QTRY_COMPARE(raw->text(), QStringLiteral("0"));
    QCOMPARE(boiler->text(), QString());
    QVERIFY(!showsRed(boiler));

    // Ticked again, its last 0 is still none; its next value is a reading, a 0 too.
    tick1->click();
    QTest::qWait(50);
    QCOMPARE(boiler->text(), QString());
    QVERIFY(pty_->write(QByteArray("1\x00", 2)));
    QTRY_COMPARE(boiler->text(), QStringLiteral("-273.0"));
    QVERIFY(showsRed(boiler));

    // The log says so from the record of each change: two records a pair.
    LogProbe log(session_->logPath());
    const QString ticks =
        QStringLiteral("SELECT group_concat(from_serial || ':' || ticked, ' ') FROM "
                       "(SELECT * FROM channel_settings WHERE channel = %1 ORDER BY from_serial)");
    QTRY_COMPARE(log.scalar(ticks.arg(1)).toString(), QStringLiteral("1:1 6:0 8:0 10:1"));
    QCOMPARE(log.scalar(ticks.arg(3)).toString(), QStringLiteral("1:1 6:1 8:0 10:0"));
}

void TestDashboardSettings::shouldRoundAndAlarmOnTheValueShown()
{
    ChannelSettingsSet settings = defaultChannelSettings();
    settings[Channel::ofScreenNumber(1)].calibration = Calibration{0, 0, 1000, 1};
    settings[Channel::ofScreenNumber(1)].decimals = 2;
    settings[Channel::ofScreenNumber(2)].calibration = Calibration{0, 0, 255, 25.5};
    settings[Channel::ofScreenNumber(2)].lowLimit = 20;
    session_->settings().setChannelSettings(settings);
    session_->readings()->setWorking(Channel::ofScreenNumber(1), true);
    session_->readings()->setWorking(Channel::ofScreenNumber(2), true);
    auto *thousandths = control<QLabel>(QStringLiteral("Label2_1"));
    auto *tenths = control<QLabel>(QStringLiteral("Label2_2"));

    // 0.105, which a binary number holds as 0.10499999..., reads as the half it is.
    QVERIFY(pty_->write("1\x69"
                        "2\xc3")); // 19.5 shows as 20, which is not below 20
    QTRY_COMPARE(tenths->text(), QStringLiteral("20"));
    QCOMPARE(thousandths->text(), QStringLiteral("0.11"));
    QVERIFY(!showsRed(tenths));

    QVERIFY(pty_->write("2\xc2")); // 19.4 shows as 19
    QTRY_COMPARE(tenths->text(), QStringLiteral("19"));
    QVERIFY(showsRed(tenths));
}

void TestDashboardSettings::shouldTellPortStateInMenuBar()
{
    form_.reset();
    session_->unload();
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    MainWindow frame(*session_);
    frame.startUp();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Wide enough for the longest state whole: a narrower frame shortens it.
    QVERIFY(widen(frame, 1400));
    auto *state = frame.menuBar()->findChild<QLabel *>(QStringLiteral("portState"));
    QVERIFY(state && state->isVisible());
    // The dashboard loads behind the frame.
    QTRY_COMPARE(state->text(), QStringLiteral("Port 1: receiving on ") + pty_->slavePath());
    // Beside the menu items, not over them.
    const QRect lastItem = frame.menuBar()->actionGeometry(frame.menuBar()->actions().last());
    QVERIFY(state->geometry().left() > lastItem.right());

    PtyPair other;
    session_->reception().choose(other.slavePath(), PortSettings{});
    QCOMPARE(state->text(), QStringLiteral("Port 1: receiving on %1; %2 from the next Start")
                                .arg(pty_->slavePath(), other.slavePath()));
    session_->stop();
    QCOMPARE(state->text(), QStringLiteral("Port 1: stopped"));
    session_->start();
    QCOMPARE(state->text(), QStringLiteral("Port 1: receiving on ") + other.slavePath());
    session_->unload();
    QCOMPARE(state->text(), QStringLiteral("Port 1: stopped"));
    Messages::setHandler({});
}

void TestDashboardSettings::shouldTellOfLostPortTriedAgain()
{
    form_.reset();
    session_.reset();
    DashboardOptions options{pty_->slavePath(), dir_->filePath(QStringLiteral("daq.mdb"))};
    options.reconnectPort = true;
    session_ = std::make_unique<DashboardSession>(options);
    QVERIFY(loadDashboard(*session_));
    PortStateLabel state(*session_);
    QCOMPARE(state.text(), QStringLiteral("Port 1: receiving on ") + pty_->slavePath());

    pty_->closeMaster(); // unplugged

    QTRY_COMPARE(state.text(), QStringLiteral("Port 1: lost, trying again"));
}

void TestDashboardSettings::shouldShortenPortStateToTheRoomBesideTheMenu()
{
    form_.reset();
    session_->unload();
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    MainWindow frame(*session_);
    frame.startUp();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QMenuBar *bar = frame.menuBar();
    auto *state = bar->findChild<QLabel *>(QStringLiteral("portState"));
    QTRY_VERIFY(state->text().startsWith(QStringLiteral("Port 1: receiving")));
    const QString device =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0");
    session_->reception().choose(device, PortSettings{});
    const QString whole = QStringLiteral("Port 1: receiving on %1; %2 from the next Start")
                              .arg(pty_->slavePath(), device);

    // Narrow, wide, and narrow again: every menu item in sight, the text shortened to the room
    // beside them, and whole in its tooltip.
    for (const int width : {760, 1600, 580}) {
        frame.resize(width, 500);
        QTRY_COMPARE(bar->width(), frame.width());
        QCOMPARE(state->toolTip(), whole);
        for (QAction *item : bar->actions()) {
            const QRect place = bar->actionGeometry(item);
            QVERIFY2(!place.isEmpty() && place.right() < state->geometry().left(),
                     qPrintable(item->text()));
        }
        auto *overflow = bar->findChild<QWidget *>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(!overflow || !overflow->isVisible());
        QVERIFY(state->geometry().right() < bar->width());
        QVERIFY(state->fontMetrics().horizontalAdvance(state->text()) <=
                state->contentsRect().width());
        QCOMPARE(state->text() == whole, width == 1600);
        if (width != 1600)
            QVERIFY2(state->text().startsWith(QStringLiteral("Port 1: ")) &&
                         state->text().contains(QChar(0x2026)),
                     qPrintable(state->text()));
    }
    Messages::setHandler({});
}

QTEST_MAIN(TestDashboardSettings)
#include "tst_dashboardsettings.moc"
