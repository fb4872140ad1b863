#pragma once

#include "windows/delayedprogress.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class DashboardSession;
class MqttPublisher;
class QMdiArea;
class QMdiSubWindow;
class SerialPortList;

// The main window MDIForm1: the frame that holds every other window and the menu that opens
// them and ends the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // With a publisher, its state shows beside the port's and its settings in the settings.
    explicit MainWindow(DashboardSession &session, MqttPublisher *publisher = nullptr,
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // Shows the frame maximized with the dashboard open inside it.
    void startUp();

    void openDashboard();
    void openSchematic();
    void openDatasheet();
    void openAbout();
    void openSettings();
    // The trend over the log that the dashboard writes, following it.
    void openTrend();
    // The alarms of the session: the active ones, then those that ended.
    void openAlarms();
    // Ends the process once the session's end is done: no window's unload runs. Nothing waits
    // for an answer, so with nothing to save it ends at once.
    void immediateExit();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The session's end has begun, by whichever way out.
    void showEnding();
    void showDashboard();
    void askAboutHeldLog(const QString &message);
    void dropLoadWaiting();
    void askAboutUnsaved(qint64 records, const QString &message);
    void leave(const QString &warning);

    enum class Border { Fixed, Sizable };
    QMdiSubWindow *addChild(QWidget *form, Border border);
    // Shows an open child window again and brings it to the front; false when there is none.
    bool raiseExisting(QMdiSubWindow *child);

    DashboardSession &session_;
    MqttPublisher *publisher_ = nullptr;
    QMdiArea *area_;
    QPointer<QMdiSubWindow> dashboard_;
    QPointer<QMdiSubWindow> schematic_;
    QPointer<QMdiSubWindow> datasheet_;
    QPointer<QMdiSubWindow> about_;
    QPointer<QMdiSubWindow> settings_;
    std::unique_ptr<SerialPortList> portList_; // the machine's ports, as the settings list them
    QPointer<QMdiSubWindow> trend_;
    QPointer<QMdiSubWindow> alarms_;
    // What an end and a load that wait for the disk longer than a moment tell the operator.
    DelayedProgress endWait_;
    DelayedProgress loadWait_;
};

// Shows the main window over the session, with the dashboard open, and runs the event loop until
// the program ends; returns its exit status. Every way out asks the session's ProgramEnd: the
// close box, "Exit", SIGTERM, SIGINT and SIGHUP, and the display going away from under the event
// loop (the end then runs at exit).
int runMainWindow(DashboardSession &session, MqttPublisher *publisher = nullptr);
