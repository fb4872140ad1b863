#include "bench/logfiles.h"

#include "logging/blocksummaries.h"
#include "logging/logfile.h"
#include "logging/logschema.h"
#include "logging/logstore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace bench {

QCommandLineOption folderOption()
{
    return QCommandLineOption(
        QStringLiteral("dir"),
        QStringLiteral("Folder for the log files (default: %1).").arg(QDir::tempPath()),
        QStringLiteral("path"), QDir::tempPath());
}

bool makeLog(const QString &path, const QString &startingLog, QString *error)
{
    if (startingLog.isEmpty())
        return createLogFile(path, error);
    if (QFile::copy(startingLog, path))
        return true;
    *error = QStringLiteral("cannot copy %1 to %2").arg(startingLog, path);
    return false;
}

bool fillLog(const QString &path, qint64 records, QString *error)
{
    const QString connection = QStringLiteral("bench-fill");
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        filled = db.open() && query.exec(QStringLiteral("PRAGMA synchronous=OFF")) &&
                 db.transaction() && query.prepare(QStringLiteral(R"sql(
                     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < :records)
                     INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3",
                                      "Sensor4", "Sensor5", "Sensor6", "Sensor7", "Sensor8")
                     SELECT i, strftime('%Y-%m-%d %H:%M:%f', :start, printf('+%.3f seconds', i / 960.0)),
                            i % 256, (i + 1) % 256, (i + 2) % 256, (i + 3) % 256, (i + 4) % 256,
                            (i + 5) % 256, (i + 6) % 256, (i + 7) % 256
                     FROM n WHERE i > 0)sql"));
        if (filled) {
            query.bindValue(QStringLiteral(":records"), records);
            query.bindValue(QStringLiteral(":start"), QStringLiteral("2026-01-01 00:00:00"));
            // The whole log in the main file, so that a copy of it needs no write-ahead log.
            filled = query.exec() && db.commit() &&
                     query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        if (!filled) {
            const QSqlError why = query.lastError().isValid() ? query.lastError() : db.lastError();
            *error = QStringLiteral("cannot fill %1: %2").arg(path, why.text());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return filled;
}

bool summarizeLog(const QString &path, QString *error)
{
    LogStore store(path);
    store.addCompanion(std::make_shared<BlockSummaries>());
    bool done = store.openLog();
    while (done && store.companionsBehind())
        done = store.catchUpCompanions();
    done = done && store.closeLog();
    if (!done)
        *error = store.lastError();
    return done;
}

qint64 storedRecords(const QString &logPath)
{
    const QString connection = LogFile::connectionName("bench-count");
    qint64 count = -1;
    {
        QSqlDatabase db = LogFile::addReadOnlyConnection(connection, logPath);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next())
            count = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(connection);
    return count;
}

} // namespace bench
