#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

// The rows of the grid that its view shows: a window of the few rows that fit on screen, from
// a top row that the view's scroll bar sets. A table view keeps an entry for each row it knows
// and lays itself out anew for each one, so a view of the whole log would grow with the log,
// slow down as it grows, and pass the reach of its pixel positions after about a day at 960
// records a second; over the window it holds a screenful whatever the log's length.
//
// New rows join at most paceMs after the first of a burst, which is also how often the view
// can usefully be repainted; changed cells and header texts, fewer rows and a new fill reach
// the view at once.
class ShownRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int paceMs = 200;

    explicit ShownRows(QAbstractItemModel *grid, QObject *parent = nullptr);

    // The grid's rows as far as the view knows them: the scroll bar's extent.
    int knownRows() const { return known_; }
    int top() const { return top_; }
    // Shows up to `rows` rows from grid row `top` on (model rows: grid row 0 is the header).
    void setWindow(int top, int rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void knownRowsChanged();

private:
    int gridRows() const;
    void takeNewRows();
    void dropGoneRows(int first);
    void showChangedCells(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                          const QList<int> &roles);
    void takeNewFill();
    void forgetGrid();
    void removeFront(int rows);
    void removeBack(int rows);
    void insertFront(int rows);
    void insertBack(int rows);

    QPointer<QAbstractItemModel> grid_;
    int known_ = 0;    // grid rows the view knows of
    int top_ = 0;      // the grid row shown first
    int shown_ = 0;    // rows shown from top_ on
    int capacity_ = 0; // rows the window may hold
    QTimer pace_;
};
