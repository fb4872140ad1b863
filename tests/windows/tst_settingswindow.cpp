// The settings window as the operator uses it: it opens on the values in force, OK applies what
// it shows and Cancel leaves everything as it was; the port list comes through a list of its own.
#include "windows/settingswindow.h"

#include "acquisition/serialportlist.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/ptypair.h"
#include "windows/mainwindow.h"
#include "windows/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Stands in for the machine's ports. ports() hands out whatever entries holds at the moment of the
// call, so a test plugs or unplugs a device by changing the list while the window is open.
class FakePortList : public SerialPortList
{
public:
    QList<SerialPortEntry> ports() const override { return entries; }
    QList<SerialPortEntry> entries;
};

// An adapter with a by-id path besides its device name; the tests expect that path to be
// remembered when it is chosen.
const SerialPortEntry adapter{"/dev/ttyUSB-fake0", "FT232R USB UART", "FTDI", "A6008isP",
                              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0"};
// A port with nothing but its device name: no description and no stable name.
const SerialPortEntry builtIn{"/dev/ttyS-fake0", {}, {}, {}, {}};

// The default settings with channel 1 alone changed, so a test can tell set values from untouched
// ones.
ChannelSettingsSet boiler()
{
    ChannelSettingsSet set = defaultChannelSettings();
    set[Channel::ofScreenNumber(1)].name = QStringLiteral("Boiler");
    // Two points of a line, raw before value: raw 0 reads -273 and raw 255 reads 227, a span of
    // 500 over 255 raw steps.
    set[Channel::ofScreenNumber(1)].calibration = Calibration{0, -273, 255, 227};
    set[Channel::ofScreenNumber(1)].decimals = 1;
    set[Channel::ofScreenNumber(1)].highLimit = 90;
    return set;
}

// The operator types into a cell of the table and ends with Enter.
void typeIntoCell(QTableWidget *table, int row, int column, const QString &text)
{
    // F2 edits the current cell, so the cell is made current first.
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_F2);
    // The table creates the editor as a child of its viewport, and only while a cell is being
    // edited.
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Selected text is replaced by the first key. An empty text types no key, so the cell then
    // keeps what it held.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor goes once it has handed its text over; the next cell gets one of its own.
    QTRY_VERIFY(!table->viewport()->findChild<QLineEdit *>());
}
} // namespace

// Tests the settings window on a fresh session, log file and pair of pseudo terminals per run.
// Most tests open the window alone through openWindow() with the fake port list; two open it from
// the menu of a real main window. They work the controls by key and mouse, press a button and then
// compare the session's settings, which is where OK has to leave its result.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shouldOpenOnTheValuesInForce();
    void shouldApplyOnOkOnly_data();
    void shouldApplyOnOkOnly();
    void shouldRefuseFieldsThatDoNotRead_data();
    void shouldRefuseFieldsThatDoNotRead();
    void shouldReadNumbersAsPeopleTypeThem_data();
    void shouldReadNumbersAsPeopleTypeThem();
    void shouldTellWhatTheSetupFileHeldAndIsNotUsed();
    void shouldWorkByKeyboard();
    void shouldListPortsAndRememberStableName();
    void shouldReceiveOnOtherDeviceTypedIn();
    void shouldOpenOnceFromMenuItemBeforeExit();
    void shouldSetTheDiskBudgetInItsGroup();

private:
    // Finds a child of window_ by type and object name, so openWindow() has to come first. A
    // missing control ends the whole run with its name, which is why callers use the result
    // without a check.
    template <typename Control> Control *control(const char *name) const
    {
        auto *found = window_->findChild<Control *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    void openWindow();
    void press(const char *button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    // A second line to switch to, for the test that types in another device.
    std::unique_ptr<PtyPair> otherPty_;
    std::unique_ptr<DashboardSession> session_;
    // Outlives window_, which is declared after it and reads it again while open. It is kept
    // between tests, so init() fills it anew.
    FakePortList ports_;
    std::unique_ptr<SettingsWindow> window_;
};

// Runs before each test and before each data row, so no row sees what an earlier one applied. The
// log file has to exist before the session is built on it.
void TestSettingsWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    const QString log = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    otherPty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid() && otherPty_->isValid());
    // The session is built but not started here; a test that needs reception starts it.
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), log});
    ports_.entries = {builtIn, adapter};
}

