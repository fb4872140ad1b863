#pragma once

#include "logging/logschema.h"
#include "tests/support/logfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// A log of the trend's tests in a folder of the test's own: `records` records 100 ms apart
// from 2026-12-22 14:00, made by SQLite itself, then `statements` (channel settings, say).
// Sensor 1 rises from 0 to 255 and again, Sensor 2 reads 100 to 149; the others stand still.
struct TrendLog {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("daq.mdb"));

    explicit TrendLog(qint64 records, const QStringList &statements = {})
    {
        QString error;
        if (!createLogFile(path, &error))
            qFatal("%s", qPrintable(error));
        const QStringList fill{
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < %1) INSERT INTO daq SELECT i, strftime('%Y-%m-%d %H:%M:%f', "
                           "'2026-12-22 14:00:00', printf('+%.3f seconds', i / 10.0)), i % 256, "
                           "100 + i % 50, 50, 60, 70, 80, 90, 10 FROM n")
                .arg(records)};
        if (!runSql(path, (records > 0 ? fill : QStringList()) + statements))
            qFatal("cannot fill the log");
    }
};

// Boiler in °C and Flow in l/min on channels 1 and 3, Supply in V on channel 2 from the start;
// Boiler calibrated anew from the record `recalibratedFrom`.
inline QStringList calibrations(qint64 recalibratedFrom)
{
    return {QStringLiteral("INSERT INTO channel_settings VALUES (1, 1, 'Boiler', '°C', 0, 0, 255, "
                           "100, 1, NULL, NULL, 1),"
                           " (1, 2, 'Supply', 'V', 0, 0, 255, 5, 2, NULL, NULL, 1),"
                           " (1, 3, 'Flow', 'l/min', 0, 0, 255, 50, 1, NULL, NULL, 1),"
                           " (%1, 1, 'Boiler', '°C', 0, 200, 255, 300, 1, NULL, NULL, 1)")
                .arg(recalibratedFrom)};
}

inline QString trendProgram()
{
    return QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-trend"));
}
