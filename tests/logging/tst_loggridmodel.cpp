// Tests of the grid fg's model: its shapes, the blank last row, and the rows it reads back
// from the store.
#include "logging/loggridmodel.h"
#include "logging/lognavigator.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "tests/support/standinlog.h"

#include <QAbstractItemModelTester>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {
// Runs statement on the log file once for each row of values, in one transaction; returns the
// rowid of the last row inserted.
qint64 run(const QString &path, const QString &statement, const QList<QVariantList> &rows = {{}})
{
    const QString connection = QStringLiteral("fixture");
    qint64 rowid = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.open();
        db.transaction();
        QSqlQuery query(db);
        if (!query.prepare(statement))
            qFatal("%s", qPrintable(query.lastError().text()));
        for (const QVariantList &values : rows) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (!query.exec())
                qFatal("%s", qPrintable(query.lastError().text()));
        }
        rowid = query.lastInsertId().toLongLong();
        db.commit();
    }
    QSqlDatabase::removeDatabase(connection);
    return rowid;
}

// One stored record per serial: its reading in Sensor 1 tells it from its neighbours.
qint64 insertRecords(const QString &path, int firstSerial, int count)
{
    QList<QVariantList> rows;
    for (int serial = firstSerial; serial < firstSerial + count; ++serial)
        rows.append({serial, QStringLiteral("2026-03-14 15:09:26.535"), serial % 256});
    return run(path, QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time", "Sensor 1")
                                 VALUES (?, ?, ?))"),
               rows);
}

QStringList rowTexts(const LogGridModel &grid, qint64 row)
{
    QStringList texts;
    for (int column = 0; column < LogGridModel::columns; ++column)
        texts << grid.textMatrix(row, column);
    return texts;
}

bool isBlank(const LogGridModel &grid, qint64 row)
{
    return rowTexts(grid, row).join(QString()).isEmpty();
}

// Rows first to last show the records with serials first, first + 1, and so on.
bool showsSerials(const LogGridModel &grid, int first, int last, int firstSerial)
{
    for (int row = first; row <= last; ++row) {
        const int serial = firstSerial + row - first;
        if (grid.textMatrix(row, 0) != QString::number(serial) ||
            grid.textMatrix(row, 2) != QString::number(serial % 256)) {
            qWarning("row %d shows %s", row, qPrintable(rowTexts(grid, row).join(u',')));
            return false;
        }
    }
    return true;
}
} // namespace

class TestLogGridModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldStartWithTwentyBlankRows();
    void shouldFillFromTheTable_data();
    void shouldFillFromTheTable();
    void shouldKeepInitialShapeWhenTheTableCannotBeOpened();
    void shouldShowATableWithRowidGapsInRowidOrder();
    void shouldFillAgainOnceTheRecordsAreCounted_data();
    void shouldFillAgainOnceTheRecordsAreCounted();
    void shouldReachRowsBeyondTheIntRowsOfQtsModel();
    void shouldReadLoggedRowsBackFromTheStore();
    void shouldEmptyEveryCellOnReset();
    void shouldForgetDroppedRowsWhenRowsShrink();
    void shouldKeepStoredCellsBesideATextSetInTheirRow();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<LogNavigator> navigator_;
    std::unique_ptr<LogGridModel> grid_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

void TestLogGridModel::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    navigator_ = std::make_unique<LogNavigator>(path_);
    grid_ = std::make_unique<LogGridModel>();
    // Checks after every change that the signals agree with what the model then shows.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        grid_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestLogGridModel::cleanup()
{
    tester_.reset();
    grid_.reset();
    navigator_.reset();
    dir_.reset();
}

void TestLogGridModel::shouldStartWithTwentyBlankRows()
{
    QCOMPARE(grid_->rows(), 20);
    QCOMPARE(grid_->rowCount(), 19);
    QCOMPARE(grid_->columnCount(), 10);
    for (int row = 0; row < 20; ++row)
        QVERIFY(isBlank(*grid_, row));
}

void TestLogGridModel::shouldFillFromTheTable_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty table") << 0;
    QTest::newRow("five records") << 5;
    // More pages than the model keeps at once.
    QTest::newRow("3000 records") << 3000;
}

