#pragma once

#include <QList>
#include <QString>

class QThread;

// A recorder of the thread that opens each connection and runs each statement SQLite prepares
// in this process: a test tells by it whether the window's thread read the log. SQLite calls an
// auto-extension as each connection opens, whoever opens it (Qt's driver or SQLite's own API);
// the recorder notes the open and traces every statement of the connection from then on.
// Connections opened before the first start() are not traced.
namespace StatementThreads {

struct Statement {
    QThread *thread = nullptr;
    // The statement's text, or "open of <file>" for an open.
    QString sql;
    // On a read-only connection: a reader's. The tests' own fixtures and the program's writer
    // write on read-write ones.
    bool readOnly = false;
};

// Records from now on, what was recorded before forgotten.
void start();
// What was recorded since start(), in the order it ran.
QList<Statement> recorded();

} // namespace StatementThreads
