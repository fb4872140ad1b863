// The records as the broker gets them: read from a real log in rowid order, each under the
// channel settings in force at it, its time with the zone's offset.
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "publish/outboxreader.h"
#include "tests/support/writerjob.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <vector>

namespace {
// A log at `path` holding the records, stored as the program's writer stores them.
bool writeLog(const QString &path, std::vector<LogRecord> records)
{
    // Creates the file, opens it through the writer's job, adds the records and closes. A failure
    // to create or open ends it early; after that the result of closeLog() tells whether the log
    // was written.
    QString error;
    if (!createLogFile(path, &error)) {
        qWarning().noquote() << error;
        return false;
    }
    LogWriter writer(path);
    if (!runWriterJob(writer, &LogWriter::requestOpen, LogWriter::Job::Open))
        return false;
    // The vector was taken by value, so each record can be moved out of it. They go in one by one
    // in their order, which makes the rowids follow the serials: 1, 2, 3.
    for (LogRecord &record : records)
        writer.addRecs({std::move(record)});
    return writer.closeLog();
}
} // namespace

// Both slots write a log of their own and read it back through OutboxReader; they share only the
// time zone set in initTestCase().
class TestOutboxReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldGiveEachRecordUnderTheSettingsInForceWithItsZoneOffset();
    void shouldGiveValuesAsShownAndNoneForAnUntickedChannel();
};

void TestOutboxReader::initTestCase()
{
    // Half an hour off the full hour, so that the minutes of the offset are seen.
    qputenv("TZ", "Asia/Kolkata");
    // The C library may have read the zone already, so it is told to take TZ anew. Qt Test runs
    // this slot before the tests, hence before they make a local time.
    tzset();
}

void TestOutboxReader::shouldGiveEachRecordUnderTheSettingsInForceWithItsZoneOffset()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daq.mdb"));
    std::vector<LogRecord> logged;
    {
        auto tank = std::make_shared<ChannelSettingsSet>(defaultChannelSettings());
        (*tank)[Channel::ofScreenNumber(1)].name = QStringLiteral("Tank \"A\"");
        (*tank)[Channel::ofScreenNumber(1)].unit = QStringLiteral("%");
        (*tank)[Channel::ofScreenNumber(1)].calibration = Calibration{0, 0, 200, 100};
        // Serial n comes n half seconds later: 07:07:53.625, then 54.125 and 54.625, so the
        // expected times also show that the milliseconds are kept.
        const QDateTime at(QDate(2027, 1, 4), QTime(7, 7, 53, 125));
        // Raw values 50, 100 and 150 on channel 1. Serial 2 lacks channel 8, so that one record of
        // the batch has a gap where the next has a 7.
        for (int serial = 1; serial <= 3; ++serial) {
            Readings readings;
            readings[Channel::ofScreenNumber(1)] = QString::number(50 * serial);
            if (serial != 2)
                readings[Channel::ofScreenNumber(8)] = QStringLiteral("7");
            // Only serial 3 carries settings. Serial 2 must therefore still come out under the
            // defaults, though the log already holds the new ones when it is read.
            logged.push_back({QString::number(serial), at.addMSecs(serial * 500), readings,
                              serial == 3 ? tank : nullptr});
        }
    }
    QVERIFY(writeLog(path, std::move(logged)));

    OutboxReader reader(path);
    OutboxReader::Batch batch;
    // Reading starts after rowid 1, so serial 2 is the first of the batch and two records remain.
    // The 4 comes back as the generation in the channel messages.
    QVERIFY2(reader.read(1, 10, 4, &batch), qPrintable(reader.lastError()));
    QCOMPARE(batch.records, 2);
    QCOMPARE(batch.lastSerial, 3);
    QCOMPARE(reader.lastRowid(), 3);
    // The joined records are separated by commas but have no brackets around them; these make the
    // text a valid JSON array.
    const QJsonArray records = QJsonDocument::fromJson('[' + batch.joinedRecords + ']').array();
    QCOMPARE(records.size(), 2);

    const QJsonObject second = records.at(0).toObject();
    QCOMPARE(second.value(u"serial").toInteger(), 2);
    QCOMPARE(second.value(u"time").toString(), QStringLiteral("2027-01-04T07:07:54.125+05:30"));
    // The raw array keeps eight places in channel order, with null where there was no reading, so
    // a place always tells its channel. The reading is a string in the record but a number here.
    QCOMPARE(second.value(u"raw").toArray(),
             QJsonArray({100, QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(),
                         QJsonValue(), QJsonValue()}));
    // Uncalibrated, the value equals the raw 100, and a channel without a unit gives null, not an
    // empty string.
    const QJsonObject rawFirst = second.value(u"channels").toArray().at(0).toObject();
    QCOMPARE(rawFirst,
             QJsonObject(
                 {{"channel", 1}, {"name", "Sensor 1"}, {"value", 100}, {"unit", QJsonValue()}}));

    // From serial 3 on, channel 1 is calibrated: 150 raw is 75 %.
    const QJsonObject third = records.at(1).toObject();
    // The quotes in the name must be escaped in the record, or the batch would not parse at all.
    QCOMPARE(third.value(u"time").toString(), QStringLiteral("2027-01-04T07:07:54.625+05:30"));
    QCOMPARE(third.value(u"channels").toArray().at(0).toObject(),
             QJsonObject({{"channel", 1}, {"name", "Tank \"A\""}, {"value", 75}, {"unit", "%"}}));
    // Place 7 of the array is the channel with screen number 8.
    QCOMPARE(third.value(u"channels").toArray().at(7).toObject().value(u"value").toInteger(), 7);

    // The latest of each channel that had a reading, for its retained topic.
    const QJsonObject tank =
        QJsonDocument::fromJson(batch.channelMessages[Channel::ofScreenNumber(1)]).object();
    // Channel 1 has readings in both records of the batch; its message must hold those of serial
    // 3, the later one.
    QCOMPARE(tank.value(u"generation").toInteger(), 4);
    QCOMPARE(tank.value(u"serial").toInteger(), 3);
    QCOMPARE(tank.value(u"value").toInteger(), 75);
    QCOMPARE(tank.value(u"raw").toInteger(), 150);
    // Channel 2 had no reading in the batch, so there is no message for it.
    QVERIFY(batch.channelMessages[Channel::ofScreenNumber(2)].isEmpty());
}

