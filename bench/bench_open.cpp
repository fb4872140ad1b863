// bench-open: how long the dashboard's grid takes to show a large log and to go to its end, what
// the grid costs in memory, loaded and while it logs, and how fast it logs on top of the log.
// Usage: bench-open RECORDS [LOGGED]
#include "bench/logfiles.h"
#include "bench/measures.h"
#include "logging/datetimetext.h"
#include "logging/logreader.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "windows/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {
QTextStream out(stdout);

// Pads the label to 34 columns so that the figures line up, and flushes, so that a row is seen as
// soon as it is measured.
void row(const QString &what, const QString &figure)
{
    out << what.leftJustified(34) << figure << Qt::endl;
}

// Reads the timer without stopping it, so several rows can be timed from one start.
QString seconds(const QElapsedTimer &timer)
{
    return QStringLiteral("%1 s").arg(timer.nsecsElapsed() / 1e9, 0, 'f', 3);
}

// Returns false whatever the error, so that a caller can report and leave in one statement.
bool fail(const QSqlQuery &query)
{
    std::fprintf(stderr, "bench-open: %s\n", qPrintable(query.lastError().text()));
    return false;
}

// Uses the connection "count", which main() has to have added. The timer starts after the open, so
// the figure is the query's alone. The connection is left open for main() to close.
double countSeconds(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("count"));
    db.setDatabaseName(path);
    db.open();
    QSqlQuery query(db);
    QElapsedTimer timer;
    timer.start();
    query.exec(QStringLiteral("SELECT COUNT(*) FROM daq"));
    query.next();
    return timer.nsecsElapsed() / 1e9;
}

// The grid as the dashboard shows it, telling when it was first drawn.
class TimedView : public LogView
{
public:
    using LogView::LogView;
    bool painted = false;

protected:
    // The flag is set after the base class has drawn, so whoever waits for it finds the grid
    // painted.
    void paintEvent(QPaintEvent *event) override
    {
        LogView::paintEvent(event);
        painted = true;
    }
};

