// Tests of the grid fg as drawn: its rows, header, widths, font, colours, the channels under the
// log's settings, and that it scrolls by itself only to follow the records from its end.
#include "logging/logreader.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "tests/support/logfiles.h"
#include "tests/support/readerwait.h"
#include "tests/support/standinlog.h"
#include "windows/logview.h"
#include "windows/shownrows.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {
// The reading that the log made by makeLog holds on every channel of the record `serial`:
// 1 to 255 over and over, so that the rows in sight differ; the stand-in log's too.
int readingOf(qint64 serial)
{
    return StandInLog::readingOf(serial);
}

// A log file with `count` records, serials from `firstSerial` on, in a folder of its own in
// `dir`.
QString makeLog(const QTemporaryDir &dir, int count, int firstSerial = 1)
{
    const QString folder =
        dir.filePath(QStringLiteral("log-of-%1-from-%2").arg(count).arg(firstSerial));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("daq.mdb"));
    QString error;
    if (!createLogFile(path, &error))
        qFatal("%s", qPrintable(error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture");
        db.setDatabaseName(path);
        db.open();
        db.transaction();
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3", )"
            R"("Sensor4", "Sensor5", "Sensor6", "Sensor7", "Sensor8"))"
            R"( VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"));
        for (int serial = firstSerial; serial < firstSerial + count; ++serial) {
            query.addBindValue(serial);
            query.addBindValue(QStringLiteral("2026-03-14 15:09:26.535"));
            for (int channel = 0; channel < 8; ++channel)
                query.addBindValue(readingOf(serial));
            query.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("fixture");
    return path;
}

struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// A log of one record whose texts the test chooses.
class OneRecordLog : public LogReader
{
public:
    using LogReader::LogReader;

    QStringList texts = QStringList(LogRecords::fields, QString());

    Opening opening() const { return {LogFile::fieldNames(), {1, 1, texts}, {}}; }
    void readPage(const PageRequest &request) override
    {
        std::vector<RecordQueries::Record> records;
        if (request.from <= 1 && request.limit > 0)
            records.push_back({1, texts});
        answer([this, request, records] { emit pageRead(request, records); });
    }
};

// What a log view paints for a text in a cell of a column: one of its own, with the text in its
// first row, so that a cell painted by another view tells which text it shows.
class CellPainter
{
public:
    CellPainter()
    {
        QString error;
        if (!createLogFile(dir_.filePath(QStringLiteral("daq.mdb")), &error))
            qFatal("%s", qPrintable(error));
        view_.resize(600, 300);
        view_.show();
    }

    QImage cell(int column, const QString &text)
    {
        log_.texts[column] = text;
        records_.bind(log_, log_.opening());
        readText(records_, 0, column);
        return view_.viewport()->grab().toImage().copy(
            view_.columnViewportPosition(column), 0, view_.columnWidth(column), view_.rowHeight(0));
    }

private:
    QTemporaryDir dir_;
    OneRecordLog log_{dir_.filePath(QStringLiteral("daq.mdb"))};
    LogRecords records_;
    LogView view_{&records_};
};

// A column of readings that is wholly in sight and does not hold the cursor, or -1.
int readingColumnInSight(const QTableView &view)
{
    for (int column = 2; column <= 8; ++column) {
        const int left = view.columnViewportPosition(column);
        if (column != view.currentIndex().column() && left >= 0 &&
            left + view.columnWidth(column) <= view.viewport()->width())
            return column;
    }
    return -1;
}

// Rows that fit wholly in the view.
int rowsInSight(const LogView &view)
{
    return view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
}

// Whether the view paints, from the top of its rows on, the records from `top` on, each whole,
// in a log of `records` records with serials from 1 on; at the end of the log, the blank row
// and nothing below it. Empty when it does, else what is wrong.
QString rowsPaintedFrom(const LogView &view, CellPainter &painter, qint64 top, qint64 records)
{
    const int column = readingColumnInSight(view);
    if (column < 0)
        return QStringLiteral("no column of readings in sight");
    const int left = view.columnViewportPosition(column);
    const int width = view.columnWidth(column);
    const int height = view.verticalHeader()->defaultSectionSize();
    const int inSight = rowsInSight(view);
    const QImage painted = view.viewport()->grab().toImage();
    for (int row = 0; row < inSight; ++row) {
        const qint64 serial = top + 1 + row;
        const QString text = serial <= records ? QString::number(readingOf(serial)) : QString();
        if (painted.copy(left, row * height, width, height) != painter.cell(column, text))
            return QStringLiteral(
                       "row %1 from the top, with the bar at %2, does not show the record %3")
                .arg(row)
                .arg(view.verticalScrollBar()->value())
                .arg(serial);
    }
    if (top + inSight == records + 1) {
        for (int y = inSight * height; y < painted.height(); ++y) {
            for (int x = left; x < left + width; ++x) {
                if (painted.pixelColor(x, y) != QColor(Qt::white))
                    return QStringLiteral("at the end, something is painted at %1, %2 below the "
                                          "blank row")
                        .arg(x)
                        .arg(y);
            }
        }
    }
    return {};
}

