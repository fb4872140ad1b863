#include "trend/csvexport.h"

#include "logging/channelsettingstable.h"
#include "logging/logfile.h"
#include "logging/recordqueries.h"
#include "trend/trendsource.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <limits>

#include <sys/stat.h>

namespace CsvExport {

const char acceptedTimeForms[] = QT_TRANSLATE_NOOP(
    "CsvExport",
    "a time as stored, yyyy-MM-dd HH:mm:ss.zzz, or a leading part of it (2026-12-22, "
    "2026-12-22 14, 2026-12-22 14:30), with a blank or T between the date and the hour "
    "(2026-12-22T14:30)");

namespace {
constexpr char lineEnd[] = "\r\n";

// Each letter stands for a digit, anything else for itself.
constexpr QLatin1StringView storedForm("yyyy-MM-dd HH:mm:ss.zzz");
// The earliest time there is: its tail completes a leading part with the lowest fields.
constexpr QLatin1StringView earliestTime("0001-01-01 00:00:00.000");

bool hasStoredShape(const QString &text)
{
    if (text.isEmpty() || text.size() > storedForm.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = u'0' <= text.at(i) && text.at(i) <= u'9';
        if (QChar(storedForm.at(i)).isLetter() ? !digit : text.at(i) != storedForm.at(i))
            return false;
    }
    return true;
}

// A whole time in the stored shape that is on the calendar and the clock.
bool isValidTime(const QString &text)
{
    const auto number = [&text](qsizetype from, qsizetype length) {
        return text.mid(from, length).toInt();
    };
    return QDate::isValid(number(0, 4), number(5, 2), number(8, 2)) &&
           QTime::isValid(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
}

// Whether some valid time starts with a leading part in the stored shape: each way of filling
// the field it ends in, the fields after it at their lowest.
bool beginsSomeTime(const QString &leadingPart)
{
    qsizetype fieldEnd = leadingPart.size();
    while (fieldEnd < storedForm.size() && QChar(storedForm.at(fieldEnd)).isLetter())
        ++fieldEnd;
    const qsizetype missingDigits = fieldEnd - leadingPart.size();
    int fillings = 1;
    for (qsizetype i = 0; i < missingDigits; ++i)
        fillings *= 10;
    const QString tail = earliestTime.sliced(fieldEnd);
    for (int filling = 0; filling < fillings; ++filling) {
        const QString digits = missingDigits == 0
                                   ? QString()
                                   : QString::number(filling).rightJustified(missingDigits, u'0');
        if (isValidTime(leadingPart + digits + tail))
            return true;
    }
    return false;
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &) const = default;
};

// The file at path, links followed; nothing when there is none.
std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// The file that writing to path replaces, named with every link resolved (QSaveFile too writes
// to a link's target); empty when its folder does not exist.
QString resolvedPath(const QString &path)
{
    QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    if (info.isSymLink())
        info.setFile(info.symLinkTarget());
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QString() : folder + u'/' + info.fileName();
}

// How a field of the table goes into the CSV: as stored, left out, as a channel's count,
// which is its value, or as its count and its value beside it.
enum class Column { AsStored, LeftOut, Count, CountAndValue };
struct FieldColumn {
    Column kind = Column::AsStored;
    Channel channel = Channel::ofIndex(0); // of a channel's column; unused as stored
};

// The columns of the table's fields. With channel settings (`latest`, the last change), a
// calibrated channel keeps its count beside its value; an uncalibrated one's count is its
// value, in one column under its name. Without, the fields are written as they are.
QList<FieldColumn> fieldColumns(const QSqlRecord &fields, const Lines &lines,
                                const ChannelSettingsSet *latest)
{
    QList<FieldColumn> columns(fields.count());
    for (const TrendChannels::Line &line : TrendChannels::lines) {
        const int field = fields.indexOf(line.channel.fieldName());
        if (field < 0)
            continue;
        FieldColumn &column = columns[field];
        column.channel = line.channel;
        if (!lines[line.index])
            column.kind = Column::LeftOut;
        else if (latest)
            column.kind = TrendChannels::isCalibrated((*latest)[column.channel])
                              ? Column::CountAndValue
                              : Column::Count;
    }
    return columns;
}

// A reading under the settings of its record, in the unit of the column's header or not at all:
// a number in another unit would read as one in the header's.
QString valueText(const ChannelSettings &atRecord, const ChannelSettings &header,
                  const QString &reading)
{
    return TrendChannels::valueUnit(atRecord) == TrendChannels::valueUnit(header)
               ? atRecord.shownText(reading)
               : QString();
}

// An uncalibrated column's count, which is its value: none for an unticked channel's stored 0.
QString countText(const ChannelSettings &atRecord, const QString &stored)
{
    return atRecord.ticked ? stored : QString();
}

bool writeLine(QIODevice *out, const QStringList &fields)
{
    QStringList line;
    for (const QString &text : fields)
        line << field(text);
    return out->write(line.join(u',').toUtf8() + lineEnd) >= 0;
}
} // namespace

std::optional<QString> storedTime(const QString &typed)
{
    QString text = typed;
    if (text.size() > 10 && text.at(10) == u'T')
        text[10] = u' ';
    if (!hasStoredShape(text) || !beginsSomeTime(text))
        return std::nullopt;
    return text;
}

bool startsAfterItsEnd(const TimeRange &range)
{
    // The stored form orders as its text does; every time that starts with `to` is in range.
    return !range.from.isEmpty() && !range.to.isEmpty() &&
           range.from.left(range.to.size()) > range.to;
}

QString refusalOfTarget(const QString &logPath, const QString &targetPath)
{
    const QString target = resolvedPath(targetPath);
    const std::optional<FileIdentity> targetIdentity = identityOf(targetPath);
    // SQLite names the files it keeps beside the log after the log's own name, links resolved;
    // the name as given is checked as well.
    for (const QString &log : {QFileInfo(logPath).absoluteFilePath(), resolvedPath(logPath)}) {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString kept = log + QLatin1StringView(suffix);
            const bool same = (!target.isEmpty() && target == resolvedPath(kept)) ||
                              (targetIdentity && targetIdentity == identityOf(kept));
            if (same && *suffix == '\0')
                return QCoreApplication::translate("CsvExport", "it is the log \"%1\" itself")
                    .arg(logPath);
            if (same)
                return QCoreApplication::translate("CsvExport",
                                                   "it is %1, which SQLite keeps beside the log")
                    .arg(QFileInfo(kept).fileName());
        }
    }
    return {};
}

