#pragma once

#include "logging/logrecord.h"
#include "logging/logwriter.h"
#include "logging/recordlogger.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// The records' way into the log: the writer with the records that wait for their commit (and
// those kept after a failed one), the serial each record gets, and the records received while a
// delete runs, held back until it has: their serials depend on whether it emptied the log.
class Recording
{
public:
    Recording(const QString &logPath, int busyTimeoutMs);

    LogWriter &writer() { return writer_; }
    const LogWriter &writer() const { return writer_; }
    RecordLogger &logger() { return logger_; }

    // The records of one read, numbered and handed to the writer together, to be committed
    // together; held while a delete runs.
    void add(std::vector<LogRecord> read);
    // Serials go on from `next`: after a load, from the newest in the log and those kept.
    void numberFrom(qint64 next) { nextSerial_ = next; }
    // The serial of the record received last, for an alarm's step that no record brings.
    qint64 lastSerial() const { return nextSerial_ - 1; }
    // Records received and not yet in the log.
    qint64 unsavedCount() const;
    // Records added since this was made, ever growing.
    qint64 receivedCount() const { return receivedCount_; }

    // The next record carries the settings to the log: after a change, a load or a delete.
    // The store writes them only when they differ from those the log holds already.
    void carrySettings() { settingsDue_ = true; }
    bool takeSettingsDue() { return std::exchange(settingsDue_, false); }

    // A Start with records still waiting for the disk has them committed first, and receives
    // once they are saved; takeStartWaiting() at the commit's answer, or at a Stop.
    void commitBeforeStart();
    bool isStartWaiting() const { return startWaiting_; }
    bool takeStartWaiting() { return std::exchange(startWaiting_, false); }

    // Every record received before goes, on the writer's thread; a delete asked for while one
    // runs follows it and takes the records held up to now with it.
    void requestDelete();
    bool isDeleting() const { return hold_.has_value(); }
    // True once the held records reach the writer's bound: the port is then left unread until
    // the delete has run, which finishDelete() tells.
    bool holdReadingAtBound();
    // The delete's answer: the records held before it handed over, numbered from 1 when it
    // emptied the log, on from those kept when it failed. True when another delete follows,
    // already asked of the writer. `readingWasHeld` tells whether the port waits to be read on.
    bool finishDelete(bool deleted, bool *readingWasHeld);
    // For an end that runs without the event loop: waits for the delete to have run, and
    // hands every held record over numbered on, so that none is lost whatever it did.
    void handOverHeldWithoutEventLoop();

private:
    void handOverHeld(std::size_t count);

    struct DeleteHold {
        std::vector<LogRecord> records;
        // Another delete was asked for meanwhile, with so many of the records held before it.
        std::optional<std::size_t> beforeNextDelete;
        // The port was left unread, so that the held records stay within the writer's bound.
        bool readingHeld = false;
    };

    LogWriter writer_;
    RecordLogger logger_;
    qint64 nextSerial_ = 1;
    qint64 receivedCount_ = 0;
    bool settingsDue_ = true;
    bool startWaiting_ = false;
    // While a delete runs.
    std::optional<DeleteHold> hold_;
};
