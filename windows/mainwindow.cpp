#include "windows/mainwindow.h"

#include "acquisition/serialportlist.h"
#include "publish/mqttpublisher.h"
#include "session/dashboardsession.h"
#include "trend/trendwindow.h"
#include "windows/aboutwindow.h"
#include "windows/alarmannouncer.h"
#include "windows/alarmswindow.h"
#include "windows/dashboardwindow.h"
#include "windows/datasheetwindow.h"
#include "windows/filechooser.h"
#include "windows/look.h"
#include "windows/messagebox.h"
#include "windows/portstatelabel.h"
#include "windows/schematicwindow.h"
#include "windows/settingswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace {
// The restored frame's client area.
const QSize restoredClientSize = twips(11880, 8190);

// A window of fixed size: an icon and a close button in its title bar and no other button. The
// system menu hint is what draws the icon and the button and enables "Close" in the title bar's
// menu; the fixed-size hint takes "Size" out of that menu.
constexpr Qt::WindowFlags fixedBorder = Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint |
                                        Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// A sizable window: the frame's standard title bar, menu and buttons.
constexpr Qt::WindowFlags sizableBorder = Qt::SubWindow;

// A sizable window has no size of its own, so the frame gives it two thirds of its client area
// each way: clearly smaller than maximized, so that it reads as restored, yet large enough to
// read a page in, with the windows behind it still in sight.
QSize sizableChildSize(QSize clientArea)
{
    return {clientArea.width() * 2 / 3, clientArea.height() * 2 / 3};
}

// A child window's title bar acts on the part under the mouse as the last move told it. The
// title bar's menu takes every move while it is open, so once it is dismissed with Escape the
// mouse may already rest on the close box, and the press there would find the part of before
// and do nothing. A move to the press's own place, just before it, tells the part.
class PressWhereTheMouseIs : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            QMouseEvent move(QEvent::MouseMove, press->position(), press->scenePosition(),
                             press->globalPosition(), Qt::NoButton, Qt::NoButton,
                             press->modifiers(), press->pointingDevice());
            QCoreApplication::sendEvent(watched, &move);
        }
        return false;
    }
};

// Ctrl+F4 closes the child window that has the focus, on every desktop. The title bar's "Close"
// takes the platform's keys for closing, which on some desktops (X11) are Ctrl+W alone; there
// the window gets Ctrl+F4 of its own, and nowhere twice, for a key bound twice does nothing.
void closeOnCtrlF4(QMdiSubWindow *child)
{
    const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
    if (QKeySequence::keyBindings(QKeySequence::Close).contains(ctrlF4))
        return;
    auto *key = new QShortcut(ctrlF4, child);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, child, &QWidget::close);
}
} // namespace

