#include "session/programend.h"

#include "session/dashboardsession.h"
#include "session/terminationsignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

struct ProgramEnd::ExitHook {
    ProgramEnd *end = nullptr;
};

ProgramEnd::ProgramEnd(DashboardSession &session, QObject *parent)
    : QObject(parent), session_(session)
{
    connect(&session_, &DashboardSession::loaded, this, &ProgramEnd::armAtProcessExit);
    // Queued: whatever else waits for the end (the setup file's last write among them) has
    // heard of it before the process goes.
    connect(&session_, &DashboardSession::ended, this, &ProgramEnd::leave, Qt::QueuedConnection);
}

ProgramEnd::~ProgramEnd()
{
    if (exitHook_)
        exitHook_->end = nullptr;
}

void ProgramEnd::request(Way way)
{
    if (requested_ || session_.isEnding())
        return;
    requested_ = true;
    way_ = way;
    session_.end();
}

void ProgramEnd::watchSignals()
{
    if (signals_)
        return;
    signals_ = new TerminationSignals(this);
    connect(signals_, &TerminationSignals::received, this, [this](int signal) {
        emit signalled(signal);
        request(Way::Close);
    });
}

void ProgramEnd::armAtProcessExit()
{
    if (exitHook_ || session_.isEnding())
        return;
    auto *hook = new ExitHook{this};
    if (::on_exit(&ProgramEnd::endAtProcessExit, hook) != 0) {
        delete hook;
        return;
    }
    exitHook_ = hook;
}

void ProgramEnd::endAtProcessExit(int, void *hook)
{
    auto *exitHook = static_cast<ExitHook *>(hook);
    if (ProgramEnd *end = exitHook->end) {
        end->exitHook_ = nullptr;
        end->session_.endWithoutEventLoop();
    }
    delete exitHook;
}

void ProgramEnd::leave(const QString &warning)
{
    if (exitHook_)
        std::exchange(exitHook_, nullptr)->end = nullptr;
    if (!requested_)
        return; // an end that tests ask of the session itself: the process stays
    emit leaving(warning);
    if (way_ == Way::Exit) {
        // The session has let go of everything; the windows go with the process.
        std::fflush(nullptr);
        std::_Exit(status_);
    }
    // Every event loop ends, a box of the end's included.
    QCoreApplication::exit(status_);
}
