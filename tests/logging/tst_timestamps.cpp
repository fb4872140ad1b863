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
    void shouldShowAStoredTimeAsTheWallClockItHolds_data();
    void shouldShowAStoredTimeAsTheWallClockItHolds();

private:
    // The locale's short date, a blank and its long time without the zone; midnight's date.
    static QString shown(const QDateTime &dateTime);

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

QString TestTimestamps::shown(const QDateTime &dateTime)
{
    const QLocale locale;
    const QString timeFormat =
        locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    const QString date = locale.toString(dateTime.date(), QLocale::ShortFormat);
    return dateTime.time() == QTime(0, 0)
               ? date
               : date + QLatin1Char(' ') + locale.toString(dateTime.time(), timeFormat);
}

void TestTimestamps::shouldGiveEachReadingItsOwnTexts()
{
    const QLocale locale;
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

void TestTimestamps::shouldShowAStoredTimeAsTheWallClockItHolds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownText");
    QTest::newRow("a reading") << "2026-12-21 23:59:59.007"
                               << shown({QDate(2026, 12, 21), QTime(23, 59, 59, 7)});
    QTest::newRow("midnight") << "2026-12-22 00:00:00.000"
                              << shown({QDate(2026, 12, 22), QTime(0, 0)});
    // Logged under another zone, or with the clock set by hand: what the log holds is shown.
    QTest::newRow("in the hour that summer time skips")
        << "2026-03-29 02:30:00.000" << shown({QDate(2026, 3, 29), QTime(2, 30), Qt::UTC});
    QTest::newRow("another program's form") << "2026-12-21T23:59:59.007"
                                            << "2026-12-21T23:59:59.007";
    QTest::newRow("the stored length, no time") << "2026-13-45 99:99:99.999"
                                                << "2026-13-45 99:99:99.999";
    QTest::newRow("a letter among the digits") << "2026-12-2x 23:59:59.007"
                                               << "2026-12-2x 23:59:59.007";
    QTest::newRow("a sign among the digits") << "2026-12-21 23:59:+9.007"
                                             << "2026-12-21 23:59:+9.007";
    QTest::newRow("other separators") << "2026/12/21 23.59.59:007"
                                      << "2026/12/21 23.59.59:007";
    QTest::newRow("a day the month has not") << "2026-02-30 12:00:00.000"
                                             << "2026-02-30 12:00:00.000";
    QTest::newRow("the last moment of a leap day")
        << "2028-02-29 23:59:59.999" << shown({QDate(2028, 2, 29), QTime(23, 59, 59, 999)});
    QTest::newRow("a date alone") << "2026-12-21"
                                  << "2026-12-21";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTimestamps::shouldShowAStoredTimeAsTheWallClockItHolds()
{
    QFETCH(QString, stored);
    QFETCH(QString, shownText);

    QCOMPARE(dateTimeTextOfStored(stored), shownText);
}

QTEST_GUILESS_MAIN(TestTimestamps)
#include "tst_timestamps.moc"
