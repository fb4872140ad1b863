#pragma once

#include <QString>

class QIODevice;

// Writes the records of a time range of the log as CSV (RFC 4180): a header row of the table's
// field names, then one row per record in the log's order, every field as stored.
namespace CsvExport {

// The ends are times as stored or any leading part of one ("2026-12-22 14"); both are included,
// a leading part as `to` with every time that starts with it. An empty end is open.
struct TimeRange {
    QString from;
    QString to;
};

// False with *error naming the file and the reason; what was written stays.
bool write(const QString &logPath, const TimeRange &range, QIODevice *out, QString *error);

// A field quoted when it holds a comma, a quote or a line break.
QString field(const QString &text);

} // namespace CsvExport
