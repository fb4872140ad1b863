/*
 * Drives the main window as an operator would, with menu commands, mouse clicks and keys, and
 * checks the child windows, the session, the message boxes and the log file on disk. Around each
 * test, init() builds a temporary log, a pseudo-terminal standing in for the serial port, a
 * session and a frame, and cleanup() takes them down again. Bytes written to the pseudo-terminal
 * reach the session as port input and become log records. Message boxes go to a handler that keeps
 * the request and returns a preset answer. Ways out that end the process run in a second copy of
 * this executable, which main() recognises by an environment variable and which reports by exit
 * code.
 */
#include "session/dashboardsession.h"
#include "windows/mainwindow.h"

#include "acquisition/seriallink.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/lockholder.h"
#include "tests/support/ptypair.h"
#include "tests/support/writelock.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "windows/aboutwindow.h"
#include "windows/dashboardwindow.h"
#include "windows/datasheetwindow.h"
#include "windows/messagebox.h"
#include "windows/schematicwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPdfView>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {
// Its presence makes main() call runExitChild() instead of the tests; its value is the way to
// leave, "menu" or "button".
const char *const exitChildVariable = "DAQ_TEST_EXIT_CHILD";
// Works like the variable above but selects runWayOutChild(), which also knows the value "close
// box".
const char *const wayOutChildVariable = "DAQ_TEST_WAY_OUT_CHILD";
// Path of the log that the way-out child writes. The parent test creates that file before it
// starts the child, so the child only opens it.
const char *const wayOutLogVariable = "DAQ_TEST_WAY_OUT_LOG";
// More records than the automatic checkpoint folds into the file, so that at the end some are
// in the file and the newest in its -wal, as after any long run.
constexpr int wayOutRecords = 1500;

// A form sits directly inside the QMdiSubWindow that wraps it, so its parent is the window with
// the title bar. The result is null for a null form and for one whose parent is no such window.
QMdiSubWindow *subWindowOf(QWidget *form)
{
    return form ? qobject_cast<QMdiSubWindow *>(form->parentWidget()) : nullptr;
}

// Where the style puts one part of a child window's title bar: the window's own flags and state,
// over the band of its frame that the title bar takes. Empty for a part the title bar lacks.
QRect titleBarPart(QMdiSubWindow *child, QStyle::SubControl part)
{
    QStyleOptionTitleBar bar;
    // This fills the state, palette and font from the window and must come first, as it also sets
    // a rectangle that is replaced further down.
    bar.initFrom(child);
    bar.subControls = QStyle::SC_All;
    // The flags decide which buttons exist: for a button they do not ask for, the style returns an
    // empty rectangle. The tests rely on this to prove that a Minimize or Maximize button is
    // absent.
    bar.titleBarFlags = child->windowFlags();
    bar.titleBarState = child->windowState();
    bar.text = child->windowTitle();
    bar.icon = child->windowIcon();
    // With a border of 4, a window 300 wide and a top margin of 30, the bar becomes QRect(4, 4,
    // 292, 26). If the style wants no border, it is QRect(0, 0, 300, 30).
    const int border = child->style()->styleHint(QStyle::SH_TitleBar_NoBorder, &bar, child) ? 0 : 4;
    bar.rect =
        QRect(border, border, child->width() - 2 * border, child->contentsMargins().top() - border);
    // The rectangle is in the child window's own coordinates, so callers can hand it straight to
    // grab() and to the QTest mouse functions.
    return child->style()->subControlRect(QStyle::CC_TitleBar, &bar, part, child);
}

// The operator's mouse comes over the part, then clicks it.
void clickTitleBarPart(QMdiSubWindow *child, QStyle::SubControl part)
{
    // The part must exist in this title bar. An empty rectangle has a centre too, and the click
    // would land on some other spot without an error.
    const QPoint centre = titleBarPart(child, part).center();
    // mouseClick() sends only a press and a release, so the move has to be sent separately for the
    // window to learn which part the mouse is over.
    QTest::mouseMove(child, centre);
    QTest::mouseClick(child, Qt::LeftButton, {}, centre);
}

// The share of the application icon's opaque pixels that the title bar paints, unchanged, where
// the style puts the icon: 1 for an icon in its place, 0 for none.
qreal shareOfIconShown(QMdiSubWindow *child)
{
    const QRect place = titleBarPart(child, QStyle::SC_TitleBarSysMenu);
    if (place.isEmpty())
        return 0;
    // Only the icon's place is grabbed, so pixel (0, 0) of this image is the top left of that
    // place. RGB32 pixels read back with full alpha, which lets them be compared as whole values
    // with the icon's opaque pixels.
    const QImage shown = child->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage icon = QIcon(QStringLiteral(":/images/daq.ico"))
                            .pixmap(place.size())
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    // A pixmap can come out smaller than the size asked for, and it is then expected in the
    // middle: a 16 by 16 icon in a 20 by 18 place starts at (2, 1).
    const QPoint offset((place.width() - icon.width()) / 2, (place.height() - icon.height()) / 2);
    int opaque = 0;
    int same = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            // A partly transparent pixel is blended with the title bar behind it, so its painted
            // colour says nothing about the icon and it is left out of both counts.
            if (qAlpha(pixel) != 255)
                continue;
            ++opaque;
            same += shown.pixel(offset + QPoint(x, y)) == pixel;
        }
    }
    // If 240 of 256 opaque pixels match, the share is 0.9375. An icon without a single opaque
    // pixel, as when the image did not load, gives 0 instead of a division by zero.
    return opaque ? qreal(same) / opaque : 0;
}

// The commands that the title bar's menu offers.
QStringList systemMenuOf(QMdiSubWindow *child)
{
    QStringList offered;
    // An action counts only if the operator could choose it now, so hidden and disabled commands
    // are dropped along with the separators.
    for (QAction *command : child->systemMenu()->actions())
        if (!command->isSeparator() && command->isVisible() && command->isEnabled())
            offered << command->text();
    return offered;
}
} // namespace

