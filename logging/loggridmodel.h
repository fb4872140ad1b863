#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class LogNavigator;

// The grid fg: Rows rows of ten text cells, row 0 the header row, the last row always blank.
// Rows that show stored records are read back from the navigator a page at a time, so the
// program's memory does not grow with the log. How wide its columns are drawn is its view's.
//
// Rows count in 64 bits: at 960 records a second a log passes the 2^31 rows of an int after
// 26 days. Qt's model API counts rows in int, so through it the grid shows only its first
// INT_MAX rows; its view reads the rows through the grid's own operations and follows them by
// rowsChanged and cellsChanged, which reach every row.
class LogGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int columns = 10;
    static constexpr int initialRows = 20;

    explicit LogGridModel(QObject *parent = nullptr);
    ~LogGridModel() override;

    // The grid's operations.
    qint64 rows() const { return rows_; }
    void setRows(qint64 rows);
    QString textMatrix(qint64 row, int column) const;
    void setTextMatrix(qint64 row, int column, const QString &text);
    void clear();

    // The fill at open: header texts from the field names, one row per stored record, one
    // blank row at the end. The navigator must outlive the model. Should the navigator's count
    // find fewer records than it told at first, the rows are filled again from its count.
    void bind(const LogNavigator &navigator);
    // `count` records with the rowids firstRowid on are now stored after the last one shown:
    // the grid grows by them, read back from the store, and keeps a blank last row.
    void appendStored(qint64 firstRowid, qint64 count);

    // QAbstractTableModel: model rows are grid rows 1 and below; the header shows row 0. The
    // row count stops at INT_MAX rather than wrap round to a negative one.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // Rows has changed: the grid has grown or shrunk at its end.
    void rowsChanged();
    // The cells of grid rows firstRow to lastRow in columns firstColumn to lastColumn changed.
    void cellsChanged(qint64 firstRow, qint64 lastRow, int firstColumn, int lastColumn);

private:
    using Cells = std::array<QString, columns>;
    // Grid rows firstRow .. firstRow + length - 1 show stored records in rowid order, found by
    // rowid (first is the rowid of firstRow) or, in a table whose rowids have gaps, by position
    // among the stored records (first is the position of firstRow).
    struct Run {
        qint64 firstRow;
        qint64 first;
        qint64 length;
        bool byPosition;
        qint64 endRow() const { return firstRow + length; }
    };
    // The texts of pageRows grid rows from firstRow on, as read from the store.
    struct Page {
        qint64 firstRow;
        std::vector<QStringList> records;
        quint64 lastUse;
    };
    static constexpr int pageRows = 256;
    static constexpr int cachedPages = 8;

    static int modelRows(qint64 rows);
    void reportChangedCells(qint64 firstRow, qint64 lastRow, int firstColumn, int lastColumn);
    void takeCount();
    bool isCell(qint64 row, int column) const;
    const Run *runAt(qint64 row) const;
    QString storedText(qint64 row, int column) const;
    static qint64 firstRowOfPage(qint64 row);
    Page *cachedPage(qint64 row) const;
    const Page &pageOf(qint64 row) const;
    void fillPage(Page &page) const;
    void forgetRowsFrom(qint64 row);

    const LogNavigator *navigator_ = nullptr;
    qint64 rows_ = initialRows;
    Cells header_;
    std::vector<Run> runs_;      // in grid row order, not overlapping
    QHash<qint64, Cells> cells_; // rows with texts set by setTextMatrix and not stored since
    // Grid rows 1 on that show the records of the open as their rowids' extent tells them, to be
    // corrected should the navigator's count find fewer; 0 when there is nothing to correct.
    qint64 extentRows_ = 0;
    mutable std::vector<Page> cache_;
    mutable quint64 useCount_ = 0;
};
