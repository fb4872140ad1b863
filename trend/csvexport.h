#pragma once

#include "trend/channels.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QIODevice;

// Writes the records of a time range of the log as CSV (RFC 4180): a header row of the table's
// field names, then one row per record in the log's order, every field as stored. In a log with
// channel settings, a channel that its latest settings calibrate gains a value column after its
// reading's field, headed by its latest name and unit ("Boiler (°C)"), each record's reading
// there as the settings in force at its record show it; a record logged under another unit than
// the header's leaves it empty. An uncalibrated channel's count is its value: its one column is
// headed by its latest name. As raw counts, and for a log without channel settings, the table's
// fields alone.
namespace CsvExport {

using TrendChannels::ReadingsAs;

// The ends are times as stored or any leading part of one ("2026-12-22 14"); both are included,
// a leading part as `to` with every time that starts with it. An empty end is open.
struct TimeRange {
    QString from;
    QString to;
};

// The forms that storedTime() takes, for a message to whoever typed another.
extern const char acceptedTimeForms[];

// A time as typed, in the stored form: the stored form yyyy-MM-dd HH:mm:ss.zzz or a leading
// part of one, with T in place of the blank as ISO 8601 writes it. Nothing for any other text,
// or for one that no valid time starts with ("2026-02-30").
std::optional<QString> storedTime(const QString &typed);

// True when no time can be both at or after range.from and at or before range.to.
bool startsAfterItsEnd(const TimeRange &range);

// Why the CSV may not be written to targetPath: it is the log itself, by any name or link, or
// a file that SQLite keeps beside the log. Empty when it may.
QString refusalOfTarget(const QString &logPath, const QString &targetPath);

// Told the records written so far every few thousand; false ends the export unfinished.
using CarryOn = std::function<bool(qint64 recordsWritten)>;

// The channels written, by the trend's lines ("Sensor 1" first); the others' fields are left out.
using Lines = std::array<bool, TrendChannels::count>;
inline constexpr Lines allLines{true, true, true, true, true, true, true, true};

// False with *error naming the file and the reason; what was written stays.
bool write(const QString &logPath, const TimeRange &range, QIODevice *out, QString *error,
           ReadingsAs readings = ReadingsAs::Values, const Lines &lines = allLines,
           const CarryOn &carryOn = {});

// Writes the CSV to a new file beside targetPath and only a whole one takes its place, so that
// a refusal, a failure or an export ended by carryOn leaves what was there before. False with
// *error set.
bool writeFile(const QString &logPath, const TimeRange &range, const QString &targetPath,
               QString *error, ReadingsAs readings = ReadingsAs::Values,
               const Lines &lines = allLines, const CarryOn &carryOn = {});

// A field quoted when it holds a comma, a quote or a line break.
QString field(const QString &text);

} // namespace CsvExport