// The main window: its menu, its child windows existing once, and the two ways out.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // windows, records or answers left by another.
    void init();
    void cleanup();

    void shouldOpenMaximizedWithDashboardInside();
    void shouldOpenEachWindowOnceFromItsMenuCommand_data();
    void shouldOpenEachWindowOnceFromItsMenuCommand();
    void shouldLoadDatasheetAgainOnlyAfterItWasClosed();
    void shouldOpenOneSizableTrendThatFollowsTheDashboardsLog();
    void shouldNameTheTrendsChannelsAsTheSettingsInTheLog();
    void shouldShareOneAboutWindowBetweenMenuAndDashboard();
    void shouldShowIconAndOnlyCloseBoxOnFixedWindows_data();
    void shouldShowIconAndOnlyCloseBoxOnFixedWindows();
    void shouldUnloadFixedWindowByCloseBoxOrCtrlF4_data();
    void shouldUnloadFixedWindowByCloseBoxOrCtrlF4();
    void shouldCloseByOneClickAfterTitleBarMenuWasDismissed();
    void shouldOpenFixedWindowAtDesignSizeOverMaximizedDatasheet_data();
    void shouldOpenFixedWindowAtDesignSizeOverMaximizedDatasheet();
    void shouldRestoreDatasheetToSizeOfItsOwnWithViewer();
    void shouldRestoreFrameWithClientAreaBelowMenuBar();
    void shouldCloseThePortWithTheDashboardAndLoadItAfresh();
    void shouldLoadAfreshWhenTheDashboardIsClosedAndOpenedInOneTurn();
    void shouldStayWithoutDashboardWhenLogIsMissing();
    void shouldLeaveTheLogAloneWhenItEndsWithTheTrendOpen();
    void shouldShutDownThePortWhenTheMainWindowCloses();
    void shouldShowWhatTheLoadWaitsForAndAnswerMeanwhile();
    void shouldNameTheProgramThatHoldsTheLog_data();
    void shouldNameTheProgramThatHoldsTheLog();
    void shouldShowWhatTheEndWaitsForAndAnswerMeanwhile_data();
    void shouldShowWhatTheEndWaitsForAndAnswerMeanwhile();
    void shouldEndAtOnceOnExit_data();
    void shouldEndAtOnceOnExit();
    void shouldLeaveEveryRecordInTheLogFileItselfOnEveryWayOut_data();
    void shouldLeaveEveryRecordInTheLogFileItselfOnEveryWayOut();

private:
    void trigger(const char *menuItem);
    // The search covers the whole tree below the frame. A hidden form still counts, and so does a
    // closed one until the event loop has deleted it, which is why tests wait with QTRY_COMPARE
    // for a count to drop.
    template <typename Form> QList<Form *> forms() const { return frame_->findChildren<Form *>(); }

    // The order of these four members matters: they are destroyed from the last to the first, so
    // the frame goes before the session it refers to, and the session before its port and the
    // folder of its log.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<MainWindow> frame_;
    // The requests the handler has received since init(), in order. Tests use the size to prove
    // that no box, or exactly one, was asked for.
    QList<Messages::Request> boxes_;
    // Returned for every request until a test changes it. It is a Messages value for ordinary
    // questions, but the index of the choice where a request brings its own list of choices.
    int nextAnswer_ = Messages::No;
};

void TestMainWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QString error;
    // The log must exist before the session loads, because loading does not create a missing one,
    // as shouldStayWithoutDashboardWhenLogIsMissing() shows.
    QVERIFY2(createLogFile(dir_->filePath(QStringLiteral("daq.mdb")), &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    // The session opens the slave end as its serial port, so whatever a test writes through pty_
    // arrives there like data from the device.
    session_ = std::make_unique<DashboardSession>(
        DashboardOptions{pty_->slavePath(), dir_->filePath(QStringLiteral("daq.mdb"))});
    boxes_.clear();
    nextAnswer_ = Messages::No;
    // Installed before the frame exists, so that a box asked for during start-up is answered here
    // and does not hold up the test waiting for a click.
    Messages::setHandler([this](const Messages::Request &request) {
        boxes_ << request;
        return nextAnswer_;
    });
    frame_ = std::make_unique<MainWindow>(*session_);
    frame_->startUp();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    // The load finishes in the event loop after startUp() has returned. Tests may therefore take a
    // loaded session and an open dashboard for granted.
    QTRY_VERIFY_WITH_TIMEOUT(session_->isLoaded(), 30000);
}

void TestMainWindow::cleanup()
{
    // The frame must go first, since it works on the session by reference; the session then lets
    // go of the port and the log before those are removed.
    frame_.reset();
    session_.reset();
    pty_.reset();
    // This deletes the folder with the log in it, so it has to follow the session that has the log
    // open.
    dir_.reset();
    // The handler captures this object and stays in place until the frame and session are gone, so
    // a box asked for while they are destroyed is still answered.
    Messages::setHandler({});
    // A window or box that outlived the frame would show up here, in the test that left it behind,
    // and not disturb a later one.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void TestMainWindow::trigger(const char *menuItem)
{
    // Menu items are found by object name, not caption, so a changed caption fails only the test
    // that compares captions.
    auto *item = frame_->findChild<QAction *>(QString::fromLatin1(menuItem));
    // A missing item fails the test with its name, but the macro returns only from this function;
    // the calling test runs on to its next check.
    QVERIFY2(item, menuItem);
    item->trigger();
}

void TestMainWindow::shouldOpenMaximizedWithDashboardInside()
{
    // The title is compared exactly, including its spelling and the blank at its end.
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Data Acqusition Cum Logging System "));
    QVERIFY(frame_->isMaximized());
    QCOMPARE(forms<DashboardWindow>().size(), 1);
    QVERIFY(session_->isLoaded());
    QVERIFY(session_->reception().link()->isOpen());
    auto *area = frame_->findChild<QMdiArea *>();
    QCOMPARE(area->subWindowList().size(), 1);
    QCOMPARE(area->activeSubWindow(), subWindowOf(forms<DashboardWindow>().first()));
    // The keyboard focus has to be on this widget inside the dashboard, not merely on the frame or
    // the child window.
    QVERIFY(
        forms<DashboardWindow>().first()->findChild<QWidget *>(QStringLiteral("fg"))->hasFocus());

    QStringList captions;
    // The frame also owns other actions, such as those of the child windows' system menus, so only
    // names with the menu's prefix are taken. The comparison below covers the order of the items
    // as well as their captions.
    for (QAction *item : frame_->findChildren<QAction *>())
        if (item->objectName().startsWith(QStringLiteral("mnu_")))
            captions << item->text();
    QCOMPARE(captions, (QStringList{"Dash Board", "Schematic", "Help", "About", "Settings", "Trend",
                                    "Alarms", "Exit"}));
}

void TestMainWindow::shouldOpenEachWindowOnceFromItsMenuCommand_data()
{
    // The object name is kept as a QByteArray because it converts by itself to the const char *
    // that trigger() takes.
    QTest::addColumn<QByteArray>("menuItem");
    QTest::addColumn<QString>("title");
    QTest::newRow("Dash Board") << QByteArray("mnu_dash")
                                << QStringLiteral(
                                       " Data Acqusition cum logging system ... Ver 0.01");
    QTest::newRow("Schematic") << QByteArray("mnu_scheme")
                               << QStringLiteral("Schematic Diagram For Data Logger");
    QTest::newRow("Help") << QByteArray("mnu_help") << QStringLiteral("Datasheet");
    QTest::newRow("About") << QByteArray("mnu_abt") << QStringLiteral("About...");
}

void TestMainWindow::shouldOpenEachWindowOnceFromItsMenuCommand()
{
    QFETCH(QByteArray, menuItem);
    QFETCH(QString, title);
    auto *area = frame_->findChild<QMdiArea *>();
    trigger(menuItem);
    QMdiSubWindow *opened = area->activeSubWindow();
    QVERIFY(opened);
    QCOMPARE(opened->widget()->windowTitle(), title);

    trigger("mnu_scheme"); // another window in front, then the same command again
    // Counted only after the Schematic window is open: two windows in the Dash Board and Schematic
    // rows, three in the Help and About rows. The repeated command must leave that number
    // unchanged.
    const int windows = area->subWindowList().size();
    trigger(menuItem);
    QCOMPARE(area->activeSubWindow(), opened);
    QCOMPARE(area->subWindowList().size(), windows);
}

void TestMainWindow::shouldLoadDatasheetAgainOnlyAfterItWasClosed()
{
    trigger("mnu_help");
    QCOMPARE(forms<DatasheetWindow>().size(), 1);
    DatasheetWindow *first = forms<DatasheetWindow>().first();
    QVERIFY(subWindowOf(first)->isMaximized());
    trigger("mnu_help");
    // The lists hold pointers, so this proves the very same window was found again, not just that
    // there is one.
    QCOMPARE(forms<DatasheetWindow>(), QList<DatasheetWindow *>{first}); // not loaded a second time

    // A QPointer turns null when its object is deleted. A plain pointer could not show this, and a
    // later window might even be given the same address.
    QPointer<DatasheetWindow> closed = first;
    subWindowOf(first)->close();
    QTRY_VERIFY(closed.isNull());
    trigger("mnu_help");
    QCOMPARE(forms<DatasheetWindow>().size(), 1); // a new window: the document loaded anew
}

void TestMainWindow::shouldOpenOneSizableTrendThatFollowsTheDashboardsLog()
{
    auto *area = frame_->findChild<QMdiArea *>();
    trigger("mnu_trend");
    QCOMPARE(forms<TrendWindow>().size(), 1);
    TrendWindow *trend = forms<TrendWindow>().first();
    QMdiSubWindow *child = subWindowOf(trend);
    QCOMPARE(area->activeSubWindow(), child);
    QVERIFY(trend->windowTitle().contains(session_->logPath()));
    // The log is still empty here, so the trend shows its note in place of a curve; the note has
    // to vanish once records arrive.
    QTRY_VERIFY(trend->note()->text().contains("no records"));

    // What the dashboard logs shows in the trend.
    session_->readings()->setWorking(Channel::ofScreenNumber(2), true);
    // Each received byte becomes one record, the digit that selects a channel included, so these
    // four bytes bring the count to 4.
    QVERIFY(pty_->write(QByteArray("2\x10\x20\x30")));
    QTRY_COMPARE(session_->records()->count(), 4);
    // The trend catches up with the log some time after the records are counted, so this needs a
    // wait of its own. The qint64 is there because QCOMPARE wants the same type on both sides.
    QTRY_COMPARE(trend->view()->shownTo(), qint64(4));
    QVERIFY(trend->note()->isHidden());

    // Found again rather than made twice, in front of the others.
    trigger("mnu_scheme");
    trigger("mnu_trend");
    QCOMPARE(forms<TrendWindow>(), QList<TrendWindow *>{trend});
    QCOMPARE(area->activeSubWindow(), child);

    // Sizable: its title bar has the maximize button, which fills the frame with it.
    QVERIFY(!titleBarPart(child, QStyle::SC_TitleBarMaxButton).isEmpty());
    clickTitleBarPart(child, QStyle::SC_TitleBarMaxButton);
    QTRY_VERIFY(child->isMaximized());
    // A maximized child has its buttons in the frame's menu bar and no title bar of its own, so it
    // must be restored before its close button can be clicked below.
    child->showNormal();
    QTRY_VERIFY(!child->isMaximized());

    QPointer<TrendWindow> closed = trend;
    clickTitleBarPart(child, QStyle::SC_TitleBarCloseButton);
    QTRY_VERIFY(closed.isNull());
    QVERIFY(session_->isLoaded()); // the dashboard logs on
}

void TestMainWindow::shouldNameTheTrendsChannelsAsTheSettingsInTheLog()
{
    trigger("mnu_trend");
    TrendWindow *trend = forms<TrendWindow>().first();
    // Reads the legend afresh at each call, in the order of its markers, and leaves out the hidden
    // ones.
    const auto legend = [trend] {
        QStringList labels;
        for (QLegendMarker *marker : trend->view()->chart()->legend()->markers()) {
            if (marker->isVisible())
                labels << marker->label();
        }
        return labels;
    };
    session_->readings()->setWorking(Channel::ofScreenNumber(2), true);
    QVERIFY(pty_->write(QByteArray("2\x10")));
    QTRY_VERIFY(trend->view()->shownTo() > 0);
    // The default name, checked first so that the later comparison proves a change and not a name
    // that was there all along.
    QCOMPARE(legend().first(), "Sensor 1");

    // Settings applied while the trend is open come into it with the next record logged.
    ChannelSettingsSet tanks = defaultChannelSettings();
    QStringList calibrated;
    for (int number = 1; number <= Channel::count; ++number) {
        ChannelSettings &tank = tanks[Channel::ofScreenNumber(number)];
        tank.name = QStringLiteral("Tank %1").arg(number);
        tank.unit = QStringLiteral("%");
        tank.calibration = Calibration{0, 0, 255, 100};
        // The label expected in the legend is the name with the unit in brackets: "Tank 3 (%)" for
        // channel 3.
        calibrated << tank.name + " (%)";
    }
    session_->settings().setChannelSettings(tanks);
    // Taken after the settings are applied and before the next byte is sent, so passing this mark
    // means that a record logged under the new settings is shown.
    const qint64 before = trend->view()->shownTo();
    QVERIFY(pty_->write(QByteArray("\x20")));
    QTRY_VERIFY(trend->view()->shownTo() > before);
    // The whole list is compared, so there must be one visible marker for each channel, in the
    // order of the screen numbers.
    QCOMPARE(legend(), calibrated);
}

void TestMainWindow::shouldShareOneAboutWindowBetweenMenuAndDashboard()
{
    trigger("mnu_abt");
    QCOMPARE(forms<AboutWindow>().size(), 1);
    AboutWindow *about = forms<AboutWindow>().first();
    // This button hides the About window without unloading it, so the same object is there to be
    // shown again from the dashboard.
    about->findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
    QVERIFY(!subWindowOf(about)->isVisible());

    forms<DashboardWindow>()
        .first()
        ->findChild<QAbstractButton *>(QStringLiteral("Command2"))
        ->click();
    // The dashboard's button must bring back the hidden window that the menu made, not add a
    // second.
    QCOMPARE(forms<AboutWindow>(), QList<AboutWindow *>{about});
    QVERIFY(subWindowOf(about)->isVisible());
    QCOMPARE(frame_->findChild<QMdiArea *>()->activeSubWindow(), subWindowOf(about));
}

void TestMainWindow::shouldShowIconAndOnlyCloseBoxOnFixedWindows_data()
{
    QTest::addColumn<QByteArray>("menuItem");
    // The rows are the windows of fixed size. The datasheet and the trend are not among them
    // because they can be maximized and restored.
    QTest::newRow("Dash Board") << QByteArray("mnu_dash");
    QTest::newRow("About") << QByteArray("mnu_abt");
    QTest::newRow("Schematic") << QByteArray("mnu_scheme");
}

void TestMainWindow::shouldShowIconAndOnlyCloseBoxOnFixedWindows()
{
    QFETCH(QByteArray, menuItem);
    trigger(menuItem);
    QMdiSubWindow *child = frame_->findChild<QMdiArea *>()->activeSubWindow();
    QVERIFY(child);

    const QRect icon = titleBarPart(child, QStyle::SC_TitleBarSysMenu);
    QVERIFY(!icon.isEmpty());
    // The icon belongs at the left end of the title bar: in a window 800 wide its right edge must
    // stay below 100.
    QVERIFY(icon.right() < child->width() / 8);
    // The message prints the share itself, so a failure tells a missing icon (0) from one that is
    // partly covered or scaled.
    QVERIFY2(shareOfIconShown(child) > 0.9, QByteArray::number(shareOfIconShown(child)));
    QVERIFY(!titleBarPart(child, QStyle::SC_TitleBarCloseButton).isEmpty());
    QVERIFY(titleBarPart(child, QStyle::SC_TitleBarMinButton).isEmpty());
    QVERIFY(titleBarPart(child, QStyle::SC_TitleBarMaxButton).isEmpty());

    // Only what the window can do: no Size, Minimize, Maximize or Restore.
    QCOMPARE(systemMenuOf(child), (QStringList{"&Move", "Stay on &Top", "&Close"}));
}

void TestMainWindow::shouldUnloadFixedWindowByCloseBoxOrCtrlF4_data()
{
    QTest::addColumn<QByteArray>("menuItem");
    QTest::addColumn<bool>("byKey");
    const struct {
        const char *caption;
        const char *menuItem;
    } windows[] = {{"Dash Board", "mnu_dash"}, {"About", "mnu_abt"}, {"Schematic", "mnu_scheme"}};
    // Each window gives two rows, one for each way of closing, such as "About, close box" and
    // "About, Ctrl+F4".
    for (const auto &window : windows) {
        QTest::addRow("%s, close box", window.caption) << QByteArray(window.menuItem) << false;
        QTest::addRow("%s, Ctrl+F4", window.caption) << QByteArray(window.menuItem) << true;
    }
}

void TestMainWindow::shouldUnloadFixedWindowByCloseBoxOrCtrlF4()
{
    QFETCH(QByteArray, menuItem);
    QFETCH(bool, byKey);
    // Widgets get the keyboard focus only in an active window, so without this wait focusWidget()
    // below could be null.
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    trigger(menuItem);
    QMdiSubWindow *child = frame_->findChild<QMdiArea *>()->activeSubWindow();
    QVERIFY(child);
    // Watches the form inside the child window, because the test must prove that the form itself
    // is deleted.
    QPointer<QWidget> form = child->widget();

    if (byKey) {
        // The key goes to the window that has the focus.
        QWidget *focus = QApplication::focusWidget();
        // Either the child window itself or a widget within it may have the focus; anywhere else,
        // the key would not test this window.
        QVERIFY(focus && (focus == child || child->isAncestorOf(focus)));
        QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
    } else {
        // The dashboard and the Schematic window are wider than the test's screen: the
        // operator scrolls the frame to their right edge first.
        frame_->findChild<QMdiArea *>()->horizontalScrollBar()->triggerAction(
            QAbstractSlider::SliderToMaximum);
        const QRect box = titleBarPart(child, QStyle::SC_TitleBarCloseButton);
        QVERIFY(!box.isEmpty());
        // QTest sends mouse events straight to the widget it is given, even if that is covered or
        // off the screen. This check proves that a real click at this point would reach the close
        // box.
        QCOMPARE(QApplication::widgetAt(child->mapToGlobal(box.center())), child);
        clickTitleBarPart(child, QStyle::SC_TitleBarCloseButton);
    }

    QTRY_VERIFY(form.isNull()); // unloaded, not hidden
    QVERIFY(frame_->isVisible());
    if (menuItem == "mnu_dash")
        QVERIFY(!session_->isLoaded()); // the port shutdown ran
}

void TestMainWindow::shouldCloseByOneClickAfterTitleBarMenuWasDismissed()
{
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    trigger("mnu_abt");
    QMdiSubWindow *child = frame_->findChild<QMdiArea *>()->activeSubWindow();
    QPointer<QWidget> form = child->widget();
    // The operator opens the title bar's menu with its icon, thinks better of it, and closes
    // the window with its close box instead.
    // The mouse comes over the close box while the menu is open, so the menu has its moves;
    // after the Escape, the press and release come where the mouse already is.
    clickTitleBarPart(child, QStyle::SC_TitleBarSysMenu);
    QMenu *menu = child->systemMenu();
    // The menu opens without blocking the test, so it can be watched, and closed again, from here.
    QTRY_VERIFY(menu->isVisible());
    const QPoint closeBox = titleBarPart(child, QStyle::SC_TitleBarCloseButton).center();
    QTest::mouseMove(child, closeBox);
    // The key goes to the menu itself, since an open popup takes the keyboard.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // clickTitleBarPart() is not used here because it would move the mouse first, and the case to
    // test is a press without a new move after the menu has closed.
    QTest::mouseClick(child, Qt::LeftButton, {}, closeBox);
    // The click must neither be spent on the dismissed menu nor open it again.
    QVERIFY(!menu->isVisible());
    QTRY_VERIFY(form.isNull());
}

void TestMainWindow::shouldOpenFixedWindowAtDesignSizeOverMaximizedDatasheet_data()
{
    QTest::addColumn<QByteArray>("menuItem");
    // The size is that of the form inside, without the title bar and border of the child window
    // around it.
    QTest::addColumn<QSize>("designSize");
    QTest::newRow("Dash Board, already open") << QByteArray("mnu_dash") << QSize(905, 653);
    QTest::newRow("About") << QByteArray("mnu_abt") << QSize(566, 270);
    QTest::newRow("Schematic") << QByteArray("mnu_scheme") << QSize(959, 504);
}

void TestMainWindow::shouldOpenFixedWindowAtDesignSizeOverMaximizedDatasheet()
{
    QFETCH(QByteArray, menuItem);
    QFETCH(QSize, designSize);
    auto *area = frame_->findChild<QMdiArea *>();
    trigger("mnu_help");
    QMdiSubWindow *datasheet = subWindowOf(forms<DatasheetWindow>().first());
    QVERIFY(datasheet->isMaximized());

    trigger(menuItem);
    QMdiSubWindow *child = area->activeSubWindow();
    QVERIFY(child && child != datasheet);
    // By default QMdiArea hands the maximized state on to the window activated next, so with a
    // maximized datasheet in front a fixed window has to be kept from taking it over.
    QVERIFY(!child->isMaximized());
    QVERIFY(child->contentsMargins().top() > 0); // its title bar
    QCOMPARE(child->widget()->size(), designSize);
    QVERIFY(datasheet->isMaximized()); // behind it, as it was
    QCOMPARE(datasheet->geometry(), area->viewport()->rect());

    // The operator drags it by its title bar.
    const QPoint grip = titleBarPart(child, QStyle::SC_TitleBarLabel).center();
    const QPoint before = child->pos();
    // The window has to see the mouse over its title bar before the press, or it would not take
    // the press as the start of a drag.
    QTest::mouseMove(child, grip);
    QTest::mousePress(child, Qt::LeftButton, {}, grip);
    QTest::mouseMove(child, grip + QPoint(30, 20));
    QTest::mouseRelease(child, Qt::LeftButton, {}, grip + QPoint(30, 20));
    // The window follows the mouse exactly: dragged from (10, 10), it ends at (40, 30).
    QCOMPARE(child->pos(), before + QPoint(30, 20));

    // The maximized datasheet in front and then this window again: still its own size.
    trigger("mnu_help");
    trigger(menuItem);
    QCOMPARE(area->activeSubWindow(), child);
    QVERIFY(!child->isMaximized());
    QCOMPARE(child->widget()->size(), designSize);
}

void TestMainWindow::shouldRestoreDatasheetToSizeOfItsOwnWithViewer()
{
    auto *area = frame_->findChild<QMdiArea *>();
    // Taken before the datasheet opens, as the measure for its restored size below.
    const QSize clientArea = area->viewport()->size();
    trigger("mnu_help");
    DatasheetWindow *form = forms<DatasheetWindow>().first();
    QMdiSubWindow *datasheet = subWindowOf(form);
    QVERIFY(datasheet->isMaximized());

    // Maximized, its buttons sit at the right of the menu bar: the operator presses Restore.
    QWidget *buttons = frame_->menuBar()->cornerWidget(Qt::TopRightCorner);
    QVERIFY(buttons && buttons->isVisible());
    QStyleOptionComplex option;
    option.initFrom(buttons);
    // The style divides the width among the buttons named here. All three must be given, or the
    // rectangle worked out for Restore would not match the one on the screen.
    option.subControls =
        QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    const QRect restore = buttons->style()->subControlRect(QStyle::CC_MdiControls, &option,
                                                           QStyle::SC_MdiNormalButton, buttons);
    QTest::mouseClick(buttons, Qt::LeftButton, {}, restore.center());
    QTRY_VERIFY(!datasheet->isMaximized());

    // A window of its own, clearly smaller than the client area and no mere title bar.
    QVERIFY(datasheet->width() > clientArea.width() / 2);
    QVERIFY(datasheet->height() > clientArea.height() / 2);
    QVERIFY(datasheet->width() < clientArea.width());
    QVERIFY(datasheet->height() < clientArea.height());
    QVERIFY(shareOfIconShown(datasheet) > 0.9);
    QVERIFY(!titleBarPart(datasheet, QStyle::SC_TitleBarMaxButton).isEmpty());
    // The viewer fills it, cut off at its right and bottom.
    QPdfView *viewer = form->findChild<QPdfView *>(QStringLiteral("AcroPDF1"));
    QCOMPARE(form->size(), datasheet->contentsRect().size());
    QVERIFY(viewer->isVisible());
    // The viewer keeps this size whatever the size of the form around it, so the form shows as
    // much of it as fits.
    QCOMPARE(viewer->geometry(), QRect(0, 0, 1017, 689));
}

void TestMainWindow::shouldRestoreFrameWithClientAreaBelowMenuBar()
{
    auto *area = frame_->findChild<QMdiArea *>();
    frame_->showNormal();
    QTRY_VERIFY(!frame_->isMaximized());
    // The new size arrives with the window system's events after showNormal(), hence the wait.
    QTRY_COMPARE(area->size(), QSize(792, 546));
    QCOMPARE(frame_->centralWidget(), area);
    QVERIFY(frame_->menuBar()->geometry().bottom() < area->geometry().top());

    // Centred on the screen, give or take the frame's own border.
    const QRect screen = frame_->screen()->availableGeometry();
    const QRect frame = frame_->frameGeometry();
    const QPoint off = frame.center() - screen.center();
    // The frame geometry includes the window manager's border and the widget's width does not.
    // With 808 against 800 the centres may differ by 8 pixels; without a border they must agree
    // exactly.
    QVERIFY(qAbs(off.x()) <= frame.width() - frame_->width());
    QVERIFY(qAbs(off.y()) <= frame.height() - frame_->height());
}

void TestMainWindow::shouldCloseThePortWithTheDashboardAndLoadItAfresh()
{
    session_->readings()->setWorking(Channel::ofScreenNumber(2), true);
    QVERIFY(pty_->write(QByteArray("2\x10")));
    // Waits for both records to be logged, so that closing the dashboard cannot race with their
    // arrival.
    QTRY_COMPARE(session_->records()->count(), 2);

    subWindowOf(forms<DashboardWindow>().first())->close();
    QTRY_COMPARE(forms<DashboardWindow>().size(), 0);
    QVERIFY(!session_->isLoaded()); // the port shutdown ran
    QVERIFY(frame_->isVisible());

    trigger("mnu_dash");
    QTRY_COMPARE(forms<DashboardWindow>().size(), 1);
    QVERIFY(session_->reception().link()->isOpen());
    // The count of logged records and the decoder's current channel are the same after the reload,
    // while the channel's working mark and its reading text start out empty.
    QCOMPARE(session_->records()->count(), 2);
    QVERIFY(!session_->readings()->isWorking(Channel::ofScreenNumber(2)));
    QCOMPARE(session_->readings()->readingText(Channel::ofScreenNumber(2)), QString());
    QCOMPARE(session_->reception().decoder().curChannel(), Channel::ofScreenNumber(2));
}

void TestMainWindow::shouldLoadAfreshWhenTheDashboardIsClosedAndOpenedInOneTurn()
{
    const QPointer<DashboardWindow> closed = forms<DashboardWindow>().first();
    subWindowOf(closed)->close();
    // The closed window is deleted only once the event loop turns; the menu does not wait.
    trigger("mnu_dash");
    QTRY_VERIFY(session_->isLoaded());
    QMdiSubWindow *shown = frame_->findChild<QMdiArea *>()->activeSubWindow();
    // The old window may still exist at this moment, so the active one must be shown to be another
    // before its button is clicked.
    QVERIFY(shown && shown->widget() != closed);
    QTest::mouseClick(shown->widget()->findChild<QAbstractButton *>(QStringLiteral("Command4")),
                      Qt::LeftButton);
    QTRY_VERIFY(closed.isNull());

    QCOMPARE(forms<DashboardWindow>().size(), 1);
    // The old window's deletion comes after the new one has loaded, and it must not unload the
    // session that the new one now uses.
    QVERIFY(session_->isLoaded());
    const auto *start =
        forms<DashboardWindow>().first()->findChild<QAbstractButton *>(QStringLiteral("start"));
    QVERIFY(start->isEnabled()); // stopped
}

void TestMainWindow::shouldStayWithoutDashboardWhenLogIsMissing()
{
    subWindowOf(forms<DashboardWindow>().first())->close();
    // The log is removed only after the dashboard is gone, so the session no longer works on the
    // file.
    QTRY_COMPARE(forms<DashboardWindow>().size(), 0);
    const QString log = dir_->filePath(QStringLiteral("daq.mdb"));
    QVERIFY(QFile::remove(log));

    trigger("mnu_dash");
    QTRY_COMPARE(boxes_.size(), 1);
    QCOMPARE(forms<DashboardWindow>().size(), 0);
    // The operator must be able to read in the box which file was not found.
    QVERIFY2(boxes_.first().prompt.contains(log), qPrintable(boxes_.first().prompt));
    QVERIFY(frame_->isVisible());
    // SQLite would by default create an empty database for a missing path; a failed load must not
    // leave such a file behind.
    QVERIFY(!QFile::exists(log));

    QString error;
    // With the log back in its place, the same command must work without a restart of the program.
    QVERIFY(createLogFile(log, &error));
    trigger("mnu_dash");
    QTRY_COMPARE(forms<DashboardWindow>().size(), 1);
}

void TestMainWindow::shouldLeaveTheLogAloneWhenItEndsWithTheTrendOpen()
{
    trigger("mnu_trend");
    QVERIFY(pty_->write(QByteArray("1234")));
    QTRY_COMPARE(forms<TrendWindow>().first()->view()->shownTo(), qint64(4));
    // The spy is connected before the close, so the signal is caught even if it is emitted within
    // close().
    QSignalSpy ended(session_.get(), &DashboardSession::ended);
    frame_->close();
    QTRY_COMPARE(ended.size(), 1);
    // The pattern also matches the log's -wal and -shm files. SQLite removes them when the last
    // connection closes, so finding only daq.mdb shows that the open trend let go of the log too.
    QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral("daq.mdb*")}, QDir::Files),
             QStringList{QStringLiteral("daq.mdb")});
}