MainWindow::MainWindow(DashboardSession &session, MqttPublisher *publisher, QWidget *parent)
    : QMainWindow(parent), session_(session), publisher_(publisher), area_(new QMdiArea(this)),
      portList_(std::make_unique<SystemSerialPortList>()),
      endWait_(
          this, [this] { return !session_.hasEnded(); },
          [this] {
              return tr("Saving %1...\n\nThe program ends as soon as they are on "
                        "disk. If another program holds the log, closing it lets "
                        "them in.")
                  .arg(Messages::recordsText(session_.recording().unsavedCount()));
          }),
      loadWait_(
          this, [this] { return session_.isLoading(); },
          [this] {
              return tr("Opening the log \"%1\"...\n\nThe dashboard opens as soon "
                        "as the log is ready. If another program holds the log, "
                        "closing it lets it in.")
                  .arg(QDir::toNativeSeparators(session_.logPath()));
          })
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(tr("Data Acqusition Cum Logging System "));
    setWindowIcon(applicationIcon());
    // The desktop scheme's grey for disabled text, so the frame follows the desktop's colours.
    area_->setBackground(palette().color(QPalette::Disabled, QPalette::Text));
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Each child keeps its own state: a window opened or brought to the front while the
    // datasheet is maximized shows at its own size, and the datasheet stays maximized behind it.
    area_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(area_);

    const struct {
        const char *name;
        const char *caption;
        void (MainWindow::*action)();
    } commands[] = {
        {"mnu_dash", QT_TR_NOOP("Dash Board"), &MainWindow::openDashboard},
        {"mnu_scheme", QT_TR_NOOP("Schematic"), &MainWindow::openSchematic},
        {"mnu_help", QT_TR_NOOP("Help"), &MainWindow::openDatasheet},
        {"mnu_abt", QT_TR_NOOP("About"), &MainWindow::openAbout},
        {"mnu_settings", QT_TR_NOOP("Settings"), &MainWindow::openSettings},
        {"mnu_trend", QT_TR_NOOP("Trend"), &MainWindow::openTrend},
        {"mnu_alarms", QT_TR_NOOP("Alarms"), &MainWindow::openAlarms},
        {"mnu_exit", QT_TR_NOOP("Exit"), &MainWindow::immediateExit},
    };
    for (const auto &command : commands) {
        QAction *item = menuBar()->addAction(tr(command.caption));
        item->setObjectName(QString::fromLatin1(command.name));
        connect(item, &QAction::triggered, this, command.action);
    }

    auto *portState = new PortStateLabel(session_, menuBar());
    menuBar()->setCornerWidget(portState, Qt::TopRightCorner);
    if (publisher_) {
        const auto showPublishState = [portState, publisher] {
            portState->setPublishState(MqttPublisher::stateText(publisher->state()));
        };
        connect(publisher_, &MqttPublisher::stateChanged, portState, showPublishState);
        showPublishState();
    }
    new AlarmAnnouncer(session_, [] { return QDBusConnection::sessionBus(); }, this);

    // Queued: a message box runs an event loop of its own, and one opened from inside the
    // session's work (a load that meets a busy port) would let a signal end the program in the
    // middle of that work, or even before the main event loop has begun.
    connect(
        &session_, &DashboardSession::errorOccurred, this,
        [this](const QString &message) {
            dropLoadWaiting();
            Messages::showError(this, message);
        },
        Qt::QueuedConnection);
    connect(
        &session_, &DashboardSession::diskSpaceLow, this,
        [this](const QString &message) { Messages::showError(this, message); },
        Qt::QueuedConnection);
    connect(&session_, &DashboardSession::logHeld, this, &MainWindow::askAboutHeldLog,
            Qt::QueuedConnection);
    connect(&session_, &DashboardSession::loaded, this, &MainWindow::showDashboard);
    connect(&session_, &DashboardSession::endBegun, this, &MainWindow::showEnding);
    connect(&session_.programEnd(), &ProgramEnd::stalled, this, &MainWindow::askAboutUnsaved);
    connect(&session_.programEnd(), &ProgramEnd::leaving, this, &MainWindow::leave);
}

MainWindow::~MainWindow() = default;

void MainWindow::startUp()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The menu bar lies above the client area, so the frame is taller by the menu bar's height.
    resize(restoredClientSize + QSize(0, menuBar()->sizeHint().height()));
    move(screen.center() - rect().center());
    showMaximized();
    openDashboard();
}

void MainWindow::openDashboard()
{
    if (raiseExisting(dashboard_) || session_.isLoading())
        return;
    // The window comes once the log is open (showDashboard). A log that cannot be opened
    // leaves the frame without a dashboard; the operator can mend the file and choose
    // "Dash Board" again.
    session_.load();
    loadWait_.begin(session_.progressDelayMs());
}

void MainWindow::showDashboard()
{
    dropLoadWaiting();
    if (dashboard_)
        return;
    auto *form = new DashboardWindow(session_);
    connect(form, &DashboardWindow::aboutRequested, this, &MainWindow::openAbout);
    connect(form, &DashboardWindow::exitConfirmed, this, &MainWindow::immediateExit);
    dashboard_ = addChild(form, Border::Fixed);
    // A closed dashboard is gone at once for the menu, though its window is deleted later: the
    // next "Dash Board" loads anew rather than raising the window of the load just ended.
    connect(form, &DashboardWindow::released, this, [this, child = dashboard_.data()] {
        if (dashboard_ == child)
            dashboard_ = nullptr;
    });
}

void MainWindow::askAboutHeldLog(const QString &message)
{
    dropLoadWaiting();
    enum { TryAgain, Cancel };
    const int answer =
        Messages::ask(this, {tr("%1\n\nThe dashboard opens once that program lets go of the log. "
                                "Try again, or cancel and leave the dashboard closed?")
                                 .arg(message),
                             tr("Log held by another program"),
                             Messages::Critical,
                             {tr("Try Again"), tr("Cancel")}});
    // Cancel, or the box closed without an answer: the frame stays without a dashboard, as
    // after any log that cannot be opened; "Dash Board" tries again.
    if (answer == TryAgain)
        openDashboard();
}

void MainWindow::dropLoadWaiting()
{
    if (!session_.isLoading())
        loadWait_.drop();
}

void MainWindow::openSchematic()
{
    if (!raiseExisting(schematic_))
        schematic_ = addChild(new SchematicWindow, Border::Fixed);
}

