/*
 * Feeds AlarmMonitor with receipts, port changes and acknowledgements at chosen times and compares
 * the alarm events it signals with those expected. Scripts are plain text: settingsOf() turns one
 * string into channel settings, timeAt() turns seconds into times, and textOf() turns each event
 * back into a line that can be compared. No clock is involved, since each call carries its own
 * time, so a test of many seconds runs at once. Further tests check how many ended alarms are
 * kept, and that events attached to log records arrive as rows of the alarms table.
 */
#include "session/alarmmonitor.h"

#include "logging/alarmtable.h"
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/logprobe.h"
#include "tests/support/writerjob.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The alarm monitor on scripts of receipts at chosen times, against the events expected.
class TestAlarmMonitor : public QObject
{
    Q_OBJECT

private slots:
    void shouldTellTheAlarmsOfAScriptOfReceipts_data();
    void shouldTellTheAlarmsOfAScriptOfReceipts();
    void shouldKeepActiveAlarmsAndTheLatestEndedOnes();
    void shouldWriteTheAlarmsOfAScriptAsRowsOfTheLog();
};

namespace {
// Second 0 of the scripts; timeAt() and secondsOf() both count from it, so a time in a step comes
// back as the same number in an event.
const QDateTime origin(QDate(2027, 1, 4), QTime(8, 0));

QDateTime timeAt(const QString &seconds)
{
    return origin.addMSecs(qint64(seconds.toDouble() * 1000));
}

QString secondsOf(const QDateTime &at)
{
    // The default format drops trailing zeros: 4000 ms gives "4" and 1500 ms "1.5", as the
    // expected lines write them.
    return QString::number(origin.msecsTo(at) / 1000.0);
}

// "1:high=200,deadband=5;2:stale=3": channels by their screen numbers.
ChannelSettingsSet settingsOf(const QString &text)
{
    // Starts from the defaults, so fields not named keep theirs. An empty text gives the plain
    // defaults; the empty part has to be skipped for that, as it has no fields to index.
    ChannelSettingsSet set = defaultChannelSettings();
    for (const QString &channelText : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList numberAndFields = channelText.split(u':');
        ChannelSettings &one = set[Channel::ofScreenNumber(numberAndFields[0].toInt())];
        for (const QString &field : numberAndFields[1].split(u',')) {
            // "percent" has no "=", so the second part is fetched with value(), which gives an
            // empty string, and so 0, where an index would be out of range.
            const QStringList pair = field.split(u'=');
            const double value = pair.value(1).toDouble();
            if (pair[0] == u"low")
                one.lowLimit = value;
            else if (pair[0] == u"high")
                one.highLimit = value;
            else if (pair[0] == u"deadband")
                one.deadband = value;
            else if (pair[0] == u"delay")
                one.delaySeconds = value;
            else if (pair[0] == u"stale")
                one.staleSeconds = value;
            else if (pair[0] == u"percent") { // raw 0..255 shown as 0..100.0
                // Raw 127 becomes 49.8 and raw 128 becomes 50.2, one on either side of a limit of
                // 50.
                one.calibration = Calibration{0, 0, 255, 100};
                one.decimals = 1;
            }
        }
    }
    return set;
}

// "high 1 start 1 @1 210": kind, channel ("-" for the port), change, the start's and the
// step's seconds, the value ("-" for none).
QString textOf(const AlarmEvent &event)
{
    // Indexed by the number of the enumerator, so the order here must follow that of the event's
    // change type.
    static const char *const changes[] = {"start", "end", "ack"};
    return QStringLiteral("%1 %2 %3 %4 @%5 %6")
        .arg(AlarmEvent::kindName(event.kind),
             event.channel ? QString::number(event.channel->screenNumber()) : QStringLiteral("-"),
             QLatin1String(changes[int(event.change)]), secondsOf(event.startedAt),
             secondsOf(event.at),
             event.value ? QString::number(*event.value, 'g', 4) : QStringLiteral("-"));
}
} // namespace

