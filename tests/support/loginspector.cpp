#include "tests/support/loginspector.h"

#include "logging/logfile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

LogInspector::LogInspector(const QString &path)
    : connection_(LogFile::connectionName("LogInspector"))
{
    QSqlDatabase db = LogFile::addReadOnlyConnection(connection_, path);
    if (!db.open())
        lastError_ = db.lastError().text();
}

LogInspector::~LogInspector()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

QVariant LogInspector::scalar(const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(sql) || !query.next()) {
        lastError_ = query.lastError().text();
        return {};
    }
    return query.value(0);
}

QString LogInspector::integrity()
{
    return scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

qint64 LogInspector::records()
{
    const QVariant count = scalar(QStringLiteral("SELECT COUNT(*) FROM daq"));
    return count.isValid() ? count.toLongLong() : -1;
}

qint64 LogInspector::serialsOutOfStep()
{
    const QVariant count = scalar(QStringLiteral(
        "SELECT COUNT(*) FROM (SELECT Serial, ROW_NUMBER() OVER (ORDER BY rowid) AS place "
        "FROM daq) WHERE Serial IS NOT place"));
    return count.isValid() ? count.toLongLong() : -1;
}

qint64 LogInspector::readingsOutOfRange()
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
