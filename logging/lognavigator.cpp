#include "logging/lognavigator.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace {
// One end of the rowid index per statement: alone, MIN or MAX(rowid) reads one path down the
// table's tree; together in one statement they would read all of it. Null for an empty table.
bool readValue(QSqlQuery &query, const QString &statement, QVariant *value)
{
    if (!query.exec(statement) || !query.next())
        return false;
    *value = query.value(0);
    return true;
}

// Rowids counted per statement: about 15 ms of reading from the OS cache, a tenth of a second
// from a slow disk, so that a close waits no longer than that for the count to stop, and no read
// transaction holds the store's checkpoints back for longer.
constexpr qint64 countStep = 1 << 18;

// The records with rowids first to last, counted on a connection of its own; none when the
// count was stopped or the table could not be read.
std::optional<qint64> countRecords(const QString &path, const QString &connection,
                                   int busyTimeoutMs, qint64 first, qint64 last,
                                   std::stop_token stop)
{
    std::optional<qint64> counted;
    {
        QSqlDatabase db = LogFile::addConnection(connection, path, busyTimeoutMs);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool ran = db.open() && query.prepare(QStringLiteral(
                                    "SELECT COUNT(*) FROM daq WHERE rowid BETWEEN :from AND :to"));
        qint64 records = 0;
        for (qint64 from = first; ran && !stop.stop_requested(); from += countStep) {
            const qint64 to = last - from < countStep ? last : from + countStep - 1;
            query.bindValue(QStringLiteral(":from"), from);
            query.bindValue(QStringLiteral(":to"), to);
            ran = query.exec() && query.next();
            records += ran ? query.value(0).toLongLong() : 0;
            if (ran && to == last) {
                counted = records;
                break;
            }
        }
        if (!ran) {
            const QSqlError why = query.lastError().isValid() ? query.lastError() : db.lastError();
            qWarning("Cannot count the records of the log file %s: %s", qPrintable(path),
                     qPrintable(why.text()));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return counted;
}
} // namespace

LogNavigator::LogNavigator(const QString &path, int busyTimeoutMs, QObject *parent)
    : QObject(parent), path_(path), connection_(LogFile::connectionName("LogNavigator")),
      busyTimeoutMs_(busyTimeoutMs)
{
    LogFile::addConnection(connection_, path_, busyTimeoutMs_);
}

LogNavigator::~LogNavigator()
{
    stopCount();
    QSqlDatabase::removeDatabase(connection_);
}

bool LogNavigator::open()
{
    stopCount();
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    open_ = false;
    if (db.open()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        open_ = readFields(query) && readExtent(query);
    }
    if (!open_)
        db.close();
    else
        startCount();
    return open_;
}

void LogNavigator::close()
{
    // The count's connection goes first, so that the store's can be the last one to the file.
    stopCount();
    QSqlDatabase::database(connection_, false).close();
    open_ = false;
}

bool LogNavigator::isOpen() const
{
    return open_;
}

bool LogNavigator::isContiguous() const
{
    return recordCount_ == 0 || lastRowid_ - firstRowid_ + 1 == recordCount_;
}

QList<ChannelSettingsTable::Change> LogNavigator::settingsChanges() const
{
    QList<ChannelSettingsTable::Change> changes;
    if (!open_)
        return changes;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!ChannelSettingsTable::readChanges(query, &changes)) {
        qWarning("Cannot read the channel settings of the log file %s: %s", qPrintable(path_),
                 qPrintable(query.lastError().text()));
        changes.clear();
    }
    return changes;
}

bool LogNavigator::readFields(QSqlQuery &query)
{
    QStringList columns;
    if (!LogFile::readTableFields(query, &columns))
        return false;
    // The ten fields of the log in the table's order; any other column is not the log's.
    fieldNames_.clear();
    for (const QString &name : std::as_const(columns)) {
        if (LogFile::fieldNames().contains(name))
            fieldNames_ << name;
    }
    if (fieldNames_.size() != LogFile::fieldNames().size())
        return false;

    dateTimeField_ = fieldNames_.indexOf(QStringLiteral("Date/Time"));
    QStringList selected;
    for (const QString &name : std::as_const(fieldNames_))
        selected << LogFile::quoted(name);
    selectedFields_ = selected.join(u", ");
    return true;
}

