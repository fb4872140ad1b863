// One channel's settings: the text and the alarm that a raw reading shows under them.
#include "logging/channelsettings.h"

#include <QtTest>

#include <optional>

namespace {
ChannelSettings calibrated(Calibration line, int decimals)
{
    ChannelSettings settings = ChannelSettings::defaults(1);
    settings.calibration = line;
    settings.decimals = decimals;
    return settings;
}
} // namespace

class TestChannelSettings : public QObject
{
    Q_OBJECT
private slots:
    void shouldShowRawCountUnderDefaults();
    void shouldShowCalibratedText_data();
    void shouldShowCalibratedText();
    void shouldAlarmBeyondEitherLimitOnly_data();
    void shouldAlarmBeyondEitherLimitOnly();
};

void TestChannelSettings::shouldShowRawCountUnderDefaults()
{
    const ChannelSettingsSet set = defaultChannelSettings();
    QCOMPARE(set[1].name, QStringLiteral("Sensor 1"));
    QCOMPARE(set[0].name, QStringLiteral("Sensor 8"));
    for (const ChannelSettings &settings : set) {
        QCOMPARE(settings.unit, QStringLiteral("°C"));
        QVERIFY(!settings.calibration);
        for (const QString raw : {"", "0", "150", "255"}) {
            QCOMPARE(settings.shownText(raw), raw);
            QVERIFY(!settings.isBeyondLimits(raw));
        }
    }
}

void TestChannelSettings::shouldShowCalibratedText_data()
{
    QTest::addColumn<ChannelSettings>("settings");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");

    // An LM335 on a 0 to 5 V range: 10 mV a kelvin, so 255 counts span 500 K.
    const ChannelSettings lm335 = calibrated({0, -273.15, 255, 226.85}, 2);
    QTest::newRow("two points, raw 0") << lm335 << "0"
                                       << "-273.15";
    QTest::newRow("two points, raw 150") << lm335 << "150"
                                         << "20.97";
    QTest::newRow("two points, raw 255") << lm335 << "255"
                                         << "226.85";
    // The points need not be the ends, nor in order: the line runs on beyond them.
    const ChannelSettings reversed = calibrated({200, 0, 100, 50}, 2);
    QTest::newRow("reversed line, raw 0") << reversed << "0"
                                          << "100.00";
    QTest::newRow("reversed line, raw 255") << reversed << "255"
                                            << "-27.50";
    QTest::newRow("reversed line, on a point") << reversed << "200"
                                               << "0.00";
    QTest::newRow("no decimals") << calibrated({0, 0, 255, 100}, 0) << "128"
                                 << "50";
    QTest::newRow("rounds to zero, no sign") << calibrated({0, -0.01, 255, 100}, 1) << "0"
                                             << "0.0";
    QTest::newRow("empty stays empty") << lm335 << ""
                                       << "";
    // Two points on one raw count make no line: the raw count shows.
    QTest::newRow("no line, raw 255") << calibrated({10, 0, 10, 5}, 1) << "255"
                                      << "255";
    QTest::newRow("none, raw 0") << ChannelSettings::defaults(3) << "0"
                                 << "0";
}

void TestChannelSettings::shouldShowCalibratedText()
{
    QFETCH(ChannelSettings, settings);
    QFETCH(QString, raw);
    QTEST(settings.shownText(raw), "shown");
}

void TestChannelSettings::shouldAlarmBeyondEitherLimitOnly_data()
{
    QTest::addColumn<ChannelSettings>("settings");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("alarm");

    ChannelSettings percent = calibrated({0, 0, 255, 100}, 0);
    percent.lowLimit = 10;
    percent.highLimit = 90;
    QTest::newRow("inside") << percent << "128" << false;
    QTest::newRow("on the low limit") << percent << "25.5" << false;
    QTest::newRow("below low") << percent << "0" << true;
    QTest::newRow("above high") << percent << "255" << true;
    QTest::newRow("empty reading") << percent << "" << false;
    ChannelSettings highOnly = ChannelSettings::defaults(2);
    highOnly.highLimit = 200; // in raw counts, with no calibration
    QTest::newRow("high only, low raw") << highOnly << "0" << false;
    QTest::newRow("high only, above") << highOnly << "201" << true;
}

void TestChannelSettings::shouldAlarmBeyondEitherLimitOnly()
{
    QFETCH(ChannelSettings, settings);
    QFETCH(QString, raw);
    QTEST(settings.isBeyondLimits(raw), "alarm");
}

QTEST_GUILESS_MAIN(TestChannelSettings)
#include "tst_channelsettings.moc"
