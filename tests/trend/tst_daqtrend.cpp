// The trend viewer: its reduction of the log to the plot's columns, the thinning of its lines, its
// CSV, its follow of a log that is being written, its answers to bad files and its plot under the
// operator's keys.
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"
#include "tests/support/saveone.h"
#include "tests/support/writelock.h"
#include "trend/channels.h"
#include "trend/csvexport.h"
#include "trend/linethinning.h"
#include "trend/panelines.h"
#include "trend/plotgaps.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>

#include <unistd.h>

namespace {

// The longest wait, in milliseconds, for a program to end or for a window to catch up. The waits
// that take it return as soon as their condition holds, so the large number costs time just in a
// run that fails, and it keeps a slow machine from failing a test.
constexpr int generousMs = 30000;

// `count` records 10 ms apart from 2026-12-22 14:00, made by SQLite itself, for a long log.
QStringList manyRows(qint64 count)
{
    // The channel expressions follow the formula of steadyRows, with the SQL variable i in place
    // of the rowid, so both ways of filling a log give the same readings. The blank in "% 256"
    // matters: without it QString::arg would take "%25" for a place marker.
    QStringList readings;
    for (int channel = 0; channel < 8; ++channel)
        readings << QStringLiteral("(i * %1 + %2) % 256").arg(channel + 3).arg(channel * 40);
    // One INSERT fed by a recursive query makes hundreds of thousands of records in one statement
    // and one transaction. The readings go in by the last arg call, so no later one searches their
    // text, and the strftime and printf formats pass untouched because none of their percent signs
    // is followed by a digit. Record i lies i / 100 seconds after the start, so record 1 is at
    // 14:00:00.010.
    return {QStringLiteral("INSERT INTO daq (rowid, \"Serial\", \"Date/Time\", \"Sensor 1\", "
                           "\"Sensor2\", \"Sensor3\", \"Sensor4\", \"Sensor5\", \"Sensor6\", "
                           "\"Sensor7\", \"Sensor8\") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < %1) SELECT i, i, strftime('%Y-%m-%d "
                           "%H:%M:%f', '2026-12-22 14:00:00', printf('+%.3f seconds', i / 100.0)), "
                           "%2 FROM n")
                .arg(count)
                .arg(readings.join(u", "))};
}

// A stored record: its rowid, time and readings; an empty text is an empty reading.
struct Row {
    // Written by inserts to both the rowid and the field Serial, so in these logs the two are the
    // same number.
    qint64 rowid;
    QString time;
    // Eight texts in channel order. A null QString is stored as NULL and a non-null empty one as
    // an empty text; the two kinds of empty reading differ in the file, and tests use both.
    QStringList readings;
};

// Records 1/100 s apart from 14:00 on, readings that vary with the rowid.
QList<Row> steadyRows(qint64 first, qint64 last)
{
    // Both ends are included, and a last rowid below the first gives an empty list, which the test
    // of a failed export uses for a log with no records. Times are start + rowid * 10 ms: rowid 1
    // is 14:00:00.010 and rowid 1000 is 14:00:10.000, which the expected rowids of the CSV ranges
    // rest on.
    QList<Row> rows;
    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0));
    for (qint64 rowid = first; rowid <= last; ++rowid) {
        QStringList readings;
        // Each channel climbs at its own rate and wraps at 256. For rowid 1 the first channel
        // reads (1 * 3 + 0) % 256 = 3 and the eighth (1 * 10 + 280) % 256 = 34. Tests compute
        // nothing of this again; they compare with the rows or with a plain read of the file.
        for (int channel = 0; channel < 8; ++channel)
            readings << QString::number((rowid * (channel + 3) + channel * 40) % 256);
        rows.append(
            {rowid, start.addMSecs(rowid * 10).toString("yyyy-MM-dd HH:mm:ss.zzz"), readings});
    }
    return rows;
}

// A record stamped at the wall time `wall` (as stored, local), readings as steadyRows has them.
Row rowAt(qint64 rowid, const QDateTime &wall)
{
    // The time that steadyRows gave is thrown away and the readings are kept. toString prints the
    // date and clock fields that `wall` carries without converting them, so the caller decides in
    // which zone they are told.
    Row row = steadyRows(rowid, rowid).front();
    row.time = wall.toString("yyyy-MM-dd HH:mm:ss.zzz");
    return row;
}

// Records `step` ms apart, stamped as the clock in `zone` shows them, from the instant `from`.
QList<Row> stampedRows(qint64 firstRowid, int count, const QDateTime &from, qint64 step,
                       const QTimeZone &zone)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        // The instant is turned into the clock of `zone` first; its date and time fields are then
        // carried over into a UTC value that serves as a plain container. In a local zone the same
        // fields could fall into an hour that a clock change repeats or leaves out, and be
        // shifted; in UTC each date and time stands as it is.
        const QDateTime wall = from.addMSecs(i * step).toTimeZone(zone);
        rows << rowAt(firstRowid + i, QDateTime(wall.date(), wall.time(), Qt::UTC));
    }
    return rows;
}

// An SQL text literal: quotes inside are doubled, so it's becomes 'it''s'. The copy is needed
// because QString::replace changes the string it is called on.
QString sqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The statements that store the rows, wrapped in one transaction. That makes thousands of inserts
// quick, and a window that polls the log meanwhile sees either none of the rows or the whole
// batch, which the tests that wait for an exact last rowid need.
QStringList inserts(const QList<Row> &rows)
{
    QStringList statements{QStringLiteral("BEGIN")};
    for (const Row &row : rows) {
        QStringList values{QString::number(row.rowid), QString::number(row.rowid),
                           sqlText(row.time)};
        // isNull, not isEmpty, makes the choice: a default QString() becomes NULL, while a literal
        // "" is stored as an empty text. With isEmpty the two would become one, and the reduction
        // test would lose half of its case.
        for (const QString &reading : row.readings)
            values << (reading.isNull() ? QStringLiteral("NULL") : sqlText(reading));
        statements << QStringLiteral("INSERT INTO daq (rowid, \"Serial\", \"Date/Time\", "
                                     "\"Sensor 1\", \"Sensor2\", \"Sensor3\", \"Sensor4\", "
                                     "\"Sensor5\", \"Sensor6\", \"Sensor7\", \"Sensor8\") "
                                     "VALUES (%1)")
                          .arg(values.join(u", "));
    }
    return statements << QStringLiteral("COMMIT");
}

// A new log in a folder of the test's own, holding `rows`.
struct Log {
    // Must stay declared before `path`, whose initializer asks it for a file name. The folder goes
    // away with this object, so windows, sources and processes that use the log are declared after
    // it and destroyed first.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("daq.mdb"));

    explicit Log(const QList<Row> &rows = {})
    {
        // A constructor cannot report a failed test as QVERIFY does, which needs to return; qFatal
        // ends the whole run instead, since no test has a meaning without its log.
        QString error;
        if (!createLogFile(path, &error))
            qFatal("%s", qPrintable(error));
        append(rows);
    }
    // Const because only the file changes, which lets tests hold a const Log and still write to it
    // while a window reads. An empty list is passed over, so no empty transaction is run.
    void append(const QList<Row> &rows) const
    {
        if (!rows.isEmpty() && !runSql(path, inserts(rows)))
            qFatal("cannot fill the log");
    }
};

// Each column's spans and first record as a plain read of its rows finds them.
void compareWithPlainRead(const QString &path, const TrendColumn &column)
{
    // The expected values start as those of a column without records: no first rowid, an empty
    // time, last rowid 0 and a count of 0. A column that falls wholly into a hole in the rowids
    // must report just these.
    std::array<ReadingSpan, 8> spans;
    std::optional<qint64> firstRowid;
    QString firstTime;
    qint64 lastRowid = 0;
    qint64 records = 0;
    {
        // The connection and its query live in a block of their own: both must be gone before
        // removeDatabase below, or Qt warns that the connection is still in use. The name "plain"
        // can then be taken again for the next column.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // BETWEEN includes both ends, as a column's `from` and `to` do. The order by rowid makes
        // the first row met the column's first record and the last row its last.
        QVERIFY(query.exec(QStringLiteral("SELECT rowid, \"Date/Time\", \"Sensor 1\", "
                                          "\"Sensor2\", \"Sensor3\", \"Sensor4\", \"Sensor5\", "
                                          "\"Sensor6\", \"Sensor7\", \"Sensor8\" FROM daq WHERE "
                                          "rowid BETWEEN %1 AND %2 ORDER BY rowid")
                               .arg(column.from)
                               .arg(column.to)));
        while (query.next()) {
            if (!firstRowid) {
                firstRowid = query.value(0).toLongLong();
                firstTime = query.value(1).toString();
            }
            lastRowid = query.value(0).toLongLong();
            ++records;
            for (int channel = 0; channel < 8; ++channel) {
                // NULL and the empty text both come out of toString as an empty string and add
                // nothing to the span, while "0" is a reading and pulls the lower end down to 0. A
                // test on the number alone could not tell the two apart.
                const QString text = query.value(2 + channel).toString();
                if (!text.isEmpty())
                    spans[channel].include({text.toInt(), text.toInt()});
            }
        }
    }
    QSqlDatabase::removeDatabase("plain");
    // A failed comparison returns from this helper alone, not from the test that called it.
    // Callers that want to stop there ask QTest::currentTestFailed afterwards.
    QCOMPARE(column.firstRowid, firstRowid);
    QCOMPARE(column.firstDateTime, firstTime);
    QCOMPARE(column.lastRowid, lastRowid);
    QCOMPARE(column.records, records);
    for (int channel = 0; channel < 8; ++channel)
        QCOMPARE(column.spans[channel], spans[channel]);
}

// The built program is found through the environment variable DAQ_BIN_DIR, which whoever starts
// these tests has to set to the folder of the programs.
QString trendProgram()
{
    return QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-trend"));
}

// How a run of daq-trend ended. The -1 stands for a run that did not start, did not finish in time
// or crashed, so it cannot be mistaken for the 0, 1 or 2 that the tests expect of a run that ended
// by itself.
struct Run {
    int exitCode = -1;
    QByteArray errors;
};

// Standard output appended to appendOutputTo when given, as a shell's >> does.
Run runTrend(const QStringList &arguments, const QString &appendOutputTo = {})
{
    // When the wait fails, the early return destroys the QProcess, which kills a program still
    // running, so a hung run does not outlive its test.
    QProcess process;
    // Append leaves the present content of the file in place. The test that sends standard output
    // to the log itself needs that: opening it with truncation would empty the log before the
    // program could refuse.
    if (!appendOutputTo.isEmpty())
        process.setStandardOutputFile(appendOutputTo, QIODevice::Append);
    process.start(trendProgram(), arguments);
    if (!process.waitForFinished(generousMs))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError()};
}

// The CSV file as Python's csv module reads it.
QJsonArray csvRows(const QString &csvPath)
{
    // A reader that shares no code with the exporter, so a mistake in quoting cannot cancel itself
    // out. The result is an array of rows, each an array of texts, with the header line first.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys; "
                        "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))"),
         csvPath});
    // On failure an empty array comes back; callers compare its size with at least the header's
    // one row, so a Python that is missing or fails shows up as a failed test.
    if (!python.waitForFinished(generousMs) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Pixels of a channel's colour inside the plot area, as painted.
int channelPixels(TrendView *view)
{
    // grab paints the widget into an image, even one that has not been shown yet, which the test
    // of the long log uses. The plot area is in the chart's coordinates and is taken here as
    // pixels of the image, which needs a view without scaling and a device pixel ratio of 1.
    const QImage image = view->grab().toImage();
    const QRect plot = view->chart()->plotArea().toRect();
    int found = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only the exact colour counts. Pixels blended with the background at a line's edge
            // are not counted, so the number tells whether something is drawn and is no measure of
            // a line's length.
            for (const QColor &color : TrendChannels::colors)
                found += pixel == color;
        }
    }
    return found;
}

// How far `point` is from the line through `line`, in units of `tolerance` on each axis.
qreal distanceInTolerances(const QPointF &point, const QList<QPointF> &line, QSizeF tolerance)
{
    // Dividing each axis by its tolerance turns milliseconds and readings into one common unit, in
    // which 1 is the most a dropped point may be off. `line` must hold at least one point, and
    // neither side of the tolerance may be 0.
    const auto scaled = [&](const QPointF &p) {
        return QPointF(p.x() / tolerance.width(), p.y() / tolerance.height());
    };
    const QPointF at = scaled(point);
    // Begun with the distance to the first point, so that a line of one point has an answer too.
    // The loop then takes the nearest over the segments.
    qreal nearest = QLineF(at, scaled(line.front())).length();
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF from = scaled(line[i - 1]);
        const QPointF along = scaled(line[i]) - from;
        const qreal squared = QPointF::dotProduct(along, along);
        // The foot of the perpendicular as a share of the segment, held to 0..1 so that it stays
        // on it; a segment of no length takes its start. Point (20, 2) against (0, 0) to (40, 0)
        // at tolerance 1 by 1 gives t = 20 * 40 / 1600 = 0.5 and a distance of 2, which is too
        // far.
        const qreal t =
            squared > 0 ? std::clamp(QPointF::dotProduct(at - from, along) / squared, 0.0, 1.0) : 0;
        nearest = std::min(nearest, QLineF(at, from + t * along).length());
    }
    return nearest;
}

