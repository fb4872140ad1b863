// Tests of the grid fg as drawn: widths, header, font, colours, and that it never scrolls itself.
#include "logging/loggridmodel.h"
#include "logging/lognavigator.h"
#include "logging/logschema.h"
#include "logging/logview.h"
#include "logging/shownrows.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A log file with the serials 1 to count.
QString makeLog(const QTemporaryDir &dir, int count)
{
    const QString path = dir.filePath(QStringLiteral("daq.mdb"));
    QString error;
    if (!createLogFile(path, &error))
        qFatal("%s", qPrintable(error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.prepare(QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time") VALUES (?, ?))"));
        for (int serial = 1; serial <= count; ++serial) {
            query.addBindValue(serial);
            query.addBindValue(QStringLiteral("2026-03-14 15:09:26.535"));
            query.exec();
        }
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

void setFlexWidths(LogGridModel &grid)
{
    grid.setColWidth(0, 700);
    grid.setColWidth(1, 2500);
    for (int column = 2; column <= 8; ++column)
        grid.setColWidth(column, 900);
}
} // namespace

class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldDrawColumnsAtTheirWidthsInPixels();
    void shouldShowRowZeroAsAFixedHeader();
    void shouldUseTrebuchetMsOrItsFallback();
    void shouldPaintTheLogColours();
    void shouldNotScrollWhenRowsAreAdded();
    void shouldRepaintWhileRowsKeepComing();
    void shouldShowNewRowsTogetherAndAllElseAtOnce();
    void shouldHoldOnlyTheRowsInSight();
    void shouldStayEmptyWhenItsGridGoes();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LogNavigator> navigator_;
    std::unique_ptr<LogGridModel> grid_;
};

void TestLogView::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    navigator_ = std::make_unique<LogNavigator>(makeLog(*dir_, 5));
    QVERIFY(navigator_->open());
    grid_ = std::make_unique<LogGridModel>();
}