void TestMainWindow::shouldShutDownThePortWhenTheMainWindowCloses()
{
    trigger("mnu_abt");
    // The button only hides the About window, which makes it the case to watch: a window out of
    // sight must not stay loaded after the frame has closed.
    forms<AboutWindow>().first()->findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
    frame_->close();
    // Checked without a wait, since the session must be unloaded by the time close() returns.
    QVERIFY(!session_->isLoaded());
    QTRY_COMPARE(forms<AboutWindow>().size(), 0); // the hidden About window unloaded too
}

void TestMainWindow::shouldShowWhatTheLoadWaitsForAndAnswerMeanwhile()
{
    subWindowOf(forms<DashboardWindow>().first())->close();
    QTRY_COMPARE(forms<DashboardWindow>().size(), 0);
    {
        // The open takes the write lock to prove the log writable: it waits for this one.
        WriteLock lock(dir_->filePath(QStringLiteral("daq.mdb")));
        QVERIFY(lock.isHeld());
        trigger("mnu_dash");
        trigger("mnu_dash"); // a second while the first waits does nothing
        // Checked right after the commands, with no event loop in between: the load has begun but
        // cannot finish while the lock is held.
        QVERIFY(session_->isLoading());
        // The box comes from the event loop, which runs on while the writer waits.
        QMessageBox *progress = nullptr;
        // QTRY_VERIFY evaluates its expression again and again, so the search is repeated until
        // the box exists, and the pointer is then set for the checks below.
        QTRY_VERIFY((progress = frame_->findChild<QMessageBox *>(QStringLiteral("progress"))) &&
                    progress->isVisible());
        QVERIFY2(progress->text().startsWith(
                     QStringLiteral("Opening the log \"%1\"...")
                         .arg(dir_->filePath(QStringLiteral("daq.mdb")))),
                 qPrintable(progress->text()));
        // The dashboard must not appear before the log has proved usable.
        QCOMPARE(forms<DashboardWindow>().size(), 0);
    }
    // The lock is released at the end of the block above, and the waiting load then has to finish
    // without another command.
    QTRY_VERIFY_WITH_TIMEOUT(session_->isLoaded(), 30000);
    QCOMPARE(forms<DashboardWindow>().size(), 1);
    QVERIFY(!frame_->findChild<QMessageBox *>(QStringLiteral("progress")));
    // Gives anything still queued by the second menu command a chance to run, so that a second
    // dashboard would show up in the next count.
    QCoreApplication::processEvents();
    QCOMPARE(forms<DashboardWindow>().size(), 1);
    QCOMPARE(boxes_.size(), 0);
}

