#pragma once

#include "logging/channelsettingstable.h"
#include "logging/logfile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QSqlQuery;

// The hidden navigator Data1: a connection of its own to the log file that hands the grid the
// table's field names and its stored records, read a page at a time as they are shown.
//
// The program's own log only grows at its end and is emptied whole, so its rowids run without
// gaps and the two ends of the rowid index give the extent of the stored records at once, however
// long the log. Counting the records reads the whole table, seconds for a day's log; the count
// runs behind the open, on a thread and a connection of its own, and changes what the navigator
// tells only for a table that another program has left with gaps.
class LogNavigator : public QObject
{
    Q_OBJECT
public:
    // The store may hold the write lock for one commit: a read waits for it up to
    // busyTimeoutMs rather than fail.
    explicit LogNavigator(const QString &path, int busyTimeoutMs = LogFile::busyTimeoutMs,
                          QObject *parent = nullptr);
    ~LogNavigator() override;

    // Opens the table and starts counting its records; false when it cannot (the view then
    // keeps its initial shape).
    bool open();
    bool isOpen() const;
    // Stops the count and lets go of the file; fetches return nothing until the next open().
    void close();

    // The ten fields in the table's own order.
    QStringList fieldNames() const { return fieldNames_; }
    // The records stored when the navigator opened: the rowids' extent until the count behind
    // the open has finished, then the count. The grid reads the records through these and
    // fetchFromRowid alone, which is what lets a test stand in a log of any length.
    virtual qint64 recordCount() const { return recordCount_; }
    virtual qint64 firstRowid() const { return firstRowid_; }
    // The Serial of the newest record stored when the navigator opened; 0 in an empty log.
    qint64 lastSerial() const { return lastSerial_; }
    // True when the stored rowids run without gaps, so a row's position gives its rowid.
    bool isContiguous() const;

    // The rowids of the oldest and the newest record as they are now, read again: for a viewer
    // that follows another process's logging. {0, 0} for an empty table; none when they
    // cannot be read.
    std::optional<std::pair<qint64, qint64>> currentExtent() const;

    // Up to limit records with rowid >= from, in rowid order; each row one text per field,
    // in fieldNames() order, a stored date-time shown as the record logger writes it.
    virtual std::vector<QStringList> fetchFromRowid(qint64 from, int limit) const;
    // The channel settings that the log keeps, as ChannelSettingsTable::readChanges() gives
    // them; none while closed or when they cannot be read (told on the standard error).
    virtual QList<ChannelSettingsTable::Change> settingsChanges() const;
    // Up to limit records from position offset (0 is the first stored record), in rowid order.
    std::vector<QStringList> fetchFromPosition(qint64 offset, int limit) const;

signals:
    // The count behind an open that found records has finished: recordCount() and
    // isContiguous() tell the counted records from now on, fewer than the extent in a table
    // with gaps.
    void recordsCounted();

private:
    bool readFields(QSqlQuery &query);
    bool readExtent(QSqlQuery &query);
    void startCount();
    void stopCount();
    void takeCount(quint64 count, qint64 records);
    std::vector<QStringList> fetch(const QString &statement, qint64 first, int limit) const;

    QString path_;
    QString connection_;
    int busyTimeoutMs_;
    bool open_ = false;
    QStringList fieldNames_;
    QString selectedFields_; // fieldNames_ quoted, for the SELECT list
    int dateTimeField_ = -1; // index of Date/Time in fieldNames_
    qint64 recordCount_ = 0;
    qint64 firstRowid_ = 0;
    qint64 lastRowid_ = 0;
    qint64 lastSerial_ = 0;
    quint64 counts_ = 0; // counts started: a result of an earlier one comes too late
    std::jthread counter_;
};
