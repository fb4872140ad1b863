#pragma once

#include "logging/logrecord.h"

#include <QObject>

class LogGridModel;
class LogWriter;

// addRec: hands each record to the log writer, and grows the grid by the records once they are
// committed, so that the grid and its count show stored records only.
class RecordLogger : public QObject
{
    Q_OBJECT
public:
    explicit RecordLogger(LogWriter &writer, QObject *parent = nullptr);

    // The dashboard's grid, for as long as its window is loaded, filled with every record
    // committed so far: from here on it grows by the ones committed after.
    void attach(LogGridModel *grid);
    void detach() { grid_ = nullptr; }

    void addRec(LogRecord record);

signals:
    // Records are stored and the grid, grown by them, now has `rows` rows.
    void recordStored(qint64 rows);
    // A commit failed; its records are kept by the writer.
    void saveFailed(const QString &message);

private:
    void showCommitted(qint64 committedCount, qint64 firstRowid, qint64 records);

    LogWriter &writer_;
    LogGridModel *grid_ = nullptr;
    qint64 shownCount_ = 0; // the writer's committedCount() that the grid shows
};