void TestLogView::cleanup()
{
    grid_.reset();
    navigator_.reset();
    dir_.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestLogView::shouldDrawColumnsAtTheirWidthsInPixels()
{
    setFlexWidths(*grid_);
    LogView view(grid_.get());
    const int defaultWidth = view.horizontalHeader()->defaultSectionSize();
    const QList<int> pixels = {47, 167, 60, 60, 60, 60, 60, 60, 60, defaultWidth};
    for (int column = 0; column < LogGridModel::columns; ++column)
        QCOMPARE(view.columnWidth(column), pixels[column]);

    // The fill at open keeps them; a later width is drawn at once.
    grid_->bind(*navigator_);
    for (int column = 0; column < LogGridModel::columns; ++column)
        QCOMPARE(view.columnWidth(column), pixels[column]);
    grid_->setColWidth(2, 1500);
    QCOMPARE(view.columnWidth(2), 100);
}

void TestLogView::shouldShowRowZeroAsAFixedHeader()
{
    grid_->bind(*navigator_);
    LogView view(grid_.get());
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
    // The first row drawn below the header is grid row 1, the first record.
    const QModelIndex topLeft = view.indexAt(QPoint(1, 1));
    QCOMPARE(topLeft.data().toString(), "1");
    QCOMPARE(view.model()->rowCount(), 6);
}

void TestLogView::shouldUseTrebuchetMsOrItsFallback()
{
    LogView view(grid_.get());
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

    grid_->bind(*navigator_);
    setFlexWidths(*grid_);
    LogView view(grid_.get());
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

void TestLogView::shouldNotScrollWhenRowsAreAdded()
{
    grid_->setRows(100);
    LogView view(grid_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar &bar = *view.verticalScrollBar();
    QTRY_VERIFY(bar.maximum() > 0);

    // At the top, and at the bottom, new rows are added out of sight.
    for (const int start : {0, bar.maximum()}) {
        bar.setValue(start);
        const int maximum = bar.maximum();
        grid_->setRows(grid_->rows() + 1);
        grid_->setRows(grid_->rows() + 20);
        QTRY_COMPARE(bar.maximum(), maximum + 21); // a step a row
        QCOMPARE(bar.value(), start);
    }
}

void TestLogView::shouldRepaintWhileRowsKeepComing()
{
    grid_->setRows(2); // so that the new rows come into sight
    LogView view(grid_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter paints;
    view.viewport()->installEventFilter(&paints);

    // A row at every turn of the event loop, as when records pour in: the grid is still
    // drawn now and then, not held back for as long as they come.
    const QDeadlineTimer deadline(10000);
    while (paints.count == 0 && !deadline.hasExpired()) {
        grid_->setRows(grid_->rows() + 1);
        QCoreApplication::processEvents();
    }
    QVERIFY(paints.count > 0);
}

void TestLogView::shouldShowNewRowsTogetherAndAllElseAtOnce()
{
    grid_->bind(*navigator_); // five records and the blank row
    LogView view(grid_.get());
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAbstractItemModel &shown = *view.model();
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&shown, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&shown, &QAbstractItemModel::dataChanged);

    // A burst of rows, each written as the record logger writes it: the view learns of them
    // once, all together, and then draws what their cells hold.
    for (int row = 6; row < 9; ++row) {
        grid_->setTextMatrix(row, 0, QString::number(row));
        grid_->setRows(row + 2);
    }
    QCOMPARE(view.knownRows(), 6);
    QTRY_COMPARE(view.knownRows(), 9);
    QCOMPARE(shown.rowCount(), 9);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(shown.index(7, 0).data().toString(), "8");
    QCOMPARE(changed.size(), 1); // the blank row shown before the burst, row 6

    // A cell of a shown row and the header change at once.
    changed.clear();
    grid_->setTextMatrix(2, 4, QStringLiteral("99"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(shown.index(1, 4).data().toString(), "99");
    grid_->setTextMatrix(0, 1, QStringLiteral("When"));
    QCOMPARE(shown.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "When");

    // So does the reset to two rows, with rows still waiting to be shown.
    grid_->setRows(grid_->rows() + 5);
    grid_->setRows(2);
    QCOMPARE(view.knownRows(), 1);
    QCOMPARE(shown.rowCount(), 1);
    QTest::qWait(ShownRows::paceMs + 50);
    QCOMPARE(view.knownRows(), 1);
}

void TestLogView::shouldHoldOnlyTheRowsInSight()
{
    // A hundred million rows, more than a day at 960 records a second: a table view of all
    // of them would keep an entry for each and run past the reach of its pixel positions.
    const int rows = 100'000'002;
    grid_->setRows(rows);
    for (const int row : {1, 50'000'000, 50'000'001, rows - 2})
        grid_->setTextMatrix(row, 0, QString::number(row));
    LogView view(grid_.get());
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
    QCOMPARE(topText(), "1");

    // The bar moves the window: a row at its value shows at the top.
    bar.setValue(50'000'000 - 1);
    QCOMPARE(topText(), "50000000");
    QCOMPARE(view.model()->rowCount(), inSight + 1);

    // A selected cell stays with its row when the rows move by a step, and goes when its row
    // leaves the window.
    QItemSelectionModel &selection = *view.selectionModel();
    selection.select(view.model()->index(1, 0), QItemSelectionModel::Select);
    bar.setValue(bar.value() + 1);
    QCOMPARE(selection.selectedIndexes().size(), 1);
    QCOMPARE(selection.selectedIndexes().first().row(), 0);
    QCOMPARE(selection.selectedIndexes().first().data().toString(), "50000001");
    bar.setValue(bar.value() + 1);
    QVERIFY(!selection.hasSelection());

    // The cursor keys move the window along where the cursor would leave it.
    bar.setValue(0);
    view.setCurrentIndex(view.model()->index(0, 0));
    for (int press = 0; press < inSight + 2; ++press)
        QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.currentIndex().data().toString(), "");
    QCOMPARE(bar.value(), 3);
    QCOMPARE(view.currentIndex().row(), inSight - 1);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(bar.value(), 2);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(bar.value(), 0);
    QCOMPARE(topText(), "1");

    // At the end, the last record and the blank row below it are in sight.
    bar.setValue(bar.maximum());
    QCOMPARE(view.model()->index(inSight - 2, 0).data().toString(), QString::number(rows - 2));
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

void TestLogView::shouldStayEmptyWhenItsGridGoes()
{
    grid_->bind(*navigator_);
    LogView view(grid_.get());
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    grid_->setRows(grid_->rows() + 3);
    grid_.reset();
    QCOMPARE(view.model()->rowCount(), 0);
    QTest::qWait(ShownRows::paceMs + 50);
    view.repaint();
    QCOMPARE(view.model()->rowCount(), 0);
}

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
