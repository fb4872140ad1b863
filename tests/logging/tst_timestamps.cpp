#include "logging/datetimetext.h"
#include "logging/localclock.h"

#include <QLocale>
#include <QtTest>

#include <ctime>

// The clock that stamps each record and the texts made of its readings, which both reuse
// what they worked out for the last second.
class TestTimestamps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shouldFollowTheZoneAcrossItsChanges_data();
    void shouldFollowTheZoneAcrossItsChanges();
    void shouldGiveEachReadingItsOwnTexts();

private:
    QByteArray savedZone_;
    bool hadZone_ = false;
};

void TestTimestamps::initTestCase()
{
    // Central European time with its summer time, as rules rather than a zone file, so the
    // test needs no time zone database.
    hadZone_ = qEnvironmentVariableIsSet("TZ");
    savedZone_ = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
}

void TestTimestamps::cleanupTestCase()
{
    if (hadZone_)
        qputenv("TZ", savedZone_);
    else
        qunsetenv("TZ");
    tzset();
}

void TestTimestamps::shouldFollowTheZoneAcrossItsChanges_data()
{
    QTest::addColumn<QList<qint64>>("readings"); // milliseconds since 1970, in UTC

    const auto utc = [](int month, int day, int hour, int minute, int second, int msec) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, msec), Qt::UTC)
            .toMSecsSinceEpoch();
    };
    // Summer time begins at 01:00 UTC on 29 March 2026 and ends at 01:00 UTC on 25 October.
    QTest::newRow("into summer time")
        << QList<qint64>{utc(3, 29, 0, 59, 59, 0), utc(3, 29, 0, 59, 59, 999),
                         utc(3, 29, 1, 0, 0, 0), utc(3, 29, 1, 0, 0, 1), utc(3, 29, 1, 0, 1, 500)};
    QTest::newRow("out of summer time")
        << QList<qint64>{utc(10, 25, 0, 59, 59, 998), utc(10, 25, 0, 59, 59, 999),
                         utc(10, 25, 1, 0, 0, 0), utc(10, 25, 1, 0, 0, 2)};
    QTest::newRow("back and forth within a second") << QList<qint64>{
        utc(3, 29, 1, 0, 0, 500), utc(3, 29, 0, 59, 59, 500), utc(3, 29, 1, 0, 0, 400)};
}

void TestTimestamps::shouldFollowTheZoneAcrossItsChanges()
{
    QFETCH(QList<qint64>, readings);
    LocalClock clock;
    for (const qint64 msecs : readings) {
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
        const QDateTime reading = clock.at(msecs);
        QCOMPARE(reading.toMSecsSinceEpoch(), msecs);
        QCOMPARE(reading.date(), expected.date());
        QCOMPARE(reading.time(), expected.time());
        QCOMPARE(reading.offsetFromUtc(), expected.offsetFromUtc());
    }
}

void TestTimestamps::shouldGiveEachReadingItsOwnTexts()
{
    const QLocale locale;
    const QString timeFormat =
        locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    const auto shown = [&](const QDateTime &dateTime) {
        const QString date = locale.toString(dateTime.date(), QLocale::ShortFormat);
        return dateTime.time() == QTime(0, 0)
                   ? date
                   : date + QLatin1Char(' ') + locale.toString(dateTime.time(), timeFormat);
    };

    // Readings one after the other as a clock gives them: within one second, into the next,
    // through midnight, then a day later at the same second of the day.
    const QDateTime start(QDate(2026, 12, 21), QTime(23, 59, 59, 0));
    const QList<QDateTime> readings = {
        start,
        start.addMSecs(7),
        start.addMSecs(999),
        start.addMSecs(1000),
        start.addMSecs(1001),
        start.addMSecs(2000),
        start.addDays(1).addMSecs(2000),
        start.addDays(1),
    };
    for (const QDateTime &reading : readings) {
        QCOMPARE(dateTimeText(reading), shown(reading));
        QCOMPARE(storedDateTime(reading),
                 reading.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        QCOMPARE(fromStoredDateTime(storedDateTime(reading)), reading);
    }
    QCOMPARE(dateTimeText(start.addMSecs(1000)),
             locale.toString(QDate(2026, 12, 22), QLocale::ShortFormat));
}

QTEST_GUILESS_MAIN(TestTimestamps)
#include "tst_timestamps.moc"
