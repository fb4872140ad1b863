#pragma once

#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"
#include "trend/trendreducer.h"
#include "trendlog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The trend's tests' logs made record by record, their plain reads, and daq-trend run as a
// program: what the tests of the core and of the widgets share.
inline constexpr int generousMs = 30000;

// `count` records 10 ms apart from 2026-12-22 14:00, made by SQLite itself, for a long log.
inline QStringList manyRows(qint64 count)
{
    QStringList readings;
    for (int channel = 0; channel < 8; ++channel)
        readings << QStringLiteral("(i * %1 + %2) % 256").arg(channel + 3).arg(channel * 40);
    return {QStringLiteral("INSERT INTO daq (rowid, \"Serial\", \"Date/Time\", \"Sensor 1\", "
                           "\"Sensor2\", \"Sensor3\", \"Sensor4\", \"Sensor5\", \"Sensor6\", "
                           "\"Sensor7\", \"Sensor8\") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < %1) SELECT i, i, strftime('%Y-%m-%d "
                           "%H:%M:%f', '2026-12-22 14:00:00', printf('+%.3f seconds', i / 100.0)), "
                           "%2 FROM n")
                .arg(count)
                .arg(readings.join(u", "))};
}

// A stored record: its rowid, time and readings; an empty text is an empty reading.
struct Row {
    qint64 rowid;
    QString time;
    QStringList readings;
};

// Records 1/100 s apart from 14:00 on, readings that vary with the rowid.
inline QList<Row> steadyRows(qint64 first, qint64 last)
{
    QList<Row> rows;
    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0));
    for (qint64 rowid = first; rowid <= last; ++rowid) {
        QStringList readings;
        for (int channel = 0; channel < 8; ++channel)
            readings << QString::number((rowid * (channel + 3) + channel * 40) % 256);
        rows.append(
            {rowid, start.addMSecs(rowid * 10).toString("yyyy-MM-dd HH:mm:ss.zzz"), readings});
    }
    return rows;
}

// A record stamped at the wall time `wall` (as stored, local), readings as steadyRows has them.
inline Row rowAt(qint64 rowid, const QDateTime &wall)
{
    Row row = steadyRows(rowid, rowid).front();
    row.time = wall.toString("yyyy-MM-dd HH:mm:ss.zzz");
    return row;
}

// Records `step` ms apart, stamped as the clock in `zone` shows them, from the instant `from`.
inline QList<Row> stampedRows(qint64 firstRowid, int count, const QDateTime &from, qint64 step,
                              const QTimeZone &zone)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        const QDateTime wall = from.addMSecs(i * step).toTimeZone(zone);
        rows << rowAt(firstRowid + i, QDateTime(wall.date(), wall.time(), Qt::UTC));
    }
    return rows;
}

inline QString sqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

inline QStringList inserts(const QList<Row> &rows)
{
    QStringList statements{QStringLiteral("BEGIN")};
    for (const Row &row : rows) {
        QStringList values{QString::number(row.rowid), QString::number(row.rowid),
                           sqlText(row.time)};
        for (const QString &reading : row.readings)
            values << (reading.isNull() ? QStringLiteral("NULL") : sqlText(reading));
        statements << QStringLiteral("INSERT INTO daq (rowid, \"Serial\", \"Date/Time\", "
                                     "\"Sensor 1\", \"Sensor2\", \"Sensor3\", \"Sensor4\", "
                                     "\"Sensor5\", \"Sensor6\", \"Sensor7\", \"Sensor8\") "
                                     "VALUES (%1)")
                          .arg(values.join(u", "));
    }
    return statements << QStringLiteral("COMMIT");
}

// A new log in a folder of the test's own, holding `rows`.
struct Log {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("daq.mdb"));

    explicit Log(const QList<Row> &rows = {})
    {
        QString error;
        if (!createLogFile(path, &error))
            qFatal("%s", qPrintable(error));
        append(rows);
    }
    void append(const QList<Row> &rows) const
    {
        if (!rows.isEmpty() && !runSql(path, inserts(rows)))
            qFatal("cannot fill the log");
    }
};

// Each column's spans and first record as a plain read of its rows finds them.
inline void compareWithPlainRead(const QString &path, const TrendColumn &column)
{
    std::array<ReadingSpan, 8> spans;
    std::optional<qint64> firstRowid;
    QString firstTime;
    qint64 lastRowid = 0;
    qint64 records = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT rowid, \"Date/Time\", \"Sensor 1\", "
                                          "\"Sensor2\", \"Sensor3\", \"Sensor4\", \"Sensor5\", "
                                          "\"Sensor6\", \"Sensor7\", \"Sensor8\" FROM daq WHERE "
                                          "rowid BETWEEN %1 AND %2 ORDER BY rowid")
                               .arg(column.from)
                               .arg(column.to)));
        while (query.next()) {
            if (!firstRowid) {
                firstRowid = query.value(0).toLongLong();
                firstTime = query.value(1).toString();
            }
            lastRowid = query.value(0).toLongLong();
            ++records;
            for (int channel = 0; channel < 8; ++channel) {
                const QString text = query.value(2 + channel).toString();
                if (!text.isEmpty())
                    spans[channel].include({text.toInt(), text.toInt()});
            }
        }
    }
    QSqlDatabase::removeDatabase("plain");
    QCOMPARE(column.firstRowid, firstRowid);
    QCOMPARE(column.firstDateTime, firstTime);
    QCOMPARE(column.lastRowid, lastRowid);
    QCOMPARE(column.records, records);
    for (int channel = 0; channel < 8; ++channel)
        QCOMPARE(column.spans[channel], spans[channel]);
}

