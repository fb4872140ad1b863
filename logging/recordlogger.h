#pragma once

#include "logging/logrecord.h"

#include <QObject>

#include <optional>

class LogGridModel;
class LogStore;

// addRec: writes one record into its grid row and hands it to the store, and grows the grid
// once it is stored.
class RecordLogger : public QObject
{
    Q_OBJECT
public:
    explicit RecordLogger(LogStore &store, QObject *parent = nullptr);

    // The dashboard's grid, for as long as its window is loaded; the record's serial is its row.
    void attach(LogGridModel *grid) { grid_ = grid; }
    void detach() { grid_ = nullptr; }

    // Logs one record. False when the store could not save it: the record is then kept and
    // saveFailed says why.
    bool addRec(const LogRecord &record);
    // Saves a kept record before logging goes on; true when none is left.
    bool savePending();
    void dropPending() { pending_.reset(); }

signals:
    // A record is stored and the grid, grown by a blank row, now has `rows` rows.
    void recordStored(int rows);
    void saveFailed(const QString &message);

private:
    bool save(const LogRecord &record);

    LogStore &store_;
    LogGridModel *grid_ = nullptr;
    std::optional<LogRecord> pending_;
};