// Pixel columns of the plot, left to right, that show any channel's colour.
QList<bool> paintedColumns(TrendView *view)
{
    const QImage image = view->grab().toImage();
    const QRect plot = view->chart()->plotArea().toRect();
    // Entry 0 is the plot's left edge, the same origin as columnAt counts from, so its result can
    // be used as an index here.
    QList<bool> painted;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        bool any = false;
        // The search down a column ends at the first hit; just whether there is one matters.
        for (int y = plot.top(); y <= plot.bottom() && !any; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            any = std::find(TrendChannels::colors.cbegin(), TrendChannels::colors.cend(), pixel) !=
                  TrendChannels::colors.cend();
        }
        painted << any;
    }
    return painted;
}

// Pixels of one channel's colour inside the plot area, as painted.
int pixelsOf(TrendView *view, int channel)
{
    const QImage image = view->grab().toImage();
    const QRect plot = view->chart()->plotArea().toRect();
    int found = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        // `channel` counts from 0, so 7 asks for the channel that the legend calls "Sensor 8".
        for (int x = plot.left(); x <= plot.right(); ++x)
            found += image.pixelColor(x, y) == TrendChannels::colors[channel];
    }
    return found;
}

// The operator clicks a channel's entry in the legend.
void clickLegend(TrendView *view, const QString &label)
{
    for (QGraphicsItem *item : view->scene()->items()) {
        // The legend's labels are text items in the view's scene, so they are found by what they
        // say. The label must match in full, with its unit where it has one ("Level (%)"), and
        // hidden items are passed over, since a click there would reach something else.
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && text->toPlainText() == label) {
            // From scene to viewport coordinates, because the click is sent to the viewport as a
            // real one would be.
            const QPoint at = view->mapFromScene(text->sceneBoundingRect().center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    // This marks the test as failed but returns to the caller, which goes on; a missing label can
    // therefore be followed by further failures.
    QFAIL(qPrintable(QStringLiteral("no legend entry %1").arg(label)));
}

// The pixel column of the plot at a time.
int columnAt(TrendView *view, const QDateTime &time)
{
    // The 100 is just some reading to complete the point; only the x of the result is used. It is
    // rounded to whole pixels and counted from the plot's left edge.
    const QPointF at = view->chart()->mapToPosition(QPointF(time.toMSecsSinceEpoch(), 100));
    return int(std::lround(at.x() - view->chart()->plotArea().left()));
}

qint64 shownMsecs(TrendView *view)
{
    return view->timeAxis()->min().msecsTo(view->timeAxis()->max());
}

// Runs a program as a reader of the log that is not the log's owner: as root, whom no mode of a
// folder stops, as the user nobody. Its exit code (-1 when it did not end) and standard output.
std::pair<int, QByteArray> runAsReader(const QString &program, const QStringList &arguments,
                                       const QString &workingFolder)
{
    QProcess process;
    // The example script opens "daq.mdb" by a relative name, so the folder it is started in
    // decides which log it reads.
    process.setWorkingDirectory(workingFolder);
    if (geteuid() == 0) {
        // setpriv gives up user, group and supplementary groups before it starts the program.
        // Without --clear-groups the reader would keep root's groups and might still write where
        // the test needs it to be kept out.
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    if (!process.waitForFinished(generousMs) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAllStandardError()};
    // A failed run gives its error text in place of its output, so callers can print the second
    // value as the reason or compare it with the message they expect.
    return {process.exitCode(), process.exitCode() == 0 ? process.readAllStandardOutput()
                                                        : process.readAllStandardError()};
}

// The example of the README, one line a record.
const QString readmeExample = QStringLiteral(R"(import sqlite3
log = sqlite3.connect("file:daq.mdb?mode=ro", uri=True)
for serial, time, *readings in log.execute('SELECT * FROM daq WHERE "Date/Time" >= ?', ("2026-12-22 14",)):
    print(serial, time, readings)
log.close()
)");

} // namespace

// Qt Test runs each private slot as a test, in the order of declaration. A slot named like a test
// with "_data" behind it is run before that test and fills a table; the test runs once for each
// row and reads it by QFETCH. The pairs are matched by name alone, so they need not stand
// together. The tests share no members: each builds its own log, and settings of the process such
// as TZ are put back when a test ends.
class TestDaqTrend : public QObject
{
    Q_OBJECT

private slots:
    void reduction_data();
    void reduction();
    void lineThinning_data();
    void lineThinning();
    void csv_data();
    void csv();
    void badFiles_data();
    void badFiles();
    void timesAsTyped_data();
    void timesAsTyped();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void neverWritesOverTheLog_data();
    void neverWritesOverTheLog();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void windowsExportNeverWritesOverTheLog();
    void followsTheLogAsItIsWritten();
    void followsWhatTheProgramLogs();
    void keysAndWheelChangeTheShownRange();
    void closedLogIsReadWhereItLiesAndLeftAlone_data();
    void closedLogIsReadWhereItLiesAndLeftAlone();
    void logInWalModeWhereNoneMayWriteIsRefusedForItsFolder();
    void gaps_data();
    void gaps();
    void readsTimesAcrossTheClockSetBack_data();
    void readsTimesAcrossTheClockSetBack();
    void drawsRecordsWhereTheirTimesAre_data();
    void drawsRecordsWhereTheirTimesAre();
    void showsNoTimesForAnEmptyLog();
    void showsALongLogAtOnceAndRefinesIt();
    void legendHidesAndShowsChannelsAndTheAxisFitsThem();
    void followsOrPausesAndPicksRanges();
    void cursorLineReadsEachChannel_data();
    void cursorLineReadsEachChannel();
    void savesThePlotAsAnImage_data();
    void lockedLogShowsANoteAndIsReadAgain_data();
    void lockedLogShowsANoteAndIsReadAgain();
    void opensOtherLogsAndRemembersThem();
    void exportRunsBehindAProgressBar_data();
    void leadingPartsSpanTheirTimes_data();
    void leadingPartsSpanTheirTimes();
    void showsARangeAsTyped_data();
    void showsARangeAsTyped();
    void exportRunsBehindAProgressBar();
    void savesThePlotAsAnImage();
    void csvTellsEachRecordUnderItsSettings_data();
    void csvTellsEachRecordUnderItsSettings();
    void legendAndReadoutsTellEachRecordUnderItsSettings_data();
    void legendAndReadoutsTellEachRecordUnderItsSettings();
    void readmeJoinTellsEachRecordUnderItsSettings();
};

void TestDaqTrend::reduction_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<qint64>("blockRecords");

    // Two runs and a single record with wide holes between them. Cut into 7 parts, the 1000 rowids
    // give about 143 to a column, so the hole from 334 to 999 leaves columns that hold no record
    // at all.
    QList<Row> gaps = steadyRows(1, 40) + steadyRows(300, 333) + steadyRows(1000, 1000);
    QList<Row> emptyReadings = steadyRows(1, 90);
    for (Row &row : emptyReadings) {
        // Channel 1 is empty in every other record, channel 8 in all but one, as NULL or as an
        // empty text; 0 in channel 2 must stay a reading.
        if (row.rowid % 2)
            row.readings[0] = row.rowid % 4 == 1 ? QString() : QStringLiteral("");
        // Record 45 alone keeps its reading in the eighth channel, (450 + 280) % 256 = 218.
        // Elsewhere its columns must have an empty span, not one that begins at 0.
        if (row.rowid != 45)
            row.readings[7] = QString();
        // A steady 200 with one 0, at record 30. If 0 were taken for an empty reading, the column
        // around it would span 200 to 200.
        row.readings[1] = row.rowid == 30 ? QStringLiteral("0") : QStringLiteral("200");
    }
    // A block of a million records is larger than any log here, one of 4 is far smaller than the
    // columns of the longer ones. Both must give the same results, as they are compared with the
    // same plain read.
    for (const qint64 blockRecords : {qint64(1'000'000), qint64(4)}) {
        const QByteArray kind = blockRecords == 4 ? " in blocks" : " by columns";
        QTest::newRow("gaps in rowid" + kind) << gaps << blockRecords;
        QTest::newRow("empty readings" + kind) << emptyReadings << blockRecords;
        QTest::newRow("one record" + kind) << steadyRows(7, 7) << blockRecords;
    }
}

void TestDaqTrend::reduction()
{
    QFETCH(QList<Row>, rows);
    QFETCH(qint64, blockRecords);
    const Log log(rows);
    TrendSource source(log.path);
    QVERIFY2(source.open(), qPrintable(source.error()));
    TrendReducer reducer(log.path, blockRecords);

    // The columns run without a gap or an overlap over every stored row.
    const auto checkWholeLog = [&] {
        // The reducer is told the log's first and last rowid before it is asked for columns, and
        // again after the log has grown. The 7 is what is asked for; how many columns come back is
        // left open, just that they join up and reach both ends.
        reducer.setExtent(source.firstRowid(), source.lastRowid());
        const QList<TrendColumn> columns =
            reducer.reduce(source.firstRowid(), source.lastRowid(), 7);
        // Inside a lambda, QVERIFY2 and QCOMPARE leave the lambda and not the test. That is why
        // the code after the first call asks currentTestFailed before it goes on.
        QVERIFY2(!columns.isEmpty(), qPrintable(reducer.error()));
        QVERIFY(columns.front().from <= source.firstRowid());
        QVERIFY(columns.back().to >= source.lastRowid());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                QCOMPARE(columns[i].from, columns[i - 1].to + 1);
            compareWithPlainRead(log.path, columns[i]);
            if (QTest::currentTestFailed())
                return;
        }
    };
    checkWholeLog();
    if (QTest::currentTestFailed())
        return;
    // The end of the log, reduced again from what was kept, before and after records are
    // appended: what was not filled then is read again.
    const auto checkEnd = [&] {
        // The start may lie before the log: with the single record 7 the range asked for is -13 to
        // 7. The columns are compared as they come, whatever ends the reducer gives them.
        for (const TrendColumn &column :
             reducer.reduce(source.lastRowid() - 20, source.lastRowid(), 3))
            compareWithPlainRead(log.path, column);
    };
    checkEnd();
    // Nine records go in behind the last one. poll then has to report growth, not a replaced log,
    // and setExtent comes after it because it takes the new last rowid from the source.
    log.append(steadyRows(source.lastRowid() + 1, source.lastRowid() + 9));
    QCOMPARE(source.poll(), TrendSource::Change::Grown);
    reducer.setExtent(source.firstRowid(), source.lastRowid());
    // The end is asked for before the whole log, so that it is answered while the reducer still
    // holds what it kept from the time before the append. The other way round, the full pass could
    // refresh that first and hide a stale end.
    checkEnd();
    checkWholeLog();
}

void TestDaqTrend::lineThinning_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QSizeF>("tolerance");
    // The most points the result may have. Only "steep rises" sets this below the number of points
    // given, 48 in and at most 6 out; in the other rows it equals that number, and there the test
    // checks by the distance that nothing needed was dropped.
    QTest::addColumn<int>("mostKept");

    // Pixel columns 23 ms apart, each a stroke over 21 readings, as a log that runs 0 to 255
    // over 256 records shows zoomed in: two rises of 12 columns, each back down at once.
    QList<QPointF> rises;
    // Column n of each rise runs from n * 21 to n * 21 + 21, so a rise climbs from 0 to 252 over
    // 12 columns and the next one starts again at 0. The strokes follow one another end to end,
    // which is what lets a few points stand for them.
    for (int column = 0; column < 24; ++column) {
        const int low = (column % 12) * 21;
        rises << QPointF(column * 23, low) << QPointF(column * 23, low + 21);
    }
    QList<QPointF> fullColumns;
    // Each column goes the full height, from 0 to 255 and back to 0 in the next. No point is
    // within the tolerance of a line through the others, so nothing may go.
    for (int column = 0; column < 10; ++column)
        fullColumns << QPointF(column, 0) << QPointF(column, 255);
    const QSizeF pixel(1, 1);

    QTest::newRow("steep rises") << rises << QSizeF(1.5 * 22, 0.54) << 6;
    QTest::newRow("full columns") << fullColumns << pixel << int(fullColumns.size());
    // Two points share x = 10, the foot and the tip of the spike. The tip is 100 tolerances from
    // the flat line; dropping it would lose the one thing the line has to show.
    QTest::newRow("a spike") << QList<QPointF>{{0, 0}, {5, 0}, {10, 0}, {10, 100}, {15, 0}, {20, 0}}
                             << pixel << 6;
    QTest::newRow("a bump of twice the tolerance")
        << QList<QPointF>{{0, 0}, {10, 0}, {20, 2}, {30, 0}, {40, 0}} << pixel << 5;
    // The line goes up to 10 and back to 5 in the same direction it came. Without the turning
    // point (0, 10) the line would end its stroke at 5, and the point would be 5 tolerances away,
    // although it lies on the same vertical.
    QTest::newRow("back down its own stroke")
        << QList<QPointF>{{0, 0}, {0, 10}, {0, 5}, {3, 5}} << pixel << 4;
    // Seen from the first point, the second lies at about 177 degrees and the third at about -179,
    // on two sides of the place where an angle jumps from 180 to -180. A thinning that compares
    // angles has to treat the two as close neighbours.
    QTest::newRow("leftwards, across the backward direction")
        << QList<QPointF>{{0, 0}, {-10, 0.5}, {-20, -0.5}, {-30, 0}, {-40, 0.5}} << pixel << 5;
    QTest::newRow("none") << QList<QPointF>{} << pixel << 0;
}

