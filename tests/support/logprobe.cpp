#include "tests/support/logprobe.h"

#include "logging/logfile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

LogProbe::LogProbe(const QString &path)
    : connection_(LogFile::connectionName("LogProbe"))
{
    QSqlDatabase db = LogFile::addReadOnlyConnection(connection_, path);
    if (!db.open())
        lastError_ = db.lastError().text();
}

LogProbe::~LogProbe()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

QVariant LogProbe::scalar(const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(sql) || !query.next()) {
        lastError_ = query.lastError().text();
        return {};
    }
    return query.value(0);
}

QString LogProbe::integrity()
{
    return scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

qint64 LogProbe::records()
{
    const QVariant count = scalar(QStringLiteral("SELECT COUNT(*) FROM daq"));
    return count.isValid() ? count.toLongLong() : -1;
}

qint64 LogProbe::serialsOutOfStep()
{
    const QVariant count = scalar(QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT Serial, ROW_NUMBER() OVER (ORDER BY rowid) AS place "
        "FROM daq) WHERE Serial IS NOT place"));
    return count.isValid() ? count.toLongLong() : -1;
}

qint64 LogProbe::readingsOutOfRange()
{
    QStringList outOfRange;
    for (const QString &field : LogFile::fieldNames().mid(2)) {
        outOfRange << QStringLiteral("NOT (\"%1\" IS NULL OR (typeof(\"%1\") = 'integer' AND "
                                     "\"%1\" BETWEEN 0 AND 255))")
                          .arg(field);
    }
    const QVariant count =
        scalar(QStringLiteral("SELECT COUNT(*) FROM daq WHERE ") + outOfRange.join(u" OR "));
    return count.isValid() ? count.toLongLong() : -1;
}