// The same for the rows that the scroll bar stands for, a row a step.
QString rowsPaintedAgainstBar(const LogView &view, CellPainter &painter, int records)
{
    return rowsPaintedFrom(view, painter, view.verticalScrollBar()->value(), records);
}

// A scroll bar value: from the top, or from the end, of the log, plus rows and pages.
struct BarPlace {
    int rows = 0;
    int pages = 0;
    bool fromEnd = false;

    int value(const QScrollBar &bar) const
    {
        return (fromEnd ? bar.maximum() : 0) + rows + pages * bar.pageStep();
    }
};

const BarPlace logEnd{0, 0, true};

enum class Move { Key, Wheel, BarDrag, BarAction };
} // namespace

Q_DECLARE_METATYPE(BarPlace)
Q_DECLARE_METATYPE(Move)

class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldDrawColumnsAtTheirWidthsInPixels();
    void shouldShowNineteenBlankRowsBeforeAFill();
    void shouldShowRowZeroAsAFixedHeader();
    void shouldKeepTheFieldNamesInTheHeaderOnClear();
    void shouldUseTrebuchetMsOrItsFallback();
    void shouldPaintTheLogColours();
    void shouldHeadAndShowChannelsUnderTheLogsSettings();
    void shouldFollowNewRowsOnlyFromTheEnd_data();
    void shouldFollowNewRowsOnlyFromTheEnd();
    void shouldRepaintWhileRowsKeepComing();
    void shouldPaintNothingWhenNewRowsAreOutOfSight();
    void shouldRepaintItsRowsAloneAsTheyFollowTheEnd();
    void shouldShowNewRowsTogetherAndAllElseAtOnce();
    void shouldHoldOnlyTheRowsInSight();
    void shouldStayEmptyWhenItsRecordsGo();
    void shouldCutTextsThatDoNotFitAtTheRightEdge_data();
    void shouldCutTextsThatDoNotFitAtTheRightEdge();
    void shouldLetTheOperatorDragAColumnWider();
    void shouldPaintTheRowsTheScrollBarStandsFor_data();
    void shouldPaintTheRowsTheScrollBarStandsFor();
    void shouldMoveOverMoreRowsThanTheScrollBarCounts();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Opens a reader on the log and fills the records from it.
    void bindTo(const QString &log);

    std::unique_ptr<LogReader> reader_;
    std::optional<LogReader::Opening> opening_;
    std::unique_ptr<LogRecords> records_;
};

void TestLogView::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    reader_ = std::make_unique<LogReader>(makeLog(*dir_, 5));
    opening_ = openedReader(*reader_);
    QVERIFY(opening_);
    records_ = std::make_unique<LogRecords>();
}

void TestLogView::bindTo(const QString &log)
{
    reader_ = std::make_unique<LogReader>(log);
    opening_ = openedReader(*reader_);
    QVERIFY(opening_);
    records_->bind(*reader_, *opening_);
}

void TestLogView::cleanup()
{
    records_.reset();
    reader_.reset();
    dir_.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestLogView::shouldDrawColumnsAtTheirWidthsInPixels()
{
    // 700, 2500 and seven times 900 twips; the last column at the view's default.
    LogView view(records_.get());
    const int defaultWidth = view.horizontalHeader()->defaultSectionSize();
    const QList<int> pixels = {47, 167, 60, 60, 60, 60, 60, 60, 60, defaultWidth};
    for (int column = 0; column < LogRecords::fields; ++column)
        QCOMPARE(view.columnWidth(column), pixels[column]);

    // The fill at open keeps them.
    records_->bind(*reader_, *opening_);
    for (int column = 0; column < LogRecords::fields; ++column)
        QCOMPARE(view.columnWidth(column), pixels[column]);

    // Setting them again brings back columns 0 to 8, and leaves the last one as it is.
    for (int column = 0; column < LogRecords::fields; ++column)
        view.setColumnWidth(column, 100);
    view.resetColumnWidths();
    for (int column = 0; column < LogRecords::fields - 1; ++column)
        QCOMPARE(view.columnWidth(column), pixels[column]);
    QCOMPARE(view.columnWidth(9), 100);
}

void TestLogView::shouldShowNineteenBlankRowsBeforeAFill()
{
    // With the header row, the twenty rows of the grid before a fill, every cell empty.
    LogView view(records_.get());
    view.resize(600, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.knownRows(), 19);
    QCOMPARE(view.model()->columnCount(), 10);
    for (int column = 0; column < LogRecords::fields; ++column)
        QCOMPARE(view.model()->headerData(column, Qt::Horizontal).toString(), QString());
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        for (int column = 0; column < LogRecords::fields; ++column)
            QTRY_COMPARE(view.model()->index(row, column).data().toString(), QString());
    }
}

