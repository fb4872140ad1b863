#include "logging/logstore.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStorageInfo>

#include <atomic>

namespace {
// What failed, as the error message puts it: "Cannot <what> the log file ...".
const QString opening = QStringLiteral("open");
const QString clearing = QStringLiteral("delete the records of");
const QString saving = QStringLiteral("save a record in");

// SQLite's primary result codes, which Qt's driver hands on as the native error code.
constexpr int sqliteIoError = 10;
constexpr int sqliteFull = 13;
constexpr int sqliteCantOpen = 14;

// A write that fails for want of room leaves a few pages free at most; a disk with less than
// this left is full for a log that grows by a page a record.
constexpr qint64 fullDiskBytes = 1024 * 1024;

// SQLite names the call that failed, not its cause: "unable to open database file" both for a
// missing file and for a folder where the write-ahead log's two files cannot be made, and
// "disk I/O error" for a disk too full to grow them. The file system tells the causes apart.
QString reasonOf(const QSqlError &error, const QString &path)
{
    const QFileInfo file(path);
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == sqliteCantOpen && !file.exists())
        return QStringLiteral("it does not exist");
    if (code == sqliteCantOpen && !QFileInfo(file.absolutePath()).isWritable()) {
        return QStringLiteral("its folder cannot be written, and the log needs to make %1-wal "
                              "and %1-shm beside it")
            .arg(file.fileName());
    }
    if ((code == sqliteIoError || code == sqliteFull) &&
        QStorageInfo(file.absolutePath()).bytesAvailable() < fullDiskBytes)
        return QStringLiteral("the disk that holds it is full");
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QString nextConnectionName()
{
    static std::atomic<quint64> opened = 0;
    return QStringLiteral("LogStore-%1").arg(++opened);
}

QString missingFieldsReason(const QStringList &present)
{
    QStringList missing;
    for (const QString &field : LogFile::fieldNames()) {
        if (!present.contains(field))
            missing << LogFile::quoted(field);
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("the table daq lacks the field%1 %2")
        .arg(missing.size() == 1 ? QString() : QStringLiteral("s"), missing.join(u", "));
}

// Opens db on the file and checks everything a save relies on, before anything is written:
// a database, the table daq with all ten fields, and the right to write. Empty when usable.
QString whyNotUsable(QSqlDatabase &db, const QString &path)
{
    if (!db.open())
        return reasonOf(db.lastError(), path);

    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList present;
    if (!LogFile::readTableFields(query, &present))
        return reasonOf(query.lastError(), path);
    if (present.isEmpty())
        return QStringLiteral("it has no table daq");
    if (const QString reason = missingFieldsReason(present); !reason.isEmpty())
        return reason;

    // Only now: on a file that is no log yet, journal_mode=WAL would write a database into it.
    if (!LogFile::applyWriterPragmas(query))
        return reasonOf(query.lastError(), path);

    // Taking the write lock and rewriting one header field, rolled back, proves that records
    // can be written: it fails on a read-only file (to which WAL mode still grants the lock)
    // and on a lock that another writer holds past the busy timeout.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
        !query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return reasonOf(query.lastError(), path);
    const QString version = QString::number(query.value(0).toLongLong());
    if (!query.exec(QStringLiteral("PRAGMA user_version = ") + version) ||
        !query.exec(QStringLiteral("ROLLBACK")))
        return reasonOf(query.lastError(), path);
    return {};
}

// The insert's values are bound by name: for a value bound by position Qt formats a name from
// its number at every bind, which took most of Qt's own share of a save; these names are made
// once.
const QString &placeholderAt(int position)
{
    static const QStringList names = [] {
        QStringList list;
        for (qsizetype i = 0; i < LogFile::fieldNames().size(); ++i)
            list << QStringLiteral(":v%1").arg(i);
        return list;
    }();
    return names.at(position);
}

QString insertStatement(unsigned filledChannels)
{
    QStringList fields{LogFile::quoted(QStringLiteral("Serial")),
                       LogFile::quoted(QStringLiteral("Date/Time"))};
    for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
        if (filledChannels & (1u << channel))
            fields << LogFile::quoted(LogStore::sensorField(channel));
    }
    QStringList placeholders;
    for (qsizetype i = 0; i < fields.size(); ++i)
        placeholders << placeholderAt(i);
    return QStringLiteral("INSERT INTO daq (%1) VALUES (%2)")
        .arg(fields.join(u", "), placeholders.join(u", "));
}
} // namespace

LogStore::LogStore(const QString &path) : path_(path) {}

LogStore::~LogStore()
{
    closeLog();
}

QString LogStore::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/daq.mdb");
}