void TestDaqTrend::lineThinning()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QSizeF, tolerance);
    QFETCH(int, mostKept);
    const QList<QPointF> kept = thinnedLine(points, tolerance);

    QVERIFY2(kept.size() <= mostKept, qPrintable(QString::number(kept.size())));
    // Nothing may come from nothing, and a line with points may not vanish. The return after it is
    // needed because front() and back() must not be called on an empty list.
    QCOMPARE(kept.isEmpty(), points.isEmpty());
    if (points.isEmpty())
        return;
    QCOMPARE(kept.front(), points.front());
    QCOMPARE(kept.back(), points.back());
    // Kept in their order, and every point left out is near the line drawn instead.
    qsizetype next = 0;
    // `next` walks through the kept points as they turn up among the given ones. It reaches the
    // end only if the kept points are given ones in their given order; an invented or a swapped
    // point would leave it short.
    for (const QPointF &point : points) {
        if (next < kept.size() && point == kept[next])
            ++next;
        const qreal distance = distanceInTolerances(point, kept, tolerance);
        QVERIFY2(
            distance <= 1 + 1e-9,
            qPrintable(
                QStringLiteral("(%1, %2) is %3 away").arg(point.x()).arg(point.y()).arg(distance)));
    }
    QCOMPARE(next, kept.size());
}

void TestDaqTrend::csv_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<qint64>("firstRowid");
    QTest::addColumn<qint64>("lastRowid");

    // The records are 10 ms apart from 2026-12-22 14:00:00.010 (rowid 1) to 14:00:10.000.
    QTest::newRow("whole log") << QStringList() << qint64(1) << qint64(1000);
    // Record n is at n * 10 ms, so 14:00:01.000 is record 100 and 14:00:02.000 is record 200, and
    // both belong to the export.
    QTest::newRow("both ends as stored, included")
        << QStringList{"--from", "2026-12-22 14:00:01.000", "--to", "2026-12-22 14:00:02.000"}
        << qint64(100) << qint64(200);
    // The same text at both ends still names a whole second, from 03.000 to 03.999, which are the
    // records 300 to 399.
    QTest::newRow("leading parts: a whole second")
        << QStringList{"--from", "2026-12-22 14:00:03", "--to", "2026-12-22 14:00:03"}
        << qint64(300) << qint64(399);
    // "00.5" stands for .500 to .599 as the end of the range. The last record in it is number 59,
    // at .590; number 60, at .600, is out.
    QTest::newRow("to alone, a leading part")
        << QStringList{"--to", "2026-12-22 14:00:00.5"} << qint64(1) << qint64(59);
    QTest::newRow("from alone, an hour")
        << QStringList{"--from", "2026-12-22 14"} << qint64(1) << qint64(1000);
    QTest::newRow("ISO 8601 with T, the same times")
        << QStringList{"--from", "2026-12-22T14:00:01", "--to", "2026-12-22T14:00:01.5"}
        << qint64(100) << qint64(159);
    // As plain text "14:00:05" sorts after "14:00:0", yet the range is not empty: the end names
    // 14:00:00.000 to 14:00:09.999. So the order of the ends has to be judged by the last time
    // that the end covers. Record 1000, at 14:00:10.000, stays out.
    QTest::newRow("from inside the ten seconds that to names")
        << QStringList{"--from", "2026-12-22 14:00:05", "--to", "2026-12-22 14:00:0"} << qint64(500)
        << qint64(999);
}

void TestDaqTrend::csv()
{
    QFETCH(QStringList, range);
    QFETCH(qint64, firstRowid);
    QFETCH(qint64, lastRowid);
    QList<Row> rows = steadyRows(1, 1000);
    // Texts that need quoting, stored where a reading goes; they come out as stored.
    rows[149].readings[0] = QStringLiteral("a,b");
    rows[150].readings[0] = QStringLiteral("say \"hi\"\r\nthen go");
    rows[151].readings[0] = QStringLiteral("");
    const Log log(rows);
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));

    // The range options stand between the target and the log, which comes last as the one plain
    // argument.
    const Run run = runTrend(QStringList{"--csv", csvPath} + range + QStringList{log.path});
    QVERIFY2(run.exitCode == 0, run.errors);
    const QJsonArray read = csvRows(csvPath);
    // The header line and both ends of the range.
    QCOMPARE(read.size(), 1 + lastRowid - firstRowid + 1);
    QCOMPARE(read.first().toArray().toVariantList(),
             QVariantList({"Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3", "Sensor4",
                           "Sensor5", "Sensor6", "Sensor7", "Sensor8"}));
    // Row 0 of what Python read is the header, so record firstRowid is at index 1. Each field is
    // compared as text: serial, time and readings come out just as they were stored, the quoted
    // comma and line break among them.
    for (qint64 rowid = firstRowid; rowid <= lastRowid; ++rowid) {
        const Row &row = rows[rowid - 1];
        const QStringList expected = QStringList{QString::number(rowid), row.time} + row.readings;
        QCOMPARE(read.at(rowid - firstRowid + 1).toArray().toVariantList(),
                 QVariant(expected).toList());
    }
}

void TestDaqTrend::badFiles_data()
{
    // A row gives either statements, which make an SQLite file, or content, which is written as it
    // stands. With neither there is no file at all, the case "missing".
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QStringList() << QByteArray() << "there is no such file";
    QTest::newRow("not SQLite") << QStringList() << QByteArray("Serial;Date/Time\n1;now\n")
                                << "file is not a database";
    QTest::newRow("no table daq") << QStringList{"CREATE TABLE other (x)"} << QByteArray()
                                  << "it has no table daq";
    QTest::newRow("a field missing")
        << QStringList{"CREATE TABLE daq (\"Serial\", \"Date/Time\", \"Sensor 1\")"} << QByteArray()
        << "has no field \"Sensor2\"";
    QTest::newRow("no records") << QStringList{"CREATE TABLE daq (\"Serial\", \"Date/Time\", "
                                               "\"Sensor 1\", \"Sensor2\", \"Sensor3\", "
                                               "\"Sensor4\", \"Sensor5\", \"Sensor6\", "
                                               "\"Sensor7\", \"Sensor8\")"}
                                << QByteArray() << "holds no records";
}

void TestDaqTrend::badFiles()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("daq.mdb"));
    if (!statements.isEmpty())
        QVERIFY(runSql(path, statements));
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    const QString csvPath = folder.filePath(QStringLiteral("out.csv"));

    const Run run = runTrend({"--csv", csvPath, path});
    // Exit code 1 is for a log that cannot be used; 2 is kept for a command line that is wrong,
    // see wrongCommandLines. The message has to name the file as well as the reason.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(path.toUtf8()) && run.errors.contains(reason.toUtf8()),
             run.errors);
    // The reason alone, on one line: no warnings of Qt's around it.
    QVERIFY2(run.errors.startsWith("daq-trend: ") && run.errors.count('\n') == 1 &&
                 run.errors.endsWith('\n'),
             run.errors);
    // The target was not there before, so not even an empty file may have been left in its place.
    QVERIFY(!QFileInfo::exists(csvPath));

    // Drawn, the window asks nothing of a log it could not open.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    TrendWindow window(path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The resize and the short wait make the view lay out and paint itself again, since those are
    // the moments at which it might ask the log for records. The note shows the same reason as the
    // command line.
    window.resize(900, 500);
    QTest::qWait(50);
    QVERIFY(window.note()->isVisibleTo(&window));
    QVERIFY2(window.note()->text().contains(reason), qPrintable(window.note()->text()));
}

void TestDaqTrend::timesAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    // A null string for the rows that must be turned down; the test puts the same in place of an
    // answer that storedTime does not give.
    const QString refused;
    QTest::newRow("as stored") << "2026-12-22 14:03:07.412"
                               << "2026-12-22 14:03:07.412";
    QTest::newRow("a year") << "2026"
                            << "2026";
    QTest::newRow("a date") << "2026-12-22"
                            << "2026-12-22";
    QTest::newRow("an hour") << "2026-12-22 14"
                             << "2026-12-22 14";
    QTest::newRow("ten minutes") << "2026-12-22 14:3"
                                 << "2026-12-22 14:3";
    // A leading part may stop inside a number if some number can begin that way: "2026-1" begins
    // October to December and "14:3" the minutes 30 to 39. By the same rule "2026-02-3" below is
    // refused, since February has no day 30 or 31.
    QTest::newRow("a month begun") << "2026-1"
                                   << "2026-1";
    // The T is turned into the blank that the log stores. The times are kept as text, so a range
    // with a T in it would not compare rightly with them.
    QTest::newRow("ISO 8601 with T") << "2026-12-22T14:00"
                                     << "2026-12-22 14:00";
    QTest::newRow("T, milliseconds") << "2026-12-22T14:00:00.5"
                                     << "2026-12-22 14:00:00.5";
    QTest::newRow("29 February of a leap year") << "2028-02-29"
                                                << "2028-02-29";
    QTest::newRow("20 to 29 February") << "2026-02-2"
                                       << "2026-02-2";
    QTest::newRow("the last millisecond of a day") << "2026-12-31 23:59:59.999"
                                                   << "2026-12-31 23:59:59.999";

    QTest::newRow("empty") << "" << refused;
    QTest::newRow("a time of day alone") << "14:00" << refused;
    QTest::newRow("day first") << "22.12.2026" << refused;
    QTest::newRow("slashes") << "2026/12/22" << refused;
    QTest::newRow("a word") << "yesterday" << refused;
    QTest::newRow("month 13") << "2026-13" << refused;
    QTest::newRow("no 29 February") << "2026-02-29" << refused;
    QTest::newRow("no day 30 or 31 in February") << "2026-02-3" << refused;
    QTest::newRow("hour 24") << "2026-12-22 24" << refused;
    QTest::newRow("minute 60") << "2026-12-22 14:60" << refused;
    QTest::newRow("year 0") << "0000-12-22" << refused;
    QTest::newRow("a zone") << "2026-12-22T14:00Z" << refused;
    QTest::newRow("a UTC offset") << "2026-12-22T14:00+01:00" << refused;
    QTest::newRow("microseconds") << "2026-12-22 14:00:00.0001" << refused;
    QTest::newRow("two blanks") << "2026-12-22  14" << refused;
    QTest::newRow("a small t") << "2026-12-22t14" << refused;
    // Unicode counts these as digits, and QChar::isDigit says yes to them. A check for the ASCII
    // digits is what turns them down; as text they would not match anything stored.
    QTest::newRow("digits of another script") << QString::fromUtf8("٢٠٢٦") << refused;
    QTest::newRow("a sign") << "+2026-12-22" << refused;
}

void TestDaqTrend::timesAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    QCOMPARE(CsvExport::storedTime(typed).value_or(QString()), stored);
}

void TestDaqTrend::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The list of accepted forms is taken from CsvExport itself, so this test follows when the
    // forms change and checks the sentence around them.
    const QString notATime = QStringLiteral(" is not a time; give ") +
                             QLatin1StringView(CsvExport::acceptedTimeForms) + u'.';
    QTest::newRow("a time of day alone")
        << QStringList{"--from", "14:00"} << "--from \"14:00\"" + notATime;
    QTest::newRow("day first") << QStringList{"--from", "22.12.2026"}
                               << "--from \"22.12.2026\"" + notATime;
    QTest::newRow("slashes") << QStringList{"--to", "2026/12/22"}
                             << "--to \"2026/12/22\"" + notATime;
    QTest::newRow("a word") << QStringList{"--from", "yesterday"}
                            << "--from \"yesterday\"" + notATime;
    // With "=" and nothing behind it the option is given and its value is empty. This must be
    // refused, not treated as if no end had been named.
    QTest::newRow("an empty end") << QStringList{"--to="} << "--to \"\"" + notATime;
    QTest::newRow("from after to")
        << QStringList{"--from", "2026-12-22 14:00:04", "--to", "2026-12-22 14:00:03"}
        << "--from \"2026-12-22 14:00:04\" is after --to \"2026-12-22 14:00:03\".";
    // The end covers 23:00 to 23:59:59.999 of the 22nd, and the 23rd begins right after it. The
    // two are given with different precision and with a T in one, so they have to be compared as
    // times that they cover.
    QTest::newRow("from a day after the hour that to names")
        << QStringList{"--from", "2026-12-23", "--to", "2026-12-22T23"}
        << "--from \"2026-12-23\" is after --to \"2026-12-22T23\".";
}

