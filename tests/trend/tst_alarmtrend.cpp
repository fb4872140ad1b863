// A log's alarms in the trend: shaded across the plot where they lasted, and written as CSV by
// daq-trend --alarms-csv.
#include "logging/alarmtable.h"
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/readmesql.h"
#include "tests/support/writerjob.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"
#include "waitforplot.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The upper bound on each wait for daq-trend or for the window's record count; a run that goes
// well ends its wait sooner.
constexpr int generousMs = 30000;
// Second 0 of the log. The record at second s has serial s + 1, so second 100 is 08:01:40 with
// serial 101.
const QDateTime origin(QDate(2027, 1, 4), QTime(8, 0));

// Both times are seconds after origin. A port event passes no channel, and a step given no value
// leaves its field empty in the outputs.
AlarmEvent step(AlarmEvent::Kind kind, AlarmEvent::Change change, std::optional<Channel> channel,
                int startedSecond, int atSecond, std::optional<double> value = std::nullopt)
{
    return {kind, change, channel, origin.addSecs(startedSecond), origin.addSecs(atSecond), value};
}

// Whether the pixel is white under a shade of the colour: its red and green against its blue.
bool shadedRed(QColor pixel)
{
    // The margins keep white out: at 255, 255, 255 red does not exceed blue by 25. A pixel of 255,
    // 200, 200 passes.
    return pixel.red() > pixel.blue() + 25 && pixel.green() < pixel.red() - 25;
}
bool shadedAmber(QColor pixel)
{
    // Green has to stand clear of blue yet stay near red, as in 255, 235, 200; a red shade whose
    // green equals its blue fails on the second condition.
    return pixel.red() > pixel.blue() + 25 && pixel.green() > pixel.blue() + 15 &&
           pixel.green() > pixel.red() - 40;
}
bool white(QColor pixel)
{
    return pixel.red() > 245 && pixel.green() > 245 && pixel.blue() > 245;
}
} // namespace

// The tests share one log, written once before the first of them and only read after that. One
// looks at the painted window, two run daq-trend as a program, and the last queries the file
// through SQLite, so the same three alarms are checked by each route.
class TestAlarmTrend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void shouldShadeEachAlarmWhereItLasted();
    void shouldWriteTheAlarmsAsCsv_data();
    void shouldWriteTheAlarmsAsCsv();
    void shouldNeverWriteTheAlarmsOverTheLog();
    void shouldListEachAlarmByTheReadmesQuery();

private:
    // A log of 300 records a second apart, its channel 1 named Boiler, with its alarms: channel
    // 1 high from 100 s to 150 s, acknowledged at 120 s; the port lost from 200 s to 210 s;
    // channel 2 stale from 250 s on, still active.
    void writeLog(const QString &path);
    QByteArray runTrend(const QStringList &arguments, int *exitCode);

    // Lives as long as the test object, so the log and the CSV files in it last from one test
    // function to the next.
    QTemporaryDir dir_;
    QString logPath_;
};

// Qt Test runs this before the test functions and skips them if it fails, which includes a failed
// check inside writeLog.
void TestAlarmTrend::initTestCase()
{
    QVERIFY(dir_.isValid());
    logPath_ = dir_.filePath(QStringLiteral("daq.mdb"));
    writeLog(logPath_);
}