void TestAlarmMonitor::shouldTellTheAlarmsOfAScriptOfReceipts_data()
{
    // Each step: "<seconds> <what>", what being "v <channel> <raw>" (a value received),
    // "sel" (a selector alone), "started", "stopped", "lost", "back", "ack" (the latest alarm
    // is acknowledged) or "tick <channels>" (the ticked channels from then on).
    QTest::addColumn<QString>("settings");
    // Two more forms are in use: "<seconds> settings" puts all channels back to the defaults, and
    // "tick" may stand with or without a time. With one, the monitor is told at once; without, it
    // sees the ticks at its next receipt.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // 201 is still above the limit; 200 ends the alarm. The end carries the extreme, 230, not the
    // value that ended it.
    QTest::newRow("above the high limit, back at it")
        << "1:high=200"
        << QStringList{"0 v 1 150", "1 v 1 210", "2 v 1 230", "3 v 1 201", "4 v 1 200", "5 v 1 199"}
        << QStringList{"high 1 start 1 @1 210", "high 1 end 1 @4 230"};
    QTest::newRow("below the low limit, its extreme the lowest")
        << "3:low=10" << QStringList{"0 v 3 20", "1 v 3 5", "2 v 3 3", "3 v 3 8", "4 v 3 10"}
        << QStringList{"low 3 start 1 @1 5", "low 3 end 1 @4 3"};
    QTest::newRow("a value on the limit is none")
        << "1:low=10,high=200" << QStringList{"0 v 1 10", "1 v 1 200"} << QStringList{};
    // The alarm ends only at 200 - 5 = 195, so 196 keeps it going and 202 merely raises its
    // extreme. The 201 at second 5 is then a new alarm.
    QTest::newRow("a wavering value keeps one alarm within the deadband")
        << "1:high=200,deadband=5"
        << QStringList{"0 v 1 150", "1 v 1 201", "2 v 1 196", "3 v 1 202", "4 v 1 195", "5 v 1 201"}
        << QStringList{"high 1 start 1 @1 201", "high 1 end 1 @4 202", "high 1 start 5 @5 201"};
    // Here the end is at 10 + 2 = 12, so 11 is not enough.
    QTest::newRow("the low deadband lies above the low limit")
        << "1:low=10,deadband=2" << QStringList{"0 v 1 9", "1 v 1 11", "2 v 1 12"}
        << QStringList{"low 1 start 0 @0 9", "low 1 end 0 @2 9"};
    // The return at 1.5 discards the first excursion. The second counts from 2: at 3.9 only 1.9 s
    // have passed, at 4 the full 2 s. The start has the value of that moment, 212, while the
    // extreme includes the 215 met during the wait.
    QTest::newRow("the delay lets a short excursion go and starts a long one late")
        << "1:high=200,delay=2" << QStringList{"0 v 1 210", "1.5 v 1 190", "2 v 1 210", "3 v 1 215",
                                               "3.9 sel",   "4 v 1 212",   "5 v 1 190"}
        << QStringList{"high 1 start 4 @4 212", "high 1 end 4 @5 215"};
    QTest::newRow("the limits apply to the value in the unit")
        << "2:percent,high=50" << QStringList{"0 v 2 127", "1 v 2 128", "2 v 2 0"}
        << QStringList{"high 2 start 1 @1 50.2", "high 2 end 1 @2 50.2"};
    // Silence counts from the start of reception and is reached at exactly 3 s, not at 2.9.
    // Channel 3 has the same setting but is unticked, so it stays quiet. Channel 2, silent since
    // 5, would be stale at 8, but it is unticked at 7.
    QTest::newRow("a ticked channel without values is stale while others come")
        << "2:stale=3;3:stale=3"
        << QStringList{"tick 1 2", "0 started", "1 v 1 1",  "2.9 v 1 1", "3 v 1 1", "4 v 1 1",
                       "5 v 2 7",  "6 v 1 1",   "7 tick 1", "8.5 v 1 1", "9 v 1 1"}
        << QStringList{"stale 2 start 3 @3 -", "stale 2 end 3 @5 -"};
    // A selector without a value is enough to make the monitor look at the time.
    QTest::newRow("unticking ends a stale alarm")
        << "2:stale=1" << QStringList{"tick 2", "0 started", "1 sel", "2 tick", "2 sel"}
        << QStringList{"stale 2 start 1 @1 -", "stale 2 end 1 @2 -"};
    // The order matters: staleness ends before the port's alarm starts. After the return at 9 the
    // count begins anew, so 11 is too early and 12 is 3 s on.
    QTest::newRow("the lost port is an alarm and ends staleness till it is back")
        << "1:high=200;2:stale=3" << QStringList{"tick 1 2", "0 started",  "3 v 1 150", "4 lost",
                                                 "9 back",   "11 v 1 150", "12 v 1 150"}
        << QStringList{"stale 2 start 3 @3 -", "stale 2 end 3 @4 -", "port - start 4 @4 -",
                       "port - end 4 @9 -", "stale 2 start 12 @12 -"};
    // The 7 s of the stop do not count: after the start at 10, second 11 is 1 s of silence and 12
    // is the 2 s needed.
    QTest::newRow("a stop ends staleness; the stale time counts from the start again")
        << "2:stale=2" << QStringList{"tick 2",     "0 started", "2 sel", "3 stopped",
                                      "10 started", "11 sel",    "12 sel"}
        << QStringList{"stale 2 start 2 @2 -", "stale 2 end 2 @3 -", "stale 2 start 12 @12 -"};
    QTest::newRow("no alarm set up: the lost port is no alarm")
        << "" << QStringList{"tick 1", "0 started", "1 v 1 255", "2 lost", "3 back", "9 sel"}
        << QStringList{};
    // The second acknowledgement, at 2, brings no event. The one at 6 reaches an alarm that ended
    // at 5, and the event names it by its start, 4.
    QTest::newRow("acknowledged once, while active or after its end")
        << "1:high=200" << QStringList{"0 v 1 210", "1 ack",     "2 ack", "3 v 1 100",
                                       "4 v 1 220", "5 v 1 100", "6 ack"}
        << QStringList{"high 1 start 0 @0 210", "high 1 ack 0 @1 -",   "high 1 end 0 @3 210",
                       "high 1 start 4 @4 220", "high 1 end 4 @5 220", "high 1 ack 4 @6 -"};
    // Channel 1's 0 lies below its limit of 10 but tells nothing, as the channel is unticked.
    QTest::newRow("an unticked channel's 0 is no reading, and unticking ends its alarm")
        << "1:low=10;2:low=10"
        << QStringList{"tick 2", "0 v 1 0", "1 v 2 5", "2 tick", "3 v 2 0"}
        << QStringList{"low 2 start 1 @1 5", "low 2 end 1 @2 5"};
    // New settings signal nothing by themselves; the alarm ends at the next receipt, at 2,
    // although the value is still 210.
    QTest::newRow("a limit taken away ends its alarm")
        << "1:high=200" << QStringList{"0 v 1 210", "1 settings", "2 v 1 210"}
        << QStringList{"high 1 start 0 @0 210", "high 1 end 0 @2 210"};
}

