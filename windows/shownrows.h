#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

class LogGridModel;

// The rows of the grid that its view shows: a window of the few rows that fit on screen, from
// a top row that the view's scroll bar sets. A table view keeps an entry for each row it knows
// and lays itself out anew for each one, so a view of the whole log would grow with the log,
// slow down as it grows, and pass the reach of its pixel positions after about a day at 960
// records a second; over the window it holds a screenful whatever the log's length.
//
// New rows join at most paceMs after the first of a burst, which is also how often the view
// can usefully be repainted; changed cells and header texts, fewer rows and a new fill reach
// the view at once. What it shows of the grid it reads through the grid's own operations, whose
// rows reach past the int rows of Qt's model API; a window of them is far within that.
class ShownRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int paceMs = 200;

    explicit ShownRows(LogGridModel *grid, QObject *parent = nullptr);

    // The grid's rows as far as the view knows them: the scroll bar's extent.
    qint64 knownRows() const { return known_; }
    qint64 top() const { return top_; }
    // Shows up to `rows` rows from row `top` on (rows of the grid's model: grid row 0, the
    // header, is not counted).
    void setWindow(qint64 top, int rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void knownRowsChanged();

private:
    qint64 gridRows() const;
    void followRows();
    void takeNewRows();
    void dropGoneRows();
    void showChangedCells(qint64 firstRow, qint64 lastRow, int firstColumn, int lastColumn);
    void takeNewFill();
    void forgetGrid();
    void removeFront(int rows);
    void removeBack(int rows);
    void insertFront(int rows);
    void insertBack(int rows);

    QPointer<LogGridModel> grid_;
    qint64 known_ = 0; // rows the view knows of
    qint64 top_ = 0;   // the row shown first
    int shown_ = 0;    // rows shown from top_ on
    int capacity_ = 0; // rows the window may hold
    QTimer pace_;
};