void TestAlarmTrend::writeLog(const QString &path)
{
    QString error;
    QVERIFY2(createLogFile(path, &error), qPrintable(error));
    LogWriter writer(path);
    // Added before the log is opened, so that it is in place when the first record arrives.
    writer.addCompanion(std::make_shared<AlarmTable::Companion>());
    QVERIFY(runWriterJob(writer, &LogWriter::requestOpen, LogWriter::Job::Open));
    // Channel 2 keeps its defaults, which is why its alarm is listed under the name Sensor 2.
    ChannelSettingsSet settings = defaultChannelSettings();
    settings[Channel::ofScreenNumber(1)].name = QStringLiteral("Boiler");
    settings[Channel::ofScreenNumber(1)].highLimit = 90;
    // Keyed by the second of the record that carries the events, which need not be when they
    // happened. The port's loss at 200 s and its return at 210 s both travel with the record of
    // second 210, so that alarm starts at 08:03:20 but has 211 as both start and end serial.
    const std::map<int, std::vector<AlarmEvent>> events{
        {100,
         {step(AlarmEvent::Kind::High, AlarmEvent::Change::Start, Channel::ofScreenNumber(1), 100,
               100, 95)}},
        {120,
         {step(AlarmEvent::Kind::High, AlarmEvent::Change::Acknowledge, Channel::ofScreenNumber(1),
               100, 120)}},
        {150,
         {step(AlarmEvent::Kind::High, AlarmEvent::Change::End, Channel::ofScreenNumber(1), 100,
               150, 99.5)}},
        {210,
         {step(AlarmEvent::Kind::Port, AlarmEvent::Change::Start, std::nullopt, 200, 200),
          step(AlarmEvent::Kind::Port, AlarmEvent::Change::End, std::nullopt, 200, 210)}},
        {250,
         {step(AlarmEvent::Kind::Stale, AlarmEvent::Change::Start, Channel::ofScreenNumber(2), 250,
               250)}},
    };
    for (int second = 0; second < 300; ++second) {
        Readings readings;
        readings.fill(QStringLiteral("5")); // the lines run along the bottom
        LogRecord record{QString::number(second + 1), origin.addSecs(second), readings};
        // The settings go with the first record alone and hold from there on.
        if (second == 0)
            record.settingsFromHere = std::make_shared<const ChannelSettingsSet>(settings);
        if (const auto found = events.find(second); found != events.end())
            record.alarmEvents = std::make_shared<const std::vector<AlarmEvent>>(found->second);
        writer.addRecs({std::move(record)});
    }
    // Closed here so that the records are in the file before a window, program or query reads it.
    QVERIFY(writer.closeLog());
}

// Gives standard output followed by standard error, so an exact comparison also fails on an
// unexpected message. The exit code is -1 when the program did not start, did not end in time or
// crashed.
QByteArray TestAlarmTrend::runTrend(const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.start(QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-trend")),
                  arguments);
    *exitCode = process.waitForFinished(generousMs) && process.exitStatus() == QProcess::NormalExit
                    ? process.exitCode()
                    : -1;
    return process.readAllStandardOutput() + process.readAllStandardError();
}

void TestAlarmTrend::shouldShadeEachAlarmWhereItLasted()
{
    TrendWindow window(logPath_);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitForPlot(window.view()));
    TrendView *view = window.view();
    // The count may come later than the plot; a negative one means it is not there yet.
    QTRY_VERIFY_WITH_TIMEOUT(view->shownRecords() >= 0, generousMs);
    QCOMPARE(view->shownRecords(), 300);

    const QImage painted = view->grab().toImage();
    const QRectF plot = view->chart()->plotArea();
    const double from = view->shownFromMsecs();
    const double to = view->shownToMsecs();
    // Maps a second linearly onto the plot's width: were seconds 0 to 299 shown, second 110 would
    // lie at 110/299, about 37 % from the left. The pixel is taken 4 below the top edge, far from
    // the lines of the readings, which could otherwise hide the shade.
    const auto pixelAt = [&](int second) {
        const double msecs = double(origin.addSecs(second).toMSecsSinceEpoch());
        const int x = int(plot.left() + (msecs - from) / (to - from) * plot.width());
        return painted.pixelColor(x, int(plot.top()) + 4);
    };
    QVERIFY(white(pixelAt(50)));
    QVERIFY(shadedRed(pixelAt(110)));
    // Past the acknowledgement at 120 s: acknowledging an alarm does not end its shade.
    QVERIFY(shadedRed(pixelAt(145)));
    QVERIFY(white(pixelAt(160)));
    // The port's shade is grey, red and blue nearly equal. It covers 205 s although the alarm is
    // stored only with the record of 210 s, so the shade follows the alarm's times and not its
    // serials.
    const QColor port = pixelAt(205);
    QVERIFY(!white(port) && qAbs(port.red() - port.blue()) < 10);
    QVERIFY(white(pixelAt(230)));
    // Still active: to the log's end.
    QVERIFY(shadedAmber(pixelAt(260)));
    // One second before the last record, at 299 s.
    QVERIFY(shadedAmber(pixelAt(298)));
}

void TestAlarmTrend::shouldWriteTheAlarmsAsCsv_data()
{
    QTest::addColumn<bool>("toStandardOutput");
    QTest::newRow("to a file") << false;
    QTest::newRow("to standard output") << true;
}