void TestDaqTrend::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Log log(steadyRows(1, 10));
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));

    const Run run = runTrend(QStringList{"--csv", csvPath} + arguments + QStringList{log.path});

    QCOMPARE(run.exitCode, 2);
    // Standard error is compared in full: the program's name, the one message and the hint at the
    // help, with nothing of Qt's before or after.
    QCOMPARE(QString::fromUtf8(run.errors), "daq-trend: " + message + "\nTry 'daq-trend --help'.\n");
    QVERIFY(!QFileInfo::exists(csvPath));
}

void TestDaqTrend::neverWritesOverTheLog_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");

    // Names in the log's folder; "@" makes a link to the log there first, "~" a symbolic one.
    QTest::newRow("the log") << "daq.mdb"
                             << "it is the log";
    QTest::newRow("the log, spelled another way") << "./sub/../daq.mdb"
                                                  << "it is the log";
    QTest::newRow("a hard link to the log") << "@copy.csv"
                                            << "it is the log";
    QTest::newRow("a symbolic link to the log") << "~copy.csv"
                                                << "it is the log";
    // SQLite uses these names beside the database for its own files. A CSV written there would be
    // in its way, and they need not exist when the export starts, so the names themselves have to
    // be recognized and not just a file that is the same.
    QTest::newRow("its write-ahead log") << "daq.mdb-wal"
                                         << "it is daq.mdb-wal";
    QTest::newRow("its shared memory") << "daq.mdb-shm"
                                       << "it is daq.mdb-shm";
    QTest::newRow("its rollback journal") << "daq.mdb-journal"
                                          << "it is daq.mdb-journal";
    QTest::newRow("standard output sent to the log") << "-"
                                                     << "it is the log";
}

void TestDaqTrend::neverWritesOverTheLog()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    const Log log(steadyRows(1, 1000));
    QDir folder(log.folder.path());
    // The spelling "./sub/../daq.mdb" is a valid path only if the folder sub is there.
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    if (target.startsWith(u'@') || target.startsWith(u'~')) {
        const QString link = folder.filePath(target.mid(1));
        // A hard link is a second name for the same file and has no target to follow, so comparing
        // resolved paths does not reveal it. ::link answers 0 for success, QFile::link true.
        QVERIFY(target.startsWith(u'@') ? ::link(qPrintable(log.path), qPrintable(link)) == 0
                                        : QFile::link(log.path, link));
        target = link;
    } else if (target != u"-") {
        target = folder.filePath(target);
    }
    QFile file(log.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes and the folder's list are taken right before the run. Afterwards both must be the
    // same: the log unchanged, and no new file beside it, not even an empty one or one on the way
    // to the target.
    const QByteArray before = file.readAll();
    file.close();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::System);

    // For "-" the shell's part is played by runTrend, which opens the log as standard output for
    // appending. The program has to find out by itself that its output is the log.
    const Run run = target == u"-" ? runTrend({"--csv", "-", log.path}, log.path)
                                   : runTrend({"--csv", target, log.path});

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.startsWith("daq-trend: Will not write the CSV to ") &&
                 run.errors.contains(reason.toUtf8()),
             run.errors);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // QVERIFY on the comparison instead of QCOMPARE, so that a failure does not print the bytes of
    // the database.
    QVERIFY(file.readAll() == before);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::System), entries);
    // Read once more by the program's own classes: record 1000 is still the last and still at
    // 14:00:10.000.
    TrendSource source(log.path);
    QVERIFY2(source.open(), qPrintable(source.error()));
    QCOMPARE(source.lastRowid(), 1000);
    QCOMPARE(source.recordUpTo(1000)->dateTime, QStringLiteral("2026-12-22 14:00:10.000"));
}

void TestDaqTrend::failedExportKeepsTheOldFile_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("damagedPageFromTheEnd");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no records") << 0 << 0 << "holds no records";
    // 5000 records fill many pages, and the export reads them in order, so by the time it meets
    // the damage it has already produced a good part of the CSV. This is the case in which writing
    // straight into the target would have destroyed the old file.
    QTest::newRow("a page near the end damaged, found after thousands of rows")
        << 5000 << 3 << "database disk image is malformed";
}

void TestDaqTrend::failedExportKeepsTheOldFile()
{
    QFETCH(int, records);
    QFETCH(int, damagedPageFromTheEnd);
    QFETCH(QString, reason);
    const Log log(steadyRows(1, records));
    if (damagedPageFromTheEnd > 0) {
        QFile file(log.path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 page = 4096;
        // 4096 is SQLite's default page size. With n pages in the file, n - 3 is the number, from
        // 0, of the third page from the end. The whole page is filled with 0xff, and the file is
        // closed at the end of the block, so the program sees the damage.
        QVERIFY(file.seek((file.size() / page - damagedPageFromTheEnd) * page));
        QVERIFY(file.write(QByteArray(page, '\xff')) == page);
    }
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));
    const QByteArray old("Serial,Date/Time\r\n1,an export of last week\r\n");
    QVERIFY(writeFile(csvPath, old));
    // Any file of the export's own that is left would be named after the target.
    const QStringList exportFilter{QStringLiteral("out.csv*")};
    // Listed before the run and compared after it. The filter also catches a temporary file whose
    // name begins with that of the target.
    const QStringList entries = QDir(log.folder.path()).entryList(exportFilter, QDir::Files);

    const Run run = runTrend({"--csv", csvPath, log.path});

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(reason.toUtf8()), run.errors);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), old);
    QCOMPARE(QDir(log.folder.path()).entryList(exportFilter, QDir::Files), entries);
}

void TestDaqTrend::windowsExportNeverWritesOverTheLog()
{
    const Log log(steadyRows(1, 1000));
    QFile file(log.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction *exportCsv = nullptr;
    // Menu entries are found by their text, with the & of its shortcut key and the dots. Renaming
    // the entry means changing it here and in the test of the progress bar.
    for (QAction *action : window.menuBar()->findChildren<QAction *>())
        exportCsv = action->text() == u"&Export CSV..." ? action : exportCsv;
    QVERIFY(exportCsv);

    // The operator types the file's name in the dialog, answers Yes to replacing one that is there,
    // and reads what the window says then.
    QString target;
    QStringList told;
    // Pressed after the answer returns: a timer is not run again while its handler runs, and a
    // press may open the next dialog.
    const auto press = [](QAbstractButton *button) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    };
    // trigger() below does not return while a dialog is open, so the test cannot answer it in the
    // next line. This timer runs inside the dialogs' own event loop, looks 20 times a second for
    // the active modal one and deals with it by its kind: choice of what to export, file name, or
    // message.
    QTimer answer;
    connect(&answer, &QTimer::timeout, &window, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == u"exportChoice") {
            press(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // "fileNameEdit" is the name of the line edit in Qt's own file dialog; the system's
            // native dialog has no such child.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            press(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save));
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            told << box->text();
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            // A question is answered with Yes; a message without that button is closed by its
            // default one. Its text is recorded first, so `told` has the question about replacing
            // the file as well as the refusal.
            press(yes ? yes : box->defaultButton());
        }
    });
    answer.start(50);

    // The timer's handler holds `target` and `told` by reference, so changing them here is enough
    // to steer the next round.
    target = log.path;
    exportCsv->trigger();
    QVERIFY2(told.join(u'\n').contains(QStringLiteral("Will not write the CSV to \"%1\": it is "
                                                      "the log")
                                           .arg(log.path)),
             qPrintable(told.join(u'\n')));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
    file.close();

    told.clear();
    target = log.folder.filePath(QStringLiteral("shown.csv"));
    exportCsv->trigger();
    // A new name in the folder is taken without any box: no question, since there is nothing to
    // replace, and no error. The log is still good, as the 1000 records and the header show.
    QCOMPARE(told, QStringList());
    QCOMPARE(csvRows(target).size(), 1 + 1000);
}

void TestDaqTrend::followsTheLogAsItIsWritten()
{
    const Log log;
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.note()->text().contains("no records"));

    log.append(steadyRows(1, 500));
    // The test does not call poll here; the window has to notice the new records by itself, which
    // is why it waits.
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(500), generousMs);
    QVERIFY(window.note()->isHidden());
    // Zoomed in at the end, the shown range keeps its width and moves with the end.
    window.view()->zoom(5, 1.0);
    // The width is counted in rowids, which here are one step of 10 ms each. Had the window simply
    // shown the whole log again after the append, the end would be right at 800 but the width
    // would have grown.
    const qint64 width = window.view()->shownTo() - window.view()->shownFrom();
    log.append(steadyRows(501, 800));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(800), generousMs);
    QCOMPARE(window.view()->shownTo() - window.view()->shownFrom(), width);

    // Emptied by "Delete All Records", then written anew from rowid 1.
    QVERIFY(runSql(log.path, {QStringLiteral("DELETE FROM daq")}));
    // The wait comes before the new records are written, so that the window has certainly seen the
    // empty log. The rowids then begin at 1 again, below the 800 it last knew, and the range must
    // start anew instead of holding on to the old numbers.
    QTRY_VERIFY_WITH_TIMEOUT(window.note()->text().contains("no records"), generousMs);
    log.append(steadyRows(1, 20));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(20), generousMs);
    QCOMPARE(window.view()->shownFrom(), qint64(1));
    QVERIFY(window.note()->isHidden());
}

void TestDaqTrend::followsWhatTheProgramLogs()
{
    // The program logging from its simulated unit, as an operator would try the two together.
    const Log log;
    QProcess demo;
    demo.start(QDir(qEnvironmentVariable("DAQ_BIN_DIR")).filePath(QStringLiteral("daq-demo")),
               {QStringLiteral("--log"), log.path});
    QVERIFY2(demo.waitForStarted(generousMs), qPrintable(demo.errorString()));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTRY_VERIFY_WITH_TIMEOUT(window.view()->shownTo() > 0, generousMs);
    // The first check can be met by a single batch; a second, larger value shows that the window
    // keeps up while the other program is still writing.
    const qint64 first = window.view()->shownTo();
    QTRY_VERIFY_WITH_TIMEOUT(window.view()->shownTo() > first, generousMs);
    QVERIFY(window.note()->isHidden());
    QVERIFY(channelPixels(window.view()) > 0);

    // Ended by kill, as nobody can press its keys here, and waited for, so that it no longer holds
    // the log when the temporary folder is removed. An earlier failure reaches the same end
    // through the destructor of QProcess.
    demo.kill();
    QVERIFY(demo.waitForFinished(generousMs));
}

