#include "logging/recordlogger.h"

#include "logging/datetimetext.h"
#include "logging/loggridmodel.h"
#include "logging/logstore.h"

#include <utility>

namespace {
// A record's serial is the grid row that shows it.
int rowOf(const LogRecord &record)
{
    return record.serial.toInt();
}
} // namespace

RecordLogger::RecordLogger(LogStore &store, QObject *parent) : QObject(parent), store_(store) {}

bool RecordLogger::addRec(const LogRecord &record)
{
    const int row = rowOf(record);
    grid_->setTextMatrix(row, 0, record.serial);
    grid_->setTextMatrix(row, 1, dateTimeText(record.dateTime));
    // The grid lists the readings by the numbers they carry on screen, 1 to 8.
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        grid_->setTextMatrix(row, 1 + screenNumber(channel), record.readings[channel]);

    return save(record);
}

bool RecordLogger::savePending()
{
    if (!pending_)
        return true;
    const LogRecord record = *std::exchange(pending_, std::nullopt);
    return save(record);
}

bool RecordLogger::save(const LogRecord &record)
{
    if (!store_.saveRec(record)) {
        // Kept, with its row on screen as written, to be saved first when logging goes on.
        pending_ = record;
        emit saveFailed(store_.lastError());
        return false;
    }
    // A record kept over a reload of the dashboard has no row of its own in the new grid,
    // which reads it back from the store.
    const int row = rowOf(record);
    if (grid_ && row == grid_->rows() - 1) {
        grid_->markStored(row, store_.lastRowid());
        grid_->setRows(row + 2);
        emit recordStored(grid_->rows());
    }
    return true;
}