void TestLogGridModel::shouldFillFromTheTable()
{
    QFETCH(int, records);
    insertRecords(path_, 1, records);
    QVERIFY(navigator_->open());
    QSignalSpy resets(grid_.get(), &QAbstractItemModel::modelReset);

    grid_->bind(*navigator_);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(grid_->rows(), records + 2);
    QCOMPARE(grid_->rowCount(), records + 1);
    QCOMPARE(rowTexts(*grid_, 0), LogStore::fieldNames());
    for (int column = 0; column < LogGridModel::columns; ++column)
        QCOMPARE(grid_->headerData(column, Qt::Horizontal, Qt::DisplayRole),
                 LogStore::fieldNames()[column]);
    QVERIFY(showsSerials(*grid_, 1, records, 1));
    QVERIFY(isBlank(*grid_, records + 1));
    // Read again from the far end, where the first pages have long left the cache.
    for (int row = records; row >= 1; --row)
        QCOMPARE(grid_->data(grid_->index(row - 1, 0), Qt::DisplayRole), QString::number(row));
}

void TestLogGridModel::shouldKeepInitialShapeWhenTheTableCannotBeOpened()
{
    run(path_, QStringLiteral("DROP TABLE daq"));
    QVERIFY(!navigator_->open());
    grid_->bind(*navigator_);
    QCOMPARE(grid_->rows(), 20);
    QVERIFY(isBlank(*grid_, 0));

    // Texts set in the last row, 19, stay as the grid grows below it.
    const int row = grid_->rows() - 1;
    QCOMPARE(row, 19);
    for (int column = 0; column < LogGridModel::columns; ++column)
        grid_->setTextMatrix(row, column, QString::number(19 + column));
    grid_->setRows(row + 2);
    QCOMPARE(grid_->textMatrix(19, 0), "19");
    QCOMPARE(grid_->textMatrix(19, 9), "28");
    QVERIFY(isBlank(*grid_, 20));
    for (int blank = 1; blank < 19; ++blank)
        QVERIFY(isBlank(*grid_, blank));

    // A record the logger stores meanwhile, with no table to read it back from, adds a blank
    // row and leaves the rows above it as they were.
    grid_->appendStored(1, 1);
    QCOMPARE(grid_->rows(), row + 3);
    QCOMPARE(grid_->textMatrix(19, 0), "19");
    QVERIFY(isBlank(*grid_, 20));
    QVERIFY(isBlank(*grid_, 21));
}

void TestLogGridModel::shouldShowATableWithRowidGapsInRowidOrder()
{
    insertRecords(path_, 1, 700);
    run(path_, QStringLiteral("DELETE FROM daq WHERE rowid % 7 = 0"));
    run(path_, QStringLiteral(R"(INSERT INTO daq (rowid, "Serial", "Date/Time") VALUES (?, ?, ?))"),
        {{5000, 5000, QStringLiteral("later")}});
    QVERIFY(navigator_->open());
    QSignalSpy resets(grid_.get(), &QAbstractItemModel::modelReset);
    grid_->bind(*navigator_);
    // At first a row for each rowid from the first to the last; once the records are counted,
    // a row for each record.
    QCOMPARE(grid_->rows(), 5000 + 2);
    QTRY_COMPARE_WITH_TIMEOUT(resets.count(), 2, 30000);
    QVERIFY(!navigator_->isContiguous());

    const int stored = 700 - 100 + 1;
    QCOMPARE(grid_->rows(), stored + 2);
    int row = 1;
    for (int serial = 1; serial <= 700; ++serial) {
        if (serial % 7 != 0)
            QCOMPARE(grid_->textMatrix(row++, 0), QString::number(serial));
    }
    QCOMPARE(grid_->textMatrix(row, 0), "5000");
    QCOMPARE(grid_->textMatrix(row, 1), "later");

    // A record logged behind them is read by its rowid.
    const int next = grid_->rows() - 1;
    grid_->appendStored(insertRecords(path_, next, 1), 1);
    QVERIFY(showsSerials(*grid_, next, next, next));
    QCOMPARE(grid_->textMatrix(next - 1, 0), "5000");
    QVERIFY(isBlank(*grid_, next + 1));
}

