#include "session/windowlessrun.h"

#include "session/dashboardsession.h"
#include "session/journalline.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// The records the end could not save, with no one to ask where they are to go: the rescue log.
void saveKeptWithNoOneToAsk(DashboardSession &session, const QString &why)
{
    tellJournal(why);
    const RescueLog::Outcome outcome = session.programEnd().rescueKept();
    if (const QString told = outcome.message(); !told.isEmpty())
        tellJournal(told);
    if (outcome.records > 0 && outcome.place.isEmpty())
        session.programEnd().fail();
}
} // namespace

int runWithoutWindow(DashboardSession &session)
{
    ProgramEnd &end = session.programEnd();
    end.watchSignals();
    QObject::connect(&end, &ProgramEnd::signalled, &session, [](int signal) {
        tellJournal(
            QCoreApplication::translate("WindowlessRun", "Signal %1: ending.").arg(signal));
    });
    QObject::connect(&session, &DashboardSession::errorOccurred, &session,
                     [&session, &end](const QString &message) {
                         tellJournal(message);
                         // A log that cannot be opened leaves nothing to run.
                         if (!session.isLoaded() && !session.isLoading() && !session.isEnding()) {
                             end.fail();
                             end.request(ProgramEnd::Way::Close);
                         }
                     });
    QObject::connect(&session, &DashboardSession::diskSpaceLow, &session, &tellJournal);
    QObject::connect(
        &end, &ProgramEnd::stalled, &session,
        [&session](qint64, const QString &message) { saveKeptWithNoOneToAsk(session, message); });
    // Another program holds the log past the busy timeout: tried again until it lets go.
    QObject::connect(&session, &DashboardSession::logHeld, &session,
                     [&session](const QString &message) {
                         tellJournal(message);
                         QTimer::singleShot(restartMs, &session, [&session] {
                             if (!session.isEnding())
                                 session.load();
                         });
                     });
    QObject::connect(&end, &ProgramEnd::leaving, &session, [](const QString &warning) {
        if (!warning.isEmpty())
            tellJournal(warning);
    });
    QObject::connect(&session, &DashboardSession::loaded, &session, [&session] {
        tellJournal(QCoreApplication::translate("WindowlessRun", "Logging into \"%1\" from %2.")
                        .arg(session.logPath(), session.reception().device()));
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
    return QCoreApplication::exec();
}
