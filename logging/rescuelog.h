#pragma once

#include <QString>
#include <QStringList>

class LogWriter;

// The log of last resort: where the records go that the log could not take when no one can be
// asked what to do with them (the display gone, a logger without a window), so that none is
// dropped while any folder can still take them.
namespace RescueLog {

// The places tried, in their order: beside the log, then in the user's data folder; each one
// named after the log ("daq-rescue.mdb" for "daq.mdb").
QStringList places(const QString &logPath);

// What became of the records.
struct Outcome {
    qint64 records = 0; // the records that waited
    QString place;      // where they are now; empty when no place took them
    QString error;      // why every place refused, when none took them
    // The line for standard error: where and how many, or that they are lost and why; empty
    // when no record waited.
    QString message() const;
};

// Saves every record that waits in `writer` into the first place that takes it: a log as
// daq-initdb makes one, added to when it is there already. Blocks.
Outcome save(LogWriter &writer);

} // namespace RescueLog