void TestOutboxReader::shouldGiveValuesAsShownAndNoneForAnUntickedChannel()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daq.mdb"));
    std::vector<LogRecord> logged;
    {
        auto settings = std::make_shared<ChannelSettingsSet>(defaultChannelSettings());
        // Raw 105 is 0.105, shown at two decimals as 0.11; channel 2 is unticked.
        for (const int number : {1, 2}) {
            // The calibration takes raw 0 to 1000 onto 0 to 1. The double nearest to 0.105 lies
            // just below it, so formatting it directly with two decimals would give 0.10; the
            // expected 0.11 needs the rounding of the displayed value.
            ChannelSettings &one = (*settings)[Channel::ofScreenNumber(number)];
            one.unit = QStringLiteral("V");
            one.calibration = Calibration{0, 0, 1000, 1};
            one.decimals = 2;
        }
        (*settings)[Channel::ofScreenNumber(2)].ticked = false;
        Readings readings;
        readings[Channel::ofScreenNumber(1)] = QStringLiteral("105");
        // Channel 2 has a stored reading, so the null expected below comes from its tick and not
        // from a missing value.
        readings[Channel::ofScreenNumber(2)] = QStringLiteral("0");
        logged.push_back({QStringLiteral("1"), QDateTime::currentDateTime(), readings, settings});
    }
    QVERIFY(writeLog(path, std::move(logged)));
    OutboxReader reader(path);
    OutboxReader::Batch batch;
    // Starting after rowid 0 takes the log from its first record.
    QVERIFY2(reader.read(0, 10, 1, &batch), qPrintable(reader.lastError()));
    QCOMPARE(batch.records, 1);
    // A single record needs no brackets: the joined text is one JSON object.
    const QJsonArray channels =
        QJsonDocument::fromJson(batch.joinedRecords).object().value(u"channels").toArray();
    QCOMPARE(channels.at(0).toObject().value(u"value").toDouble(), 0.11);
    // An unticked channel keeps its place and its unit; only its value is null.
    QCOMPARE(channels.at(1).toObject().value(u"value"), QJsonValue());
    QCOMPARE(channels.at(1).toObject().value(u"unit").toString(), QStringLiteral("V"));
}

QTEST_GUILESS_MAIN(TestOutboxReader)
#include "tst_outboxreader.moc"