struct Run {
    int exitCode = -1;
    QByteArray errors;
};

// Standard output appended to appendOutputTo when given, as a shell's >> does.
inline Run runTrend(const QStringList &arguments, const QString &appendOutputTo = {})
{
    QProcess process;
    if (!appendOutputTo.isEmpty())
        process.setStandardOutputFile(appendOutputTo, QIODevice::Append);
    process.start(trendProgram(), arguments);
    if (!process.waitForFinished(generousMs))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError()};
}

// The CSV file as Python's csv module reads it.
inline QJsonArray csvRows(const QString &csvPath)
{
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys; "
                        "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))"),
         csvPath});
    if (!python.waitForFinished(generousMs) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// How far `point` is from the line through `line`, in units of `tolerance` on each axis.
inline qreal distanceInTolerances(const QPointF &point, const QList<QPointF> &line,
                                  QSizeF tolerance)
{
    const auto scaled = [&](const QPointF &p) {
        return QPointF(p.x() / tolerance.width(), p.y() / tolerance.height());
    };
    const QPointF at = scaled(point);
    qreal nearest = QLineF(at, scaled(line.front())).length();
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF from = scaled(line[i - 1]);
        const QPointF along = scaled(line[i]) - from;
        const qreal squared = QPointF::dotProduct(along, along);
        const qreal t =
            squared > 0 ? std::clamp(QPointF::dotProduct(at - from, along) / squared, 0.0, 1.0) : 0;
        nearest = std::min(nearest, QLineF(at, from + t * along).length());
    }
    return nearest;
}

// Runs a program as a reader of the log that is not the log's owner: as root, whom no mode of a
// folder stops, as the user nobody. Its exit code (-1 when it did not end) and standard output.
inline std::pair<int, QByteArray> runAsReader(const QString &program, const QStringList &arguments,
                                              const QString &workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    if (geteuid() == 0) {
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    if (!process.waitForFinished(generousMs) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAllStandardError()};
    return {process.exitCode(), process.exitCode() == 0 ? process.readAllStandardOutput()
                                                        : process.readAllStandardError()};
}

// The example of the README, one line a record.
inline const QString readmeExample = QStringLiteral(R"(import sqlite3
log = sqlite3.connect("file:daq.mdb?mode=ro", uri=True)
for serial, time, *readings in log.execute('SELECT * FROM daq WHERE "Date/Time" >= ?', ("2026-12-22 14",)):
    print(serial, time, readings)
log.close()
)");

// Three records. Channel 1 calibrated from the first and calibrated anew from the third;
// channel 2 on a falling line from the second, raw before it; channel 3 named but uncalibrated.
inline const QString threeRecords = QStringLiteral(
    R"(INSERT INTO daq VALUES (1, '2026-12-24 18:00:00.000', 150, 100, 3, 4, 5, 6, 7, NULL),
                                             (2, '2026-12-24 18:00:00.010', 255, 2, 3, 4, 5, 6, 7, 0),
                                             (3, '2026-12-24 18:00:00.020', 0, 51, 3, 4, 5, 6, 7, 1))");
inline const QString settingsChangedMidLog = QStringLiteral(
    R"(INSERT INTO channel_settings VALUES (1, 1, 'Boiler', '°C', 0, 0, 255, 25.5, 1, NULL, 90, 1),
                                           (1, 3, 'Flow', 'l/min', NULL, NULL, NULL, NULL, 0, NULL, NULL, 1),
                                           (2, 2, 'Supply', 'V', 0, 5, 255, 0, 2, 4.5, NULL, 1),
                                           (3, 1, 'Boiler', '°C', 0, -10, 255, 40, 1, NULL, 90, 1))");
inline const QString noSettingsTable = QStringLiteral("DROP TABLE channel_settings");

// The README's join of each reading with the settings in force at its record.
inline const QString readmeJoin =
    QStringLiteral(R"(WITH readings(rowid, serial, time, channel, raw) AS (
              SELECT rowid, Serial, "Date/Time", 1, "Sensor 1" FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 2, Sensor2 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 3, Sensor3 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 4, Sensor4 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 5, Sensor5 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 6, Sensor6 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 7, Sensor7 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 8, Sensor8 FROM daq)
SELECT r.serial, r.time, r.channel, r.raw,
       coalesce(s.name, 'Sensor ' || r.channel) AS name,
       CASE WHEN s.raw1 IS NOT NULL THEN s.unit END AS unit,
       CASE WHEN r.raw IS NULL OR s.ticked = 0 THEN NULL
            WHEN s.raw1 IS NULL THEN r.raw
            ELSE round(CAST(printf('%.15g', s.value1 + (r.raw - s.raw1) * (s.value2 - s.value1)
                                                      / (s.raw2 - s.raw1)) AS REAL),
                       s.decimals) END AS value
FROM readings AS r
LEFT JOIN channel_settings AS s
       ON s.channel = r.channel
      AND s.from_serial = (SELECT max(from_serial) FROM channel_settings
                           WHERE channel = r.channel AND from_serial <= r.serial)
ORDER BY r.rowid, r.channel;)");

// The export of threeRecords as it was before the log kept channel settings, byte for byte.
inline const QByteArray rawCsv("Serial,Date/Time,Sensor 1,Sensor2,Sensor3,Sensor4,Sensor5,Sensor6,"
                               "Sensor7,Sensor8\r\n"
                               "1,2026-12-24 18:00:00.000,150,100,3,4,5,6,7,\r\n"
                               "2,2026-12-24 18:00:00.010,255,2,3,4,5,6,7,0\r\n"
                               "3,2026-12-24 18:00:00.020,0,51,3,4,5,6,7,1\r\n");