void TestDaqTrend::keysAndWheelChangeTheShownRange()
{
    const Log log(steadyRows(1, 5000));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    const qint64 whole = shownMsecs(view);
    // The axis runs from the first record to the last without a margin. The stamps are local
    // times, and they must be shown with the same clock that is stored.
    QCOMPARE(view->timeAxis()->min().toString("HH:mm:ss.zzz"), QStringLiteral("14:00:00.010"));
    QCOMPARE(view->timeAxis()->max().toString("HH:mm:ss.zzz"), QStringLiteral("14:00:50.000"));
    QVERIFY(channelPixels(view) > 0);

    QTest::keyClick(view, Qt::Key_Plus);
    const qint64 zoomedIn = shownMsecs(view);
    // One press has to take away more than three tenths of the width. Zoomed in around the middle
    // or the end alone the next check would prove little, so Right is pressed first to move the
    // start away from record 1.
    QVERIFY2(zoomedIn < whole * 0.7, qPrintable(QString::number(zoomedIn)));
    QTest::keyClick(view, Qt::Key_Right);
    QVERIFY(view->shownFrom() > 1);
    QTest::keyClick(view, Qt::Key_Minus);
    QVERIFY(shownMsecs(view) > zoomedIn);

    // The wheel zooms around the mouse: the time under it stays where it was.
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(shownMsecs(view), whole);
    const QRectF plot = view->chart()->plotArea();
    // A quarter of the way across, not in the middle: a zoom around the plot's centre would pass
    // at the centre and fail here.
    const QPointF mouse(plot.left() + plot.width() / 4, plot.center().y());
    const QDateTime underMouse =
        QDateTime::fromMSecsSinceEpoch(qint64(view->chart()->mapToValue(mouse).x()));
    for (int notch = 0; notch < 8; ++notch) {
        // 120 is the wheel's standard step for one notch. The events go to the viewport, which is
        // where Qt delivers them in a scroll area.
        QWheelEvent wheel(mouse, view->mapToGlobal(mouse), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    // Eight notches must narrow the range to under a twentieth, 49990 / 20 = 2499 ms, so each
    // divides it by about 1.45 or more. At 10 ms a record that leaves at most about 250 records.
    QVERIFY(shownMsecs(view) < whole / 20);
    QVERIFY(qAbs(view->chart()->mapToValue(mouse).x() - underMouse.toMSecsSinceEpoch()) < 200);
    // Down to single records, each a point, and still painted.
    QVERIFY(view->shownTo() - view->shownFrom() + 1 < plot.width());
    QVERIFY(channelPixels(view) > 0);

    // The record under the mouse, in full.
    QTest::mouseMove(view->viewport(), mouse.toPoint());
    // The tooltip comes after a delay, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), generousMs);
    QVERIFY2(QToolTip::text().startsWith("Serial ") && QToolTip::text().contains("Sensor 8: "),
             qPrintable(QToolTip::text()));
}

void TestDaqTrend::gaps_data()
{
    QTest::addColumn<QList<PlotStep>>("steps");
    // Each entry is the index of the step after which the line is broken, or of a step that has a
    // hole inside it.
    QTest::addColumn<QList<qsizetype>>("gaps");

    QList<PlotStep> steady;
    for (qint64 rowid = 1; rowid <= 20; ++rowid)
        steady << PlotStep{double(rowid * 100), rowid, rowid, 1};
    // From index 10 on the steps come 3 minutes later, so the break is after index 9. The rowids
    // run on without a jump: it has to be found by time alone, against a usual distance of 100 ms.
    QList<PlotStep> paused = steady;
    for (qsizetype i = 10; i < paused.size(); ++i)
        paused[i].msecs += 3 * 60'000;
    // The times stay regular and the rowids jump by 1000 from index 5 on, so the break after index
    // 4 has to be found by rowid alone.
    QList<PlotStep> deleted = steady;
    for (qsizetype i = 5; i < deleted.size(); ++i)
        deleted[i].firstRowid = deleted[i].lastRowid += 1000;
    // Columns of 100 records 10 ms apart; the sixth lacks rowids inside it.
    QList<PlotStep> columns;
    for (qint64 column = 0; column < 10; ++column)
        columns << PlotStep{double(column * 1000), column * 100 + 1, column * 100 + 100, 100};
    // 60 records where the rowids 501 to 600 have room for 100. Its neighbours join up with it in
    // time and rowid, so only the count gives the hole away.
    columns[5].records = 60;
    // Bursts of records stamped alike, as a unit's bursts come: no gaps between them.
    QList<PlotStep> bursts;
    // The whole-number division puts four rowids on one stamp: 4 to 7 are all at 400 ms, 8 to 11
    // at 800. Most distances are therefore 0, and a limit taken from the most common distance
    // would call each new burst a gap.
    for (qint64 rowid = 1; rowid <= 40; ++rowid)
        bursts << PlotStep{double(rowid / 4 * 400), rowid, rowid, 1};
    QList<PlotStep> slowUnit; // one record each 30 s, one missing
    // From record 7 on everything is 30 s late, so one distance is 60 s instead of 30. Twice the
    // usual pace is not yet a gap; a fixed limit of, say, a minute or less would be wrong for such
    // a unit.
    for (qint64 rowid = 1; rowid <= 10; ++rowid)
        slowUnit << PlotStep{double(rowid * 30'000 + (rowid > 6 ? 30'000 : 0)), rowid, rowid, 1};

    QTest::newRow("steady") << steady << QList<qsizetype>{};
    QTest::newRow("a pause of 3 minutes") << paused << QList<qsizetype>{9};
    QTest::newRow("rowids deleted") << deleted << QList<qsizetype>{4};
    QTest::newRow("rowids missing inside a column") << columns << QList<qsizetype>{5};
    QTest::newRow("bursts stamped alike") << bursts << QList<qsizetype>{};
    QTest::newRow("a slow unit that missed one record") << slowUnit << QList<qsizetype>{};
    QTest::newRow("one step") << steady.mid(0, 1) << QList<qsizetype>{};
}

void TestDaqTrend::gaps()
{
    QFETCH(QList<PlotStep>, steps);
    QFETCH(QList<qsizetype>, gaps);
    QCOMPARE(gapsAfter(steps), gaps);
}

void TestDaqTrend::readsTimesAcrossTheClockSetBack_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("count");

    // In Berlin the clock went back from 03:00 to 02:00 at 01:00 UTC on 25 October 2026.
    const QDateTime turn(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC);
    // From 01:30 summer time, 1080 records 10 s apart cover three hours up to 03:29:50 winter
    // time. The stamps between 02:00 and 03:00 occur twice, and the clock is seen to jump back
    // within the log.
    QTest::newRow("across the turn") << turn.addSecs(-5400) << 1080;
    // From 02:10 to 02:43:10 winter time, all in the repeated hour and with no jump in the stamps.
    // The next case has stamps from 02:10 to 02:39:50 as well, but on the first pass, an hour
    // earlier in real time, so a stamp alone does not decide which one is meant.
    QTest::newRow("begun on the second pass") << turn.addSecs(600) << 200;
    QTest::newRow("ran into the hour, ended on its first pass") << turn.addSecs(-4200) << 300;
}

void TestDaqTrend::readsTimesAcrossTheClockSetBack()
{
    QFETCH(QDateTime, from);
    QFETCH(int, count);
    // The zone is handed to the source, so the test gives the same result whatever the zone of the
    // machine is.
    const QTimeZone berlin("Europe/Berlin");
    constexpr qint64 step = 10'000;
    const Log log(stampedRows(1, count, from, step, berlin));
    TrendSource source(log.path, berlin);
    QVERIFY2(source.open(), qPrintable(source.error()));

    // Every record at its own instant, though an hour of stamps repeats.
    const QList<TrendRecord> records = source.records(1, count);
    for (const TrendRecord &record : records) {
        // Record 1 is at `from`, so record n is n - 1 steps later. msecsOf gets the rowid along
        // with the stamp because the stamp is ambiguous in the repeated hour.
        const qint64 expected = from.toMSecsSinceEpoch() + (record.rowid - 1) * step;
        QCOMPARE(source.msecsOf(record.dateTime, record.rowid), std::optional<qint64>(expected));
    }
    QCOMPARE(source.lastMsecs(),
             std::optional<qint64>(from.toMSecsSinceEpoch() + (count - 1) * step));
    const qint64 middle = from.toMSecsSinceEpoch() + count / 2 * step;
    // The way back, from instant to record. With 1080 records the middle is 540 steps after the
    // first, which is record 541.
    QCOMPARE(source.rowidAt(middle), qint64(count / 2 + 1));

    // The plot neither folds back nor ends early.
    TrendReducer reducer(log.path);
    // The view is built on its source and reducer directly, as the window takes just a path and no
    // zone. It holds pointers to both, so they are declared before it and destroyed after it. The
    // call of logChanged takes the place of the window in telling it that there is a log to draw.
    TrendView view(&source, &reducer);
    view.resize(800, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.logChanged(TrendSource::Change::Replaced);
    QCOMPARE(view.timeAxis()->max().toMSecsSinceEpoch(), *source.lastMsecs());
    QCOMPARE(view.shownRecords(), qint64(count));
    for (QAbstractSeries *series : view.chart()->series()) {
        const QList<QPointF> points = static_cast<QLineSeries *>(series)->points();
        for (qsizetype i = 1; i < points.size(); ++i)
            QVERIFY(points[i].x() >= points[i - 1].x());
    }
    // The lines of many records, painted beside the series.
    for (QGraphicsItem *item : view.scene()->items()) {
        const auto *painted = qgraphicsitem_cast<PaneLines *>(item);
        // The cast gives null for items of other kinds, for which an empty list is walked instead.
        for (const PaneLines::Line &line : painted ? painted->lines() : QList<PaneLines::Line>()) {
            for (const QList<QPointF> &run : line.runs) {
                for (qsizetype i = 1; i < run.size(); ++i)
                    QVERIFY(run[i].x() >= run[i - 1].x());
            }
        }
    }
}

void TestDaqTrend::drawsRecordsWhereTheirTimesAre_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QList<QDateTime>>("gapsFromTo");

    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0), Qt::UTC);
    const auto steadyFrom = [](qint64 firstRowid, int count, const QDateTime &at) {
        return stampedRows(firstRowid, count, at, 10, QTimeZone::utc());
    };
    // The first 2000 records end at 1999 * 10 = 19990 ms and the next begins at 200 s, which
    // leaves three minutes. The expected gaps are given as pairs: last time before, first time
    // after.
    QTest::newRow("a pause of 3 minutes")
        << steadyFrom(1, 2000, start) + steadyFrom(2001, 2000, start.addSecs(200))
        << QList<QDateTime>{start.addMSecs(19'990), start.addSecs(200)};
    // The rowids are 100000 and then 4.9 million apart, but the times an hour each. Placed by
    // rowid, the second record would stand close to the left edge; placed by time, it stands in
    // the middle.
    QTest::newRow("sparse rowids")
        << QList<Row>{rowAt(1, start), rowAt(100001, start.addSecs(3600)),
                      rowAt(5002001, start.addSecs(7200))}
        << QList<QDateTime>{start, start.addSecs(3600), start.addSecs(3600), start.addSecs(7200)};
    QTest::newRow("a pause of 2 hours after a restart, rowids deleted")
        << steadyFrom(1, 3000, start) + steadyFrom(9001, 3000, start.addSecs(7200))
        << QList<QDateTime>{start.addMSecs(29'990), start.addSecs(7200)};
}

void TestDaqTrend::drawsRecordsWhereTheirTimesAre()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QList<QDateTime>, gapsFromTo);
    // The rows are stamped in UTC, so the plot reads them in UTC.
    const QByteArray zoneBefore = qgetenv("TZ");
    // Asked for apart from the value, since a variable that is set to nothing and one that is not
    // set must be put back differently.
    const bool zoneWasSet = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "UTC");
    // Declared before the log and the window, so it runs after they are gone, and it runs on each
    // way out, a failed QVERIFY among them.
    const auto restoreZone = qScopeGuard([&] {
        if (zoneWasSet)
            qputenv("TZ", zoneBefore);
        else
            qunsetenv("TZ");
    });
    const Log log(rows);
    TrendWindow window(log.path);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    // Rowids that run into millions are reduced in blocks, on other threads.
    QTRY_VERIFY_WITH_TIMEOUT(view->shownRecords() >= 0, generousMs);
    QVERIFY(window.statusBar()->currentMessage().startsWith(
        QStringLiteral("%1 records shown").arg(QLocale().toString(rows.size()))));

    // Nothing is painted inside a gap, and its ends are.
    const QList<bool> painted = paintedColumns(view);
    for (qsizetype gap = 0; gap < gapsFromTo.size(); gap += 2) {
        const int from = columnAt(view, gapsFromTo[gap]);
        const int to = columnAt(view, gapsFromTo[gap + 1]);
        // One pixel to either side is allowed for rounding. value() answers false for an index
        // outside the list, which happens at the plot's edges, where [] would not be allowed.
        QVERIFY2(painted.value(from) || painted.value(from - 1) || painted.value(from + 1),
                 qPrintable(QString::number(from)));
        QVERIFY2(painted.value(to) || painted.value(to - 1) || painted.value(to + 1),
                 qPrintable(QString::number(to)));
        // Three columns at each end are left out, as a line or a point there is wider than one
        // pixel. Between them the plot must be blank: a line drawn across the pause would be found
        // here.
        for (int x = from + 3; x < to - 3; ++x)
            QVERIFY2(!painted[x],
                     qPrintable(QStringLiteral("%1 in %2..%3").arg(x).arg(from).arg(to)));
    }

    // The wheel keeps the time under the mouse in place, in the gap as beside it.
    for (const double share : {0.3, 0.5, 0.9}) {
        QTest::keyClick(view, Qt::Key_Home);
        const QRectF plot = view->chart()->plotArea();
        const QPointF mouse(plot.left() + plot.width() * share, plot.center().y());
        const double underMouse = view->chart()->mapToValue(mouse).x();
        for (int notch = 0; notch < 5; ++notch) {
            QWheelEvent wheel(mouse, view->mapToGlobal(mouse), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        const double span = view->shownToMsecs() - view->shownFromMsecs();
        // The time may move by a hundredth of the range then shown, so the limit shrinks with the
        // zoom. Fixed milliseconds would be too strict for a log of two hours or too loose for one
        // of minutes.
        QVERIFY(qAbs(view->chart()->mapToValue(mouse).x() - underMouse) < span / 100);
    }
}

void TestDaqTrend::showsNoTimesForAnEmptyLog()
{
    const Log log;
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.note()->text().contains("no records"));
    // Without records there is no time to put on the axis, and labels of a default range would
    // look like data.
    QVERIFY(!window.view()->timeAxis()->labelsVisible());
    log.append(steadyRows(1, 10));
    // poll is called directly, so the change is there in the next line and no waiting is needed.
    window.poll();
    QVERIFY(window.view()->timeAxis()->labelsVisible());
    QCOMPARE(window.view()->shownRecords(), qint64(10));
}

void TestDaqTrend::showsALongLogAtOnceAndRefinesIt()
{
    constexpr qint64 count = 200'000;
    const Log log;
    QVERIFY(runSql(log.path, manyRows(count)));
    TrendSource source(log.path);
    QVERIFY(source.open());

    // Reduced on other threads: at first coarse, each column from what is in, then in full.
    TrendReducer reducer(log.path);
    reducer.setExtent(source.firstRowid(), source.lastRowid());
    const QList<TrendColumn> coarse = reducer.reduce(1, count, 50);
    // The number asked for is 50; fewer are accepted, as the reducer may cut the log where it
    // suits it.
    QVERIFY(coarse.size() >= 40);
    QVERIFY(reducer.isRefining());
    // The first answer has to be useful already: each column holds at least one record to draw,
    // and each says of itself that it is not complete.
    for (const TrendColumn &column : coarse)
        QVERIFY2(
            column.firstRowid && !column.complete,
            qPrintable(
                QStringLiteral("%1..%2 %3").arg(column.from).arg(column.to).arg(column.complete)));
    // Placed before the wait, which runs the event loop, so that the signals sent during it are
    // counted.
    QSignalSpy refined(&reducer, &TrendReducer::refined);
    QTRY_VERIFY_WITH_TIMEOUT(!reducer.isRefining(), generousMs);
    QVERIFY(refined.size() >= 1);
    // The same request again, now that nothing is left to refine. The spans must be those of a
    // plain read: what was coarse before must not have been kept.
    for (const TrendColumn &column : reducer.reduce(1, count, 50)) {
        QVERIFY(column.complete);
        compareWithPlainRead(log.path, column);
    }

    // The window draws before the first block is in, and counts once all are.
    TrendWindow window(log.path);
    // Read straight after the constructor, before any event has been handled, so the other
    // threads' results cannot have reached the window yet. The -1 is its answer for a count that
    // is not known.
    QCOMPARE(window.view()->shownRecords(), qint64(-1));
    QVERIFY(window.statusBar()->currentMessage().startsWith("Reading the records"));
    QVERIFY(channelPixels(window.view()) > 0);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownRecords(), count, generousMs);
    QVERIFY(channelPixels(window.view()) > 0);
}