void TestAlarmMonitor::shouldTellTheAlarmsOfAScriptOfReceipts()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    AlarmMonitor monitor;
    monitor.setChannelSettings(settingsOf(settings));
    QStringList told;
    // Connected before the first step, so that no event is missed; the list holds them in the
    // order of their signals.
    connect(&monitor, &AlarmMonitor::alarmChanged, this,
            [&told](const AlarmEvent &event) { told << textOf(event); });
    // Kept through the whole script: each receipt passes the last value of every channel and names
    // the one that is new.
    Readings readings;
    // Every channel is ticked until a step says otherwise.
    AlarmMonitor::Ticks ticked;
    ticked.fill(true);
    for (const QString &step : steps) {
        QStringList words = step.split(u' ');
        // A tick without a time has no moment to tell the monitor, so it is handled before the
        // first word is read as seconds.
        if (words[0] == u"tick") {
            ticked = {};
            for (const QString &number : words.mid(1))
                ticked[Channel::ofScreenNumber(number.toInt())] = true;
            continue;
        }
        const QDateTime at = timeAt(words[0]);
        const QString what = words[1];
        if (what == u"v") {
            const Channel channel = Channel::ofScreenNumber(words[2].toInt());
            readings[channel] = words[3];
            monitor.take(at, readings, channel, ticked);
        } else if (what == u"sel") {
            // No channel is named: a receipt that brings no value but still moves the time on.
            monitor.take(at, readings, std::nullopt, ticked);
        } else if (what == u"tick") {
            ticked = {};
            for (const QString &number : words.mid(2))
                ticked[Channel::ofScreenNumber(number.toInt())] = true;
            monitor.take(at, readings, std::nullopt, ticked);
        } else if (what == u"started") {
            monitor.receptionStarted(at);
        } else if (what == u"stopped") {
            monitor.receptionStopped(at);
        } else if (what == u"lost") {
            monitor.portLost(at);
        } else if (what == u"back") {
            monitor.portBack(at);
        } else if (what == u"ack") {
            // The latest to start.
            const Alarm latest =
                monitor.active().empty() ? monitor.ended().back() : monitor.active().back();
            // The alarm was copied out of the monitor's list, so it stays whole whatever the call
            // does to that list.
            monitor.acknowledge(latest, at);
        } else if (what == u"settings") {
            monitor.setChannelSettings(defaultChannelSettings());
        } else {
            // A mistyped step fails the row instead of being passed over.
            QFAIL(qPrintable(step));
        }
    }
    QCOMPARE(told, expected);

    // What the monitor keeps is what its events tell.
    for (const Alarm &alarm : monitor.active())
        QVERIFY(alarm.isActive());
    for (const Alarm &alarm : monitor.ended())
        QVERIFY(!alarm.isActive());
}