void TestLogGridModel::shouldFillAgainOnceTheRecordsAreCounted_data()
{
    QTest::addColumn<bool>("gaps");    // another program deleted every seventh record
    QTest::addColumn<int>("logged");   // records logged before the count is in
    QTest::addColumn<bool>("emptied"); // the log reset before the count is in
    QTest::newRow("no gaps") << false << 3 << false;
    QTest::newRow("gaps") << true << 0 << false;
    QTest::newRow("gaps, records logged since the open") << true << 3 << false;
    QTest::newRow("gaps, the log reset since the open") << true << 1 << true;
}

void TestLogGridModel::shouldFillAgainOnceTheRecordsAreCounted()
{
    QFETCH(bool, gaps);
    QFETCH(int, logged);
    QFETCH(bool, emptied);
    insertRecords(path_, 1, 700);
    QList<int> serials;
    for (int serial = 1; serial <= 700; ++serial)
        serials << serial;
    if (gaps) {
        run(path_, QStringLiteral("DELETE FROM daq WHERE rowid % 7 = 0 AND rowid < 700"));
        serials.removeIf([](int serial) { return serial % 7 == 0 && serial < 700; });
    }
    QSignalSpy counted(navigator_.get(), &LogNavigator::recordsCounted);
    QVERIFY(navigator_->open());
    grid_->bind(*navigator_);
    QCOMPARE(grid_->rows(), 700 + 2);

    // What happens before the count is in, which comes through the event loop.
    if (emptied) {
        run(path_, QStringLiteral("DELETE FROM daq"));
        grid_->clear();
        grid_->setRows(2);
        serials.clear();
    }
    for (int serial = 1001; serial < 1001 + logged; ++serial) {
        grid_->appendStored(insertRecords(path_, serial, 1), 1);
        serials << serial;
    }
    QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 30000);

    QCOMPARE(grid_->rows(), serials.size() + 2);
    for (int row = 1; row <= serials.size(); ++row)
        QCOMPARE(grid_->textMatrix(row, 0), QString::number(serials[row - 1]));
    QVERIFY(isBlank(*grid_, serials.size() + 1));
}

void TestLogGridModel::shouldReachRowsBeyondTheIntRowsOfQtsModel()
{
    tester_.reset(); // it would walk every row that Qt's model reaches
    constexpr qint64 records = 3'000'000'000;
    constexpr int intMax = std::numeric_limits<int>::max();
    StandInLog log(path_, records);
    QVERIFY(log.open());
    grid_->bind(log);
    QCOMPARE(grid_->rows(), records + 2);
    QCOMPARE(grid_->rowCount(), intMax);
    for (const qint64 row : {qint64(1), qint64(intMax), qint64(intMax) + 1, records}) {
        QCOMPARE(grid_->textMatrix(row, 0), QString::number(row));
        QCOMPARE(grid_->textMatrix(row, 9), QString::number(StandInLog::readingOf(row)));
    }
    QVERIFY(isBlank(*grid_, records + 1));
    QCOMPARE(grid_->data(grid_->index(intMax - 1, 0), Qt::DisplayRole), QString::number(intMax));

    // Rows beyond Qt's reach change without a word to Qt's model, and with one from the grid.
    QSignalSpy inserted(grid_.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(grid_.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy qtCells(grid_.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy rows(grid_.get(), &LogGridModel::rowsChanged);
    QSignalSpy cells(grid_.get(), &LogGridModel::cellsChanged);
    grid_->setTextMatrix(records + 1, 0, QStringLiteral("written"));
    grid_->setRows(records + 3);
    QCOMPARE(grid_->textMatrix(records + 1, 0), "written");
    QVERIFY(isBlank(*grid_, records + 2));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(qtCells.count(), 0);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells[0][0].toLongLong(), records + 1);

    // Across the reach, Qt's model hears of the rows within it.
    grid_->setRows(1000);
    QCOMPARE(grid_->rowCount(), 999);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][1].toInt(), 999);
    QCOMPARE(removed[0][2].toInt(), intMax - 1);
    grid_->setRows(records);
    QCOMPARE(grid_->rowCount(), intMax);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 999);
    QCOMPARE(inserted[0][2].toInt(), intMax - 1);
    QCOMPARE(rows.count(), 3);
}