void TestDaqTrend::legendHidesAndShowsChannelsAndTheAxisFitsThem()
{
    // Channel 8 reads near the top, the others between 100 and 109.
    QList<Row> rows = steadyRows(1, 300);
    for (Row &row : rows) {
        // 100 + (rowid + channel) % 10 keeps seven channels within ten counts. Together with the
        // eighth at 250 they take up a small part of the plot, without it the axis can close in on
        // them.
        for (int channel = 0; channel < 7; ++channel)
            row.readings[channel] = QString::number(100 + (row.rowid + channel) % 10);
        row.readings[7] = QStringLiteral("250");
    }
    const Log log(rows);
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    QVERIFY(pixelsOf(view, 7) > 0);
    QVERIFY(view->readingAxis()->max() >= 250);

    clickLegend(view, QStringLiteral("Sensor 8"));
    QVERIFY(!view->isChannelShown(7));
    QCOMPARE(pixelsOf(view, 7), 0);
    QVERIFY(pixelsOf(view, 2) > 0);
    // Fitted to what is shown: the lines span most of the plot's height.
    QVERIFY2(view->readingAxis()->min() >= 90 && view->readingAxis()->max() <= 120,
             qPrintable(QStringLiteral("%1..%2")
                            .arg(view->readingAxis()->min())
                            .arg(view->readingAxis()->max())));

    // The entry must still be there to be clicked while its channel is hidden; otherwise the
    // channel could not be brought back.
    clickLegend(view, QStringLiteral("Sensor 8"));
    QVERIFY(view->isChannelShown(7));
    QVERIFY(pixelsOf(view, 7) > 0);
    QVERIFY(view->readingAxis()->max() >= 250);
}

void TestDaqTrend::followsOrPausesAndPicksRanges()
{
    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0), Qt::UTC);
    // Two hours, a record a second, so a width in seconds is also a number of records. The rows
    // are stamped in UTC and read in the machine's zone, which does no harm here: just widths and
    // rowids are compared.
    const QList<Row> rows = stampedRows(1, 7200, start, 1000, QTimeZone::utc());
    const Log log(rows.mid(0, 5000));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    // The actions and the box are found by object name, which unlike their texts does not change
    // with the wording.
    auto *follow = window.findChild<QAction *>(QStringLiteral("follow"));
    auto *range = window.findChild<QComboBox *>(QStringLiteral("range"));
    QVERIFY(follow && follow->isChecked());

    // "Last 10 minutes", picked by the keys, shows the log's end and follows it.
    range->setFocus();
    QTest::keyClick(range, Qt::Key_Down);
    QCOMPARE(range->currentText(), QStringLiteral("Last 10 minutes"));
    // Compared exactly: the last ten minutes are 600000 ms back from the last record, not the time
    // of the nearest record.
    QCOMPARE(view->shownToMsecs() - view->shownFromMsecs(), 600'000.0);
    QCOMPARE(view->shownTo(), qint64(5000));
    log.append(rows.mid(5000, 1000));
    window.poll();
    QCOMPARE(view->shownTo(), qint64(6000));

    // Paused, the view stays where it is; End takes it to the end and follows again.
    follow->trigger();
    QVERIFY(!view->isFollowing());
    log.append(rows.mid(6000, 1200));
    window.poll();
    // The log ends at 7200 by now and the poll has seen that, but a paused view keeps its range.
    // Record 6000 was the last when it was paused.
    QCOMPARE(view->shownTo(), qint64(6000));
    window.findChild<QAction *>(QStringLiteral("end"))->trigger();
    QCOMPARE(view->shownTo(), qint64(7200));
    // Jumping to the end switches following on in the view, and the action in the menu must show
    // it. The width of ten minutes is kept by the jump.
    QVERIFY(follow->isChecked());
    QCOMPARE(view->shownToMsecs() - view->shownFromMsecs(), 600'000.0);

    QTest::keyClick(range, Qt::Key_Down);
    QCOMPARE(view->shownToMsecs() - view->shownFromMsecs(), 3'600'000.0);
    QTest::keyClick(range, Qt::Key_Home);
    QCOMPARE(range->currentText(), QStringLiteral("All"));
    QCOMPARE(view->shownFrom(), qint64(1));
    QCOMPARE(view->shownRecords(), qint64(7200));
}

void TestDaqTrend::cursorLineReadsEachChannel_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("label");
    // Few records: each its own reading; many: each pixel column's lowest and highest.
    QTest::newRow("single records")
        << 200 << QStringLiteral("^Sensor 3: \\d+$") << QStringList() << "Sensor 3";
    QTest::newRow("a column's span")
        << 20000 << QStringLiteral("^Sensor 3: \\d+ to \\d+$") << QStringList() << "Sensor 3";
    // The lowest value comes from the highest count.
    QTest::newRow("a column's span on a falling line")
        << 20000 << QStringLiteral("^Level: (\\d+\\.\\d) to (\\d+\\.\\d) % \\(\\d+ to \\d+\\)$")
        << QStringList{"INSERT INTO channel_settings VALUES "
                       "(1, 3, 'Level', '%', 0, 100, 255, 0, 1, NULL, NULL, 1)"}
        << "Level (%)";
}

void TestDaqTrend::cursorLineReadsEachChannel()
{
    QFETCH(int, records);
    QFETCH(QString, reading);
    QFETCH(QStringList, settings);
    QFETCH(QString, label);
    const Log log(steadyRows(1, records));
    QVERIFY(settings.isEmpty() || runSql(log.path, settings));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    // The readout for a column needs its records, so the mouse waits until the count is complete.
    QTRY_VERIFY(view->shownRecords() == records);
    const QRectF plot = view->chart()->plotArea();
    const QPoint mouse(int(plot.left() + plot.width() / 3), int(plot.center().y()));
    QTest::mouseMove(view->viewport(), mouse);

    const QStringList lines = view->cursorText().split(u'\n');
    // One line for the time and one for each of the eight channels, so index 3 is channel 3, the
    // one that the data rows describe.
    QCOMPARE(lines.size(), 9);
    QVERIFY2(lines[0].startsWith("2026-12-22 14:0"), qPrintable(lines[0]));
    const QRegularExpressionMatch read = QRegularExpression(reading).match(lines[3]);
    QVERIFY2(read.hasMatch(), qPrintable(lines[3]));
    // Two captured numbers occur just in the case of the falling line; the other patterns have no
    // groups. They are compared as numbers, since as texts "9.0" would come after "10.0".
    if (read.lastCapturedIndex() == 2)
        QVERIFY2(read.captured(1).toDouble() < read.captured(2).toDouble(), qPrintable(lines[3]));
    // The line is painted down the plot at the mouse.
    const QImage image = view->grab().toImage();
    int lineDots = 0;
    // The line is dotted and the channels are drawn in the same place, so not each pixel of the
    // column has its colour. A quarter of the height is enough to tell it from a stray dot.
    for (int y = int(plot.top()); y < int(plot.bottom()); ++y)
        lineDots += image.pixelColor(mouse.x(), y) == QColor(0x40, 0x40, 0x40);
    QVERIFY2(lineDots > plot.height() / 4, qPrintable(QString::number(lineDots)));

    // A hidden channel is not read; off the plot, nothing is.
    clickLegend(view, label);
    // The click took the mouse to the legend, so it is brought back to where it was. One line
    // fewer and the missing name show that the right channel has gone; the name is the part of the
    // old line before the colon, without its unit.
    QTest::mouseMove(view->viewport(), mouse);
    QCOMPARE(view->cursorText().split(u'\n').size(), 8);
    QVERIFY(!view->cursorText().contains(lines[3].section(u':', 0, 0)));
    QTest::mouseMove(view->viewport(), QPoint(2, 2));
    QVERIFY(view->cursorText().isEmpty());
}

void TestDaqTrend::savesThePlotAsAnImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << QStringLiteral("trend.png");
    QTest::newRow("SVG") << QStringLiteral("trend.svg");
    QTest::newRow("printed to PDF") << QStringLiteral("trend.pdf");
}

void TestDaqTrend::savesThePlotAsAnImage()
{
    QFETCH(QString, name);
    const Log log(steadyRows(1, 500));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString path = log.folder.filePath(name);
    QString error;
    if (name.endsWith(".pdf")) {
        // The printer that the print dialog hands over, writing a file instead of paper.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        window.print(&printer);
    } else {
        QVERIFY2(window.saveImage(path, &error), qPrintable(error));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    if (name.endsWith(".pdf")) {
        QVERIFY(saved.startsWith("%PDF"));
        // The header alone would also be there for a blank page; the size asks for something to
        // have been drawn on it.
        QVERIFY(saved.size() > 10'000);
        return;
    }
    if (name.endsWith(".svg")) {
        QVERIFY(saved.contains("<svg"));
        // The labels must be in the file as text and not as outlines, or this search would not
        // find them.
        QVERIFY(saved.contains("Sensor 8"));
    } else {
        const QImage image = QImage::fromData(saved, "PNG");
        QCOMPARE(image.size(), window.view()->size());
        // pixelColor gives an invalid colour for a point outside the image, so this asks that the
        // middle of the plot lies within what was saved.
        QVERIFY(image.pixelColor(window.view()->chart()->plotArea().center().toPoint()).isValid());
    }

    // A folder that is not there: no file, and why.
    const QString nowhere = log.folder.filePath(QStringLiteral("missing/") + name);
    QVERIFY(!window.saveImage(nowhere, &error));
    QVERIFY2(error.contains(nowhere), qPrintable(error));
    QVERIFY(!QFileInfo::exists(nowhere));
}

void TestDaqTrend::lockedLogShowsANoteAndIsReadAgain_data()
{
    QTest::addColumn<bool>("lockedAtStart");
    QTest::newRow("while shown") << false;
    QTest::newRow("when the window opens") << true;
}

void TestDaqTrend::lockedLogShowsANoteAndIsReadAgain()
{
    QFETCH(bool, lockedAtStart);
    const Log log(steadyRows(1, 100));
    // A writer in rollback-journal mode, as a log left by the program is, locks out readers.
    QVERIFY(runSql(log.path, {QStringLiteral("PRAGMA journal_mode=DELETE")}));
    // In one case the writer has the log before the window opens, in the other it comes later,
    // when there is already something drawn that must not be lost.
    auto lock = lockedAtStart ? std::make_unique<WriteLock>(log.path) : nullptr;
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!lock) {
        QVERIFY(channelPixels(window.view()) > 0);
        lock = std::make_unique<WriteLock>(log.path);
        window.poll();
        // What was drawn stays.
        QVERIFY(channelPixels(window.view()) > 0);
    }
    // A lock that was not obtained would make the check of the note fail for the wrong reason, so
    // it is asked first.
    QVERIFY(lock->isHeld());
    QVERIFY2(window.note()->isVisibleTo(&window) && window.note()->text().contains("locked"),
             qPrintable(window.note()->text()));

    // The lock is given up before the append, which writes to the same log and would end the whole
    // run if it could not. After that the window must recover without being told.
    lock.reset();
    log.append(steadyRows(101, 200));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownTo(), qint64(200), generousMs);
    QVERIFY(window.note()->isHidden());
    QVERIFY(channelPixels(window.view()) > 0);
}

