// daq-trend --csv against the README's query of each reading's value: byte for byte, for every
// raw reading 0 to 255 under each calibration of a table, an unticked channel among them.
#include "tests/support/readmesql.h"
#include "trendlog.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// The query that the README gives for each reading's value, as the README holds it.
QString readmeQuery()
{
    return readmeSql(QStringLiteral("WITH readings"));
}

// Channel 1's value of each record by the README's query, as the channel shows a number: with
// its decimals, a zero without a sign; empty for NULL.
QStringList readmeValues(const QString &logPath, int decimals)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "readme");
        db.setDatabaseName(logPath);
        QSqlQuery query(db);
        if (!db.open() || !query.exec(readmeQuery()))
            return {QStringLiteral("the README's query fails: ") + query.lastError().text()};
        while (query.next()) {
            if (query.value(2).toInt() != 1)
                continue;
            const QVariant value = query.value(6);
            if (value.isNull())
                values << QString();
            else if (value.typeId() != QMetaType::Double)
                values << value.toString();
            else
                values << QString::number(value.toDouble() == 0 ? 0.0 : value.toDouble(), 'f',
                                          decimals);
        }
    }
    QSqlDatabase::removeDatabase("readme");
    return values;
}
} // namespace

class TestTrendCsv : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreTheReadmeQuerys_data();
    void valuesAreTheReadmeQuerys();
};

void TestTrendCsv::valuesAreTheReadmeQuerys_data()
{
    QTest::addColumn<QString>("calibration");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("header");
    // raw1, value1, raw2, value2. Halves of the last decimal fall on many raws: the binary
    // neighbour of 0.105 lies below it, and it still reads 0.11.
    QTest::newRow("thousandths at 2 decimals") << "0, 0, 1000, 1" << 2 << true << "Boiler (V)";
    QTest::newRow("halves at 0 decimals") << "0, -0.5, 1, 0.5" << 0 << true << "Boiler (V)";
    QTest::newRow("falling at 3 decimals") << "0, 100, 255, 0" << 3 << true << "Boiler (V)";
    QTest::newRow("twentieths falling at 1 decimal")
        << "0, 12.25, 10, 11.75" << 1 << true << "Boiler (V)";
    QTest::newRow("thirds at 0 decimals") << "0, 0, 3, 1" << 0 << true << "Boiler (V)";
    QTest::newRow("six decimals") << "7, -1000.123, 200, 3.7" << 6 << true << "Boiler (V)";
    QTest::newRow("crossing zero at 1 decimal") << "0, -50, 255, 100" << 1 << true << "Boiler (V)";
    QTest::newRow("LM335 at 2 decimals") << "0, -273.15, 255, 226.85" << 2 << true << "Boiler (V)";
    QTest::newRow("tenths at 0 decimals") << "0, 0, 255, 25.5" << 0 << true << "Boiler (V)";
    QTest::newRow("falling at 4 decimals") << "3, 1.7, 200, -33.3" << 4 << true << "Boiler (V)";
    // An unticked channel's stored readings are none: an empty value, NULL from the query.
    QTest::newRow("unticked") << "0, -50, 255, 100" << 1 << false << "Boiler (V)";
    // An uncalibrated channel's count is its value, in the one column of its name.
    QTest::newRow("uncalibrated") << "NULL, NULL, NULL, NULL" << 0 << true << "Boiler";
    QTest::newRow("uncalibrated, unticked") << "NULL, NULL, NULL, NULL" << 0 << false << "Boiler";
}

void TestTrendCsv::valuesAreTheReadmeQuerys()
{
    QFETCH(QString, calibration);
    QFETCH(int, decimals);
    QFETCH(bool, ticked);
    QFETCH(QString, header);
    // Record n reads n - 1 on channel 1.
    const TrendLog log(0,
                       {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                       "FROM n WHERE i < 255) INSERT INTO daq SELECT i + 1, "
                                       "'2026-12-22 14:00:00.000', i, 1, 2, 3, 4, 5, 6, 7 FROM n"),
                        QStringLiteral("INSERT INTO channel_settings VALUES (1, 1, 'Boiler', "
                                       "'V', %1, %2, NULL, NULL, %3)")
                            .arg(calibration)
                            .arg(decimals)
                            .arg(ticked ? 1 : 0)});
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));
    QProcess trend;
    trend.start(trendProgram(), {QStringLiteral("--csv"), csvPath, log.path});
    QVERIFY(trend.waitForFinished(60000));
    QVERIFY2(trend.exitCode() == 0, trend.readAllStandardError().constData());
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 1 + 256 + 1);
    const QStringList headers = lines.front().split(u',');
    const qsizetype column = headers.indexOf(header);
    QVERIFY2(column >= 0, qPrintable(lines.front()));
    // The count stays beside a value, and is the value of an uncalibrated channel.
    QCOMPARE(headers.count(u"Sensor 1"), header.endsWith(u')') ? 1 : 0);

    QStringList values;
    for (const QString &line : lines.mid(1, 256))
        values << line.split(u',').value(column);
    const QStringList expected = readmeValues(log.path, decimals);
    QCOMPARE(expected.size(), 256);
    for (int raw = 0; raw < 256; ++raw)
        QVERIFY2(values[raw] == expected[raw], qPrintable(QStringLiteral("raw %1: CSV \"%2\", "
                                                                         "README's query \"%3\"")
                                                              .arg(raw)
                                                              .arg(values[raw], expected[raw])));
    QCOMPARE(values.count(QString()), ticked ? 0 : 256);
}

QTEST_GUILESS_MAIN(TestTrendCsv)
#include "tst_trendcsv.moc"
