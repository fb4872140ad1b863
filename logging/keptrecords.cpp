#include "logging/keptrecords.h"

#include "logging/datetimetext.h"
#include "logging/logfile.h"
#include "logging/logschema.h"
#include "logging/logstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {
// A field quoted when it holds a comma, a quote or a line break (RFC 4180).
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csvRow(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << csvField(field);
    return quoted.join(u',') + QStringLiteral("\r\n");
}

bool saveCsv(const QString &path, std::span<const LogRecord> records, QString *error)
{
    // Written beside the target and renamed over it, so a failure leaves what was there.
    QSaveFile file(path);
    QString text = csvRow(LogFile::fieldNames());
    for (const LogRecord &record : records) {
        QStringList fields{record.serial, storedDateTime(record.dateTime)};
        // The readings in the order of the log's fields.
        for (Channel channel : Channel::all())
            fields << record.readings[channel];
        text += csvRow(fields);
    }
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    *error = QCoreApplication::translate("KeptRecords", "Cannot write \"%1\": %2.")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

bool saveLog(const QString &path, std::span<const LogRecord> records, QString *error)
{
    if (!QFile::exists(path) && !createLogFile(path, error))
        return false;
    LogStore store(path);
    if (store.openLog() && store.saveRecs(records) && store.closeLog())
        return true;
    *error = store.lastError();
    return false;
}
} // namespace

bool saveRecordsTo(const QString &path, std::span<const LogRecord> records, QString *error)
{
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return saveCsv(path, records, error);
    return saveLog(path, records, error);
}
