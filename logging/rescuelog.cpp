/*
 * Offers the writer's waiting records to one place after another until one takes them, and puts
 * the result into words. The caller gets the outcome in either case and has to pass on message()
 * itself.
 */
#include "logging/rescuelog.h"

#include "logging/logplace.h"
#include "logging/logwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace RescueLog {

QStringList places(const QString &logPath)
{
    const QFileInfo log(logPath);
    const QString name = log.completeBaseName() + QStringLiteral("-rescue.mdb");
    QStringList places{log.absoluteDir().filePath(name)};
    const QString inUserData = QDir(LogPlace::userDataFolder()).filePath(name);
    // A log that lies in the user's data folder gives the same path twice; it is tried, and its
    // refusal told, only once.
    if (!places.contains(inUserData))
        places << inUserData;
    return places;
}

QString Outcome::message() const
{
    if (records == 0)
        return {};
    // English grouping whatever the system's locale: 12345 is written as 12,345.
    const QString count = QLocale(QLocale::English).toString(records);
    if (!place.isEmpty())
        return QCoreApplication::translate("RescueLog",
                                           "%1 records that the log could not take are saved "
                                           "in the rescue log \"%2\".")
            .arg(count, QDir::toNativeSeparators(place));
    return QCoreApplication::translate("RescueLog",
                                       "%1 records received are lost: neither the log nor a "
                                       "rescue log can take them. %2")
        .arg(count, error);
}

Outcome save(LogWriter &writer)
{
    Outcome outcome;
    // Read before the saving, so that the outcome tells how many records waited.
    outcome.records = writer.waitingCount();
    if (outcome.records == 0)
        return outcome;
    QStringList refusals;
    for (const QString &place : places(writer.path())) {
        // The user's data folder may not be there yet on a machine where the log lies elsewhere.
        QDir().mkpath(QFileInfo(place).absolutePath());
        if (writer.saveWaitingTo(place)) {
            outcome.place = place;
            return outcome;
        }
        // Kept for each place, as the message for lost records gives the reasons together.
        refusals << writer.lastError();
    }
    outcome.error = refusals.join(u' ');
    return outcome;
}

} // namespace RescueLog