QString LogStore::sensorField(ChannelIndex channel)
{
    Q_ASSERT(channel >= 0 && channel < channelCount);
    // Each field carries the number the channel has on screen.
    return fieldNames().at(1 + screenNumber(channel));
}

bool LogStore::isOpen() const
{
    return !logDb_.isEmpty();
}

bool LogStore::openLog()
{
    const QString connection = nextConnectionName();
    QString reason;
    {
        QSqlDatabase db = LogFile::addConnection(connection, path_);
        reason = whyNotUsable(db, path_);
    }
    // The handles of the previous open go either way: a file that cannot be opened now is no
    // place to keep writing to.
    releaseHandles();
    if (!reason.isEmpty()) {
        QSqlDatabase::removeDatabase(connection);
        return fail(opening, reason);
    }
    logDb_ = connection;
    return true;
}

bool LogStore::clearLog()
{
    if (!isOpen())
        return fail(clearing, QStringLiteral("it is not open"));
    // One statement in autocommit: it deletes every record or, when it fails, none.
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    if (!query.exec(QStringLiteral("DELETE FROM daq")))
        return fail(clearing, reasonOf(query.lastError(), path_));
    return true;
}

bool LogStore::saveRecs(std::span<const LogRecord> records)
{
    if (!isOpen())
        return fail(saving, QStringLiteral("it is not open"));
    if (records.empty())
        return true;
    // IMMEDIATE takes the write lock at once, waiting out the busy timeout for it, so a group
    // never fails half way for want of the lock. The commit syncs the whole group once.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const qint64 rowidBefore = lastRowid_;
    bool saved = true;
    for (const LogRecord &record : records) {
        saved = append(record);
        if (!saved)
            break;
    }
    if (saved && exec(QStringLiteral("COMMIT")))
        return true;
    // A commit that fails for want of room or on an I/O error may have rolled back on its own;
    // the rollback then finds no transaction, which is as well, and its error says nothing new.
    QSqlQuery(QSqlDatabase::database(logDb_, false)).exec(QStringLiteral("ROLLBACK"));
    lastRowid_ = rowidBefore;
    return false;
}

bool LogStore::append(const LogRecord &record)
{
    unsigned filledChannels = 0;
    for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
        if (!record.readings[channel].isEmpty())
            filledChannels |= 1u << channel;
    }
    QSqlQuery *append = appendFor(filledChannels);
    if (!append)
        return false;

    // Serial and readings go in as text; the fields' numeric affinity stores them as numbers.
    int position = 0;
    append->bindValue(placeholderAt(position++), record.serial);
    append->bindValue(placeholderAt(position++), storedDateTime(record.dateTime));
    for (ChannelIndex channel = 0; channel < channelCount; ++channel) {
        if (filledChannels & (1u << channel))
            append->bindValue(placeholderAt(position++), record.readings[channel]);
    }
    if (!append->exec())
        return fail(saving, reasonOf(append->lastError(), path_));
    lastRowid_ = append->lastInsertId().toLongLong();
    return true;
}

bool LogStore::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    if (!query.exec(statement))
        return fail(saving, reasonOf(query.lastError(), path_));
    return true;
}

void LogStore::closeLog()
{
    if (!isOpen())
        return;
    // Closing the last connection to the file folds the write-ahead log in and deletes it, but
    // another program that holds the file open keeps it; the checkpoint copies every record
    // into the file all the same. A reader in the middle of a transaction holds it back for
    // the busy timeout at most; what it holds back stays in the write-ahead log, which the
    // next open reads.
    {
        QSqlQuery checkpoint(QSqlDatabase::database(logDb_, false));
        checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    releaseHandles();
}

QSqlQuery *LogStore::appendFor(unsigned filledChannels)
{
    auto found = logRs_.find(filledChannels);
    if (found != logRs_.end())
        return &found.value();
    QSqlQuery query(QSqlDatabase::database(logDb_, false));
    if (!query.prepare(insertStatement(filledChannels))) {
        fail(saving, reasonOf(query.lastError(), path_));
        return nullptr;
    }
    return &logRs_.insert(filledChannels, query).value();
}

bool LogStore::fail(const QString &what, const QString &reason)
{
    lastError_ = QStringLiteral("Cannot %1 the log file \"%2\": %3.")
                     .arg(what, QDir::toNativeSeparators(path_), reason);
    return false;
}

void LogStore::releaseHandles()
{
    // The queries go first: a connection is removed only once nothing uses it.
    logRs_.clear();
    if (!logDb_.isEmpty()) {
        QSqlDatabase::removeDatabase(logDb_);
        logDb_.clear();
    }
}
