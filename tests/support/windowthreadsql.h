#pragma once

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

// What this process asks of SQLite on the window's thread: every connection opened from
// install() on is traced, whoever opens it (Qt's driver or SQLite's own API), and each open and
// each statement run on the window's thread while watching is noted. A test links SQLite
// itself; the build makes sure that Qt's driver uses that very library.
class WindowThreadSql
{
public:
    // Before the first connection that is to be traced.
    static void install()
    {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
    }
    static void watch(bool on)
    {
        QMutexLocker locker(&state().mutex);
        state().watching = on;
        if (on) {
            state().onWindowThread.clear();
            state().elsewhere = 0;
        }
    }
    // The opens and statements on the window's thread while watching.
    static QStringList onWindowThread()
    {
        QMutexLocker locker(&state().mutex);
        return state().onWindowThread;
    }
    // The statements run on other threads while watching.
    static int elsewhere()
    {
        QMutexLocker locker(&state().mutex);
        return state().elsewhere;
    }

private:
    struct State {
        QMutex mutex;
        bool watching = false;
        QStringList onWindowThread;
        int elsewhere = 0;
    };
    static State &state()
    {
        static State state;
        return state;
    }
    static void note(const QString &what)
    {
        QMutexLocker locker(&state().mutex);
        if (!state().watching)
            return;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            state().onWindowThread << what;
        else
            ++state().elsewhere;
    }
    static int traceConnection(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        note(QStringLiteral("open of %1").arg(QString::fromUtf8(sqlite3_db_filename(db, "main"))));
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traceStatement, nullptr);
        return SQLITE_OK;
    }
    static int traceStatement(unsigned, void *, void *statement, void *)
    {
        note(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
        return 0;
    }
};
