#pragma once

#include "logging/channelsettingstable.h"
#include "logging/logfile.h"
#include "logging/recordqueries.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <optional>
#include <vector>

// The one reader of the log for the windows: a thread of its own with a read-only connection
// to the file, so that no statement runs on the window's thread. It is asked by requests that
// return at once, and answers each by a signal, in the order they were asked.
//
// The program's own log only grows at its end and is emptied whole, so its rowids run without
// gaps and the two ends of the rowid index give the extent of the stored records at once,
// however long the log. Counting the records reads the whole table, seconds for a day's log; a
// count runs a step at a time between the other requests, and tells something new only for a
// table that another program has left with gaps.
class LogReader : public QObject
{
    Q_OBJECT
public:
    // What an open found: the ten fields in the table's order, the extent of the records and
    // the channel settings that the log keeps.
    struct Opening {
        QStringList fieldNames;
        RecordQueries::Extent extent;
        QList<ChannelSettingsTable::Change> settings;
        // The Serial of the newest record; 0 in an empty log.
        qint64 lastSerial() const
        {
            return extent.newest.value(fieldNames.indexOf(QStringLiteral("Serial"))).toLongLong();
        }
    };
    // Up to `limit` records with rowid >= from, or from position `from` (0 is the first stored
    // record); `id` is the asker's, handed back with the records.
    struct PageRequest {
        quint64 id = 0;
        qint64 from = 0;
        int limit = 0;
        bool byPosition = false;
    };

    // The writer may hold the write lock for one commit: a read waits for it up to
    // busyTimeoutMs rather than fail.
    explicit LogReader(const QString &path, int busyTimeoutMs = LogFile::busyTimeoutMs,
                       QObject *parent = nullptr);
    // Waits for the statement under way, if any, to end.
    ~LogReader() override;

    // Opens the table (again): opened().
    void open();
    // counted(): the records with rowids first to last, counted behind the other requests. A
    // new count, an open or a close stops the one under way.
    void countRecords(qint64 first, qint64 last);
    // Stops the count and lets go of the file: closed(). Pages read nothing until the next open.
    void close();
    // extentRead(): the extent as it is now, for a viewer that follows another process's logging.
    void readExtent();
    // pageRead(); virtual, so that a test can stand in a log of any length.
    virtual void readPage(const PageRequest &request);
    // rowidFound(): the first record stored at or after a time as stored.
    void findRowid(const QString &time);
    // settingsRead(): the channel settings as the log keeps them now.
    void readSettings();

signals:
    // None when the file or its table cannot be opened (told on the standard error).
    void opened(const std::optional<LogReader::Opening> &opening);
    // The count has finished: `records` are stored from its first rowid to its last; fewer
    // than the rowids between them in a table with gaps.
    void counted(qint64 records);
    void closed();
    // None while closed, or when it cannot be read.
    void extentRead(const std::optional<RecordQueries::Extent> &extent);
    // In rowid order; none while closed, or when they cannot be read.
    void pageRead(const LogReader::PageRequest &request,
                  const std::vector<RecordQueries::Record> &records);
    // 0 when no record is stored at or after it, or none can be read.
    void rowidFound(const QString &time, qint64 rowid);
    // Not told while closed, nor when they cannot be read.
    void settingsRead(const QList<ChannelSettingsTable::Change> &changes);

protected:
    // Answers a request with a signal, through the event loop as a read does: for a reader that
    // a test stands in.
    template <typename Answer> void answer(Answer &&emitting)
    {
        QMetaObject::invokeMethod(this, std::forward<Answer>(emitting), Qt::QueuedConnection);
    }

private:
    class Connection;

    template <typename Job> void onThread(Job &&job);

    QThread thread_;
    Connection *connection_; // lives on thread_
};
