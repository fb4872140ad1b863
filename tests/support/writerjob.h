#pragma once

#include "logging/logwriter.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Asks the writer for one of its jobs and waits, answering events, until it has run: the
// outcome that finished() tells, or false when it did not come within a minute.
inline bool runWriterJob(LogWriter &writer, void (LogWriter::*request)(), LogWriter::Job job)
{
    QEventLoop loop;
    bool done = false;
    QObject::connect(&writer, &LogWriter::finished, &loop,
                     [&](LogWriter::Job finished, bool outcome) {
                         if (finished != job)
                             return;
                         done = outcome;
                         loop.quit();
                     });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    (writer.*request)();
    loop.exec();
    return done;
}
