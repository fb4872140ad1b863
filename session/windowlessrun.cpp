#include "session/windowlessrun.h"

#include "session/dashboardsession.h"
#include "session/journalline.h"
#include "session/terminationsignals.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// The records the end could not save, with no one to ask where they are to go: the rescue log.
void saveKeptWithNoOneToAsk(DashboardSession &session, const QString &why, int *status)
{
    tellJournal(why);
    const RescueLog::Outcome outcome = session.endRescuingKept();
    if (const QString told = outcome.message(); !told.isEmpty())
        tellJournal(told);
    if (outcome.records > 0 && outcome.place.isEmpty())
        *status = 1;
}
} // namespace

int runWithoutWindow(DashboardSession &session)
{
    int status = 0;
    const TerminationSignals terminations;
    QObject::connect(
        &terminations, &TerminationSignals::received, &session, [&session](int signal) {
            tellJournal(
                QCoreApplication::translate("WindowlessRun", "Signal %1: ending.").arg(signal));
            session.end();
        });
    QObject::connect(&session, &DashboardSession::errorOccurred, &session,
                     [&session, &status](const QString &message) {
                         tellJournal(message);
                         // A log that cannot be opened leaves nothing to run.
                         if (!session.isLoaded() && !session.isLoading() && !session.isEnding()) {
                             status = 1;
                             session.end();
                         }
                     });
    QObject::connect(&session, &DashboardSession::diskSpaceLow, &session, &tellJournal);
    QObject::connect(&session, &DashboardSession::endStalled, &session,
                     [&session, &status](qint64, const QString &message) {
                         saveKeptWithNoOneToAsk(session, message, &status);
                     });
    // Another program holds the log past the busy timeout: tried again until it lets go.
    QObject::connect(&session, &DashboardSession::logHeld, &session,
                     [&session](const QString &message) {
                         tellJournal(message);
                         QTimer::singleShot(restartMs, &session, [&session] {
                             if (!session.isEnding())
                                 session.load();
                         });
                     });
    QObject::connect(&session, &DashboardSession::ended, &session, [](const QString &warning) {
        if (!warning.isEmpty())
            tellJournal(warning);
        QCoreApplication::quit();
    });
    QObject::connect(&session, &DashboardSession::loaded, &session, [&session] {
        tellJournal(QCoreApplication::translate("WindowlessRun", "Logging into \"%1\" from %2.")
                        .arg(session.logPath(), session.port1Device()));
        session.endAtProcessExit();
    });
    // After a failed save, with the records kept: Start commits them first, then receives.
    QTimer restart;
    restart.setInterval(restartMs);
    QObject::connect(&restart, &QTimer::timeout, &session, [&session] {
        if (session.isStartAllowed() && !session.isEnding())
            session.start();
    });
    restart.start();
    session.load();
    QCoreApplication::exec();
    return status;
}
