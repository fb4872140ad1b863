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
class LogGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int columns = 10;
    static constexpr int initialRows = 20;

    explicit LogGridModel(QObject *parent = nullptr);
    ~LogGridModel() override;

    // The grid's operations.
    int rows() const { return rows_; }
    void setRows(int rows);
    QString textMatrix(int row, int column) const;
    void setTextMatrix(int row, int column, const QString &text);
    void clear();

    // The fill at open: header texts from the field names, one row per stored record, one
    // blank row at the end. The navigator must outlive the model.
    void bind(const LogNavigator &navigator);
    // Row `row`, just written by the record logger, is now stored under `rowid`: read it back
    // from the store from here on instead of keeping its texts.
    void markStored(int row, qint64 rowid);

    // QAbstractTableModel: model rows are grid rows 1 and below; the header shows row 0.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    using Cells = std::array<QString, columns>;
    // Grid rows firstRow .. firstRow + length - 1 show stored records in rowid order, found by
    // rowid (first is the rowid of firstRow) or, in a table whose rowids have gaps, by position
    // among the stored records (first is the position of firstRow).
    struct Run {
        int firstRow;
        qint64 first;
        int length;
        bool byPosition;
        int endRow() const { return firstRow + length; }
    };
    // The texts of pageRows grid rows from firstRow on, as read from the store.
    struct Page {
        int firstRow;
        std::vector<QStringList> records;
        quint64 lastUse;
    };
    static constexpr int pageRows = 256;
    static constexpr int cachedPages = 8;

    bool isCell(int row, int column) const;
    const Run *runAt(int row) const;
    QString storedText(int row, int column) const;
    static int firstRowOfPage(int row);
    Page *cachedPage(int row) const;
    const Page &pageOf(int row) const;
    void fillPage(Page &page) const;
    void forgetRowsFrom(int row);

    const LogNavigator *navigator_ = nullptr;
    int rows_ = initialRows;
    Cells header_;
    std::vector<Run> runs_;   // in grid row order, not overlapping
    QHash<int, Cells> cells_; // rows with texts set by setTextMatrix and not stored since
    mutable std::vector<Page> cache_;
    mutable quint64 useCount_ = 0;
};
