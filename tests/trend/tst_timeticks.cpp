// The time axis's ticks: round times of the clock for every span from a second to a month,
// the date where the day changes, and daylight saving's repeated and skipped hours.
#include "trend/timeticks.h"

#include <QDateTime>
#include <QtTest>

class TestTimeTicks : public QObject
{
    Q_OBJECT

private slots:
    void fallOnRoundTimes_data();
    void fallOnRoundTimes();
    void keepToTheClockAcrossDaylightSaving();
};

void TestTimeTicks::fallOnRoundTimes_data()
{
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<QString>("secondLabel");

    // From 2026-12-22 23:13:49.527 UTC, at most eight ticks.
    constexpr qint64 s = 1000;
    constexpr qint64 min = 60 * s;
    constexpr qint64 h = 60 * min;
    constexpr qint64 d = 24 * h;
    QTest::newRow("1 s") << s << qint64(200) << "2026-12-22 23:13:49.600"
                         << "23:13:49.800";
    QTest::newRow("10 s") << 10 * s << 2 * s << "2026-12-22 23:13:50"
                          << "23:13:52";
    QTest::newRow("1 min") << min << 10 * s << "2026-12-22 23:13:50"
                           << "23:14:00";
    QTest::newRow("5 min") << 5 * min << min << "2026-12-22 23:14"
                           << "23:15";
    QTest::newRow("1 h") << h << 10 * min << "2026-12-22 23:20"
                         << "23:30";
    QTest::newRow("over midnight") << 2 * h << 30 * min << "2026-12-22 23:30"
                                   << "2026-12-23 00:00";
    QTest::newRow("6 h") << 6 * h << h << "2026-12-23 00:00"
                         << "01:00";
    QTest::newRow("1 day") << d << 6 * h << "2026-12-23 00:00"
                           << "06:00";
    QTest::newRow("2 days") << 2 * d << 12 * h << "2026-12-23 00:00"
                            << "12:00";
    QTest::newRow("1 week") << 7 * d << d << "2026-12-23"
                            << "2026-12-24";
    // Weeks counted from the epoch's first day, the same in any span.
    QTest::newRow("30 days") << 30 * d << 7 * d << "2026-12-28"
                             << "2027-01-04";
}

void TestTimeTicks::fallOnRoundTimes()
{
    QFETCH(qint64, spanMs);
    QFETCH(qint64, stepMs);
    QFETCH(QString, firstLabel);
    QFETCH(QString, secondLabel);
    constexpr int most = 8;
    const qint64 from =
        QDateTime(QDate(2026, 12, 22), QTime(23, 13, 49, 527), Qt::UTC).toMSecsSinceEpoch();
    const QList<TimeTick> ticks = timeTicks(from, from + spanMs, most, QTimeZone::utc());

    QVERIFY(ticks.size() >= 2);
    QVERIFY(ticks.size() <= most);
    QCOMPARE(ticks[0].label, firstLabel);
    QCOMPARE(ticks[1].label, secondLabel);
    QDate date;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ticks[i].msecs, QTimeZone::utc());
        QVERIFY(ticks[i].msecs >= from && ticks[i].msecs <= from + spanMs);
        if (i > 0)
            QCOMPARE(ticks[i].msecs - ticks[i - 1].msecs, stepMs);
        // The step is the smallest that gives no more ticks than asked.
        QVERIFY(ticks.last().msecs + stepMs > from + spanMs || ticks.size() == most);
        // The date is written at the first tick and where the day changes, and only there.
        const bool dated = ticks[i].label.startsWith(at.date().toString(Qt::ISODate));
        QCOMPARE(dated, stepMs >= 24 * 3'600'000 || at.date() != date);
        date = at.date();
    }
}

void TestTimeTicks::keepToTheClockAcrossDaylightSaving()
{
    const QTimeZone berlin("Europe/Berlin");
    QVERIFY(berlin.isValid());
    // 2026-10-25: the clock goes back from 03:00 to 02:00; 2026-03-29 forward from 02:00.
    const auto localMs = [&](QDate date, int hour) {
        return QDateTime(date, QTime(hour, 0), berlin).toMSecsSinceEpoch();
    };
    QStringList back;
    for (const TimeTick &tick :
         timeTicks(localMs({2026, 10, 25}, 0), localMs({2026, 10, 25}, 6), 8, berlin))
        back << tick.label;
    // Seven hours of the day in six of the clock: each round hour ticked once, none twice.
    QCOMPARE(back, QStringList(
                       {"2026-10-25 00:00", "01:00", "02:00", "03:00", "04:00", "05:00", "06:00"}));
    QStringList forward;
    for (const TimeTick &tick :
         timeTicks(localMs({2026, 3, 29}, 0), localMs({2026, 3, 29}, 6), 8, berlin))
        forward << tick.label;
    QCOMPARE(forward,
             QStringList({"2026-03-29 00:00", "01:00", "03:00", "04:00", "05:00", "06:00"}));
}

QTEST_GUILESS_MAIN(TestTimeTicks)
#include "tst_timeticks.moc"