// The flag is cleared first so that an earlier paint does not count. update() merely asks for a
// paint, which the event loop delivers. There is no time limit: the view has to be shown, since a
// hidden one gets no paint and the loop would not end.
void waitForPaint(TimedView &view)
{
    view.painted = false;
    view.viewport()->update();
    while (!view.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Painted with the texts of the rows in sight, once their pages have come from the reader.
void waitForPaintedRows(TimedView &view, const LogRecords &records, qint64 top)
{
    waitForPaint(view);
    bool read = false;
    while (!read) {
        read = true;
        // The model's rows are a page of the log that starts at record `top`, counted from 0. At
        // the end of the log the page's last row is the one past the last record, so isRead() has
        // to be true for that one too, or the wait would not end.
        for (int row = 0; row < view.model()->rowCount(); ++row)
            read = read && records.isRead(top + row);
        if (!read)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    waitForPaint(view);
}

// sendEvent() hands the key straight to the view and returns once it is handled, so the view needs
// no keyboard focus.
void press(TimedView &view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &event);
}

// The record logger's steps for each record: the save, then the grid grown by the stored record,
// and the events that follow before the next receipt. The view shows the end of the log, so
// each record is painted.
bool logRecords(const QString &path, LogRecords &records, int count)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("log"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    // Unsynced commits: what is measured is the grid, not the disk.
    query.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    if (!query.prepare(QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1")
                                         VALUES (?, ?, ?))")))
        return fail(query);
    const QDateTime now = QDateTime::currentDateTime();
    // No transaction is open, so each insert commits by itself, as a record logged on its arrival
    // would.
    for (int i = 0; i < count; ++i) {
        // The serial follows from the grid's count: 1,000 records shown make the next one 1001.
        // appendStored() has to raise that count before the next turn, or the serial would repeat.
        query.addBindValue(records.count() + 1);
        query.addBindValue(storedDateTime(now));
        query.addBindValue(2);
        if (!query.exec())
            return fail(query);
        records.appendStored(query.lastInsertId().toLongLong(), 1);
        QCoreApplication::processEvents();
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    // Qt chooses its platform when the QApplication is constructed, so this has to come before it.
    // A platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // `ok` stays false when RECORDS is missing, and toLongLong() clears it when the text is not a
    // number.
    bool ok = args.size() >= 2;
    const qint64 records = ok ? args[1].toLongLong(&ok) : 0;
    const int logged = args.size() >= 3 ? args[2].toInt() : 0;
    if (!ok || records < 0 || logged < 0) {
        std::fprintf(stderr, "usage: bench-open RECORDS [LOGGED]\n");
        return 2;
    }
    for (const char *name : {"count", "log"})
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(name));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    if (!createLogFile(path, &error)) {
        std::fprintf(stderr, "bench-open: %s\n", qPrintable(error));
        return 1;
    }
    // Started after the empty log is made, so "file made in" is the filling alone.
    QElapsedTimer timer;
    timer.start();
    if (!bench::fillLog(path, records, &error)) {
        std::fprintf(stderr, "bench-open: %s\n", qPrintable(error));
        return 1;
    }
    row(QStringLiteral("records"), QString::number(records));
    row(QStringLiteral("file made in"), seconds(timer));
    row(QStringLiteral("file size"),
        QStringLiteral("%1 MB").arg(QFile(path).size() / 1048576.0, 0, 'f', 0));
    row(QStringLiteral("SELECT COUNT(*)"),
        QStringLiteral("%1 s").arg(countSeconds(path), 0, 'f', 3));
    // Closed before the first memory reading, so that this connection's page cache is not open
    // beside the grid being measured.
    QSqlDatabase::database(QStringLiteral("count")).close();

    const double before = bench::residentMB();
    // The zero for the reader's open, the first painted grid and the count that ends later. It
    // must not be restarted until the count has come, which is why Ctrl+End has a timer of its
    // own.
    timer.start();
    LogReader reader(path);
    // Two levels: the outer is empty until the reader has answered, the inner is empty if the
    // answer is that it could not open the log. The loop waits on the first, the test after it
    // reads the second.
    std::optional<std::optional<LogReader::Opening>> opening;
    QObject::connect(&reader, &LogReader::opened,
                     [&opening](const std::optional<LogReader::Opening> &o) { opening = o; });
    reader.open();
    while (!opening)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!*opening) {
        std::fprintf(stderr, "bench-open: the reader cannot open %s\n", qPrintable(path));
        return 1;
    }
    row(QStringLiteral("reader open"), seconds(timer));
    // The count behind the open runs on the reader's thread while the grid is shown and used.
    QString countedAfter;
    // Starts at the right answer because an empty log does not wait for the signal, and the check
    // further down still compares it.
    qint64 counted = records;
    QObject::connect(&reader, &LogReader::counted, [&countedAfter, &counted, &timer](qint64 all) {
        countedAfter = seconds(timer);
        counted = all;
    });
    LogRecords shown;
    shown.bind(reader, **opening);
    TimedView view(&shown);
    view.resize(1000, 700);
    view.show();
    waitForPaintedRows(view, shown, 0);
    row(QStringLiteral("open to first painted grid"), seconds(timer));
    // The grid has one row more than the log has records: 1,000 records make 1,001 known rows. The
    // cell at the top left has to show serial 1, unless the log is empty.
    const bool rowsRight =
        shown.count() == records && view.knownRows() == records + 1 &&
        (records == 0 || view.indexAt(QPoint(1, 1)).data() == QStringLiteral("1"));
    row(QStringLiteral("Rows"),
        QStringLiteral("%1 (%2)").arg(view.knownRows() + 1).arg(rowsRight ? "right" : "WRONG"));
    const double opened = bench::residentMB();

    // Scales the growth to a million records: from 50 to 60 MB over 2,000,000 is +5.00. A count of
    // 0 is shown without a rate, which would divide by zero.
    const auto growth = [](double from, double to, qint64 count) {
        return count == 0 ? QStringLiteral("%1 MB").arg(to, 0, 'f', 1)
                          : QStringLiteral("%1 MB (+%2 MB per 1,000,000 records)")
                                .arg(to, 0, 'f', 1)
                                .arg((to - from) * 1e6 / count, 0, 'f', 2);
    };
    row(QStringLiteral("VmRSS before open"), QStringLiteral("%1 MB").arg(before, 0, 'f', 1));
    row(QStringLiteral("VmRSS after first paint"), growth(before, opened, records));

    // The operator goes to the last record while the records are still being counted.
    QElapsedTimer toEnd;
    toEnd.start();
    // Starts from the first row, so that the key has the whole log to cross.
    view.setCurrentIndex(view.model()->index(0, 0));
    press(view, Qt::Key_End, Qt::ControlModifier);
    // The first record of the last page: for 1,000,000 records and a page of 30 rows, 1,000,001 -
    // 30 = 999,971. The maximum keeps it at 0 when the log is shorter than a page.
    waitForPaintedRows(view, shown, std::max<qint64>(0, records + 1 - view.model()->rowCount()));
    const bool atEnd = view.currentIndex().siblingAtColumn(0).data().toString() ==
                       (records == 0 ? QString() : QString::number(records));
    row(QStringLiteral("Ctrl+End to painted grid"),
        QStringLiteral("%1 (%2)").arg(seconds(toEnd), atEnd ? "last record" : "WRONG"));

    // The count may have come during the waits above, and then this loop ends at once.
    while (records > 0 && countedAfter.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (records > 0)
        row(QStringLiteral("counted, from the open, after"), countedAfter);
    const bool countRight = counted == records && shown.count() == records;
    row(QStringLiteral("Rows after the count"),
        QStringLiteral("%1 (%2)").arg(view.knownRows() + 1).arg(countRight ? "right" : "WRONG"));

    if (logged > 0) {
        // Puts the end of the log in sight and has it painted before the timer starts, so that the
        // jump there is not charged to the logging.
        view.scrollToBottom();
        waitForPaint(view);
        timer.start();
        if (!logRecords(path, shown, logged))
            return 1;
        const double elapsed = timer.nsecsElapsed() / 1e9;
        row(QStringLiteral("logged"), QStringLiteral("%1 records, %2 records/s")
                                          .arg(logged)
                                          .arg(logged / elapsed, 0, 'f', 0));
        // Measured from the reading after the first paint, so what Ctrl+End and the count added is
        // in this growth too.
        row(QStringLiteral("VmRSS after logging"), growth(opened, bench::residentMB(), logged));
        // The same figure as the rows above, reached from the count: known rows are the records
        // plus one, and the row printed adds one more.
        row(QStringLiteral("Rows"), QString::number(shown.count() + 2));
    }
    // The exit code tells whether the grid showed the right rows. The times and the memory are
    // printed without a goal.
    return rowsRight && atEnd && countRight ? 0 : 1;
}