void TestAlarmMonitor::shouldKeepActiveAlarmsAndTheLatestEndedOnes()
{
    AlarmMonitor monitor;
    monitor.setChannelSettings(settingsOf(QStringLiteral("1:high=200;2:high=200")));
    Readings readings;
    // Channel 2 stays in alarm throughout.
    readings[Channel::ofScreenNumber(2)] = QStringLiteral("250");
    // Channel 2 is never named as the one received; its value standing in the readings is enough
    // to raise its alarm.
    QDateTime at = origin;
    AlarmMonitor::Ticks ticked;
    ticked.fill(true);
    // Ten more alarms than are kept, so that the oldest have to go.
    const qint64 cycles = AlarmMonitor::historyKept + 10;
    for (qint64 cycle = 0; cycle < cycles; ++cycle) {
        readings[Channel::ofScreenNumber(1)] = QStringLiteral("210");
        // Each cycle takes two seconds: cycle c, from 0, starts its alarm at second 2c + 1 and
        // ends it at 2c + 2.
        monitor.take(at = at.addSecs(1), readings, Channel::ofScreenNumber(1), ticked);
        readings[Channel::ofScreenNumber(1)] = QStringLiteral("100");
        monitor.take(at = at.addSecs(1), readings, Channel::ofScreenNumber(1), ticked);
    }
    QCOMPARE(monitor.active().size(), 1);
    QCOMPARE(monitor.active().front().channel, std::optional<Channel>(Channel::ofScreenNumber(2)));
    // The ended ones are the latest, in their order.
    const std::deque<Alarm> &ended = monitor.ended();
    // The limit counts ended alarms only; channel 2's, older than all of them, is still among the
    // active.
    QCOMPARE(ended.size(), AlarmMonitor::historyKept);
    QCOMPARE(ended.back().endedAt, at);
    // The first ten, cycles 0 to 9, have been dropped, so the oldest one left is cycle 10, started
    // at second 21.
    QCOMPARE(ended.front().startedAt,
             origin.addSecs(2 * (cycles - qint64(AlarmMonitor::historyKept)) + 1));
}

