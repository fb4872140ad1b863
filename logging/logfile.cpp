#include "logging/logfile.h"

#include "logging/fileholders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>

namespace LogFile {

namespace {
// A write that fails for want of room leaves a few pages free at most; a disk with less than
// this left is full for a log that grows by a page a record.
constexpr qint64 fullDiskBytes = 1024 * 1024;

// Translated when told, not when the program starts: a translation is installed only later.
QString heldReason()
{
    return QCoreApplication::translate("LogFile", "it is held by another program");
}

// A log that is not there, and why when its folder is not there either: a file that stands
// where a folder must be keeps it from ever being made.
QString whyMissing(const QFileInfo &file)
{
    const QString folder = file.absolutePath();
    if (QFileInfo(folder).isDir())
        return QCoreApplication::translate("LogFile", "it does not exist");
    QString nearest = folder;
    while (!QFileInfo::exists(nearest) && QFileInfo(nearest).absolutePath() != nearest)
        nearest = QFileInfo(nearest).absolutePath();
    if (QFileInfo(nearest).isDir())
        return QCoreApplication::translate("LogFile",
                                           "it does not exist, nor does its folder \"%1\"")
            .arg(QDir::toNativeSeparators(folder));
    return QCoreApplication::translate("LogFile",
                                       "it does not exist, and its folder cannot be made: \"%1\" "
                                       "is a file, where a folder must be")
        .arg(QDir::toNativeSeparators(nearest));
}

QString uri(const QString &path, const char *mode)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

QSqlDatabase addConnectionTo(const QString &name, const QString &uri, const char *options,
                             int busyTimeout)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;%1QSQLITE_BUSY_TIMEOUT=%2")
                             .arg(QLatin1String(options))
                             .arg(busyTimeout));
    return db;
}
} // namespace

QString openUri(const QString &path)
{
    return uri(path, "rw");
}

QString connectionName(const char *owner)
{
    static std::atomic<quint64> made = 0;
    return QStringLiteral("%1-%2").arg(QLatin1String(owner)).arg(++made);
}

QSqlDatabase addConnection(const QString &name, const QString &path, int busyTimeout)
{
    return addConnectionTo(name, openUri(path), "", busyTimeout);
}

QSqlDatabase addReadOnlyConnection(const QString &name, const QString &path, int busyTimeout)
{
    return addConnectionTo(name, uri(path, "ro"), "QSQLITE_OPEN_READONLY;", busyTimeout);
}

QString reasonOf(int code, const QString &message, const QString &path)
{
    if (path.isEmpty())
        return message;
    const QFileInfo file(path);
    code &= 0xff;
    if (code == SQLITE_BUSY) {
        const QString holders = FileHolders::of(path);
        return holders.isEmpty() ? heldReason()
                                 : QStringLiteral("%1 (%2)").arg(heldReason(), holders);
    }
    if (code == SQLITE_CANTOPEN && !file.exists())
        return whyMissing(file);
    if ((code == SQLITE_CANTOPEN || code == SQLITE_READONLY) &&
        !QFileInfo(file.absolutePath()).isWritable()) {
        return QCoreApplication::translate("LogFile",
                                           "its folder cannot be written, and the log needs to "
                                           "make %1-wal and %1-shm beside it")
            .arg(file.fileName());
    }
    if ((code == SQLITE_IOERR || code == SQLITE_FULL) &&
        QStorageInfo(file.absolutePath()).bytesAvailable() < fullDiskBytes)
        return QCoreApplication::translate("LogFile", "the disk that holds it is full");
    return message;
}

QString reasonOf(const QSqlError &error, const QString &path)
{
    return reasonOf(error.nativeErrorCode().toInt(),
                    error.databaseText().isEmpty() ? error.text() : error.databaseText(), path);
}

bool isHeldReason(const QString &reason)
{
    return reason.startsWith(heldReason());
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
    static const QStringList names = [] {
        QStringList all{QStringLiteral("Serial"), QStringLiteral("Date/Time")};
        for (Channel channel : Channel::all())
            all << channel.fieldName();
        return all;
    }();
    return names;
}

QString readingAsNumber(Channel channel)
{
    return QStringLiteral("CASE WHEN %1 <> '' THEN CAST(%1 AS INTEGER) END")
        .arg(quoted(channel.fieldName()));
}

bool readTableFields(QSqlQuery &query, QStringList *fields, const QString &table)
{
    fields->clear();
    if (!query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)")))
        return false;
    query.addBindValue(table);
    if (!query.exec())
        return false;
    while (query.next())
        *fields << query.value(0).toString();
    return true;
}

} // namespace LogFile