void TestDaqTrend::opensOtherLogsAndRemembersThem()
{
    QTemporaryDir settingsFolder;
    // Settings of this user go to a temporary folder, so the operator's own list of logs is
    // neither read nor changed. The path holds for the whole process, and so the guard below
    // removes the list again before the folder goes.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    const auto forget = qScopeGuard([] { QSettings().remove(QStringLiteral("recentLogs")); });
    const Log first(steadyRows(1, 100));
    const Log second(steadyRows(1, 300));
    const auto recentOf = [](const TrendWindow &window) {
        QStringList shown;
        for (QAction *item : window.findChild<QMenu *>(QStringLiteral("recentLogs"))->actions())
            shown << item->text();
        return shown;
    };
    {
        TrendWindow window(first.path);
        window.enableOpening();
        QCOMPARE(recentOf(window), QStringList{first.path});
        window.openLog(second.path);
        QCOMPARE(window.view()->shownTo(), qint64(300));
        QVERIFY(window.windowTitle().contains(second.path));
        // The log opened last stands first.
        QCOMPARE(recentOf(window), (QStringList{second.path, first.path}));
    }
    // Remembered for the next run; a recent log is one click away.
    TrendWindow window(second.path);
    window.enableOpening();
    // The list is second, first at this point, so index 1 is the first log. Opening it moves it to
    // the top and does not add it a second time.
    window.findChild<QMenu *>(QStringLiteral("recentLogs"))->actions().at(1)->trigger();
    QCOMPARE(window.view()->shownTo(), qint64(100));
    QCOMPARE(recentOf(window), (QStringList{first.path, second.path}));
}

void TestDaqTrend::closedLogIsReadWhereItLiesAndLeftAlone_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("copied where the reader may not write") << false;
    QTest::newRow("in a folder the reader may write") << true;
}

void TestDaqTrend::closedLogIsReadWhereItLiesAndLeftAlone()
{
    QFETCH(bool, folderWritable);
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("root reads any folder, and setpriv is not there to read as another user");
    // The reader as another user runs the system's Python, which every user may run.
    const QString python =
        geteuid() == 0 ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");

    // A log that the program wrote and closed.
    const Log log;
    const QList<Row> rows = steadyRows(1, 50);
    {
        // The log is written by LogStore and not by plain SQL, because the state in which closeLog
        // leaves the file is what is tested: it must be readable without any other file beside it.
        LogStore store(log.path);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
        for (const Row &row : rows) {
            Readings readings;
            // The texts are in the order of the plot's lines; channelOf turns the number of a line
            // into the index that Readings uses.
            for (int line = 0; line < TrendChannels::count; ++line)
                readings[TrendChannels::channelOf(line)] = row.readings.at(line);
            const QDateTime time = QDateTime::fromString(row.time, "yyyy-MM-dd HH:mm:ss.zzz");
            QVERIFY2(saveOne(store, {QString::number(row.rowid), time, readings}),
                     qPrintable(store.lastError()));
        }
        store.closeLog();
    }

    // Copied alone, as an operator hands it on, into a folder of another's.
    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("shared"));
    const QString copy = QDir(folder).filePath(QStringLiteral("daq.mdb"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::copy(log.path, copy));
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                     QFile::ExeGroup | QFile::ExeOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A QTemporaryDir is open to its owner alone. Read and execute for everyone let the other user
    // pass through it to the folder inside.
    QVERIFY(QFile::setPermissions(place.path(), all));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(folder, folderWritable ? all | writable : all));
    // Writable again at the end, so that the temporary folder can be removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, all | writable); });
    // Hidden files are listed too, and the QDir is made anew at each call, so the list is read
    // from the disk and not remembered from before.
    const auto leftBeside = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };

    const auto [pythonExit, printed] =
        runAsReader(python, {QStringLiteral("-c"), readmeExample}, folder);
    QVERIFY2(pythonExit == 0, printed);
    // The example prints one line a record. The first line has the serial and the time as stored,
    // followed by the list of readings.
    QCOMPARE(printed.count('\n'), rows.size());
    QVERIFY(printed.startsWith("1 2026-12-22 14:00:00.010 ["));
    QCOMPARE(leftBeside(), QStringList{"daq.mdb"});

    const auto [trendExit, csv] =
        runAsReader(trendProgram(), {QStringLiteral("--csv"), QStringLiteral("-"), copy}, folder);
    QVERIFY2(trendExit == 0, csv);
    // The header and one line a record; none of these readings holds a line break, so counting
    // them is enough. That nothing is left beside the log is checked after each of the two
    // readers, to tell which one did it.
    QCOMPARE(csv.count('\n'), 1 + rows.size());
    QVERIFY(csv.contains(rows.last().time.toUtf8()));
    QCOMPARE(leftBeside(), QStringList{"daq.mdb"});
}

void TestDaqTrend::logInWalModeWhereNoneMayWriteIsRefusedForItsFolder()
{
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("root reads any folder, and setpriv is not there to read as another user");
    // A log left in WAL mode (by a program that was killed), copied alone: SQLite needs its
    // -shm to read it, and cannot make one there.
    const Log log(steadyRows(1, 5));
    // The mode is recorded in the database file itself, so the copy is still in WAL mode although
    // its -wal and -shm are not copied with it.
    QVERIFY(runSql(log.path, {QStringLiteral("PRAGMA journal_mode=WAL")}));
    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("shared"));
    const QString copy = QDir(folder).filePath(QStringLiteral("daq.mdb"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::copy(log.path, copy));
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                     QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(place.path(), all));
    // Read and execute for everyone, write for nobody, not even the owner. The copy in it is
    // readable, so the refusal can only come from the folder.
    QVERIFY(QFile::setPermissions(folder, all));
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(folder, all | QFile::WriteOwner); });

    const auto [exitCode, errors] =
        runAsReader(trendProgram(), {QStringLiteral("--csv"), QStringLiteral("-"), copy}, folder);
    QCOMPARE(exitCode, 1);
    // The whole text is compared: the reader must learn that the folder is the cause, not get
    // SQLite's general words about a file that cannot be opened.
    QCOMPARE(errors, QStringLiteral("daq-trend: Cannot read \"%1\": its folder cannot be written, "
                                    "and the log needs to make daq.mdb-wal and daq.mdb-shm beside "
                                    "it.\n")
                         .arg(copy)
                         .toUtf8());
}

void TestDaqTrend::exportRunsBehindAProgressBar_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("to its end") << false;
    QTest::newRow("cancelled") << true;
}

void TestDaqTrend::exportRunsBehindAProgressBar()
{
    QFETCH(bool, cancel);
    // Enough records that the export takes a while, so the timer has a chance to see the progress
    // bar and to press Cancel before it is done.
    constexpr qint64 count = 300'000;
    const Log log;
    QVERIFY(runSql(log.path, manyRows(count)));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->shownRecords(), count, generousMs);
    const QString target = log.folder.filePath(QStringLiteral("shown.csv"));

    // The operator names the file, sees the progress bar while the window goes on answering,
    // and presses Cancel on it or waits.
    int progressShown = 0;
    bool answered = false;
    QTimer operatorHand;
    // One handler plays the operator for all the dialogs of the export. The clicks are queued so
    // that they happen after it has returned: a click made within it could open the next dialog
    // there, and the timer would not fire again to answer that one.
    connect(&operatorHand, &QTimer::timeout, &window, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == u"exportChoice") {
            QMetaObject::invokeMethod(
                modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            QMetaObject::invokeMethod(
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save),
                &QAbstractButton::click, Qt::QueuedConnection);
        }
        auto *progress = window.findChild<QProgressDialog *>(QStringLiteral("exportProgress"));
        if (progress && progress->isVisible()) {
            ++progressShown;
            // That this line runs at all while the bar is up shows that the export leaves the
            // event loop going; work done in one piece on the window's thread would hold up the
            // timer.
            answered = window.view()->isVisible();
            if (cancel)
                QMetaObject::invokeMethod(progress->findChild<QPushButton *>(),
                                          &QAbstractButton::click, Qt::QueuedConnection);
        }
    });
    operatorHand.start(20);
    QAction *exportCsv = nullptr;
    for (QAction *action : window.menuBar()->findChildren<QAction *>())
        exportCsv = action->text() == u"&Export CSV..." ? action : exportCsv;
    // Returns when the export is over or cancelled, so the checks below need no wait. The progress
    // dialog must be gone by then, not just hidden.
    exportCsv->trigger();
    operatorHand.stop();

    QVERIFY(progressShown > 0);
    QVERIFY(answered);
    QVERIFY(!window.findChild<QProgressDialog *>(QStringLiteral("exportProgress")));
    if (cancel) {
        // Nothing of it is left: neither the target nor a file on the way to it.
        QCOMPARE(QDir(log.folder.path()).entryList({QStringLiteral("shown.csv*")}, QDir::Files),
                 QStringList());
    } else {
        QCOMPARE(csvRows(target).size(), 1 + count);
    }
}

void TestDaqTrend::leadingPartsSpanTheirTimes_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("a year") << "2026"
                            << "2026-01-01 00:00:00.000"
                            << "2026-12-31 23:59:59.999";
    // "1" can only go on to 10, 11 or 12, so the part covers the last three months of the year. In
    // the same way a "2" for the hour covers 20 to 23, and a "2" for the day of February 2026 ends
    // at the 28th.
    QTest::newRow("October to December") << "2026-1"
                                         << "2026-10-01 00:00:00.000"
                                         << "2026-12-31 23:59:59.999";
    QTest::newRow("20 to 28 February") << "2026-02-2"
                                       << "2026-02-20 00:00:00.000"
                                       << "2026-02-28 23:59:59.999";
    QTest::newRow("the evening hours") << "2026-12-22 2"
                                       << "2026-12-22 20:00:00.000"
                                       << "2026-12-22 23:59:59.999";
    QTest::newRow("a whole time") << "2026-12-22 14:03:07.412"
                                  << "2026-12-22 14:03:07.412"
                                  << "2026-12-22 14:03:07.412";
}

void TestDaqTrend::leadingPartsSpanTheirTimes()
{
    QFETCH(QString, part);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // The first and the last full time that begin with the part, to the millisecond. The ranges of
    // the CSV and of the window need both: the first for the start, the last for the end.
    QCOMPARE(StoredTimes::firstStartingWith(part), first);
    QCOMPARE(StoredTimes::lastStartingWith(part), last);
}

void TestDaqTrend::showsARangeAsTyped_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shownFrom");
    QTest::addColumn<QString>("shownTo");
    // Part of the message that is expected; empty where the range is accepted. The columns of the
    // shown range stay empty where it is refused.
    QTest::addColumn<QString>("told");

    // The log runs from 14:00:01 to 16:00:00, a record a second.
    QTest::newRow("leading parts, both included") << "2026-12-22 14:1"
                                                  << "2026-12-22 14:2"
                                                  << "2026-12-22 14:10:00.000"
                                                  << "2026-12-22 14:29:59.999" << QString();
    QTest::newRow("ISO 8601 with T") << "2026-12-22T14:30"
                                     << "2026-12-22T14:40:30"
                                     << "2026-12-22 14:30:00.000"
                                     << "2026-12-22 14:40:30.999" << QString();
    // An end left empty stands for the last record, at exactly 16:00:00.000; a typed end reaches
    // to the last millisecond of what it names, as in the cases above.
    QTest::newRow("from alone: to the log's end") << "2026-12-22 15:30"
                                                  << ""
                                                  << "2026-12-22 15:30:00.000"
                                                  << "2026-12-22 16:00:00.000" << QString();
    QTest::newRow("a time of day alone") << "14:00"
                                         << ""
                                         << ""
                                         << ""
                                         << "is not a time";
    QTest::newRow("from after to") << "2026-12-22 15"
                                   << "2026-12-22 14"
                                   << ""
                                   << ""
                                   << "is after";
}

void TestDaqTrend::showsARangeAsTyped()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shownFrom);
    QFETCH(QString, shownTo);
    QFETCH(QString, told);
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool zoneWasSet = qEnvironmentVariableIsSet("TZ");
    // The window reads stamps and typed times as local, and the expected texts below are made in
    // UTC, so the process is put into UTC before the window is made.
    qputenv("TZ", "UTC");
    const auto restoreZone = qScopeGuard([&] {
        if (zoneWasSet)
            qputenv("TZ", zoneBefore);
        else
            qunsetenv("TZ");
    });
    const QDateTime start(QDate(2026, 12, 22), QTime(14, 0, 1), Qt::UTC);
    const Log log(stampedRows(1, 7200, start, 1000, QTimeZone::utc()));
    TrendWindow window(log.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    QStringList boxes;
    QTimer answer;
    // A message box holds up the key press that opened it until it is closed. The timer notes its
    // text and presses its default button.
    connect(&answer, &QTimer::timeout, &window, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->text();
            QMetaObject::invokeMethod(box->defaultButton(), &QAbstractButton::click,
                                      Qt::QueuedConnection);
        }
    });
    answer.start(20);

    auto *fromField = window.findChild<QLineEdit *>(QStringLiteral("rangeFrom"));
    auto *toField = window.findChild<QLineEdit *>(QStringLiteral("rangeTo"));
    // The end is typed first and Return is pressed in the other field, so that one press has to
    // take up both. Empty text types nothing and leaves the field as it was.
    QTest::keyClicks(toField, to);
    QTest::keyClicks(fromField, from);
    QTest::keyClick(fromField, Qt::Key_Return);

    const auto text = [](double msecs) {
        return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC)
            .toString("yyyy-MM-dd HH:mm:ss.zzz");
    };
    if (told.isEmpty()) {
        QCOMPARE(boxes, QStringList());
        QCOMPARE(text(view->shownFromMsecs()), shownFrom);
        QCOMPARE(text(view->shownToMsecs()), shownTo);
    } else {
        // One message for one mistake. A range that is refused must also leave the plot untouched,
        // which the count of records shows.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(told), qPrintable(boxes.first()));
        QCOMPARE(view->shownRecords(), qint64(7200)); // the whole log, as before
    }
}

