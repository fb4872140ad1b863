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
    connect(&session_.recording().writer(), &LogWriter::finished, this,
            &ProgramEnd::writerJobFinished);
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

bool ProgramEnd::isSessionEnding() const
{
    return session_.state() == SessionState::Ending;
}

void ProgramEnd::retry()
{
    // The reader has let go already: the log's close is what failed.
    if (isSessionEnding())
        session_.recording().writer().requestClose();
}

void ProgramEnd::saveKeptElsewhere(const QString &path)
{
    if (isSessionEnding())
        session_.recording().writer().requestSaveElsewhere(path);
}

void ProgramEnd::loseKept()
{
    if (isSessionEnding())
        session_.recording().writer().requestDropWaiting();
}

RescueLog::Outcome ProgramEnd::rescueKept()
{
    if (!isSessionEnding())
        return {};
    const RescueLog::Outcome outcome = RescueLog::save(session_.recording().writer());
    if (outcome.records > 0 && outcome.place.isEmpty())
        loseKept();
    else
        retry();
    return outcome;
}

void ProgramEnd::writerJobFinished(LogWriter::Job job, bool succeeded)
{
    if (!isSessionEnding())
        return;
    const LogWriter &writer = session_.recording().writer();
    switch (job) {
    case LogWriter::Job::SaveElsewhere:
    case LogWriter::Job::DropWaiting:
        // Saved elsewhere or given up, the log has nothing more to take: letting go of it,
        // its -wal folded in, ends the end.
        if (succeeded)
            retry();
        else
            emit stalled(writer.waitingCount(), writer.lastError());
        return;
    case LogWriter::Job::Close:
        // A close that saved every record, or failed only at the fold, ends the session's
        // end; one that kept records waits here.
        if (!succeeded && writer.waitingCount() > 0)
            emit stalled(writer.waitingCount(), writer.lastError());
        return;
    default:
        return;
    }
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
        emit end->done();
    }
    delete exitHook;
}

void ProgramEnd::leave(const QString &warning)
{
    if (exitHook_)
        std::exchange(exitHook_, nullptr)->end = nullptr;
    emit done();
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
