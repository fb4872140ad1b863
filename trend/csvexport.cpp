#include "trend/csvexport.h"

#include "logging/logfile.h"
#include "trend/trendsource.h"

#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>
#include <QVariant>

namespace CsvExport {

namespace {
constexpr char lineEnd[] = "\r\n";

// The query and the values of its placeholders, in their order.
std::pair<QString, QStringList> selection(const TimeRange &range)
{
    const QString time = LogFile::quoted(QStringLiteral("Date/Time"));
    QStringList conditions;
    QStringList values;
    if (!range.from.isEmpty()) {
        conditions << QStringLiteral("%1 >= ?").arg(time);
        values << range.from;
    }
    // Cut to the length of the end, every time that starts with it compares equal.
    if (!range.to.isEmpty()) {
        conditions << QStringLiteral("substr(%1, 1, length(?)) <= ?").arg(time);
        values << range.to << range.to;
    }
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(" AND ");
    return {QStringLiteral("SELECT * FROM daq%1 ORDER BY rowid").arg(where), values};
}

bool writeLine(QIODevice *out, const QStringList &fields)
{
    QStringList line;
    for (const QString &text : fields)
        line << field(text);
    return out->write(line.join(u',').toUtf8() + lineEnd) >= 0;
}
} // namespace

QString field(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool write(const QString &logPath, const TimeRange &range, QIODevice *out, QString *error)
{
    error->clear();
    TrendSource source(logPath);
    if (!source.open()) {
        *error = source.error();
        return false;
    }
    const QString connection = QUuid::createUuid().toString();
    bool written = false;
    {
        QSqlDatabase db = addReadOnlyConnection(connection, logPath);
        QSqlQuery query(db);
        // Row by row: the export's memory does not grow with the log.
        query.setForwardOnly(true);
        const auto [statement, values] = selection(range);
        if (db.open() && query.prepare(statement)) {
            for (const QString &value : values)
                query.addBindValue(value);
            written = query.exec();
        }
        bool readAll = written;
        if (written) {
            const QSqlRecord fields = query.record();
            QStringList row;
            for (int i = 0; i < fields.count(); ++i)
                row << fields.fieldName(i);
            written = writeLine(out, row);
            while (written && query.next()) {
                for (int i = 0; i < fields.count(); ++i)
                    row[i] = query.value(i).toString();
                written = writeLine(out, row);
            }
            if (!written)
                *error = QStringLiteral("Cannot write the CSV: %1.").arg(out->errorString());
            // next() ends early on a read that fails as it does at the last record.
            readAll = !query.lastError().isValid();
        }
        if (!readAll && error->isEmpty()) {
            written = false;
            const QSqlError why = query.lastError().isValid() ? query.lastError() : db.lastError();
            *error = QStringLiteral("Cannot read \"%1\": %2.").arg(logPath, reasonOf(why));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return written;
}

} // namespace CsvExport
