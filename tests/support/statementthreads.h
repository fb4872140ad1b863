#pragma once

#include <QList>
#include <QString>

class QThread;

// A recorder of the thread that runs each statement SQLite prepares on a read-only connection of
// this process: a test tells by it whether the window's thread read the log. SQLite calls an
// auto-extension as each connection opens, whoever opens it; the recorder traces every statement
// of the connection from then on. Connections opened before start() are not traced.
namespace StatementThreads {

struct Statement {
    QThread *thread = nullptr;
    QString sql;
};

// Records from now on, what was recorded before forgotten.
void start();
// What was recorded since start(), in the order the statements ran.
QList<Statement> recorded();

} // namespace StatementThreads
