#pragma once

#include <QString>
#include <QTemporaryDir>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// A log file written straight through SQLite's C API with the connection settings of the log
// file's writers (LogFile): the baseline the program's logging is measured against, in a folder
// of the same disk (new, or a copy of `startingLog`).
class RawLog
{
public:
    explicit RawLog(const QString &folder, const QString &startingLog = {});
    ~RawLog();
    RawLog(const RawLog &) = delete;
    RawLog &operator=(const RawLog &) = delete;

    bool isOpen() const { return insert_ != nullptr; }
    QString error() const { return error_; }
    // One full record (all ten fields) in an autocommit insert, synced when it returns.
    bool insert(qint64 serial);
    // `count` full records, serials from `first` on, in one transaction, synced when it
    // returns: a commit of the size that the program made. One record is an autocommit insert.
    bool insertGroup(qint64 first, qint64 count);

private:
    bool fail(const char *step);
    bool bindAndStep(qint64 serial);
    bool run(sqlite3_stmt *statement, const char *step);

    QTemporaryDir dir_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *begin_ = nullptr;
    sqlite3_stmt *commit_ = nullptr;
    QString error_;
};

} // namespace bench
