#pragma once

#include <QString>

class QIODevice;

// Writes the alarms of a log as CSV (RFC 4180): a header row, then one row per alarm in the
// order they started, every time and value as the log's table alarms holds it, and the
// channel's latest name from the channel settings kept in the log. A log without alarms gives
// the header alone.
namespace AlarmExport {

// False with *error naming the file and the reason.
bool write(const QString &logPath, QIODevice *out, QString *error);

// As CsvExport::writeFile(): never over the log, and only a whole file takes the place of
// what was at targetPath.
bool writeFile(const QString &logPath, const QString &targetPath, QString *error);

} // namespace AlarmExport