void TestLogGridModel::shouldReadLoggedRowsBackFromTheStore()
{
    insertRecords(path_, 1, 250);
    QVERIFY(navigator_->open());
    grid_->bind(*navigator_);
    QSignalSpy resets(grid_.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(grid_.get(), &QAbstractItemModel::rowsInserted);

    // The record logger's steps, across the end of a page the view has already read; halfway
    // another writer stores a record of its own, so the rowids skip one.
    for (int row = 251; row <= 280; ++row) {
        QVERIFY(isBlank(*grid_, row));
        if (row == 265)
            run(path_, QStringLiteral(R"(INSERT INTO daq ("Serial", "Date/Time") VALUES (?, ?))"),
                {{0, QStringLiteral("elsewhere")}});
        grid_->appendStored(insertRecords(path_, row, 1), 1);
        QVERIFY(showsSerials(*grid_, row, row, row));
        QVERIFY(isBlank(*grid_, row + 1));
    }
    QVERIFY(showsSerials(*grid_, 1, 280, 1));
    QCOMPARE(grid_->rows(), 282);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 30);
}

void TestLogGridModel::shouldEmptyEveryCellOnReset()
{
    insertRecords(path_, 1, 5);
    QVERIFY(navigator_->open());
    grid_->bind(*navigator_);
    grid_->setTextMatrix(6, 0, QStringLiteral("6"));
    QSignalSpy headers(grid_.get(), &QAbstractItemModel::headerDataChanged);

    grid_->clear();
    QCOMPARE(grid_->rows(), 7);
    QCOMPARE(headers.count(), 1);
    for (int row = 0; row < 7; ++row)
        QVERIFY(isBlank(*grid_, row));

    // The rest of delRec: the table emptied, two rows left; logging starts again at row 1.
    run(path_, QStringLiteral("DELETE FROM daq"));
    grid_->setRows(2);
    QCOMPARE(grid_->rows(), 2);
    QVERIFY(isBlank(*grid_, 0));
    QVERIFY(isBlank(*grid_, 1));
    grid_->appendStored(insertRecords(path_, 1, 1), 1);
    QVERIFY(showsSerials(*grid_, 1, 1, 1));
    QVERIFY(isBlank(*grid_, 0));
    QVERIFY(isBlank(*grid_, 2));
}

void TestLogGridModel::shouldForgetDroppedRowsWhenRowsShrink()
{
    insertRecords(path_, 1, 5);
    QVERIFY(navigator_->open());
    grid_->bind(*navigator_);
    grid_->setTextMatrix(6, 3, QStringLiteral("written"));
    QSignalSpy removed(grid_.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(grid_.get(), &QAbstractItemModel::rowsInserted);

    grid_->setRows(4);
    QCOMPARE(grid_->rows(), 4);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][1].toInt(), 3); // model rows are grid rows less one
    QCOMPARE(removed[0][2].toInt(), 5);
    QVERIFY(showsSerials(*grid_, 1, 3, 1));

    grid_->setRows(10);
    QCOMPARE(grid_->rows(), 10);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 3);
    QCOMPARE(inserted[0][2].toInt(), 8);
    QVERIFY(showsSerials(*grid_, 1, 3, 1));
    for (int row = 4; row < 10; ++row)
        QVERIFY(isBlank(*grid_, row));

    // Fewer than the header row and one blank row is no shape of the grid.
    grid_->setRows(1);
    QCOMPARE(grid_->rows(), 10);
}

void TestLogGridModel::shouldKeepStoredCellsBesideATextSetInTheirRow()
{
    insertRecords(path_, 1, 5);
    QVERIFY(navigator_->open());
    grid_->bind(*navigator_);
    QSignalSpy changed(grid_.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(grid_.get(), &QAbstractItemModel::headerDataChanged);

    grid_->setTextMatrix(3, 2, QStringLiteral("x"));
    grid_->setTextMatrix(0, 9, QStringLiteral("Channel8"));
    QCOMPARE(grid_->textMatrix(3, 0), "3");
    QCOMPARE(grid_->textMatrix(3, 1), grid_->textMatrix(2, 1));
    QCOMPARE(grid_->textMatrix(3, 2), "x");
    QCOMPARE(grid_->data(grid_->index(2, 2), Qt::DisplayRole), "x");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), grid_->index(2, 2));
    QCOMPARE(headers.count(), 1);
    QCOMPARE(grid_->headerData(9, Qt::Horizontal, Qt::DisplayRole), "Channel8");
    QCOMPARE(grid_->textMatrix(0, 8), "Sensor7");
}

QTEST_GUILESS_MAIN(TestLogGridModel)
#include "tst_loggridmodel.moc"