void TestMainWindow::shouldNameTheProgramThatHoldsTheLog_data()
{
    QTest::addColumn<bool>("tryAgain"); // the answer, once the holder has let go
    QTest::newRow("Cancel") << false;
    QTest::newRow("Try Again") << true;
}

void TestMainWindow::shouldNameTheProgramThatHoldsTheLog()
{
    QFETCH(bool, tryAgain);
    subWindowOf(forms<DashboardWindow>().first())->close();
    QTRY_COMPARE(forms<DashboardWindow>().size(), 0);
    const QString log = dir_->filePath(QStringLiteral("daq.mdb"));
    // The lock is held by a process of its own, whose name and id the box has to give to the
    // operator.
    auto holder = std::make_unique<LockHolder>(log);
    QVERIFY(holder->isHeld());
    const qint64 holderPid = holder->pid();
    // The values are positions in the request's list of choices, compared below: 0 for "Try Again"
    // and 1 for "Cancel".
    enum { TryAgain, Cancel };
    // Must be set before the menu command, because the handler answers the moment the box is asked
    // for, while the log is still held.
    nextAnswer_ = tryAgain ? TryAgain : Cancel;
    trigger("mnu_dash");
    QMessageBox *progress = nullptr;
    QTRY_VERIFY((progress = frame_->findChild<QMessageBox *>(QStringLiteral("progress"))) &&
                progress->isVisible());
    QVERIFY2(progress->text().startsWith(QStringLiteral("Opening the log \"%1\"...").arg(log)),
             qPrintable(progress->text()));

    // After the busy timeout: held, by whom, and what the operator may do.
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 30000);
    const Messages::Request asked = boxes_.first();
    QCOMPARE(asked.choices, (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
    QVERIFY2(asked.prompt.startsWith(
                 QStringLiteral("Cannot open the log file \"%1\": it is held by another program "
                                "(holdlock, process %2).")
                     .arg(log)
                     .arg(holderPid)),
             qPrintable(asked.prompt));
    // The progress box must not stay on the screen beside the question or after it.
    QVERIFY(!frame_->findChild<QMessageBox *>(QStringLiteral("progress")));
    if (tryAgain) {
        holder.reset(); // let go before the second try's busy timeout runs out
        QTRY_COMPARE_WITH_TIMEOUT(forms<DashboardWindow>().size(), 1, 30000);
        // Still the one box from the first try: the second try got the log and asked nothing.
        QCOMPARE(boxes_.size(), 1);
    } else {
        // Cancel has to end the load, after which the frame stays open without a dashboard and
        // without a further question.
        QTRY_VERIFY(!session_->isLoading());
        QCoreApplication::processEvents();
        QCOMPARE(forms<DashboardWindow>().size(), 0);
        QVERIFY(!session_->isLoaded());
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(frame_->isVisible());
    }
}

void TestMainWindow::shouldShowWhatTheEndWaitsForAndAnswerMeanwhile_data()
{
    QTest::addColumn<QByteArray>("waiting"); // bytes received while the log is locked
    QTest::addColumn<QString>("caption");
    // One byte is one record, and the caption must use the singular for one and the plural for
    // two.
    QTest::newRow("one record") << QByteArray("2") << QStringLiteral("Saving 1 record...");
    QTest::newRow("two records") << QByteArray("22") << QStringLiteral("Saving 2 records...");
}

void TestMainWindow::shouldShowWhatTheEndWaitsForAndAnswerMeanwhile()
{
    QFETCH(QByteArray, waiting);
    QFETCH(QString, caption);
    // This record is counted before the lock is taken, so the caption must not include it among
    // the records still to be saved.
    QVERIFY(pty_->write("1"));
    QTRY_COMPARE(session_->records()->count(), 1);
    {
        // Another program's transaction: the records that come now wait for their commit.
        WriteLock lock(dir_->filePath(QStringLiteral("daq.mdb")));
        QVERIFY(lock.isHeld());
        QVERIFY(pty_->write(waiting));
        // This counts records received, whether or not they are committed: 1 + 2 = 3 in the second
        // row. Waiting for it makes sure the records are pending when the frame is closed.
        QTRY_COMPARE(session_->recording().receivedCount(), 1 + waiting.size());
        frame_->close();
        // The frame has to refuse the close for now, or the operator would not see that records
        // are still being saved.
        QVERIFY(frame_->isVisible());
        QVERIFY(!session_->isLoaded()); // the port let go of at once
        // The box comes from the event loop, which runs on while the writer waits.
        QMessageBox *progress = nullptr;
        QTRY_VERIFY((progress = frame_->findChild<QMessageBox *>(QStringLiteral("progress"))) &&
                    progress->isVisible());
        QVERIFY2(progress->text().startsWith(caption), qPrintable(progress->text()));
    }
    // The lock gone, the end goes on by itself and the frame closes.
    QTRY_VERIFY_WITH_TIMEOUT(!frame_->isVisible(), 30000);
    QVERIFY(session_->hasEnded());
    QCOMPARE(boxes_.size(), 0);
    // A named connection, so that it cannot clash with another one in this process; it reads what
    // really reached the file.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("end"));
    db.setDatabaseName(dir_->filePath(QStringLiteral("daq.mdb")));
    QVERIFY(db.open());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next());
    QCOMPARE(query.value(0).toInt(), 1 + waiting.size());
    query.finish();
    db.close();
    // The handle must be emptied before the connection is removed, as Qt warns when a copy is
    // still in use then.
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("end"));
}