namespace {
// Three records. Channel 1 calibrated from the first and calibrated anew from the third;
// channel 2 on a falling line from the second, raw before it; channel 3 named but uncalibrated.
const QString threeRecords = QStringLiteral(
    R"(INSERT INTO daq VALUES (1, '2026-12-24 18:00:00.000', 150, 100, 3, 4, 5, 6, 7, NULL),
                                             (2, '2026-12-24 18:00:00.010', 255, 2, 3, 4, 5, 6, 7, 0),
                                             (3, '2026-12-24 18:00:00.020', 0, 51, 3, 4, 5, 6, 7, 1))");
// After the serial and the channel come name, unit, two pairs of count and value, and the
// decimals. A row holds from its serial on until the channel has a newer one. Count 150 of Boiler
// is 150 * 25.5 / 255 = 15.0 under the first row; under the one from serial 3, count 0 is -10.0.
const QString settingsChangedMidLog = QStringLiteral(
    R"(INSERT INTO channel_settings VALUES (1, 1, 'Boiler', '°C', 0, 0, 255, 25.5, 1, NULL, 90, 1),
                                           (1, 3, 'Flow', 'l/min', NULL, NULL, NULL, NULL, 0, NULL, NULL, 1),
                                           (2, 2, 'Supply', 'V', 0, 5, 255, 0, 2, 4.5, NULL, 1),
                                           (3, 1, 'Boiler', '°C', 0, -10, 255, 40, 1, NULL, 90, 1))");
// Turns a new log into one without the table, as an older log would be. It has to be run after the
// log was made and leaves the table daq as it is.
const QString noSettingsTable = QStringLiteral("DROP TABLE channel_settings");

// The README's join of each reading with the settings in force at its record.
const QString readmeJoin = QStringLiteral(R"(WITH readings(rowid, serial, time, channel, raw) AS (
              SELECT rowid, Serial, "Date/Time", 1, "Sensor 1" FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 2, Sensor2 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 3, Sensor3 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 4, Sensor4 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 5, Sensor5 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 6, Sensor6 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 7, Sensor7 FROM daq
    UNION ALL SELECT rowid, Serial, "Date/Time", 8, Sensor8 FROM daq)
SELECT r.serial, r.time, r.channel, r.raw,
       coalesce(s.name, 'Sensor ' || r.channel) AS name,
       CASE WHEN s.raw1 IS NOT NULL THEN s.unit END AS unit,
       CASE WHEN r.raw IS NULL OR s.ticked = 0 THEN NULL
            WHEN s.raw1 IS NULL THEN r.raw
            ELSE round(CAST(printf('%.15g', s.value1 + (r.raw - s.raw1) * (s.value2 - s.value1)
                                                      / (s.raw2 - s.raw1)) AS REAL),
                       s.decimals) END AS value
FROM readings AS r
LEFT JOIN channel_settings AS s
       ON s.channel = r.channel
      AND s.from_serial = (SELECT max(from_serial) FROM channel_settings
                           WHERE channel = r.channel AND from_serial <= r.serial)
ORDER BY r.rowid, r.channel;)");

// The export of threeRecords as it was before the log kept channel settings, byte for byte.
const QByteArray rawCsv("Serial,Date/Time,Sensor 1,Sensor2,Sensor3,Sensor4,Sensor5,Sensor6,"
                        "Sensor7,Sensor8\r\n"
                        "1,2026-12-24 18:00:00.000,150,100,3,4,5,6,7,\r\n"
                        "2,2026-12-24 18:00:00.010,255,2,3,4,5,6,7,0\r\n"
                        "3,2026-12-24 18:00:00.020,0,51,3,4,5,6,7,1\r\n");
} // namespace

void TestDaqTrend::csvTellsEachRecordUnderItsSettings_data()
{
    // A calibrated channel gets two columns, its counts under the field's name and its values
    // under name and unit. Supply falls from 5 V at count 0 to 0 V at 255: count 2 gives 5 - 2 * 5
    // / 255 = 4.96, and count 51 gives 4.00. Flow has a name but no line, so its one column keeps
    // the counts. The values are written with the channel's own number of decimals.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("csv");
    // Record 1's Supply was raw, not in volts: its value stays out of the volts' column.
    QTest::newRow("settings changed mid-log")
        << QStringList{threeRecords, settingsChangedMidLog} << QStringList()
        << QByteArray("Serial,Date/Time,Sensor 1,Boiler (°C),Sensor2,Supply (V),Flow,"
                      "Sensor 4,Sensor 5,Sensor 6,Sensor 7,Sensor 8\r\n"
                      "1,2026-12-24 18:00:00.000,150,15.0,100,,3,4,5,6,7,\r\n"
                      "2,2026-12-24 18:00:00.010,255,25.5,2,4.96,3,4,5,6,7,0\r\n"
                      "3,2026-12-24 18:00:00.020,0,-10.0,51,4.00,3,4,5,6,7,1\r\n");
    // With --raw the settings in the log must not show anywhere, neither in a value nor in a
    // heading. The next two cases expect the same bytes: a log that lacks the table and one whose
    // table is empty.
    QTest::newRow("--raw") << QStringList{threeRecords, settingsChangedMidLog}
                           << QStringList{"--raw"} << rawCsv;
    QTest::newRow("a log from before the settings")
        << QStringList{threeRecords, noSettingsTable} << QStringList() << rawCsv;
    QTest::newRow("no settings made") << QStringList{threeRecords} << QStringList() << rawCsv;
}

void TestDaqTrend::csvTellsEachRecordUnderItsSettings()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, options);
    const Log log;
    QVERIFY(runSql(log.path, statements));
    const QString csvPath = log.folder.filePath(QStringLiteral("out.csv"));

    const Run run = runTrend(options + QStringList{"--csv", csvPath, log.path});

    QVERIFY2(run.exitCode == 0, run.errors);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Compared byte for byte with the column "csv" of the data row, so separators, quoting, line
    // ends and the encoding of the degree sign count as well.
    QTEST(csv.readAll(), "csv");
}

void TestDaqTrend::legendAndReadoutsTellEachRecordUnderItsSettings_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<TrendChannels::ReadingsAs>("readings");
    QTest::addColumn<QStringList>("legend");
    QTest::addColumn<QStringList>("record2");
    // The plot writes a blank between the word and the number for each channel, also where the
    // field of the log has none, as in "Sensor2".
    const QStringList rawLegend{"Sensor 1", "Sensor 2", "Sensor 3", "Sensor 4",
                                "Sensor 5", "Sensor 6", "Sensor 7", "Sensor 8"};
    // The first four lines of the readout for record 2. The other channels have no settings and
    // are not compared.
    const QStringList rawRecord2{"Sensor 1: 255", "Sensor 2: 2", "Sensor 3: 3", "Sensor 4: 4"};
    // Record 2 is told under the first calibration of Boiler, not the latest.
    QTest::newRow("values") << QStringList{threeRecords, settingsChangedMidLog}
                            << TrendChannels::ReadingsAs::Values
                            << QStringList{"Boiler (°C)", "Supply (V)", "Flow",     "Sensor 4",
                                           "Sensor 5",    "Sensor 6",   "Sensor 7", "Sensor 8"}
                            << QStringList{"Boiler: 25.5 °C (255)", "Supply: 4.96 V (2)", "Flow: 3",
                                           "Sensor 4: 4"};
    // The counts are told although the log has settings; the choice is made when the window is
    // built and not by what the log holds.
    QTest::newRow("--raw") << QStringList{threeRecords, settingsChangedMidLog}
                           << TrendChannels::ReadingsAs::RawCounts << rawLegend << rawRecord2;
    QTest::newRow("a log from before the settings")
        << QStringList{threeRecords, noSettingsTable} << TrendChannels::ReadingsAs::Values
        << rawLegend << rawRecord2;
}

void TestDaqTrend::legendAndReadoutsTellEachRecordUnderItsSettings()
{
    QFETCH(QStringList, statements);
    QFETCH(TrendChannels::ReadingsAs, readings);
    QFETCH(QStringList, legend);
    QFETCH(QStringList, record2);
    const Log log;
    QVERIFY(runSql(log.path, statements));
    TrendWindow window(log.path, nullptr, readings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TrendView *view = window.view();
    QTRY_COMPARE(view->shownRecords(), 3);

    // The legend's entries as painted, in each pane's legend from the top.
    QStringList shownLegend;
    // Channels with different units may lie in panes of their own, each with a legend, so the
    // labels are gathered over the panes and compared as one list in that order.
    for (QChart *pane : view->panes()) {
        for (QLegendMarker *marker : pane->legend()->markers()) {
            if (marker->isVisible())
                shownLegend << marker->label();
        }
    }
    QCOMPARE(shownLegend, legend);
    // The markers say what the legend should show. This asks in addition that a visible text item
    // in the scene has the whole label, so that one which was cut short for lack of room is
    // noticed.
    for (const QString &label : std::as_const(legend)) {
        const QList<QGraphicsItem *> items = view->scene()->items();
        QVERIFY2(std::any_of(items.cbegin(), items.cend(),
                             [&](QGraphicsItem *item) {
                                 auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                                 return text && text->isVisible() && text->toPlainText() == label;
                             }),
                 qPrintable(label));
    }

    // Record 2 lies in the middle of the three; the mouse comes to it from outside the plot.
    const QPoint middle = view->chart()->plotArea().center().toPoint();
    QTest::mouseMove(view->viewport(), QPoint(1, 1));
    QTest::mouseMove(view->viewport(), middle);
    // The first line is the time and is passed over.
    QCOMPARE(view->cursorText().split(u'\n').mid(1, 4), record2);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), generousMs);
    // The tooltip names the record by serial and time and then gives the same lines as the
    // readout, so the two cannot tell different values.
    const QString told = "Serial 2, 2026-12-24 18:00:00.010\n" + record2.join(u'\n');
    QVERIFY2(QToolTip::text().startsWith(told), qPrintable(QToolTip::text()));
}

void TestDaqTrend::readmeJoinTellsEachRecordUnderItsSettings()
{
    const Log log;
    QVERIFY(runSql(log.path, {threeRecords, settingsChangedMidLog}));
    QStringList told;
    {
        // The connection and the query are closed at the end of this block, before removeDatabase
        // takes the name away.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "reader");
        db.setDatabaseName(log.path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(readmeJoin), qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList fields;
            // Field 1, the time, is left out. The rest are joined by single blanks, so an empty
            // field shows as two blanks in a row.
            for (const int field : {0, 2, 3, 4, 5, 6})
                fields << query.value(field).toString();
            told << fields.join(u' ');
        }
    }
    QSqlDatabase::removeDatabase("reader");
    // Serial, channel, raw, name, unit and value: as the CSV tells them, and a raw count where
    // the CSV's column holds another unit.
    QCOMPARE(told.size(), 3 * 8);
    // Record 1 comes before the settings of channel 2, which begin with serial 2, so it has the
    // default name, no unit and its count of 100 as the value. Flow has its name from the first
    // record on, but no line, and also keeps its count.
    QCOMPARE(told.mid(0, 3),
             QStringList({"1 1 150 Boiler °C 15", "1 2 100 Sensor 2  100", "1 3 3 Flow  3"}));
    // Eight rows to a record, so index 8 is channel 1 of record 2 and index 16 is channel 1 of
    // record 3. The values are numbers here, not texts with fixed decimals: the 4.00 of the CSV
    // reads 4.
    QCOMPARE(told.mid(8, 2), QStringList({"2 1 255 Boiler °C 25.5", "2 2 2 Supply V 4.96"}));
    QCOMPARE(told.mid(16, 2), QStringList({"3 1 0 Boiler °C -10", "3 2 51 Supply V 4"}));
    // An empty reading still gives its row, with count, unit and value empty and just the name
    // filled in.
    QCOMPARE(told.at(7), "1 8  Sensor 8  ");
}

// Makes the program's main with a QApplication, which the widgets need, and runs the tests. The
// include after it brings in the code that moc makes for the Q_OBJECT class, since that class is
// defined in this source and not in a header.
QTEST_MAIN(TestDaqTrend)
#include "tst_daqtrend.moc"