void TestAlarmMonitor::shouldWriteTheAlarmsOfAScriptAsRowsOfTheLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path, &error), qPrintable(error));
    LogWriter writer(path);
    // The alarm rows come from this companion, so it is in place before the log is opened and the
    // first record added.
    writer.addCompanion(std::make_shared<AlarmTable::Companion>());
    QVERIFY(runWriterJob(writer, &LogWriter::requestOpen, LogWriter::Job::Open));

    // As the session does it: each receipt a record, carrying the steps since the one before.
    AlarmMonitor monitor;
    monitor.setChannelSettings(
        settingsOf(QStringLiteral("1:high=200,deadband=5,delay=1;2:stale=3")));
    // Events gather here between receipts and leave with the next record.
    std::vector<AlarmEvent> steps;
    connect(&monitor, &AlarmMonitor::alarmChanged, this,
            [&steps](const AlarmEvent &event) { steps.push_back(event); });
    Readings readings;
    AlarmMonitor::Ticks ticked{};
    ticked[Channel::ofScreenNumber(1)] = ticked[Channel::ofScreenNumber(2)] = true;
    qint64 serial = 0;
    // The monitor takes the receipt before the record is made, so an alarm that this value starts
    // goes into the same record and gets its serial. Emptying the list by the exchange keeps an
    // event from going out twice; a record without events has no list at all.
    const auto receive = [&](const char *seconds, Channel channel, const char *raw) {
        const QDateTime at = timeAt(QLatin1String(seconds));
        readings[channel] = QLatin1String(raw);
        monitor.take(at, readings, channel, ticked);
        LogRecord record{QString::number(++serial), at, readings};
        if (!steps.empty())
            record.alarmEvents =
                std::make_shared<const std::vector<AlarmEvent>>(std::exchange(steps, {}));
        writer.addRecs({std::move(record)});
    };
    // Channel 2's silence counts from here, which makes it stale at second 3.
    monitor.receptionStarted(timeAt("0"));
    receive("0", Channel::ofScreenNumber(1), "150");
    receive("1", Channel::ofScreenNumber(1), "210"); // beyond from here
    receive("1.5", Channel::ofScreenNumber(1), "202");
    receive("2", Channel::ofScreenNumber(1), "215"); // 4: a second beyond, the alarm starts
    receive("3", Channel::ofScreenNumber(1), "198"); // 5: not back by the deadband; channel 2 stale
    // The first active alarm is channel 1's, started at 2, before channel 2 went stale at 3. No
    // receipt comes with the acknowledgement, so it waits for the record of second 4 and gets
    // serial 6.
    monitor.acknowledge(monitor.active().front(), timeAt("3.5"));
    receive("4", Channel::ofScreenNumber(1), "190"); // 6: back by the deadband
    monitor.portLost(timeAt("5"));
    monitor.portBack(timeAt("8"));
    // 7: takes the port's loss and return, and staleness's end
    receive("9", Channel::ofScreenNumber(2), "7");
    // The probe opens the log by its path, so the rows have to be committed before it looks.
    QVERIFY(writer.commitWaiting());

    // Each column that may be NULL is replaced by "-": in SQL, joining with a NULL gives NULL, and
    // group_concat would leave the whole row out. The substr from 12 drops the date and its
    // separator, eleven characters.
    const QString rows =
        LogProbe(path)
            .scalar(QStringLiteral(
                "SELECT group_concat(line, '|') FROM (SELECT kind || ' ' || coalesce(channel, "
                "'-') || ' ' || substr(started, 12) || ' ' || start_serial || ' ' || "
                "coalesce(start_value, '-') || ' ' || coalesce(substr(ended, 12), '-') || ' ' || "
                "coalesce(end_serial, '-') || ' ' || coalesce(extreme, '-') || ' ' || "
                "coalesce(substr(acknowledged, 12), '-') || ' ' || coalesce(ack_serial, '-') "
                "AS line FROM alarms ORDER BY rowid)"))
            .toString();
    // The times are those of the events, the serials those of the records that carried them.
    // Staleness ended and the port was lost at 5, and the port came back at 8, yet all three have
    // serial 7, the next receipt. Alarms without a value have neither start value nor extreme.
    QCOMPARE(rows.split(u'|'),
             (QStringList{"high 1 08:00:02.000 4 215.0 08:00:04.000 6 215.0 08:00:03.500 6",
                          "stale 2 08:00:03.000 5 - 08:00:05.000 7 - - -",
                          "port - 08:00:05.000 7 - 08:00:08.000 7 - - -"}));
}

QTEST_GUILESS_MAIN(TestAlarmMonitor)
#include "tst_alarmmonitor.moc"