// Runs after each test and data row. The order is the reverse of init(): the window goes before
// the session it shows, the session before its terminal and its log file.
void TestSettingsWindow::cleanup()
{
    window_.reset();
    session_.reset();
    otherPty_.reset();
    pty_.reset();
    dir_.reset();
    // A window left over would disturb the focus and the lookups of the next test, so none may
    // remain.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

// Called again, it builds the new window before the one held so far is destroyed. It returns once
// the window is exposed, so that clicks and keys reach it.
void TestSettingsWindow::openWindow()
{
    window_ = std::make_unique<SettingsWindow>(*session_, ports_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestSettingsWindow::shouldOpenOnTheValuesInForce()
{
    session_->settings().setChannelSettings(boiler());
    // The text holds baud rate, parity, data bits and stop bits, shown below as 19200, Even, 7 and
    // 2. The last 1 shows as XON/XOFF.
    session_->reception().choose(QStringLiteral("/dev/ttyUSB-fake0"),
                                 PortSettings{QStringLiteral("19200,E,7,2"), 100, false, false, 1});
    openWindow();

    // The adapter by its own device name still shows as its entry.
    auto *portList = control<QComboBox>("portList");
    QCOMPARE(portList->currentText(),
             QStringLiteral("/dev/ttyUSB-fake0  (FT232R USB UART, FTDI, A6008isP)"));
    // The field for another device is open only while that entry of the list is chosen.
    QVERIFY(!control<QLineEdit>("otherPort")->isEnabled());
    QCOMPARE(control<QComboBox>("baudRate")->currentText(), QStringLiteral("19200"));
    QCOMPARE(control<QComboBox>("parity")->currentText(), QStringLiteral("Even"));
    QCOMPARE(control<QComboBox>("dataBits")->currentText(), QStringLiteral("7"));
    QCOMPARE(control<QComboBox>("stopBits")->currentText(), QStringLiteral("2"));
    QCOMPARE(control<QComboBox>("flowControl")->currentText(), QStringLiteral("XON/XOFF"));

    auto *channels = control<QTableWidget>("channels");
    QStringList first, last;
    for (int column = 0; column < channels->columnCount(); ++column) {
        // Rows count from 0 and channels from 1: row 0 is channel 1, row 7 is channel 8.
        first << channels->item(0, column)->text();
        last << channels->item(7, column)->text();
    }
    // A limit that is not set shows as an empty cell, not as 0: here the low one before the 90.
    QCOMPARE(first, (QStringList{"Boiler", "°C", "0", "-273", "255", "227", "1", "", "90", "",
                                 "", ""}));
    // An untouched channel has no calibration, so its four cells are empty, while its decimals
    // read 0.
    QCOMPARE(last, (QStringList{"Sensor 8", "°C", "", "", "", "", "0", "", "", "", "", ""}));
}

void TestSettingsWindow::shouldApplyOnOkOnly_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("OK") << QByteArray("ok");
    QTest::newRow("Cancel") << QByteArray("cancel");
}

// Both rows make the same edits and close the window; just the button differs. With OK the edits
// must be in force, with Cancel the defaults must stand.
void TestSettingsWindow::shouldApplyOnOkOnly()
{
    QFETCH(QByteArray, button);
    openWindow();
    auto *channels = control<QTableWidget>("channels");
    // Row 2 is channel 3, and row 4 further down is channel 5.
    typeIntoCell(channels, 2, SettingsWindow::Name, QStringLiteral("Tank"));
    typeIntoCell(channels, 2, SettingsWindow::Unit, QStringLiteral("%"));
    typeIntoCell(channels, 2, SettingsWindow::Raw1, QStringLiteral("0"));
    typeIntoCell(channels, 2, SettingsWindow::Value1, QStringLiteral("0"));
    typeIntoCell(channels, 2, SettingsWindow::Raw2, QStringLiteral("255"));
    typeIntoCell(channels, 2, SettingsWindow::Value2, QStringLiteral("100"));
    typeIntoCell(channels, 2, SettingsWindow::LowLimit, QStringLiteral("12.5"));
    typeIntoCell(channels, 2, SettingsWindow::Deadband, QStringLiteral("1.5"));
    typeIntoCell(channels, 2, SettingsWindow::Delay, QStringLiteral("4"));
    typeIntoCell(channels, 4, SettingsWindow::Stale, QStringLiteral("10"));
    auto *sound = control<QCheckBox>("alarmSound");
    // A check box reacts to clicks on its indicator and its text only. Half the height from the
    // left edge hits the indicator however wide the box is laid out.
    QTest::mouseClick(sound, Qt::LeftButton, {}, QPoint(sound->height() / 2, sound->height() / 2));
    // One step down from None selects Even, which turns "9600,N,8,1" into "9600,E,8,1".
    QTest::keyClick(control<QComboBox>("parity"), Qt::Key_Down);
    const QString deviceBefore = session_->reception().device();

    press(button.constData());

    QVERIFY(!window_->isVisible());
    ChannelSettingsSet expected = defaultChannelSettings();
    QString line = QStringLiteral("9600,N,8,1");
    if (button == "ok") {
        expected[Channel::ofScreenNumber(3)].name = QStringLiteral("Tank");
        expected[Channel::ofScreenNumber(3)].unit = QStringLiteral("%");
        // The four cells typed above as one line: raw 0 is 0 %, raw 255 is 100 %.
        expected[Channel::ofScreenNumber(3)].calibration = Calibration{0, 0, 255, 100};
        expected[Channel::ofScreenNumber(3)].lowLimit = 12.5;
        expected[Channel::ofScreenNumber(3)].deadband = 1.5;
        expected[Channel::ofScreenNumber(3)].delaySeconds = 4;
        expected[Channel::ofScreenNumber(5)].staleSeconds = 10;
        line = QStringLiteral("9600,E,8,1");
    }
    QCOMPARE(session_->settings().channelSettings(), expected);
    QCOMPARE(session_->reception().settings().settings, line);
    // The port was not touched, so OK must leave the device as it was, too.
    QCOMPARE(session_->reception().device(), deviceBefore);
    // The sound starts switched off: the click turns it on with OK and has no effect with Cancel.
    QCOMPARE(session_->settings().alarmSound(), button == "ok");
}

void TestSettingsWindow::shouldSetTheDiskBudgetInItsGroup()
{
    // The size is held in bytes and shown in units of 10^9: 2'500'000'000 reads as 2.500 GB.
    session_->settings().setBudget({7, 2'500'000'000});
    openWindow();
    auto *days = control<QSpinBox>("keepDays");
    auto *gigabytes = control<QDoubleSpinBox>("keepGigabytes");
    QCOMPARE(control<QGroupBox>("budget")->title(), QStringLiteral("Disk budget"));
    QCOMPARE(days->text(), QStringLiteral("7 days"));
    QCOMPARE(gigabytes->text(), QStringLiteral("2.500 GB"));

    // The operator types new bounds; no bound reads as such.
    days->setFocus();
    // With the old text selected, the 30 replaces the 7 instead of joining it.
    QTest::keyClick(days, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(days, QStringLiteral("30"));
    gigabytes->setFocus();
    QTest::keyClick(gigabytes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(gigabytes, QStringLiteral("0"));
    // Leaving the field ends the entry, and the 0 then shows as words.
    QTest::keyClick(gigabytes, Qt::Key_Tab);
    QCOMPARE(gigabytes->text(), QStringLiteral("No bound"));
    press("ok");
    // No bound on the size is held as 0 bytes.
    QCOMPARE(session_->settings().budget(), (DiskBudget{30, 0}));
}

void TestSettingsWindow::shouldRefuseFieldsThatDoNotRead_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("problem");
    // The other three calibration cells stay empty, and half a line must not pass as no
    // calibration.
    QTest::newRow("one point only") << int(SettingsWindow::Raw1) << "10"
                                    << "Channel 1: a calibration needs both points, raw and value.";
    QTest::newRow("no number") << int(SettingsWindow::HighLimit) << "hot"
                               << "Channel 1: \"hot\" is no number.";
    QTest::newRow("too many decimals") << int(SettingsWindow::Decimals) << "9"
                                       << "Channel 1: decimals go from 0 to 6.";
    // A name of one space counts as no name.
    QTest::newRow("no name") << int(SettingsWindow::Name) << " "
                             << "Channel 1: it needs a name.";
    const QString belowNothing = QStringLiteral(
        "Channel 1: a deadband or a delay is never below 0, a stale time is more than 0.");
    QTest::newRow("deadband below 0") << int(SettingsWindow::Deadband) << "-1" << belowNothing;
    QTest::newRow("delay below 0") << int(SettingsWindow::Delay) << "-0.5" << belowNothing;
    // The bounds differ: 0 is allowed for a deadband and a delay, but a stale time of 0 is
    // refused, hence the row with exactly 0.
    QTest::newRow("stale at once") << int(SettingsWindow::Stale) << "0" << belowNothing;
}

// Types one bad value into channel 1 and presses OK. The window must stay open with the reason
// shown, and nothing may be applied.
void TestSettingsWindow::shouldRefuseFieldsThatDoNotRead()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    openWindow();
    typeIntoCell(control<QTableWidget>("channels"), 0, column, typed);

    press("ok");

    // Compares with the column "problem" of the current data row.
    QTEST(control<QLabel>("problem")->text(), "problem");
    QVERIFY(window_->isVisible());
    QCOMPARE(session_->settings().channelSettings(), defaultChannelSettings());
}

void TestSettingsWindow::shouldReadNumbersAsPeopleTypeThem_data()
{
    QTest::addColumn<QString>("desktop");   // the desktop's locale
    QTest::addColumn<QStringList>("typed"); // raw 1, value 1, raw 2, value 2, low, high
    QTest::addColumn<QString>("problem");   // empty: applied
    QTest::addColumn<Calibration>("line");
    // The hint depends on the desktop's locale: where the comma is the decimal sign, the longer
    // text below names both signs.
    const QString group = QStringLiteral(
        "is no number: write it without a group separator, with \".\" before any decimals.");
    const QString groupOnComma = QStringLiteral("is no number: write it without a group "
                                                "separator, with \".\" or \",\" before any "
                                                "decimals.");
    // The exponent form is read as well: 1e2 is 100.
    QTest::newRow("point") << "en_US" << QStringList{"0", "-1.5", "255", "1e2", "", ""} << ""
                           << Calibration{0, -1.5, 255, 100};
    QTest::newRow("desktop's comma") << "de_DE" << QStringList{"0", "-1,5", "255", "100", "", ""}
                                     << "" << Calibration{0, -1.5, 255, 100};
    QTest::newRow("point on a comma desktop")
        << "de_DE" << QStringList{"0", "-1.5", "255", "100", "", ""} << ""
        << Calibration{0, -1.5, 255, 100};
    // Refused instead of guessed at: "1,500" could mean 1500 or 1.5.
    QTest::newRow("group separator") << "en_US" << QStringList{"0", "0", "255", "1,500", "", ""}
                                     << "Channel 1: \"1,500\" " + group << Calibration{};
    QTest::newRow("group separator, negative")
        << "en_US" << QStringList{"0", "-1,500", "255", "0", "", ""}
        << "Channel 1: \"-1,500\" " + group << Calibration{};
    QTest::newRow("group separator on a comma desktop")
        << "de_DE" << QStringList{"0", "0", "255", "1.500,5", "", ""}
        << "Channel 1: \"1.500,5\" " + groupOnComma << Calibration{};
    // Each value fits a double, but their difference does not: 1e308 less -1e308 is 2e308, above
    // the largest double of about 1.8e308. So the line itself has to be checked, not just its
    // numbers.
    QTest::newRow("beyond numbers")
        << "en_US" << QStringList{"0", "-1e308", "255", "1e308", "", ""}
        << "Channel 1: the calibration gives no number for raw 0." << Calibration{};
    // Here the single number is already too large for a double, so the message names the typed
    // text.
    QTest::newRow("beyond a double")
        << "en_US" << QStringList{"0", "0", "255", "1e400", "", ""}
        << "Channel 1: \"1e400\" is beyond the range of numbers." << Calibration{};
    // Equal limits are allowed; the next row, with 20.5 over 20, is the first kind refused.
    QTest::newRow("low at high") << "en_US" << QStringList{"", "", "", "", "20", "20"} << ""
                                 << Calibration{};
    QTest::newRow("low above high")
        << "en_US" << QStringList{"", "", "", "", "20.5", "20"}
        << "Channel 1: the low alarm lies above the high one." << Calibration{};
}

// Types six cells of channel 1 under the row's locale and presses OK. An empty problem means that
// the values must be applied and the window closed; otherwise the defaults must stand and the
// window stay open.
void TestSettingsWindow::shouldReadNumbersAsPeopleTypeThem()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, typed);
    QFETCH(QString, problem);
    QFETCH(Calibration, line);
    // Set before the window is built, so that the window and its editors see this locale from the
    // start.
    QLocale::setDefault(QLocale(desktop));
    openWindow();
    auto *channels = control<QTableWidget>("channels");
    // In the order of the typed list, whose index picks the column.
    const int columns[] = {SettingsWindow::Raw1,     SettingsWindow::Value1,
                           SettingsWindow::Raw2,     SettingsWindow::Value2,
                           SettingsWindow::LowLimit, SettingsWindow::HighLimit};
    for (int i = 0; i < typed.size(); ++i)
        typeIntoCell(channels, 0, columns[i], typed[i]);

    press("ok");
    // Put back ahead of the checks, because a failing check leaves the test at once and the locale
    // would carry over to the next row.
    QLocale::setDefault(QLocale::c());

    QTEST(control<QLabel>("problem")->text(), "problem");
    ChannelSettingsSet expected = defaultChannelSettings();
    if (problem.isEmpty()) {
        // The rows about limits type no calibration, so none is expected there.
        if (!typed[0].isEmpty())
            expected[Channel::ofScreenNumber(1)].calibration = line;
        // The one row with limits that is applied types 20 for both, hence the fixed number.
        if (!typed[4].isEmpty())
            expected[Channel::ofScreenNumber(1)].lowLimit =
                expected[Channel::ofScreenNumber(1)].highLimit = 20;
    }
    QCOMPARE(session_->settings().channelSettings(), expected);
    QCOMPARE(window_->isVisible(), !problem.isEmpty());
}

void TestSettingsWindow::shouldTellWhatTheSetupFileHeldAndIsNotUsed()
{
    // With nothing to tell, nothing shows.
    openWindow();
    QVERIFY(!window_->findChild<QLabel *>(QStringLiteral("setupProblems")));
    // The width without messages, to compare with the window that has them.
    const QSize size = window_->size();
    window_.reset();

    const QStringList problems{
        "/home/op/.config/daq/daq.ini, [channel1] lowLimit: \"nan\" is no number. The entry "
        "is not used.",
        "/home/op/.config/daq/daq.ini, [port] flowControl: \"7\" is no flow control: 0 for "
        "none, 1 for XON/XOFF, 2 for RTS/CTS. The entry is not used."};
    // Handed to the session directly; no setup file is read here.
    session_->settings().setSetupProblems(problems);
    openWindow();
    auto *told = control<QLabel>("setupProblems");
    QVERIFY(told->isVisible());
    QCOMPARE(told->text(), problems.join(u'\n'));
    // Above what is in force instead, as wide as the window was.
    QCOMPARE(control<QComboBox>("flowControl")->currentText(), QStringLiteral("None"));
    // The list's corner is mapped to the window, as the list may sit inside a group with
    // coordinates of its own.
    QVERIFY(told->geometry().bottom() <
            control<QComboBox>("portList")->mapTo(window_.get(), QPoint()).y());
    // The messages are long, so the label has to wrap them and not widen the window.
    QCOMPARE(window_->width(), size.width());
}

// Works the window inside a main window by keys alone: the round of Tab, editing in the table, and
// closing by Escape and by Enter. The keys go to whatever widget has the focus, so a wrong focus
// shows as a failure.
void TestSettingsWindow::shouldWorkByKeyboard()
{
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    MainWindow frame(*session_);
    frame.startUp();
    // Exposed would not do here: without an active window there is no focus widget to send keys
    // to.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    // Looked up anew each time, since each round opens a window of its own and closes it.
    const auto settingsWindow = [&] { return frame.findChild<SettingsWindow *>(); };
    const auto key = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };
    // Escape has to come first: it leaves the unit at its default, which the check at the end of
    // the round relies on. Enter then applies "bar" for good.
    for (const int closing : {Qt::Key_Escape, Qt::Key_Return}) {
        frame.findChild<QAction *>(QStringLiteral("mnu_settings"))->trigger();
        SettingsWindow *window = settingsWindow();
        QTRY_VERIFY(window && window->isAncestorOf(QApplication::focusWidget()));

        // Tab follows the layout, the table one stop of it (the port in force is none of the
        // listed ones, so it stands typed in).
        QStringList visited;
        // There are 13 stops; the 14th name shows that Tab comes round to the port list again.
        for (int stop = 0; stop < 14; ++stop) {
            visited << QApplication::focusWidget()->objectName();
            key(Qt::Key_Tab);
        }
        QCOMPARE(visited,
                 (QStringList{"portList", "otherPort", "baudRate", "dataBits", "parity", "stopBits",
                              "flowControl", "channels", "alarmSound", "keepDays",
                              "keepGigabytes", "ok", "cancel", "portList"}));
        // Within the table the arrows move; F2 edits the cell, Enter hands its text over.
        auto *channels = window->findChild<QTableWidget *>(QStringLiteral("channels"));
        channels->setFocus();
        // Ctrl+Home goes to the first cell, whatever cell was current; one down and one right is
        // then row 1, the unit of channel 2.
        QTest::keyClick(channels, Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        QCOMPARE(channels->currentRow(), 1);
        QCOMPARE(channels->currentColumn(), int(SettingsWindow::Unit));
        // Opens the cell's editor and waits until it has the focus; keys sent sooner would go to
        // the table.
        const auto edit = [&] {
            key(Qt::Key_F2);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        };
        edit();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bar"));
        // This Enter belongs to the editor and must not press OK.
        key(Qt::Key_Return);
        // The focus stays with the table, not with another window of the frame.
        QTRY_COMPARE(QApplication::focusWidget(), channels);
        // An editor takes Escape for itself: the window stays open.
        edit();
        key(Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), channels);
        QVERIFY(settingsWindow());
        QCOMPARE(channels->item(1, SettingsWindow::Unit)->text(), QStringLiteral("bar"));

        // Escape cancels, Enter applies.
        key(closing);
        // Row 1 of the table is channel 2, so that is where the typed unit has to arrive or be
        // missing.
        QTRY_VERIFY(!settingsWindow());
        QCOMPARE(session_->settings().channelSettings()[Channel::ofScreenNumber(2)].unit,
                 closing == Qt::Key_Return ? QStringLiteral("bar") : QStringLiteral("°C"));
    }
    Messages::setHandler({});
}

void TestSettingsWindow::shouldListPortsAndRememberStableName()
{
    openWindow();
    auto *portList = control<QComboBox>("portList");
    // Two ports and the entry for another device, which stays last.
    QCOMPARE(portList->count(), 3);
    QCOMPARE(portList->itemText(2), QStringLiteral("Other device:"));

    // Plugged in while the window is open.
    ports_.entries.append(
        {"/dev/ttyACM-fake0", "Arduino Uno", "Arduino (www.arduino.cc)", "7523", {}});
    // The window reads the ports again at intervals, so five of them are allowed for the new one
    // to appear. It takes index 2, ahead of the entry for another device.
    QTRY_COMPARE_WITH_TIMEOUT(portList->count(), 4, 5 * SettingsWindow::portRefreshMs);
    QCOMPARE(portList->itemText(2),
             QStringLiteral("/dev/ttyACM-fake0  (Arduino Uno, Arduino (www.arduino.cc), 7523)"));

    // Home picks the built-in port and Down the one after it.
    QTest::keyClick(portList, Qt::Key_Home);
    QTest::keyClick(portList, Qt::Key_Down); // the adapter
    press("ok");

    // The by-id path is stored and not the device name the list shows.
    QCOMPARE(session_->reception().device(), adapter.stableName);

    // Unplugged while the window is open: the choice stays, as another device.
    openWindow();
    ports_.entries.removeAll(adapter);
    // The built-in port, the new one and the entry for another device are left.
    QTRY_COMPARE_WITH_TIMEOUT(control<QComboBox>("portList")->count(), 3,
                              5 * SettingsWindow::portRefreshMs);
    // The path in force has no entry any more, so it moves to the text field, and OK keeps it
    // unchanged.
    QCOMPARE(control<QLineEdit>("otherPort")->text(), adapter.stableName);
    press("ok");
    QCOMPARE(session_->reception().device(), adapter.stableName);
}

void TestSettingsWindow::shouldReceiveOnOtherDeviceTypedIn()
{
    QVERIFY(loadDashboard(*session_));
    // Reception is stopped before the device is changed and starts again on the new one below.
    session_->stop();
    openWindow();
    auto *portList = control<QComboBox>("portList");
    // End picks the last entry, the one that opens the text field.
    QTest::keyClick(portList, Qt::Key_End);
    auto *otherPort = control<QLineEdit>("otherPort");
    QVERIFY(otherPort->isEnabled());
    // It shows the device in force, which the list lacks; the operator types over it.
    QCOMPARE(otherPort->text(), pty_->slavePath());
    QTest::keyClick(otherPort, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(otherPort, otherPty_->slavePath());
    press("ok");

    QCOMPARE(session_->reception().device(), otherPty_->slavePath());
    session_->start();
    // Written to the second terminal only: the two bytes must arrive as two records, which shows
    // that the session really listens there.
    QVERIFY(otherPty_->write("12"));
    QTRY_COMPARE(session_->records()->count(), 2);
}

// Checks the place of the menu item, that a second trigger opens no second window, and that the
// child window keeps its size and closes on Cancel.
void TestSettingsWindow::shouldOpenOnceFromMenuItemBeforeExit()
{
    Messages::setHandler([](const Messages::Request &) { return int(Messages::No); });
    MainWindow frame(*session_);
    frame.startUp();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    QStringList captions;
    for (QAction *item : frame.menuBar()->actions())
        captions << item->text();
    QCOMPARE(captions,
             (QStringList{"Dash Board", "Schematic", "Help", "About", "Settings", "Trend", "Alarms",
                          "Exit"}));

    auto *settings = frame.findChild<QAction *>(QStringLiteral("mnu_settings"));
    settings->trigger();
    // The second trigger has to come back to the window already open.
    settings->trigger();
    const QList<SettingsWindow *> opened = frame.findChildren<SettingsWindow *>();
    QCOMPARE(opened.size(), 1);
    // The MDI area wraps the settings in a subwindow, which is their parent and carries the frame
    // and its buttons.
    auto *child = qobject_cast<QMdiSubWindow *>(opened.first()->parentWidget());
    QVERIFY(child);
    QCOMPARE(frame.findChild<QMdiArea *>()->activeSubWindow(), child);
    QVERIFY(child->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(child->windowFlags() & Qt::WindowMaximizeButtonHint));
    const QSize size = child->size();
    // Asks for 100 pixels more each way; a window of fixed size stays as it was.
    child->resize(size + QSize(100, 100));
    QCOMPARE(child->size(), size);

    // Cancel closes the child window with its frame.
    QTest::mouseClick(opened.first()->findChild<QPushButton *>(QStringLiteral("cancel")),
                      Qt::LeftButton);
    // The child window goes through the event loop, so it is awaited and not checked at once.
    QTRY_VERIFY(frame.findChildren<SettingsWindow *>().isEmpty());
    Messages::setHandler({});
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
