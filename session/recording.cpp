#include "session/recording.h"

#include <iterator>
#include <utility>

Recording::Recording(const QString &logPath, int busyTimeoutMs)
    : writer_(logPath, busyTimeoutMs), logger_(writer_)
{
}

void Recording::add(std::vector<LogRecord> read)
{
    receivedCount_ += qint64(read.size());
    if (hold_) {
        std::move(read.begin(), read.end(), std::back_inserter(hold_->records));
        return;
    }
    for (LogRecord &record : read)
        record.serial = QString::number(nextSerial_++);
    logger_.addRecs(std::move(read));
}

qint64 Recording::unsavedCount() const
{
    return writer_.waitingCount() + (hold_ ? qint64(hold_->records.size()) : 0);
}

void Recording::commitBeforeStart()
{
    startWaiting_ = true;
    writer_.requestCommit();
}

void Recording::requestDelete()
{
    if (hold_) {
        hold_->beforeNextDelete = hold_->records.size();
        return;
    }
    hold_.emplace();
    // Every record received before the operator's answer goes, those still waiting included;
    // none is handed over until the writer has done it.
    writer_.requestClear();
}

bool Recording::holdReadingAtBound()
{
    if (!hold_ || qint64(hold_->records.size()) < LogWriter::backlogBound)
        return false;
    hold_->readingHeld = true;
    return true;
}

bool Recording::finishDelete(bool deleted, bool *readingWasHeld)
{
    if (deleted)
        nextSerial_ = 1;
    *readingWasHeld = std::exchange(hold_->readingHeld, false);
    if (hold_->beforeNextDelete) {
        handOverHeld(*std::exchange(hold_->beforeNextDelete, std::nullopt));
        writer_.requestClear();
        return true;
    }
    handOverHeld(hold_->records.size());
    hold_.reset();
    return false;
}

void Recording::handOverHeldWithoutEventLoop()
{
    if (!hold_)
        return;
    // Waits for the delete to have run, so that it cannot take the records handed over here.
    writer_.commitWaiting();
    // Its outcome is not heard without the event loop: the records go in numbered on from
    // those before.
    handOverHeld(hold_->records.size());
    hold_.reset();
}

void Recording::handOverHeld(std::size_t count)
{
    std::vector<LogRecord> &held = hold_->records;
    const auto first = held.begin();
    std::vector<LogRecord> handed;
    handed.reserve(count);
    for (auto record = first; record != first + qsizetype(count); ++record) {
        record->serial = QString::number(nextSerial_++);
        handed.push_back(std::move(*record));
    }
    held.erase(first, first + qsizetype(count));
    logger_.addRecs(std::move(handed));
}
