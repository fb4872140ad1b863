#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

class QSqlQuery;

// The hidden navigator Data1: a connection of its own to the log file that hands the grid the
// table's field names and its stored records, read a page at a time as they are shown.
class LogNavigator
{
public:
    explicit LogNavigator(const QString &path);
    ~LogNavigator();
    LogNavigator(const LogNavigator &) = delete;
    LogNavigator &operator=(const LogNavigator &) = delete;

    // Opens the table; false when it cannot (the view then keeps its initial shape).
    bool open();
    bool isOpen() const;
    // Lets go of the file; fetches return nothing until the next open().
    void close();

    // The ten fields in the table's own order, and the stored records' extent.
    QStringList fieldNames() const { return fieldNames_; }
    qint64 recordCount() const { return recordCount_; }
    qint64 firstRowid() const { return firstRowid_; }
    // True when the stored rowids run without gaps, so a row's position gives its rowid.
    bool isContiguous() const;

    // Up to limit records with rowid >= from, in rowid order; each row one text per field,
    // in fieldNames() order, a stored date-time shown as the record logger writes it.
    std::vector<QStringList> fetchFromRowid(qint64 from, int limit) const;
    // Up to limit records from position offset (0 is the first stored record), in rowid order.
    std::vector<QStringList> fetchFromPosition(qint64 offset, int limit) const;

private:
    bool readFields(QSqlQuery &query);
    bool readExtent(QSqlQuery &query);
    std::vector<QStringList> fetch(const QString &statement, qint64 first, int limit) const;

    QString path_;
    QString connection_;
    bool open_ = false;
    QStringList fieldNames_;
    QString selectedFields_; // fieldNames_ quoted, for the SELECT list
    int dateTimeField_ = -1; // index of Date/Time in fieldNames_
    qint64 recordCount_ = 0;
    qint64 firstRowid_ = 0;
    qint64 lastRowid_ = 0;
};