void TestLogView::shouldShowRowZeroAsAFixedHeader()
{
    records_->bind(*reader_, *opening_);
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(view.objectName(), "fg");
    QVERIFY(view.verticalHeader()->isHidden());
    QVERIFY(view.horizontalHeader()->isVisible());
    QVERIFY(!view.horizontalHeader()->sectionsClickable());
    QVERIFY(!view.isSortingEnabled());
    QCOMPARE(view.horizontalHeader()->count(), 10);
    QCOMPARE(view.model()->headerData(1, Qt::Horizontal), "Date/Time");
    for (int column = 0; column < LogRecords::fields; ++column)
        QCOMPARE(view.model()->headerData(column, Qt::Horizontal), LogFile::fieldNames()[column]);
    // The first row drawn below the header is grid row 1, the first record.
    const QModelIndex topLeft = view.indexAt(QPoint(1, 1));
    QTRY_COMPARE(topLeft.data().toString(), "1");
    // The five records and the blank row below them.
    QCOMPARE(view.model()->rowCount(), 6);
    QTRY_COMPARE(view.model()->index(4, 0).data().toString(), "5");
    for (int column = 0; column < LogRecords::fields; ++column)
        QTRY_COMPARE(view.model()->index(5, column).data().toString(), QString());
}

void TestLogView::shouldKeepTheFieldNamesInTheHeaderOnClear()
{
    records_->bind(*reader_, *opening_);
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage header = view.horizontalHeader()->grab().toImage();

    // The reset leaves the header row as it was painted, over the blank row alone.
    records_->clear();
    QCOMPARE(view.knownRows(), 1);
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(view.horizontalHeader()->grab().toImage(), header);
    QCOMPARE(view.model()->headerData(0, Qt::Horizontal), "Serial");
}

void TestLogView::shouldUseTrebuchetMsOrItsFallback()
{
    LogView view(records_.get());
    const QString expected = QFontDatabase::hasFamily(QStringLiteral("Trebuchet MS"))
                                 ? QStringLiteral("Trebuchet MS")
                                 : QStringLiteral("Liberation Sans");
    for (const QWidget *part : QList<const QWidget *>{&view, view.horizontalHeader()}) {
        const QFontInfo font(part->font());
        QCOMPARE(font.family(), expected);
        QCOMPARE(font.pointSize(), 12);
        QCOMPARE(font.weight(), int(QFont::Normal));
        QVERIFY(!font.italic());
        QVERIFY(!font.underline());
        QVERIFY(!font.strikeOut());
    }
}

void TestLogView::shouldPaintTheLogColours()
{
    // A desktop whose window colours are not white, so that the cells tell from the rest.
    const QPalette before = QApplication::palette();
    QPalette desktop = before;
    desktop.setColor(QPalette::Base, QColor(255, 255, 200));
    desktop.setColor(QPalette::Button, QColor(200, 220, 240));
    QApplication::setPalette(desktop);
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });

    records_->bind(*reader_, *opening_);
    LogView view(records_.get());
    view.resize(900, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage grid = view.viewport()->grab().toImage();
    const QImage header = view.horizontalHeader()->grab().toImage();

    // Points away from any text: the right end of a cell, a line between cells.
    const int cellRight = view.columnViewportPosition(3) - 4;
    const int rowMiddle = view.rowViewportPosition(0) + view.rowHeight(0) / 2;
    QCOMPARE(grid.pixelColor(cellRight, rowMiddle), QColor(255, 255, 200));
    QCOMPARE(grid.pixelColor(view.columnViewportPosition(3) - 1, rowMiddle), QColor(192, 192, 192));
    const int belowRows = view.rowViewportPosition(5) + view.rowHeight(5) + 10;
    QCOMPARE(grid.pixelColor(cellRight, belowRows), QColor(Qt::white));

    const int sectionLeft = view.horizontalHeader()->sectionViewportPosition(3);
    const int headerMiddle = header.height() / 2;
    QCOMPARE(header.pixelColor(sectionLeft - 4, headerMiddle), QColor(200, 220, 240));
    QCOMPARE(header.pixelColor(sectionLeft, headerMiddle), QColor(Qt::black));
    const int pastSections = view.horizontalHeader()->length() + 10;
    QCOMPARE(header.pixelColor(pastSections, headerMiddle), QColor(Qt::white));
}

