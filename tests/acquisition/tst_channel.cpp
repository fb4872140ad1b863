/*
 * Checks that a channel reached by its selector byte, index, screen number or log field is the
 * same one, and that near misses of a selector or field give no channel. Two of the tests run once
 * for each row of a table of refused input, another for each of the eight channels. The last two
 * cover the order in which channels are listed and the lookup of values stored by index.
 */
#include "acquisition/channel.h"

#include <QtTest>

#include <set>

// The numbers a channel goes by, from the wire's selector to the log's field, and the one order
// in which the program shows them.
class TestChannel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data, so the two must be
    // renamed together.
    void shouldBeOneChannelByEveryNumberItGoesBy_data();
    void shouldBeOneChannelByEveryNumberItGoesBy();
    void shouldTakeNoOtherByteForASelector_data();
    void shouldTakeNoOtherByteForASelector();
    void shouldTakeNoOtherFieldForAChannel_data();
    void shouldTakeNoOtherFieldForAChannel();
    void shouldShowChannelsFromSensor1ToSensor8();
    void shouldFindValuesListedByIndexUnderTheirChannel();
};

// Only the row of selector 0 has an index that differs from its screen number, 0 against 8, so it
// is the one that catches a mix-up of the two.
void TestChannel::shouldBeOneChannelByEveryNumberItGoesBy_data()
{
    QTest::addColumn<char>("selector");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("screenNumber");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");

    // "0" selects the channel captioned 8, which the first field does not hold.
    // clang-format off
    QTest::newRow("selector 0") << '0' << 0 << 8 << "Sensor8" << "Sensor 8";
    // Field and name are alike only here; the other fields have no blank, so returning the name
    // for the field would fail in their rows.
    QTest::newRow("selector 1") << '1' << 1 << 1 << "Sensor 1" << "Sensor 1";
    QTest::newRow("selector 2") << '2' << 2 << 2 << "Sensor2" << "Sensor 2";
    QTest::newRow("selector 3") << '3' << 3 << 3 << "Sensor3" << "Sensor 3";
    QTest::newRow("selector 4") << '4' << 4 << 4 << "Sensor4" << "Sensor 4";
    QTest::newRow("selector 5") << '5' << 5 << 5 << "Sensor5" << "Sensor 5";
    QTest::newRow("selector 6") << '6' << 6 << 6 << "Sensor6" << "Sensor 6";
    QTest::newRow("selector 7") << '7' << 7 << 7 << "Sensor7" << "Sensor 7";
    // clang-format on
}

void TestChannel::shouldBeOneChannelByEveryNumberItGoesBy()
{
    QFETCH(char, selector);
    QFETCH(int, index);
    QFETCH(int, screenNumber);
    QFETCH(QString, field);
    QFETCH(QString, name);

    const std::optional<Channel> selected = Channel::ofSelector(selector);
    // Ends the test here when there is no channel, before the optional is dereferenced below.
    QVERIFY(selected);
    QCOMPARE(Channel::ofIndex(index), *selected);
    QCOMPARE(Channel::ofScreenNumber(screenNumber), *selected);
    QCOMPARE(Channel::ofField(field), selected);

    // The way back: the channel must give each number and text that it was found by, and its
    // default name.
    QCOMPARE(selected->selector(), selector);
    QCOMPARE(selected->index(), index);
    QCOMPARE(selected->screenNumber(), screenNumber);
    QCOMPARE(selected->fieldName(), field);
    QCOMPARE(selected->defaultName(), name);
}

void TestChannel::shouldTakeNoOtherByteForASelector_data()
{
    QTest::addColumn<char>("byte");
    QTest::newRow("the digit 8") << '8';
    QTest::newRow("the digit 9") << '9';
    QTest::newRow("just below 0") << '/';
    // Tells the byte 0 from the digit '0', which is code 48 and does select a channel.
    QTest::newRow("zero byte") << '\0';
    QTest::newRow("a letter") << 'a';
    // Above 127 a char is negative here: no wrap may make it a digit.
    QTest::newRow("byte 176") << char(176);
    QTest::newRow("byte 255") << char(255);
}

void TestChannel::shouldTakeNoOtherByteForASelector()
{
    QFETCH(char, byte);
    QCOMPARE(Channel::ofSelector(byte), std::nullopt);
}

void TestChannel::shouldTakeNoOtherFieldForAChannel_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("Serial") << "Serial";
    QTest::newRow("Date/Time") << "Date/Time";
    // Only the first field has a blank before its digit.
    QTest::newRow("first without its blank") << "Sensor1";
    QTest::newRow("another with a blank") << "Sensor 2";
    QTest::newRow("another case") << "sensor2";
    QTest::newRow("a ninth") << "Sensor9";
    QTest::newRow("empty") << "";
}

void TestChannel::shouldTakeNoOtherFieldForAChannel()
{
    QFETCH(QString, field);
    QCOMPARE(Channel::ofField(field), std::nullopt);
}

// Screen numbers are compared as a list, because their order matters; indexes go into a set,
// because theirs runs 1 to 7 and then 0. Eight numbers and eight distinct indexes together show
// that no channel comes twice.
void TestChannel::shouldShowChannelsFromSensor1ToSensor8()
{
    QList<int> numbers;
    std::set<int> indexes;
    for (Channel channel : Channel::all()) {
        numbers << channel.screenNumber();
        indexes.insert(channel.index());
    }
    QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(indexes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

void TestChannel::shouldFindValuesListedByIndexUnderTheirChannel()
{
    // Listed as the wire numbers the channels: first the one of "0", "Sensor 8".
    PerChannel<QString> readings{"80", "10", "20", "30", "40", "50", "60", "70"};
    QCOMPARE(readings[Channel::ofScreenNumber(8)], QStringLiteral("80"));
    QCOMPARE(readings[Channel::ofScreenNumber(1)], QStringLiteral("10"));
    // Written by screen number and read back by selector, so both must lead to the same entry; the
    // check of channel 6 shows that its neighbour kept its value.
    readings[Channel::ofScreenNumber(7)] = QStringLiteral("77");
    QCOMPARE(readings[*Channel::ofSelector('7')], QStringLiteral("77"));
    QCOMPARE(readings[Channel::ofScreenNumber(6)], QStringLiteral("60"));

    const PerChannel<bool> ticked = PerChannel<bool>::filled(true);
    for (Channel channel : Channel::all())
        QVERIFY(ticked[channel]);
}

QTEST_GUILESS_MAIN(TestChannel)
#include "tst_channel.moc"
