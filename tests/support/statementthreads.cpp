#include "tests/support/statementthreads.h"

#include <QThread>

#include <sqlite3.h>

#include <mutex>

namespace StatementThreads {
namespace {
std::mutex lock;
QList<Statement> statements;

void note(sqlite3 *db, const QString &sql)
{
    const std::lock_guard guard(lock);
    statements.append({QThread::currentThread(), sql, sqlite3_db_readonly(db, "main") == 1});
}

int traced(unsigned type, void *, void *statement, void *)
{
    auto *prepared = static_cast<sqlite3_stmt *>(statement);
    if (type == SQLITE_TRACE_STMT)
        note(sqlite3_db_handle(prepared), QString::fromUtf8(sqlite3_sql(prepared)));
    return 0;
}

int traceConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    note(db, QStringLiteral("open of %1").arg(QString::fromUtf8(sqlite3_db_filename(db, "main"))));
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traced, nullptr);
    return SQLITE_OK;
}
} // namespace

void start()
{
    // SQLite keeps an auto-extension once however often it is given.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    const std::lock_guard guard(lock);
    statements.clear();
}

QList<Statement> recorded()
{
    const std::lock_guard guard(lock);
    return statements;
}

} // namespace StatementThreads
