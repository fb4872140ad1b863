// One channel's settings: the text and the alarm that a raw reading shows under them.
#include "logging/channelsettings.h"

#include <QtTest>

#include <optional>

namespace {
ChannelSettings calibrated(Calibration line, int decimals)
{
    ChannelSettings settings = ChannelSettings::defaults(Channel::ofScreenNumber(1));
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
    void shouldRoundAsPeopleRead_data();
    void shouldRoundAsPeopleRead();
    void shouldShowNoReadingOfUntickedChannel();
};

void TestChannelSettings::shouldShowRawCountUnderDefaults()
{
    const ChannelSettingsSet set = defaultChannelSettings();
    QCOMPARE(set[Channel::ofScreenNumber(1)].name, QStringLiteral("Sensor 1"));
    QCOMPARE(set[Channel::ofScreenNumber(8)].name, QStringLiteral("Sensor 8"));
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
    QTest::newRow("none, raw 0") << ChannelSettings::defaults(Channel::ofScreenNumber(3)) << "0"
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
    ChannelSettings highOnly = ChannelSettings::defaults(Channel::ofScreenNumber(2));
    highOnly.highLimit = 200; // in raw counts, with no calibration
    QTest::newRow("high only, low raw") << highOnly << "0" << false;
    QTest::newRow("high only, above") << highOnly << "201" << true;
    // The limit compares what the operator sees: a shown 20 is not below 20.
    ChannelSettings shownAtLimit = calibrated({0, 0, 1000, 1000}, 0);
    shownAtLimit.lowLimit = 20;
    shownAtLimit.highLimit = 30;
    QTest::newRow("shows the low limit") << shownAtLimit << "19.6" << false;
    QTest::newRow("shows below the low limit") << shownAtLimit << "19.4" << true;
    QTest::newRow("shows the high limit") << shownAtLimit << "30.4" << false;
    QTest::newRow("shows above the high limit") << shownAtLimit << "30.5" << true;
}

void TestChannelSettings::shouldAlarmBeyondEitherLimitOnly()
{
    QFETCH(ChannelSettings, settings);
    QFETCH(QString, raw);
    QTEST(settings.isBeyondLimits(raw), "alarm");
}

void TestChannelSettings::shouldRoundAsPeopleRead_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // 0.105 is stored as 0.10499999999999999611: read to 15 digits, it is the half it looks.
    QTest::newRow("a half one ulp below") << 105 * (1.0 / 1000) << 2 << "0.11";
    QTest::newRow("a half, up") << 2.5 << 0 << "3";
    QTest::newRow("a half below zero, away from it") << -2.5 << 0 << "-3";
    QTest::newRow("-73.15 as computed") << -73.14999999999998 << 1 << "-73.2";
    QTest::newRow("just below a half") << 0.1049999 << 2 << "0.10";
    QTest::newRow("carried into a new digit") << 9.995 << 2 << "10.00";
    QTest::newRow("carried from nothing") << 0.6 << 0 << "1";
    QTest::newRow("rounds to nothing, no sign") << -0.04 << 1 << "0.0";
    QTest::newRow("far below the decimals") << 1e-20 << 6 << "0.000000";
    QTest::newRow("zero") << 0.0 << 3 << "0.000";
    QTest::newRow("beyond 15 digits") << 123456789012345678.0 << 1 << "123456789012346000.0";
    QTest::newRow("six decimals") << -1.2345675 << 6 << "-1.234568";
    QTest::newRow("huge") << 1e20 << 0 << "100000000000000000000";
}

void TestChannelSettings::shouldRoundAsPeopleRead()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QTEST(roundedText(value, decimals), "text");
}

void TestChannelSettings::shouldShowNoReadingOfUntickedChannel()
{
    ChannelSettings calibratedOne = calibrated({0, -50, 255, 100}, 1);
    calibratedOne.lowLimit = 0;
    calibratedOne.ticked = false;
    ChannelSettings rawOne = ChannelSettings::defaults(Channel::ofScreenNumber(2));
    rawOne.lowLimit = 10;
    rawOne.ticked = false;
    // Calibrated, its stored 0 would show -50.0 in red; uncalibrated, it keeps its "0".
    QCOMPARE(calibratedOne.shownText("0"), QString());
    QCOMPARE(rawOne.shownText("0"), QStringLiteral("0"));
    for (const ChannelSettings &settings : {calibratedOne, rawOne}) {
        QVERIFY(!settings.isReading("0"));
        QVERIFY(!settings.shownValue("0"));
        QVERIFY(!settings.isBeyondLimits("0"));
    }
    calibratedOne.ticked = true;
    QVERIFY(calibratedOne.isReading("0"));
    QCOMPARE(calibratedOne.shownValue("0"), std::optional(-50.0));
}

QTEST_GUILESS_MAIN(TestChannelSettings)
#include "tst_channelsettings.moc"
