/*
 * Turns a log's alarms into CSV text, for an open device or for a file. write() opens the log as a
 * TrendSource just to check it, then reads the channel settings and the alarms over a second,
 * read-only connection and hands each row to writeLine(). writeFile() refuses a target that
 * clashes with the log, then runs write() into a QSaveFile. Both report through one error string,
 * and writeFile() words a failure itself only where write() left that string empty.
 */
#include "trend/alarmexport.h"

#include "logging/alarmtable.h"
#include "logging/channelsettingstable.h"
#include "trend/csvexport.h"
#include "trend/trendsource.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace AlarmExport {

namespace {
bool writeLine(QIODevice *out, const QStringList &fields)
{
    QStringList quoted;
    for (const QString &one : fields)
        quoted << CsvExport::field(one);
    // The length is compared in UTF-8 bytes, not characters, so a short write counts as failed.
    const QByteArray line = (quoted.join(u',') + QStringLiteral("\r\n")).toUtf8();
    return out->write(line) == line.size();
}
} // namespace

bool write(const QString &logPath, QIODevice *out, QString *error)
{
    error->clear();
    {
        // Says why a file is no log, as the trend does.
        TrendSource source(logPath);
        if (!source.open()) {
            *error = source.error();
            return false;
        }
    }
    const QString connection = LogFile::connectionName("AlarmExport");
    bool read = false;
    bool written = false;
    {
        QSqlDatabase db = addReadOnlyConnection(connection, logPath);
        QSqlQuery query(db);
        QList<ChannelSettingsTable::Change> changes;
        bool present = false;
        // One transaction spans the settings and the alarms, so a log being written meanwhile
        // cannot mix two states. A missing alarm table leaves `present` false and is no failure.
        read = db.open() && db.transaction() &&
               ChannelSettingsTable::readChanges(query, &changes) &&
               AlarmTable::exists(query, &present);
        const ChannelSettingsSet &latest =
            ChannelSettingsTable::settingsAt(changes, std::numeric_limits<qint64>::max());
        written = read &&
                  writeLine(out, {"Alarm", "Channel", "Name", "Started", "Start serial",
                                  "Start value", "Ended", "End serial", "Extreme", "Acknowledged"});
        if (written && present) {
            query.setForwardOnly(true);
            read = query.exec(
                QStringLiteral(
                    "SELECT kind, channel, started, start_serial, start_value, ended, end_serial, "
                    "extreme, acknowledged FROM %1 ORDER BY start_serial, rowid")
                    .arg(AlarmTable::name));
            while (read && written && query.next()) {
                const QVariant channel = query.value(1);
                const QString name = channel.isNull()
                                         ? QString()
                                         : latest[Channel::ofScreenNumber(channel.toInt())].name;
                QStringList row;
                for (int i = 0; i < 9; ++i) {
                    row << query.value(i).toString();
                    // Nine fields are selected for ten headings: the name goes in after field 1,
                    // the channel. A null field comes out empty.
                    if (i == 1)
                        row << name;
                }
                written = writeLine(out, row);
            }
            read = read && !query.lastError().isValid();
            query.finish();
        }
        // Reading is tested first: a failure before the header leaves `written` false too and
        // would otherwise be told as a write error.
        if (!read && error->isEmpty()) {
            const QSqlError why = query.lastError().isValid() ? query.lastError() : db.lastError();
            *error = QCoreApplication::translate("AlarmExport", "Cannot read \"%1\": %2.")
                         .arg(logPath, reasonOf(why));
        } else if (!written && error->isEmpty()) {
            *error = QCoreApplication::translate("AlarmExport", "Cannot write the CSV: %1.")
                         .arg(out->errorString());
        }
        if (db.isOpen())
            db.commit();
    }
    // Qt wants no handle left on a connection being removed, hence the block around `db` and
    // `query`.
    QSqlDatabase::removeDatabase(connection);
    return read && written;
}

bool writeFile(const QString &logPath, const QString &targetPath, QString *error)
{
    error->clear();
    const QString refusal = CsvExport::refusalOfTarget(logPath, targetPath);
    if (!refusal.isEmpty()) {
        *error = QCoreApplication::translate("AlarmExport", "Will not write the CSV to \"%1\": %2.")
                     .arg(targetPath, refusal);
        return false;
    }
    QSaveFile file(targetPath);
    // commit() comes last, so a failed write() leaves the target as it was.
    if (file.open(QIODevice::WriteOnly) && write(logPath, &file, error) && file.commit())
        return true;
    if (error->isEmpty())
        *error = QCoreApplication::translate("AlarmExport", "Cannot write \"%1\": %2.")
                     .arg(targetPath, file.errorString());
    return false;
}

} // namespace AlarmExport
