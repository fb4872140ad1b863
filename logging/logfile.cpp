#include "logging/logfile.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace LogFile {

QString openUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

QSqlDatabase addConnection(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(openUri(path));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    return db;
}

bool applyWriterPragmas(QSqlQuery &query)
{
    for (const char *pragma : writerPragmas) {
        if (!query.exec(QString::fromLatin1(pragma)))
            return false;
    }
    return true;
}

QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(u'"', QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

const QStringList &fieldNames()
{
    static const QStringList names = {
        QStringLiteral("Serial"),  QStringLiteral("Date/Time"), QStringLiteral("Sensor 1"),
        QStringLiteral("Sensor2"), QStringLiteral("Sensor3"),   QStringLiteral("Sensor4"),
        QStringLiteral("Sensor5"), QStringLiteral("Sensor6"),   QStringLiteral("Sensor7"),
        QStringLiteral("Sensor8"),
    };
    return names;
}

bool readTableFields(QSqlQuery &query, QStringList *fields)
{
    fields->clear();
    if (!query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
        return false;
    query.addBindValue(QStringLiteral("daq"));
    if (!query.exec())
        return false;
    while (query.next())
        *fields << query.value(0).toString();
    return true;
}

} // namespace LogFile