void TestAlarmTrend::shouldWriteTheAlarmsAsCsv()
{
    QFETCH(bool, toStandardOutput);
    const QString csvPath = dir_.filePath(QStringLiteral("alarms.csv"));
    // Both rows use the same path, so a file left by an earlier row must not pass for this run's.
    QFile::remove(csvPath);
    int exitCode = -1;
    const QByteArray output = runTrend(
        {"--alarms-csv", toStandardOutput ? QStringLiteral("-") : csvPath, logPath_}, &exitCode);
    QVERIFY2(exitCode == 0, output.constData());
    QByteArray csv = output;
    if (!toStandardOutput) {
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        csv = file.readAll();
    }
    // The start value 95 and the extreme 99.5 are those of the start and end events. The port has
    // no channel, name or values, and the stale alarm, still active, has nothing after its start
    // serial.
    QCOMPARE(csv, QByteArray("Alarm,Channel,Name,Started,Start serial,Start value,Ended,End "
                             "serial,Extreme,Acknowledged\r\n"
                             "high,1,Boiler,2027-01-04 08:01:40.000,101,95,2027-01-04 "
                             "08:02:30.000,151,99.5,2027-01-04 08:02:00.000\r\n"
                             "port,,,2027-01-04 08:03:20.000,211,,2027-01-04 08:03:30.000,211,,"
                             "\r\n"
                             "stale,2,Sensor 2,2027-01-04 08:04:10.000,251,,,,,\r\n"));

    // A log without alarms: the header alone.
    const QString plain = dir_.filePath(QStringLiteral("plain.mdb"));
    QString error;
    // The second data row finds the plain log already made by the first and uses it again.
    QVERIFY2(QFile::exists(plain) || createLogFile(plain, &error), qPrintable(error));
    QCOMPARE(runTrend({"--alarms-csv", "-", plain}, &exitCode),
             QByteArray("Alarm,Channel,Name,Started,Start serial,Start value,Ended,End serial,"
                        "Extreme,Acknowledged\r\n"));
    // Having no alarms to write counts as success.
    QCOMPARE(exitCode, 0);
}

void TestAlarmTrend::shouldNeverWriteTheAlarmsOverTheLog()
{
    // The bytes are kept to show that the refused run left the log as it was, which the other
    // tests rely on too.
    QFile log(logPath_);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray before = log.readAll();
    log.close();
    int exitCode = -1;
    const QByteArray output = runTrend({"--alarms-csv", logPath_, logPath_}, &exitCode);
    QCOMPARE(exitCode, 1);
    // Only the start and the reason are compared, since the path between them changes with the
    // temporary folder.
    QVERIFY2(output.startsWith("daq-trend: Will not write the CSV to ") &&
                 output.contains("it is the log"),
             output.constData());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll() == before);
    QCOMPARE(runTrend({"--alarms-csv", "x.csv", "--csv", "y.csv", logPath_}, &exitCode),
             QByteArray("daq-trend: --alarms-csv goes alone, without --csv or --image.\nTry "
                        "'daq-trend --help'.\n"));
    // Options that contradict each other end with 2, while a refused target ends with 1.
    QCOMPARE(exitCode, 2);
}

void TestAlarmTrend::shouldListEachAlarmByTheReadmesQuery()
{
    // As an operator copies it from the README.
    const QString readmeQuery = readmeSql(QStringLiteral("FROM alarms AS a"));
    // Makes sure the text taken from the README reaches its ORDER BY, on which the order of the
    // rows below depends.
    QVERIFY(readmeQuery.contains(QStringLiteral("ORDER BY a.start_serial")));
    QStringList told;
    {
        // The braces end the query and the connection object before removeDatabase, which Qt
        // requires to be called with neither still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "reader");
        db.setDatabaseName(logPath_);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(readmeQuery), qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList fields;
            // A NULL field turns into an empty text, so the stale alarm without an end closes with
            // "251|".
            for (int field = 0; field < 10; ++field)
                fields << query.value(field).toString();
            told << fields.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase("reader");
    // Unlike the CSV, the query puts the start and end serials last.
    QCOMPARE(told, (QStringList{"high|1|Boiler|2027-01-04 08:01:40.000|95|2027-01-04 "
                                "08:02:30.000|99.5|2027-01-04 08:02:00.000|101|151",
                                "port|||2027-01-04 08:03:20.000||2027-01-04 08:03:30.000|||211|211",
                                "stale|2|Sensor 2|2027-01-04 08:04:10.000|||||251|"}));
}

QTEST_MAIN(TestAlarmTrend)
#include "tst_alarmtrend.moc"
