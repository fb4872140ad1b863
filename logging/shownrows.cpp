/*
 * Stands between a grid model and its view: cell and header reads go straight through, while the
 * row count is its own, shown_, which may lag behind the grid's. Inserts only start a timer, whose
 * timeout announces the surplus as one block at the end. Other signals are cut to the rows already
 * shown, so the view never hears of a row it was not told of.
 */
#include "logging/shownrows.h"

#include <algorithm>

ShownRows::ShownRows(QAbstractItemModel *grid, QObject *parent)
    : QAbstractTableModel(parent), grid_(grid), shown_(gridRows())
{
    pace_.setSingleShot(true);
    pace_.setInterval(paceMs);
    connect(&pace_, &QTimer::timeout, this, &ShownRows::showNewRows);

    connect(grid, &QAbstractItemModel::rowsInserted, this, [this] {
        // A running timer is left alone, since restarting it at each insert would put the timeout
        // off for as long as rows keep coming.
        if (!pace_.isActive())
            pace_.start();
    });
    connect(grid, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { dropGoneRows(first); });
    connect(grid, &QAbstractItemModel::dataChanged, this, &ShownRows::showChangedCells);
    connect(grid, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    connect(grid, &QAbstractItemModel::modelAboutToBeReset, this, &ShownRows::beginResetModel);
    connect(grid, &QAbstractItemModel::modelReset, this, [this] {
        // The refill below counts every row, so a pending timeout has nothing left to add.
        pace_.stop();
        shown_ = gridRows();
        endResetModel();
    });
    // A grid that goes before its view leaves the view empty rather than pointing nowhere.
    connect(grid, &QObject::destroyed, this, [this] {
        beginResetModel();
        pace_.stop();
        shown_ = 0;
        endResetModel();
    });
}

int ShownRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int ShownRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !grid_ ? 0 : grid_->columnCount();
}

QVariant ShownRows::data(const QModelIndex &index, int role) const
{
    if (!grid_ || !index.isValid())
        return {};
    return grid_->index(index.row(), index.column()).data(role);
}

QVariant ShownRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    return grid_ ? grid_->headerData(section, orientation, role) : QVariant();
}

int ShownRows::gridRows() const
{
    return grid_ ? grid_->rowCount() : 0;
}

void ShownRows::showNewRows()
{
    const int rows = gridRows();
    if (rows <= shown_)
        return;
    beginInsertRows({}, shown_, rows - 1);
    shown_ = rows;
    endInsertRows();
}

void ShownRows::dropGoneRows(int first)
{
    // The grid has already shrunk here. With 100 of 120 rows shown, removing 30 leaves 90 and the
    // view loses rows 90 to 99; removing 10 leaves 110 and it loses none.
    const int rows = gridRows();
    if (rows < shown_) {
        beginRemoveRows({}, rows, shown_ - 1);
        shown_ = rows;
        endRemoveRows();
    }
    // Rows that moved up into the place of removed ones show other texts now.
    if (first < shown_)
        emit dataChanged(index(first, 0), index(shown_ - 1, columnCount() - 1), {Qt::DisplayRole});
}

void ShownRows::showChangedCells(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    // A row not shown yet is drawn with whatever its cells hold when it is.
    if (topLeft.row() >= shown_)
        return;
    // With 100 rows shown, a change to rows 90 to 110 is passed on as 90 to 99.
    const int lastRow = std::min(bottomRight.row(), shown_ - 1);
    emit dataChanged(index(topLeft.row(), topLeft.column()), index(lastRow, bottomRight.column()),
                     roles);
}