void TestMainWindow::shouldEndAtOnceOnExit_data()
{
    QTest::addColumn<QString>("way");
    // The child compares the value only with "menu" and presses the dashboard's button for
    // anything else, so this spelling must match the one in runExitChild().
    QTest::newRow("menu Exit") << QStringLiteral("menu");
    QTest::newRow("EXIT answered Yes") << QStringLiteral("button");
}

void TestMainWindow::shouldEndAtOnceOnExit()
{
    QFETCH(QString, way);
    QProcess child;
    // The child needs the parent's settings, such as the display to use, so the variables are
    // added to a copy of the whole environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(exitChildVariable), way);
    environment.insert(QStringLiteral("DAQ_TEST_DIR"), dir_->path());
    child.setProcessEnvironment(environment);
    // The same executable is started without arguments; the environment alone makes it act as the
    // child.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Other codes tell where the child stopped: 2 for a log that could not be created, 5 for a
    // session that did not load, 3 for records that did not arrive, 4 for an event loop that
    // returned.
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(output.contains(QStringLiteral("logged 50")), qPrintable(output));
    // The child prints this word only after its event loop has returned. Its absence shows that
    // the process ended from inside the loop.
    QVERIFY2(!output.contains(QStringLiteral("returned")), qPrintable(output));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(dir_->filePath(QStringLiteral("exit.mdb")));
    QVERIFY(db.open());
    QSqlQuery query(db);
    // If the last record were lost on the way out, the count and the highest Serial would both be
    // 49.
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), MIN(Serial), MAX(Serial) FROM daq")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 50);
    QCOMPARE(query.value(1).toInt(), 1);
    QCOMPARE(query.value(2).toInt(), 50);
    query.finish();
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TestMainWindow::shouldLeaveEveryRecordInTheLogFileItselfOnEveryWayOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("anotherProgramHoldsTheLog");
    QTest::newRow("close box") << QStringLiteral("close box") << false;
    QTest::newRow("close box while another program holds the log open")
        << QStringLiteral("close box") << true;
    QTest::newRow("menu Exit") << QStringLiteral("menu") << false;
    QTest::newRow("EXIT answered Yes") << QStringLiteral("button") << false;
}

