#pragma once

#include "logging/logfile.h"
#include "tools/trend/channels.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <optional>

// One stored record with every field as the log holds it; an empty reading is an empty text.
struct TrendRecord {
    qint64 rowid = 0;
    QString serial;
    QString dateTime;
    std::array<QString, TrendChannels::count> readings;
};

// The viewer opens the log read-only, so that it can never change a log that the program
// writes, and says why it cannot as the program does.
using LogFile::addReadOnlyConnection;
using LogFile::reasonOf;

// The log as the viewer reads it: a read-only connection to the table daq and the range of rowids
// it holds, read anew by poll(). The program only appends to the table or empties it, so rowids
// grow with time.
class TrendSource
{
public:
    explicit TrendSource(const QString &path);
    ~TrendSource();
    TrendSource(const TrendSource &) = delete;
    TrendSource &operator=(const TrendSource &) = delete;

    // False with error() naming the file and the reason when it is missing, not a database or
    // has no table daq with the log's fields.
    bool open();
    QString error() const { return error_; }
    QString path() const { return path_; }

    enum class Change { None, Grown, Replaced };
    // Reads the range of rowids again. Replaced: the records seen before are gone (the log was
    // emptied, and maybe written anew); the range is then the new one, perhaps empty.
    Change poll();

    bool isEmpty() const { return !last_; }
    qint64 firstRowid() const { return first_.value_or(0); }
    qint64 lastRowid() const { return last_.value_or(0); }

    // The first record at or after rowid, if any.
    std::optional<TrendRecord> recordFrom(qint64 rowid);
    // The last record at or before rowid, if any.
    std::optional<TrendRecord> recordUpTo(qint64 rowid);
    // The records with rowids from..to, both included, in their order.
    QList<TrendRecord> records(qint64 from, qint64 to);

private:
    bool fail(const QString &reason);
    std::optional<TrendRecord> recordWhere(const QString &condition, qint64 rowid);
    std::optional<QString> storedDateTime(qint64 rowid);

    QString path_;
    QString connection_;
    QString error_;
    std::optional<qint64> first_;
    std::optional<qint64> last_;
    // The last record's time when last seen: a different one under the same rowid means the
    // log was emptied and written again in between.
    QString lastDateTime_;
};