bool writeFile(const QString &logPath, const TimeRange &range, const QString &targetPath,
               QString *error, ReadingsAs readings, const Lines &lines, const CarryOn &carryOn)
{
    error->clear();
    const QString refusal = refusalOfTarget(logPath, targetPath);
    if (!refusal.isEmpty()) {
        *error = QCoreApplication::translate("CsvExport", "Will not write the CSV to \"%1\": %2.")
                     .arg(targetPath, refusal);
        return false;
    }
    // Not committed, the new file is removed and the old one stays as it was.
    QSaveFile file(targetPath);
    if (file.open(QIODevice::WriteOnly) &&
        write(logPath, range, &file, error, readings, lines, carryOn) && file.commit())
        return true;
    if (error->isEmpty())
        *error = QCoreApplication::translate("CsvExport", "Cannot write \"%1\": %2.")
                     .arg(targetPath, file.errorString());
    return false;
}

QString field(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool write(const QString &logPath, const TimeRange &range, QIODevice *out, QString *error,
           ReadingsAs readings, const Lines &lines, const CarryOn &carryOn)
{
    // Often enough for a progress bar, seldom enough to cost nothing.
    constexpr qint64 recordsPerReport = 4096;
    error->clear();
    TrendSource source(logPath);
    if (!source.open()) {
        *error = source.error();
        return false;
    }
    if (source.isEmpty()) {
        *error = QCoreApplication::translate(
                     "CsvExport", "Nothing to export from \"%1\": the log holds no records.")
                     .arg(logPath);
        return false;
    }
    const QString connection = LogFile::connectionName("CsvExport");
    bool written = false;
    {
        QSqlDatabase db = addReadOnlyConnection(connection, logPath);
        QSqlQuery query(db);
        RecordQueries queries(db);
        // One read transaction: the settings read are those of every record the export reads.
        QList<ChannelSettingsTable::Change> changes;
        if (db.open() && db.transaction() &&
            (readings == ReadingsAs::RawCounts ||
             ChannelSettingsTable::readChanges(query, &changes)))
            written = queries.selectTimeRange(query, range.from, range.to);
        bool readAll = written;
        if (written) {
            const QSqlRecord fields = query.record();
            // The headers name the channels as the latest settings do.
            const ChannelSettingsSet &latest =
                ChannelSettingsTable::settingsAt(changes, std::numeric_limits<qint64>::max());
            const QList<FieldColumn> columns =
                fieldColumns(fields, lines, changes.isEmpty() ? nullptr : &latest);
            const int serial = fields.indexOf(QStringLiteral("Serial"));
            QStringList row;
            for (int i = 0; i < fields.count(); ++i) {
                const ChannelSettings &header = latest[columns[i].channel];
                switch (columns[i].kind) {
                case Column::AsStored:
                    row << fields.fieldName(i);
                    break;
                case Column::LeftOut:
                    break;
                case Column::Count:
                    row << header.name;
                    break;
                case Column::CountAndValue:
                    row << fields.fieldName(i) << TrendChannels::label(header);
                    break;
                }
            }
            written = writeLine(out, row);
            qint64 records = 0;
            bool ended = false;
            while (written && query.next()) {
                const ChannelSettingsSet &atRecord =
                    changes.isEmpty() ? latest
                                      : ChannelSettingsTable::settingsAt(
                                            changes, query.value(serial).toLongLong());
                row.clear();
                for (int i = 0; i < fields.count(); ++i) {
                    const QString stored = query.value(i).toString();
                    const Channel channel = columns[i].channel;
                    switch (columns[i].kind) {
                    case Column::AsStored:
                        row << stored;
                        break;
                    case Column::LeftOut:
                        break;
                    case Column::Count:
                        row << countText(atRecord[channel], stored);
                        break;
                    case Column::CountAndValue:
                        row << stored << valueText(atRecord[channel], latest[channel], stored);
                        break;
                    }
                }
                written = writeLine(out, row);
                if (carryOn && ++records % recordsPerReport == 0 && !carryOn(records)) {
                    ended = true;
                    written = false;
                }
            }
            if (ended)
                *error = QCoreApplication::translate("CsvExport", "The export was cancelled.");
            else if (!written)
                *error = QCoreApplication::translate("CsvExport", "Cannot write the CSV: %1.")
                             .arg(out->errorString());
            // next() ends early on a read that fails as it does at the last record.
            readAll = !query.lastError().isValid();
            query.finish();
            db.commit();
        }
        if (!readAll && error->isEmpty()) {
            written = false;
            const QSqlError why = query.lastError().isValid() ? query.lastError() : db.lastError();
            *error = QCoreApplication::translate("CsvExport", "Cannot read \"%1\": %2.")
                         .arg(logPath, reasonOf(why));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return written;
}

} // namespace CsvExport