void TestMainWindow::shouldLeaveEveryRecordInTheLogFileItselfOnEveryWayOut()
{
    QFETCH(QString, way);
    QFETCH(bool, anotherProgramHoldsTheLog);
    // The log has a folder of its own because the session from init() keeps another daq.mdb open
    // in dir_, whose side files would spoil the listing at the end.
    const QDir folder(dir_->filePath(QStringLiteral("way out")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString log = folder.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    const QString holder = QStringLiteral("another program");
    if (anotherProgramHoldsTheLog) {
        // The connection stays open under this name after the local handle is gone; it is closed
        // by name near the end of the test.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        db.setDatabaseName(log);
        // Its read opens the -wal and -shm, which it then holds while idle.
        QVERIFY(db.open() && QSqlQuery(db).exec(QStringLiteral("SELECT COUNT(*) FROM daq")));
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(wayOutChildVariable), way);
    environment.insert(QString::fromLatin1(wayOutLogVariable), log);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

    // The file copied alone, as an operator copies or mails daq.mdb.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("daq.mdb"));
    // Only the main file is copied, without its -wal, so a record that had not been moved into the
    // file would be missing from the copy.
    QVERIFY(QFile::copy(log, copy));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The file must be sound as a database as well as complete; SQLite answers with the single
        // row "ok" if it finds nothing wrong.
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), MIN(Serial), MAX(Serial) FROM daq")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), wayOutRecords);
        QCOMPARE(query.value(1).toInt(), 1);
        QCOMPARE(query.value(2).toInt(), wayOutRecords);
    }
    // Done outside the block, after the query and the handle have been destroyed.
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));

    // The -wal and -shm are gone once the last program on the file lets go of it.
    if (anotherProgramHoldsTheLog) {
        // The false keeps Qt from opening the connection again if it is closed. The returned
        // handle lasts only for this statement, so no copy is left when the connection is removed.
        QSqlDatabase::database(holder, false).close();
        QSqlDatabase::removeDatabase(holder);
    }
    // Hidden files are listed too, so nothing besides the log can remain unnoticed.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("daq.mdb")});
}

