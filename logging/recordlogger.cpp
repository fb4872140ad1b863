/*
 * Passes records to the writer and, when it reports a commit, grows the attached records by the
 * reported rowids, so that addRecs() shows nothing by itself.
 */
#include "logging/recordlogger.h"

#include "logging/logrecords.h"
#include "logging/logwriter.h"

#include <utility>

RecordLogger::RecordLogger(LogWriter &writer, QObject *parent) : QObject(parent), writer_(writer)
{
    connect(&writer_, &LogWriter::committed, this, &RecordLogger::showCommitted);
    connect(&writer_, &LogWriter::commitFailed, this, &RecordLogger::saveFailed);
    connect(&writer_, &LogWriter::pruned, this, [this](qint64 firstKeptRowid, qint64 records) {
        if (!records_)
            return;
        records_->dropBefore(firstKeptRowid, records);
        emit recordsPruned(records_->count());
    });
}

void RecordLogger::attach(LogRecords *records)
{
    records_ = records;
    // Reports of earlier commits may still be on their way; the records hold those.
    shownCount_ = writer_.committedCount();
}

void RecordLogger::addRecs(std::vector<LogRecord> records)
{
    writer_.addRecs(std::move(records));
}

void RecordLogger::showCommitted(qint64 committedCount, qint64 firstRowid, qint64 records)
{
    // A count up to shownCount_ is already in the records: attached at 500, they skip a late
    // report of 480 and take one of 520. Appending it again would show those rows twice.
    if (!records_ || committedCount <= shownCount_)
        return;
    shownCount_ = committedCount;
    records_->appendStored(firstRowid, records);
    emit recordStored(records_->count());
}