bool LogNavigator::readExtent(QSqlQuery &query)
{
    QVariant first;
    QVariant last;
    if (!readValue(query, QStringLiteral("SELECT MIN(rowid) FROM daq"), &first) ||
        !readValue(query, QStringLiteral("SELECT MAX(rowid) FROM daq"), &last))
        return false;
    firstRowid_ = first.toLongLong();
    lastRowid_ = last.toLongLong();
    recordCount_ = last.isNull() ? 0 : lastRowid_ - firstRowid_ + 1;
    lastSerial_ = 0;
    if (last.isNull())
        return true;
    QVariant serial;
    if (!readValue(
            query,
            QStringLiteral("SELECT Serial FROM daq WHERE rowid = (SELECT MAX(rowid) FROM daq)"),
            &serial))
        return false;
    lastSerial_ = serial.toLongLong();
    return true;
}

std::optional<std::pair<qint64, qint64>> LogNavigator::currentExtent() const
{
    if (!open_)
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    QVariant first;
    QVariant last;
    if (!readValue(query, QStringLiteral("SELECT MIN(rowid) FROM daq"), &first) ||
        !readValue(query, QStringLiteral("SELECT MAX(rowid) FROM daq"), &last))
        return std::nullopt;
    return std::pair{first.toLongLong(), last.toLongLong()};
}

void LogNavigator::startCount()
{
    const quint64 count = ++counts_;
    if (recordCount_ == 0)
        return;
    // Records that the store appends from now on lie beyond lastRowid_, and are not counted.
    counter_ = std::jthread([this, count, path = path_, connection = connection_ + "-count",
                             timeout = busyTimeoutMs_, first = firstRowid_,
                             last = lastRowid_](std::stop_token stop) {
        const std::optional<qint64> records =
            countRecords(path, connection, timeout, first, last, stop);
        if (records)
            QMetaObject::invokeMethod(
                this, [this, count, records] { takeCount(count, *records); }, Qt::QueuedConnection);
    });
}

void LogNavigator::stopCount()
{
    // At most one step of the count to wait for.
    counter_.request_stop();
    if (counter_.joinable())
        counter_.join();
}

void LogNavigator::takeCount(quint64 count, qint64 records)
{
    if (!open_ || count != counts_)
        return;
    recordCount_ = records;
    emit recordsCounted();
}

std::vector<QStringList> LogNavigator::fetchFromRowid(qint64 from, int limit) const
{
    return fetch(QStringLiteral("SELECT %1 FROM daq WHERE rowid >= :first ORDER BY rowid "
                                "LIMIT :limit"),
                 from, limit);
}

std::vector<QStringList> LogNavigator::fetchFromPosition(qint64 offset, int limit) const
{
    // OFFSET walks past every record before the first one wanted; the grid uses it only for a
    // table whose rowids have gaps.
    return fetch(QStringLiteral("SELECT %1 FROM daq ORDER BY rowid LIMIT :limit OFFSET :first"),
                 offset, limit);
}

std::vector<QStringList> LogNavigator::fetch(const QString &statement, qint64 first,
                                             int limit) const
{
    std::vector<QStringList> records;
    if (!open_)
        return records;
    // A query of its own each time: when it ends, so does its read transaction, and the
    // store's checkpoints are never held back by a page the grid once showed.
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    bool ran = query.prepare(statement.arg(selectedFields_));
    if (ran) {
        query.bindValue(QStringLiteral(":first"), first);
        query.bindValue(QStringLiteral(":limit"), limit);
        ran = query.exec();
    }
    if (!ran) {
        qWarning("Cannot read the log file %s: %s", qPrintable(path_),
                 qPrintable(query.lastError().text()));
        return records;
    }
    records.reserve(limit);
    while (query.next()) {
        QStringList texts;
        texts.reserve(fieldNames_.size());
        for (int field = 0; field < fieldNames_.size(); ++field) {
            const QVariant value = query.value(field);
            QString text = value.isNull() ? QString() : value.toString();
            // Shown as the record logger writes it; a time in another form as it is.
            if (field == dateTimeField_)
                text = dateTimeTextOfStored(text);
            texts << text;
        }
        records.push_back(std::move(texts));
    }
    return records;
}
