#pragma once

#include "logging/logwriter.h"
#include "logging/rescuelog.h"

#include <QObject>
#include <QString>

class DashboardSession;
class TerminationSignals;

// The one owner of the program's end: every way out (the frame's close, "Exit", SIGTERM, SIGINT
// and SIGHUP, exit() called from under the event loop) runs the session's end once, and the
// process goes only once that end is done, by the way the first request chose. When the end
// cannot save the records received, it waits for the operator's word (or, with no one to ask,
// for the rescue log's).
class ProgramEnd : public QObject
{
    Q_OBJECT
public:
    // How the process goes once the session's end is done: out of the application's event loop,
    // every window's unload with it, or at once from where it is.
    enum class Way { Close, Exit };

    explicit ProgramEnd(DashboardSession &session, QObject *parent = nullptr);
    ~ProgramEnd() override;
    ProgramEnd(const ProgramEnd &) = delete;
    ProgramEnd &operator=(const ProgramEnd &) = delete;

    // Begins the session's end; the process goes once it is done. Only the first request
    // counts, and none once the session's end has begun by itself.
    void request(Way way);
    bool isRequested() const { return requested_; }
    Way way() const { return way_; }
    // SIGTERM, SIGINT and SIGHUP each request the end by closing, as the close box does.
    void watchSignals();
    // The exit status the process goes with: 0, or 1 once something was lost or failed.
    void fail() { status_ = 1; }
    int status() const { return status_; }

    // The answers to stalled(), each heard only while the session ends: the log is tried
    // again; the records it could not take are saved into the file at path
    // (LogWriter::requestSaveElsewhere()); or they are given up.
    void retry();
    void saveKeptElsewhere(const QString &path);
    void loseKept();
    // With no one to ask (no window): the records the end could not save go to the rescue log
    // (RescueLog::save(), which blocks), and the end goes on; when no place takes them they
    // are given up. What became of them, for standard error.
    RescueLog::Outcome rescueKept();

signals:
    // A signal requested the end.
    void signalled(int signal);
    // The session's end is done and the process goes right after: the warning, when there is
    // one, is for the operator's eyes first.
    void leaving(const QString &warning);
    // The session's end is done, from the event loop or at the process's exit: the run's last
    // word, before anything of the process goes.
    void done();
    // The end could not save `records` records; message says why. It waits for an answer.
    void stalled(qint64 records, const QString &message);

private:
    void writerJobFinished(LogWriter::Job job, bool succeeded);
    bool isSessionEnding() const;
    // For a process that exit() ends from under its event loop, as Qt's X11 platform does when
    // the X server goes away: the session's end then runs at exit, waiting for the disk.
    // Armed once the load has made what that end uses, so that it runs before whatever was
    // registered at exit before it; disarmed when the end is done or this goes.
    void armAtProcessExit();
    static void endAtProcessExit(int status, void *hook);
    void leave(const QString &warning);

    DashboardSession &session_;
    TerminationSignals *signals_ = nullptr;
    bool requested_ = false;
    Way way_ = Way::Close;
    int status_ = 0;
    // Handed to the C library at exit; it outlives this object and names it only while armed.
    struct ExitHook;
    ExitHook *exitHook_ = nullptr;
};
