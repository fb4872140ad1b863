#pragma once

#include "acquisition/channelreadings.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>

class QSqlError;
class QSqlQuery;

// The log file daq.mdb as every connection to it is made: the store's, the log reader's, the
// readers' (the trend viewer, the tests', the benchmarks'), the one that creates it, and the
// benchmarks' baseline on SQLite's own API, which takes the same values from here.
namespace LogFile {

// Another writer (the store, for the log reader; an operator's sqlite3 shell; a backup) holds
// the write lock only for its own short transaction; five seconds outlasts that, yet is short
// enough that a lock held for good is reported before the operator gives up on the waiting
// window.
inline constexpr int busyTimeoutMs = 5000;

// Set on every connection that writes records. Each commit is synced to the write-ahead log
// before the save returns, so a saved record survives a crash and a power loss. SQLite folds
// the write-ahead log into the file once it holds 1,000 pages (4 MB) and then writes it again
// from its start; a reader that holds its snapshot for long keeps it growing meanwhile, and
// when it starts again it is cut back to 4 MiB, about that usual size, so that one long read
// leaves no large file behind for good.
inline constexpr std::array<const char *, 3> writerPragmas = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    "PRAGMA journal_size_limit=4194304",
};

// The file as an SQLite URI with mode=rw: a missing file is an error, never a new empty
// database. Characters that mean something in a URI are encoded.
QString openUri(const QString &path);

// A connection name no other connection of this process has: `owner` and a number.
QString connectionName(const char *owner);

// Adds the connection `name` to the file at `path`, by its URI and with the busy timeout (in
// milliseconds); it is opened by the caller.
QSqlDatabase addConnection(const QString &name, const QString &path,
                           int busyTimeout = busyTimeoutMs);

// The same read-only (mode=ro), for a reader that must never change the log: it takes no write
// lock and, on a log in rollback-journal mode, makes no file beside it.
QSqlDatabase addReadOnlyConnection(const QString &name, const QString &path,
                                   int busyTimeout = busyTimeoutMs);

// Why SQLite failed on the file at `path`, in words. SQLite names the call that failed, not
// its cause: "unable to open database file" both for a missing file and for a folder where the
// write-ahead log's two files cannot be made, "attempt to write a readonly database" also for
// a folder where no journal can be made, and "disk I/O error" for a disk too full to grow
// them. The file system tells the causes apart; a lock that another program held past the busy
// timeout is told as held, naming the holders where the system tells (FileHolders); else the
// engine's own words. `code` is
// SQLite's result code, primary or extended, and `message` its text.
QString reasonOf(int code, const QString &message, const QString &path);
// The same for an error of Qt's driver, which hands SQLite's result code on as the native
// error code; Qt's own words when the engine has none. Without a path, the words alone.
QString reasonOf(const QSqlError &error, const QString &path = {});
// Whether a reason of reasonOf() is another program's lock on the file.
bool isHeldReason(const QString &reason);

// Runs writerPragmas on the query's connection; false at the first that fails, with the
// query's lastError() telling why.
bool applyWriterPragmas(QSqlQuery &query);

// An identifier in double quotes, as field names with a blank or a slash need.
QString quoted(const QString &identifier);

// The ten fields of the table daq by name: "Serial", "Date/Time", "Sensor 1", then "Sensor2" to
// "Sensor8" without a blank.
const QStringList &fieldNames();

// The channel's reading as a number in SQL, for aggregates over the stored texts: an empty
// reading (NULL or an empty text) is NULL, never 0; a stored text counts as its number.
QString readingAsNumber(Channel channel);

// The names of a table's columns (daq's by default) in the table's order, none when there is no
// such table; false when they cannot be read, with the query's lastError() telling why.
bool readTableFields(QSqlQuery &query, QStringList *fields,
                     const QString &table = QStringLiteral("daq"));

} // namespace LogFile
