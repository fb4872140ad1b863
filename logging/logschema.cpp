#include "logging/logschema.h"

#include "logging/channelsettingstable.h"
#include "logging/logfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
// Serial repeats after every delete and is always written by the program, so it is neither a
// key nor filled by the engine. Readings are stored as numbers, the time as local text.
QString columnOf(const QString &field)
{
    if (field == QStringLiteral("Serial"))
        return LogFile::quoted(field) + QStringLiteral(" INTEGER NOT NULL");
    if (field == QStringLiteral("Date/Time"))
        return LogFile::quoted(field) + QStringLiteral(" TEXT NOT NULL");
    return LogFile::quoted(field) + QStringLiteral(" INTEGER");
}

QString createTable()
{
    QStringList columns;
    for (const QString &field : LogFile::fieldNames())
        columns << columnOf(field);
    // A column a line, as an operator's ".schema" shows it.
    return QStringLiteral("CREATE TABLE daq (\n    %1\n)").arg(columns.join(u",\n    "));
}
} // namespace

bool createLogFile(const QString &path, QString *error)
{
    // NewOnly creates the file or fails, in one step: a file, a link or a directory that is
    // there, or appears meanwhile, is never opened, let alone changed.
    const auto cannotCreate = [&](const QString &reason) {
        *error =
            QCoreApplication::translate("LogSchema", "Cannot create \"%1\": %2.").arg(path, reason);
    };
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QFile file(absolutePath);
    if (!file.open(QIODevice::NewOnly)) {
        const QFileInfo existing(absolutePath);
        if (existing.exists() || existing.isSymLink())
            *error = QCoreApplication::translate("LogSchema",
                                                 "\"%1\" exists already; it is left as it is.")
                         .arg(path);
        else
            cannotCreate(file.errorString());
        return false;
    }
    file.close();

    // The file is ours and empty, which SQLite takes for an empty database.
    const QString connection = LogFile::connectionName("LogSchema");
    bool ok = false;
    {
        QSqlDatabase db = LogFile::addConnection(connection, absolutePath);
        if (!db.open()) {
            cannotCreate(db.lastError().text());
        } else {
            // In rollback-journal mode, as the program leaves a log it has closed: the new file
            // alone opens read-only anywhere; the store sets WAL mode when it opens it.
            QSqlQuery query(db);
            ok = query.exec(createTable()) && query.exec(ChannelSettingsTable::createStatement());
            if (!ok)
                cannotCreate(query.lastError().text());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // A half-made file would later pass for a log without its table; it was ours, so it goes.
    if (!ok)
        QFile::remove(absolutePath);
    return ok;
}
