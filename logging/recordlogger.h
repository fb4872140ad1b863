#pragma once

#include "logging/logrecord.h"

#include <QObject>

#include <vector>

class LogRecords;
class LogWriter;

// addRecs: hands each read's records to the log writer, and adds the records to those the grid
// shows once they are committed, so that the grid and its count show stored records only.
class RecordLogger : public QObject
{
    Q_OBJECT
public:
    explicit RecordLogger(LogWriter &writer, QObject *parent = nullptr);

    // The dashboard's records, for as long as its window is loaded, filled with every record
    // committed so far: from here on they grow by the ones committed after.
    void attach(LogRecords *records);
    void detach() { records_ = nullptr; }

    // The records of one read, committed together (LogWriter::addRecs()).
    void addRecs(std::vector<LogRecord> records);

signals:
    // Records are stored, and the grid, grown by them, now shows `records` records.
    void recordStored(qint64 records);
    // The oldest records were deleted to keep the budget; the grid now shows `records`.
    void recordsPruned(qint64 records);
    // A commit failed; its records are kept by the writer.
    void saveFailed(const QString &message);

private:
    void showCommitted(qint64 committedCount, qint64 firstRowid, qint64 records);

    LogWriter &writer_;
    LogRecords *records_ = nullptr;
    qint64 shownCount_ = 0; // the writer's committedCount() that the records show
};
