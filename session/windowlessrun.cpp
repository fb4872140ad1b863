#include "session/windowlessrun.h"

#include "session/dashboardsession.h"
#include "session/journalline.h"
#include "session/terminationsignals.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

namespace {
// The records the end could not save, with no one to ask where they are to go.
void saveKeptWithNoOneToAsk(DashboardSession &session, qint64 records, const QString &why,
                            int *status)
{
    tellJournal(why);
    // RESCUE LOG: the one place where the records that the log cannot take are handed on
    // when no one can be asked.
    tellJournal(QStringLiteral("%1 records received are lost: the log cannot take them.")
                    .arg(QLocale(QLocale::English).toString(records)));
    *status = 1;
    session.endLosingKept();
}
} // namespace

int runWithoutWindow(DashboardSession &session)
{
    int status = 0;
    const TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &session,
                     [&session](int signal) {
                         tellJournal(QStringLiteral("Signal %1: ending.").arg(signal));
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
                     [&session, &status](qint64 records, const QString &message) {
                         saveKeptWithNoOneToAsk(session, records, message, &status);
                     });
    QObject::connect(&session, &DashboardSession::ended, &session, [](const QString &warning) {
        if (!warning.isEmpty())
            tellJournal(warning);
        QCoreApplication::quit();
    });
    QObject::connect(&session, &DashboardSession::loaded, &session, [&session] {
        tellJournal(QStringLiteral("Logging into \"%1\" from %2.")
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