// The child of shouldEndAtOnceOnExit: logs fifty records, then leaves by the given way.
static int runExitChild(const QString &way)
{
    const QString log =
        QDir(qEnvironmentVariable("DAQ_TEST_DIR")).filePath(QStringLiteral("exit.mdb"));
    QString error;
    if (!createLogFile(log, &error))
        return 2;
    PtyPair pty;
    DashboardSession session(DashboardOptions{pty.slavePath(), log});
    // Answers Yes to whatever is asked, so the question behind the EXIT button cannot hold up a
    // process that nobody is watching.
    Messages::setHandler([](const Messages::Request &) { return int(Messages::Yes); });
    MainWindow frame(session);
    frame.startUp();
    // qWaitFor() runs the event loop while it waits, which the load needs to finish.
    if (!QTest::qWaitFor([&] { return session.isLoaded(); }, 60000))
        return 5;
    pty.write(QByteArray(50, '1'));
    if (!QTest::qWaitFor([&] { return session.records()->count() == 50; }, 30000))
        return 3;
    std::printf("logged 50\n");
    // Flushed at once so that the parent gets the line however the process ends after this.
    std::fflush(stdout);
    if (way == QStringLiteral("menu"))
        frame.findChild<QAction *>(QStringLiteral("mnu_exit"))->trigger();
    else
        frame.findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
    // The end is done in the event loop, which the process never leaves.
    QApplication::exec();
    // Reached only if the event loop returned, which the parent treats as a failure, by this word
    // and by the exit code.
    std::printf("returned\n");
    return 4;
}

// The child of shouldLeaveEveryRecordInTheLogFileItselfOnEveryWayOut: logs the records, then
// leaves by the given way; by the close box it ends as the program does, from its event loop.
static int runWayOutChild(const QString &way)
{
    PtyPair pty;
    const QString log = qEnvironmentVariable(wayOutLogVariable);
    DashboardSession session(DashboardOptions{pty.slavePath(), log});
    Messages::setHandler([](const Messages::Request &) { return int(Messages::Yes); });
    MainWindow frame(session);
    frame.startUp();
    if (!QTest::qWaitFor([&] { return session.isLoaded(); }, 60000))
        return 5;
    pty.write(QByteArray(wayOutRecords, '1'));
    // The way out is taken only after all the records have been counted, so a record missing from
    // the file was lost in the leaving and not in the receiving.
    if (!QTest::qWaitFor([&] { return session.records()->count() == wayOutRecords; }, 60000))
        return 3;
    if (way == QStringLiteral("close box")) {
        // What the platform does when the operator clicks the frame's close box.
        QTimer::singleShot(0, &frame, [&frame] { frame.windowHandle()->close(); });
        // This is 0 when the application quits normally, which the parent expects; the frame, the
        // session and the port are then destroyed in that order.
        return QApplication::exec();
    }
    if (way == QStringLiteral("menu"))
        frame.findChild<QAction *>(QStringLiteral("mnu_exit"))->trigger();
    else
        frame.findChild<QAbstractButton *>(QStringLiteral("Command1"))->click();
    QApplication::exec();
    // The menu and the button must end the process from within exec(), so coming back here counts
    // as a failure.
    return 4;
}

int main(int argc, char *argv[])
{
    // The children need the application object as well, since they show a real frame, so it is
    // made before the variables are looked at.
    QApplication app(argc, argv);
    // Both checks come before the tests, or a child would run the whole suite and start children
    // of its own.
    if (qEnvironmentVariableIsSet(wayOutChildVariable))
        return runWayOutChild(qEnvironmentVariable(wayOutChildVariable));
    if (qEnvironmentVariableIsSet(exitChildVariable))
        return runExitChild(qEnvironmentVariable(exitChildVariable));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
