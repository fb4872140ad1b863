#pragma once

#include "logging/logrecord.h"

#include <QString>

#include <span>

struct sqlite3;

// A table beside daq kept in step with it: its rows ride in the transactions that store the
// records and that empty the log, so they hold exactly what the records hold and, but for the
// rare row that no record brings, never cost a commit of their own. Used on the writer's thread
// only; whatever a companion takes from other threads it hands over itself.
class CommitCompanion
{
public:
    virtual ~CommitCompanion() = default;

    // The log has just been opened (or opened again): make what the companion needs, read where
    // it stands. False refuses the open, with a reason in words.
    virtual bool opened(sqlite3 *log, QString *reason) = 0;
    // Inside the transaction that stores `records`, whose rowids run on from firstRowid. False
    // rolls back the whole transaction, the records with it, with a reason in words.
    virtual bool store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
                       QString *reason) = 0;
    // Whether it has rows that no record brings: the writer then commits them alone when no
    // record waits (LogWriter::commitCompanions()). From any thread.
    virtual bool hasRowsOfItsOwn() const { return false; }
    // Inside the transaction that deletes every record.
    virtual bool clear(sqlite3 *log, QString *reason) = 0;
    // Inside the transaction that deletes the oldest records, those with rowids below
    // firstKeptRowid, to keep the log within its disk budget: rows that stand for them (the
    // summaries of their blocks) go with them. False rolls the prune back.
    virtual bool pruned(sqlite3 * /*log*/, qint64 /*firstKeptRowid*/, QString * /*reason*/)
    {
        return true;
    }
    // The transaction that store() wrote in has committed.
    virtual void committed() {}
    // A transaction that store(), clear() or pruned() wrote in did not commit: what they did is
    // undone.
    virtual void rolledBack() {}
    // The log's connection is about to go: nothing of it may be kept past this.
    virtual void closing() {}
    // The companion's table lags behind the records (a log made before it, rows another
    // program appended): catchUp() is to be called, while no records wait, until this is false.
    virtual bool isBehind() const { return false; }
    // One small step of catching up, inside a transaction of its own. False rolls it back, with
    // a reason in words.
    virtual bool catchUp(sqlite3 * /*log*/, QString * /*reason*/) { return true; }
};