void TestLogView::shouldHeadAndShowChannelsUnderTheLogsSettings()
{
    // The log of init(), where every channel reads its serial.
    const QString path = dir_->filePath(QStringLiteral("log-of-5-from-1/daq.mdb"));
    records_->bind(*reader_, *opening_);
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QAbstractItemModel &shown = *view.model();
    const auto header = [&] {
        QStringList texts;
        for (int column = 0; column < LogRecords::fields; ++column)
            texts << shown.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    };
    // Each record's channels 1, 2 and 3.
    const auto readings = [&] {
        QStringList texts;
        for (int row = 0; row < shown.rowCount() - 1; ++row) {
            texts << QStringList{shown.index(row, 2).data().toString(),
                                 shown.index(row, 3).data().toString(),
                                 shown.index(row, 4).data().toString()}
                         .join(u' ');
        }
        return texts;
    };
    // With no settings made, as it always was.
    QCOMPARE(header(), LogFile::fieldNames());
    QTRY_COMPARE(readings(), (QStringList{"1 1 1", "2 2 2", "3 3 3", "4 4 4", "5 5 5"}));

    // Settings come with record 6: Boiler calibrated, Supply calibrated and unticked from 7 on,
    // Flow named and unticked. Its 0 would be a reading; uncalibrated, it shows as stored.
    QVERIFY(runSql(
        path, {QStringLiteral("INSERT INTO channel_settings VALUES "
                              "(6, 1, 'Boiler', '°C', 0, 0, 255, 25.5, 1, NULL, NULL, 1),"
                              "(6, 2, 'Supply', 'V', 0, 0, 10, 5, 2, NULL, NULL, 1),"
                              "(7, 2, 'Supply', 'V', 0, 0, 10, 5, 2, NULL, NULL, 0),"
                              "(6, 3, 'Flow', 'l/min', NULL, NULL, NULL, NULL, 0, NULL, NULL, 0)"),
               QStringLiteral("INSERT INTO daq SELECT Serial + 5, \"Date/Time\", \"Sensor 1\" + 5, "
                              "Sensor2 + 5, Sensor3 + 5, Sensor4 + 5, Sensor5 + 5, Sensor6 + 5, "
                              "Sensor7 + 5, Sensor8 + 5 FROM daq WHERE Serial <= 2")}));
    QSignalSpy headerChanged(&shown, &QAbstractItemModel::headerDataChanged);
    records_->appendStored(6, 2);
    QTRY_COMPARE(headerChanged.size(), 1);
    QCOMPARE(header(), (QStringList{"Serial", "Date/Time", "Boiler (°C)", "Supply (V)", "Flow",
                                    "Sensor 4", "Sensor 5", "Sensor 6", "Sensor 7", "Sensor 8"}));
    QTRY_COMPARE(shown.rowCount(), 8);
    QTRY_COMPARE(readings(), (QStringList{"1 1 1", "2 2 2", "3 3 3", "4 4 4", "5 5 5", "0.6 3.00 6",
                                          "0.7  7"}));
    // Painted as the text it shows.
    CellPainter painter;
    const QRect cell(view.columnViewportPosition(2), view.rowViewportPosition(5),
                     view.columnWidth(2), view.rowHeight(5));
    QCOMPARE(view.viewport()->grab().toImage().copy(cell), painter.cell(2, "0.6"));
}

void TestLogView::shouldFollowNewRowsOnlyFromTheEnd_data()
{
    QTest::addColumn<bool>("pressCtrlEnd"); // else the scroll bar is set to `start`
    QTest::addColumn<BarPlace>("start");
    QTest::addColumn<bool>("follows");
    QTest::newRow("at the top") << false << BarPlace{} << false;
    QTest::newRow("a page above the end") << false << BarPlace{0, -1, true} << false;
    QTest::newRow("the newest record cut at the bottom") << false << BarPlace{-2, 0, true} << false;
    // The newest record is the last row whole in sight, the blank row below it not.
    QTest::newRow("the newest record last") << false << BarPlace{-1, 0, true} << true;
    QTest::newRow("Ctrl+End") << true << BarPlace{} << true;
}

void TestLogView::shouldFollowNewRowsOnlyFromTheEnd()
{
    QFETCH(bool, pressCtrlEnd);
    QFETCH(BarPlace, start);
    QFETCH(bool, follows);
    StandInLog log(makeLog(*dir_, 0), 98); // with the header and the blank row, 100 rows
    records_->bind(log, log.opening());
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar &bar = *view.verticalScrollBar();
    QTRY_VERIFY(bar.maximum() > 0);
    if (pressCtrlEnd) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(view.model()->index(0, 2)).center());
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    } else {
        bar.setValue(start.value(bar));
    }
    const int value = bar.value();

    for (const qint64 rows : {1, 20}) {
        const int maximum = bar.maximum();
        records_->appendStored(log.store(rows), rows);
        QTRY_COMPARE(bar.maximum(), maximum + rows); // a step a row
        QCOMPARE(bar.value(), follows ? bar.maximum() : value);
    }
    // Followed, the newest record shows whole above the blank row.
    const QModelIndex newest = view.model()->index(view.model()->rowCount() - 2, 0);
    QTRY_COMPARE(newest.data().toString() == "119", follows);
    if (follows) {
        const QRect row = view.visualRect(newest);
        QVERIFY(row.top() >= 0 && row.bottom() < view.viewport()->height());
    }
}

void TestLogView::shouldRepaintWhileRowsKeepComing()
{
    StandInLog log(makeLog(*dir_, 0), 0); // so that the new rows come into sight
    records_->bind(log, log.opening());
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter paints;
    view.viewport()->installEventFilter(&paints);

    // A row at every turn of the event loop, as when records pour in: the grid is still
    // drawn now and then, not held back for as long as they come.
    const QDeadlineTimer deadline(10000);
    while (paints.count == 0 && !deadline.hasExpired()) {
        records_->appendStored(log.store(1), 1);
        QCoreApplication::processEvents();
    }
    QVERIFY(paints.count > 0);
}

