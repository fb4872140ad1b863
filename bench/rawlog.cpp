#include "bench/rawlog.h"

#include "bench/logfiles.h"
#include "logging/logfile.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

#include <string>

namespace bench {

namespace {
// What Qt's SQLite driver passes for a read-write connection opened by its URI; the URI's
// mode=rw keeps it from creating the file.
constexpr int openFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;

QByteArray insertFullRecord()
{
    QStringList fields;
    QStringList placeholders;
    for (const QString &field : LogFile::fieldNames()) {
        fields << LogFile::quoted(field);
        placeholders << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO daq (%1) VALUES (%2)")
        .arg(fields.join(u", "), placeholders.join(u", "))
        .toUtf8();
}
} // namespace

RawLog::RawLog(const QString &folder, const QString &startingLog)
    : dir_(QDir(folder).filePath(QStringLiteral("daq-bench-raw-XXXXXX")))
{
    const QString path = dir_.filePath(QStringLiteral("daq.mdb"));
    if (!dir_.isValid()) {
        error_ = QStringLiteral("cannot make a folder in %1").arg(folder);
        return;
    }
    if (!makeLog(path, startingLog, &error_))
        return;
    const QByteArray uri = LogFile::openUri(path).toUtf8();
    if (sqlite3_open_v2(uri.constData(), &db_, openFlags, nullptr) != SQLITE_OK) {
        fail("open");
        return;
    }
    sqlite3_busy_timeout(db_, LogFile::busyTimeoutMs);
    for (const char *pragma : LogFile::writerPragmas) {
        if (sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(pragma);
            return;
        }
    }
    // The insert last: isOpen() tells that all three are prepared.
    if (sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, insertFullRecord().constData(), -1, &insert_, nullptr) != SQLITE_OK)
        fail("prepare");
}

RawLog::~RawLog()
{
    sqlite3_finalize(insert_);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    sqlite3_close(db_);
}

bool RawLog::insert(qint64 serial)
{
    return bindAndStep(serial) || fail("insert");
}

bool RawLog::insertGroup(qint64 first, qint64 count)
{
    if (count == 1)
        return insert(first);
    if (!run(begin_, "begin"))
        return false;
    for (qint64 serial = first; serial < first + count; ++serial) {
        if (!bindAndStep(serial)) {
            fail("insert");
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return run(commit_, "commit");
}

bool RawLog::run(sqlite3_stmt *statement, const char *step)
{
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done || fail(step);
}

bool RawLog::bindAndStep(qint64 serial)
{
    static const std::string dateTime = "2026-01-01 12:00:00.000";
    const std::string serialText = std::to_string(serial);
    const std::string reading = std::to_string(1 + serial % 255);
    sqlite3_bind_text(insert_, 1, serialText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 2, dateTime.c_str(), -1, SQLITE_STATIC);
    for (int field = 3; field <= 10; ++field)
        sqlite3_bind_text(insert_, field, reading.c_str(), -1, SQLITE_TRANSIENT);
    const bool done = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return done;
}

bool RawLog::fail(const char *step)
{
    error_ =
        QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(sqlite3_errmsg(db_)));
    return false;
}

} // namespace bench
