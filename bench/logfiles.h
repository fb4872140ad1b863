#pragma once

#include <QCommandLineOption>
#include <QString>

// The log files that the benchmarks start from and count: made new or copied, filled in bulk,
// and their records counted from outside the program.
namespace bench {

// --dir: the folder for the log files, on the disk to be measured; the temp folder by default.
QCommandLineOption folderOption();

// A log file at `path`: a new one, or a copy of `startingLog` when one is given.
bool makeLog(const QString &path, const QString &startingLog, QString *error);
// Adds `records` records to the log file in one statement and one transaction, with the
// serials 1 to N, readings that vary and times 1/960 s apart, as the unit would send them.
bool fillLog(const QString &path, qint64 records, QString *error);
// Builds the log's block summaries (BlockSummaries) as the logger does for a log made before
// them, step by step; false with `error` set when a step fails.
bool summarizeLog(const QString &path, QString *error);
// Records in the log file's table, read on a connection of their own.
qint64 storedRecords(const QString &logPath);

} // namespace bench
