#pragma once

#include "logging/logrecord.h"

#include <QString>

#include <span>

// Records that the log could not take, saved into another file the operator chose: a name
// ending in ".csv" gets CSV (a header row of the log's field names, then a row a record, every
// field as the log would store it); any other name a log file as daq-initdb makes it, made
// when missing and added to when it is a log already. False with *error naming the file and
// the reason; a CSV file that existed before is then as it was.
bool saveRecordsTo(const QString &path, std::span<const LogRecord> records, QString *error);