void TestLogView::shouldPaintNothingWhenNewRowsAreOutOfSight()
{
    // A log long enough that a few more rows move the scroll bar's slider by no pixel.
    StandInLog log(makeLog(*dir_, 0), 100'000);
    records_->bind(log, log.opening());
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter viewportPaints;
    view.viewport()->installEventFilter(&viewportPaints);
    PaintCounter barPaints;
    view.verticalScrollBar()->installEventFilter(&barPaints);
    QTest::qWait(50); // the first paints are over

    for (const int start : {0, view.verticalScrollBar()->maximum() / 2}) {
        view.verticalScrollBar()->setValue(start);
        QTest::qWait(50);
        viewportPaints.count = barPaints.count = 0;
        const qint64 known = view.knownRows();
        for (int burst = 0; burst < 3; ++burst) {
            records_->appendStored(log.store(5), 5);
            QTRY_COMPARE(view.knownRows(), known + 5 * (burst + 1));
        }
        QTest::qWait(50);
        QCOMPARE(viewportPaints.count, 0);
        QCOMPARE(barPaints.count, 0);
    }
}

void TestLogView::shouldRepaintItsRowsAloneAsTheyFollowTheEnd()
{
    // On the dashboard: each new row moves the rows in sight, and what lies beneath the grid,
    // its frame and the window, is not painted again for it. A log long enough that the
    // scroll bar's slider stays where it is.
    StandInLog log(makeLog(*dir_, 0), 100'000);
    records_->bind(log, log.opening());
    QWidget window;
    window.resize(700, 400);
    auto *view = new LogView(records_.get(), &window);
    view->setGeometry(20, 20, 600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(50); // the first paints are over
    PaintCounter beneath;
    window.installEventFilter(&beneath);
    view->installEventFilter(&beneath);
    PaintCounter rows;
    view->viewport()->installEventFilter(&rows);

    const qint64 known = view->knownRows();
    for (int burst = 1; burst <= 3; ++burst) {
        records_->appendStored(log.store(5), 5);
        QTRY_COMPARE(view->knownRows(), known + 5 * burst);
    }
    QTest::qWait(50);
    QVERIFY(rows.count > 0);
    QCOMPARE(beneath.count, 0);
    // Below the last row the grid is white, as the style sheet has it.
    records_->clear();
    QTRY_COMPARE(view->knownRows(), 1);
    const QImage painted = view->viewport()->grab().toImage();
    QCOMPARE(painted.pixelColor(painted.width() / 2, painted.height() - 5), QColor(Qt::white));
}

void TestLogView::shouldShowNewRowsTogetherAndAllElseAtOnce()
{
    StandInLog log(makeLog(*dir_, 0), 5);
    records_->bind(log, log.opening()); // five records and the blank row
    LogView view(records_.get());
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAbstractItemModel &shown = *view.model();
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(shown.index(4, 0).data().toString(), "5"); // the five records read
    QSignalSpy inserted(&shown, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&shown, &QAbstractItemModel::dataChanged);

    // A burst of records, each stored as the record logger stores it: the view learns of them
    // once, all together, and then draws what their cells hold.
    for (int record = 0; record < 3; ++record)
        records_->appendStored(log.store(1), 1);
    QCOMPARE(view.knownRows(), 6);
    QTRY_COMPARE(view.knownRows(), 9);
    QCOMPARE(shown.rowCount(), 9);
    QCOMPARE(inserted.size(), 1);
    QTRY_COMPARE(shown.index(7, 0).data().toString(), "8");
    QCOMPARE(changed.size(), 1); // the blank row shown before the burst, row 6

    // The reset to the blank row alone comes at once, with rows still waiting to be shown.
    records_->appendStored(log.store(5), 5);
    records_->clear();
    QCOMPARE(view.knownRows(), 1);
    QCOMPARE(shown.rowCount(), 1);
    QTest::qWait(ShownRows::paceMs + 50);
    QCOMPARE(view.knownRows(), 1);

    // So does a new fill, its rows and its header.
    QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
    records_->bind(*reader_, *opening_);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(view.knownRows(), 6);
    QCOMPARE(shown.rowCount(), 6);
    QTRY_COMPARE(shown.index(4, 2).data().toString(), QString::number(readingOf(5)));
    QCOMPARE(shown.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Sensor 1");
}

void TestLogView::shouldHoldOnlyTheRowsInSight()
{
    // A hundred million rows, more than a day at 960 records a second: a table view of all
    // of them would keep an entry for each and run past the reach of its pixel positions.
    const int rows = 100'000'002; // the header and the blank row included
    StandInLog log(makeLog(*dir_, 0), rows - 2);
    records_->bind(log, log.opening());
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAbstractItemModelTester tester(view.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QScrollBar &bar = *view.verticalScrollBar();
    const int inSight = bar.pageStep();
    QVERIFY(inSight > 3);
    QCOMPARE(view.model()->rowCount(), inSight + 1);
    QCOMPARE(bar.maximum(), rows - 1 - inSight);
    const auto topText = [&view] { return view.indexAt(QPoint(1, 1)).data().toString(); };
    QTRY_COMPARE(topText(), "1");

    // The bar moves the window: a row at its value shows at the top.
    bar.setValue(50'000'000 - 1);
    QTRY_COMPARE(topText(), "50000000");
    QCOMPARE(view.model()->rowCount(), inSight + 1);

    // A selected cell stays with its row when the rows move by a step, and goes when its row
    // leaves the window.
    QItemSelectionModel &selection = *view.selectionModel();
    selection.select(view.model()->index(1, 0), QItemSelectionModel::Select);
    bar.setValue(bar.value() + 1);
    QCOMPARE(selection.selectedIndexes().size(), 1);
    QCOMPARE(selection.selectedIndexes().first().row(), 0);
    QTRY_COMPARE(selection.selectedIndexes().first().data().toString(), "50000001");
    bar.setValue(bar.value() + 1);
    QVERIFY(!selection.hasSelection());

    // The cursor keys move the window along where the cursor would leave it.
    bar.setValue(0);
    view.setCurrentIndex(view.model()->index(0, 0));
    for (int press = 0; press < inSight + 2; ++press)
        QTest::keyClick(&view, Qt::Key_Down);
    QTRY_COMPARE(view.currentIndex().data().toString(), QString::number(inSight + 3));
    QCOMPARE(bar.value(), 3);
    QCOMPARE(view.currentIndex().row(), inSight - 1);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(bar.value(), 2);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(bar.value(), 0);
    QTRY_COMPARE(topText(), "1");

    // At the end, the last record and the blank row below it are in sight.
    bar.setValue(bar.maximum());
    QTRY_COMPARE(view.model()->index(inSight - 2, 0).data().toString(), QString::number(rows - 2));
    const QModelIndex blank = view.model()->index(inSight - 1, 0);
    QVERIFY(blank.data().toString().isEmpty());
    QVERIFY(view.viewport()->rect().contains(view.visualRect(blank)));
    QCOMPARE(view.model()->rowCount(), inSight);

    // A smaller view holds fewer rows, a larger one more.
    for (const int height : {150, 450}) {
        view.resize(600, height);
        QTRY_COMPARE(view.model()->rowCount(),
                     std::min(bar.pageStep() + 1, rows - 1 - bar.value()));
        QVERIFY(bar.pageStep() != inSight);
    }
}

void TestLogView::shouldStayEmptyWhenItsRecordsGo()
{
    StandInLog log(makeLog(*dir_, 0), 5);
    records_->bind(log, log.opening());
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    records_->appendStored(log.store(3), 3);
    records_.reset();
    QCOMPARE(view.model()->rowCount(), 0);
    QTest::qWait(ShownRows::paceMs + 50);
    view.repaint();
    QCOMPARE(view.model()->rowCount(), 0);
}

void TestLogView::shouldCutTextsThatDoNotFitAtTheRightEdge_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("a serial of five digits") << false << 0 << "10001";
    QTest::newRow("the field name of a reading") << true << 2 << "Sensor 1";
}

void TestLogView::shouldCutTextsThatDoNotFitAtTheRightEdge()
{
    QFETCH(bool, header);
    QFETCH(int, column);
    QFETCH(QString, text);
    bindTo(makeLog(*dir_, 5, 10000));
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QHeaderView &sections = *view.horizontalHeader();
    QWidget &surface = header ? *static_cast<QWidget *>(sections.viewport()) : *view.viewport();
    QTRY_COMPARE((header ? sections.model()->headerData(column, Qt::Horizontal)
                         : view.model()->index(1, column).data())
                     .toString(),
                 text);

    // The cell or header cell without its right edge line, at the starting width and then
    // wide enough for the whole text: the narrow one shows the start of the wide one and
    // nothing else, neither an ellipsis nor a text moved to stay centred.
    const int top = header ? 0 : view.rowViewportPosition(1);
    const int height = header ? sections.height() : view.rowHeight(1) - 1;
    const int narrowWidth = view.columnWidth(column) - 1;
    const QRect narrowPart(view.columnViewportPosition(column), top, narrowWidth, height);
    const QImage narrow = surface.grab().toImage().copy(narrowPart);
    view.setColumnWidth(column, 300); // 4500 twips
    QCOMPARE(view.columnWidth(column), 300);
    const QImage wide = surface.grab().toImage();
    QCOMPARE(narrow, wide.copy(narrowPart));

    // The text did not fit: the wide cell shows more of it just right of the narrow width.
    const QColor background = wide.pixelColor(narrowPart.left() + 290, narrowPart.center().y());
    bool more = false;
    for (int x = narrowPart.right() + 1; x < narrowPart.right() + 20; ++x) {
        for (int y = narrowPart.top() + 2; y < narrowPart.bottom() - 1; ++y)
            more = more || wide.pixelColor(x, y) != background;
    }
    QVERIFY(more);
}

void TestLogView::shouldLetTheOperatorDragAColumnWider()
{
    bindTo(makeLog(*dir_, 5, 10000));
    LogView view(records_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.columnWidth(0), 47);

    // The operator takes the edge between "Serial" and "Date/Time" and drags it 40 pixels on.
    QWidget &header = *view.horizontalHeader()->viewport();
    const QPoint edge(view.horizontalHeader()->sectionViewportPosition(1) - 1, header.height() / 2);
    QTest::mousePress(&header, Qt::LeftButton, {}, edge);
    QTest::mouseMove(&header, edge + QPoint(20, 0));
    QTest::mouseMove(&header, edge + QPoint(40, 0));
    QTest::mouseRelease(&header, Qt::LeftButton, {}, edge + QPoint(40, 0));
    QCOMPARE(view.columnWidth(0), 87);

    // The line after the serials is painted at the new place, not at the old one.
    const QColor line(192, 192, 192);
    QTRY_COMPARE(view.viewport()->grab().toImage().pixelColor(86, view.rowHeight(0) / 2), line);
    QVERIFY(view.viewport()->grab().toImage().pixelColor(46, view.rowHeight(0) / 2) != line);

    // The widths set again, as the reset does, are the starting ones, drawn again.
    view.resetColumnWidths();
    QCOMPARE(view.columnWidth(0), 47);
    QTRY_COMPARE(view.viewport()->grab().toImage().pixelColor(46, view.rowHeight(0) / 2), line);
}

void TestLogView::shouldPaintTheRowsTheScrollBarStandsFor_data()
{
    QTest::addColumn<BarPlace>("start");
    QTest::addColumn<Move>("move");
    QTest::addColumn<int>("how"); // the key, the wheel's angle, the bar's action
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("cursorAtBottom"); // else at the top of the rows in sight
    QTest::addColumn<BarPlace>("end");
    QTest::addColumn<QString>("cursorSerial"); // where the cursor goes, when it matters

    const BarPlace middle{1000};
    const int wheelRows = QApplication::wheelScrollLines();
    QTest::newRow("Ctrl+End") << BarPlace{} << Move::Key << int(Qt::Key_End)
                              << Qt::KeyboardModifiers(Qt::ControlModifier) << false << logEnd
                              << "3000";
    QTest::newRow("Ctrl+Home") << logEnd << Move::Key << int(Qt::Key_Home)
                               << Qt::KeyboardModifiers(Qt::ControlModifier) << true << BarPlace{}
                               << "1";
    QTest::newRow("Down below the rows in sight")
        << middle << Move::Key << int(Qt::Key_Down) << Qt::KeyboardModifiers() << true
        << BarPlace{1001} << "";
    QTest::newRow("Up above the rows in sight")
        << middle << Move::Key << int(Qt::Key_Up) << Qt::KeyboardModifiers() << false
        << BarPlace{999} << "";
    QTest::newRow("Page Down") << middle << Move::Key << int(Qt::Key_PageDown)
                               << Qt::KeyboardModifiers() << true << BarPlace{1000, 1} << "";
    QTest::newRow("Page Up") << middle << Move::Key << int(Qt::Key_PageUp)
                             << Qt::KeyboardModifiers() << false << BarPlace{1000, -1} << "";
    QTest::newRow("wheel down") << middle << Move::Wheel << -120 << Qt::KeyboardModifiers() << false
                                << BarPlace{1000 + wheelRows} << "";
    QTest::newRow("wheel up") << middle << Move::Wheel << 120 << Qt::KeyboardModifiers() << false
                              << BarPlace{1000 - wheelRows} << "";
    QTest::newRow("bar dragged to the middle")
        << BarPlace{} << Move::BarDrag << 0 << Qt::KeyboardModifiers() << false << BarPlace{1500}
        << "";
    QTest::newRow("bar dragged to the end")
        << middle << Move::BarDrag << 0 << Qt::KeyboardModifiers() << false << logEnd << "";
    QTest::newRow("bar's arrow down")
        << middle << Move::BarAction << int(QAbstractSlider::SliderSingleStepAdd)
        << Qt::KeyboardModifiers() << false << BarPlace{1001} << "";
    QTest::newRow("bar's groove above the handle")
        << middle << Move::BarAction << int(QAbstractSlider::SliderPageStepSub)
        << Qt::KeyboardModifiers() << false << BarPlace{1000, -1} << "";
}

void TestLogView::shouldPaintTheRowsTheScrollBarStandsFor()
{
    QFETCH(BarPlace, start);
    QFETCH(Move, move);
    QFETCH(int, how);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, cursorAtBottom);
    QFETCH(BarPlace, end);
    QFETCH(QString, cursorSerial);

    const int records = 3000;
    bindTo(makeLog(*dir_, records));
    CellPainter painter;
    LogView view(records_.get());
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar &bar = *view.verticalScrollBar();
    QCOMPARE(bar.maximum(), records + 1 - bar.pageStep());

    bar.setValue(start.value(bar));
    QCoreApplication::processEvents(); // the table view lays itself out after a move
    if (move == Move::Key)
        view.setCurrentIndex(view.model()->index(cursorAtBottom ? bar.pageStep() - 1 : 0, 0));
    QString mismatch;
    QTRY_VERIFY2((mismatch = rowsPaintedAgainstBar(view, painter, records)).isEmpty(),
                 qPrintable(mismatch));

    switch (move) {
    case Move::Key:
        QTest::keyClick(&view, Qt::Key(how), modifiers);
        break;
    case Move::Wheel: {
        const QPointF at(view.viewport()->width() / 2, view.viewport()->height() / 2);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), {}, QPoint(0, how), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        break;
    }
    case Move::BarDrag:
        bar.setSliderDown(true);
        bar.setSliderPosition(end.value(bar));
        bar.setSliderDown(false);
        break;
    case Move::BarAction:
        bar.triggerAction(QAbstractSlider::SliderAction(how));
        break;
    }
    QCoreApplication::processEvents();

    QCOMPARE(bar.value(), end.value(bar));
    QTRY_VERIFY2((mismatch = rowsPaintedAgainstBar(view, painter, records)).isEmpty(),
                 qPrintable(mismatch));
    if (move == Move::Key) {
        // The cursor is in sight, whole, and on the record that the key goes to.
        QVERIFY(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
        if (!cursorSerial.isEmpty())
            QTRY_COMPARE(view.currentIndex().siblingAtColumn(0).data().toString(), cursorSerial);
    }
}

void TestLogView::shouldMoveOverMoreRowsThanTheScrollBarCounts()
{
    // Three thousand million records, past the int that the scroll bar counts in.
    constexpr qint64 records = 3'000'000'000;
    StandInLog log(makeLog(*dir_, 0), records);
    records_->bind(log, log.opening());
    CellPainter painter;
    LogView view(records_.get());
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar &bar = *view.verticalScrollBar();
    QCOMPARE(view.knownRows(), records + 1);
    QCOMPARE(bar.maximum(), std::numeric_limits<int>::max());
    const int inSight = rowsInSight(view);
    const auto topRow = [&view] { return view.indexAt(QPoint(1, 1)).data().toLongLong() - 1; };
    const auto cellOf = [&view](int row) {
        return view.visualRect(view.model()->index(row, 0)).center();
    };
    QTRY_COMPARE(topRow(), 0);
    QString mismatch;
    QTRY_VERIFY2((mismatch = rowsPaintedFrom(view, painter, 0, records)).isEmpty(),
                 qPrintable(mismatch));

    // Ctrl+End: the last record and the blank row below it, the bar at its bottom.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cellOf(0));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar.value(), bar.maximum());
    QTRY_COMPARE(view.currentIndex().siblingAtColumn(0).data().toString(), "3000000000");
    QTRY_VERIFY2(
        (mismatch = rowsPaintedFrom(view, painter, records + 1 - inSight, records)).isEmpty(),
        qPrintable(mismatch));
    const int lastRecord = inSight - 2;
    // The cursor went to the last column; with the serials back in sight, the last one shows.
    view.horizontalScrollBar()->setValue(0);
    const int height = view.verticalHeader()->defaultSectionSize();
    QCOMPARE(
        view.viewport()->grab().toImage().copy(0, lastRecord * height, view.columnWidth(0), height),
        painter.cell(0, QStringLiteral("3000000000")));

    // Ctrl+Home: back to row 1, the bar at its top.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar.value(), 0);
    QTRY_COMPARE(topRow(), 0);
    QTRY_COMPARE(view.currentIndex().siblingAtColumn(0).data().toString(), "1");

    // From the bottom row in sight, Page Down moves a page of rows, and Down one row more.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cellOf(inSight - 1));
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTRY_COMPARE(topRow(), inSight);
    QTest::keyClick(&view, Qt::Key_Down);
    QTRY_COMPARE(topRow(), inSight + 1);
    QVERIFY(bar.value() > 0);
    QTRY_VERIFY2((mismatch = rowsPaintedFrom(view, painter, inSight + 1, records)).isEmpty(),
                 qPrintable(mismatch));

    // The wheel moves the rows on, by a step of the bar a line.
    const qint64 beforeWheel = topRow();
    const QPointF at(view.viewport()->width() / 2, view.viewport()->height() / 2);
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QTRY_VERIFY(topRow() > beforeWheel);
    QVERIFY(topRow() <= beforeWheel + 2 * QApplication::wheelScrollLines());

    // The bar dragged to its middle shows the middle of the log.
    bar.setSliderDown(true);
    bar.setSliderPosition(bar.maximum() / 2);
    bar.setSliderDown(false);
    QCoreApplication::processEvents();
    QTRY_VERIFY2(qAbs(topRow() - records / 2) <= inSight, qPrintable(QString::number(topRow())));
    QTRY_VERIFY2((mismatch = rowsPaintedFrom(view, painter, topRow(), records)).isEmpty(),
                 qPrintable(mismatch));
}

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