void MainWindow::openDatasheet()
{
    if (raiseExisting(datasheet_))
        return;
    datasheet_ = addChild(new DatasheetWindow, Border::Sizable);
    datasheet_->showMaximized();
}

void MainWindow::openAbout()
{
    if (!raiseExisting(about_))
        about_ = addChild(new AboutWindow, Border::Fixed);
}

void MainWindow::openSettings()
{
    if (!raiseExisting(settings_))
        settings_ = addChild(new SettingsWindow(session_, *portList_, publisher_), Border::Fixed);
}

void MainWindow::openTrend()
{
    if (!raiseExisting(trend_))
        trend_ = addChild(new TrendWindow(session_.logPath()), Border::Sizable);
}

void MainWindow::openAlarms()
{
    if (!raiseExisting(alarms_))
        alarms_ = addChild(new AlarmsWindow(session_), Border::Sizable);
}

void MainWindow::immediateExit()
{
    session_.programEnd().request(ProgramEnd::Way::Exit);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!session_.hasEnded()) {
        // The frame stays, answering and painting, until the session's end is done.
        event->ignore();
        session_.programEnd().request(ProgramEnd::Way::Close);
        return;
    }
    // Every child window unloads, the hidden About window included.
    area_->closeAllSubWindows();
    event->accept();
}

void MainWindow::showEnding()
{
    // The trend reads the log on connections of its own. They go first, so that the end's
    // close is the file's last: only then is the write-ahead log folded in and removed.
    delete trend_;
    endWait_.begin(session_.progressDelayMs());
}

void MainWindow::askAboutUnsaved(qint64 records, const QString &message)
{
    endWait_.drop();
    enum { TryAgain, SaveElsewhere, Lose };
    const QString prompt = tr("%1\n\n%2 records received are not saved. Try again, save them to "
                              "another file, or quit and lose them?")
                               .arg(message, Messages::countText(records));
    const int answer = Messages::ask(
        this, {prompt,
               tr("Records not saved"),
               Messages::Critical,
               {tr("Try Again"), tr("Save to Another File..."), tr("Quit and Lose Them")}});
    if (answer == Lose) {
        session_.programEnd().loseKept();
        return;
    }
    if (answer == SaveElsewhere) {
        const QString path =
            FileChooser::saveFileName(this, {tr("Save the records that are not saved"),
                                             QFileInfo(session_.logPath()).absolutePath(),
                                             tr("Log files (*.mdb);;CSV files (*.csv)")});
        if (!path.isEmpty()) {
            session_.programEnd().saveKeptElsewhere(path);
            return;
        }
    } else if (answer == TryAgain) {
        session_.programEnd().retry();
        return;
    }
    // No file named, or the box closed without an answer: the question stands.
    QTimer::singleShot(0, this, [this, message] {
        askAboutUnsaved(session_.recording().unsavedCount(), message);
    });
}

void MainWindow::leave(const QString &warning)
{
    endWait_.drop();
    if (!warning.isEmpty())
        Messages::showError(this, warning);
    // By "Exit" the windows go with the process, unloaded by none.
    if (session_.programEnd().way() == ProgramEnd::Way::Close)
        close();
}

QMdiSubWindow *MainWindow::addChild(QWidget *form, Border border)
{
    auto *child = new QMdiSubWindow;
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWidget(form);
    child->setWindowIcon(windowIcon());
    if (border == Border::Fixed)
        child->layout()->setSizeConstraint(QLayout::SetFixedSize);
    else // sized before it is added, so that the frame places it by that size
        child->resize(sizableChildSize(area_->viewport()->size()));
    area_->addSubWindow(child, border == Border::Fixed ? fixedBorder : sizableBorder);
    child->installEventFilter(new PressWhereTheMouseIs(child));
    closeOnCtrlF4(child);
    child->show();
    // The frame places a child that is wider or taller than its client area partly beyond
    // the left or top edge; the operator should see its title bar and its left side.
    child->move(std::max(0, child->x()), std::max(0, child->y()));
    area_->setActiveSubWindow(child);
    form->setFocus();
    return child;
}

bool MainWindow::raiseExisting(QMdiSubWindow *child)
{
    if (!child)
        return false;
    child->show();
    area_->setActiveSubWindow(child);
    return true;
}

int runMainWindow(DashboardSession &session, MqttPublisher *publisher)
{
    MainWindow frame(session, publisher);
    session.programEnd().watchSignals();
    frame.startUp();
    return QApplication::exec();
}
