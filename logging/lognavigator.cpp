#include "logging/lognavigator.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {
QString nextConnectionName()
{
    static std::atomic<quint64> created = 0;
    return QStringLiteral("LogNavigator-%1").arg(++created);
}

// One aggregate per statement: alone, COUNT(*) counts the cells of each page of the table
// without decoding a record, and MIN/MAX(rowid) reads one end of it.
bool aggregate(QSqlQuery &query, const QString &statement, qint64 *result)
{
    if (!query.exec(statement) || !query.next())
        return false;
    *result = query.value(0).toLongLong();
    return true;
}
} // namespace

LogNavigator::LogNavigator(const QString &path) : path_(path), connection_(nextConnectionName())
{
    // The store may hold the write lock for one commit; a read waits out the busy timeout
    // rather than fail.
    LogFile::addConnection(connection_, path_);
}

LogNavigator::~LogNavigator()
{
    QSqlDatabase::removeDatabase(connection_);
}

bool LogNavigator::open()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    open_ = false;
    if (db.open()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        open_ = readFields(query) && readExtent(query);
    }
    if (!open_)
        db.close();
    return open_;
}

void LogNavigator::close()
{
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
    return aggregate(query, QStringLiteral("SELECT COUNT(*) FROM daq"), &recordCount_) &&
           aggregate(query, QStringLiteral("SELECT MIN(rowid) FROM daq"), &firstRowid_) &&
           aggregate(query, QStringLiteral("SELECT MAX(rowid) FROM daq"), &lastRowid_);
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
            if (field == dateTimeField_) {
                // Shown as the record logger writes it; a time in another form as it is.
                const QDateTime stored = fromStoredDateTime(text);
                if (stored.isValid())
                    text = dateTimeText(stored);
            }
            texts << text;
        }
        records.push_back(std::move(texts));
    }
    return records;
}
