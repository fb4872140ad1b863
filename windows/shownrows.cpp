#include "windows/shownrows.h"

#include "logging/loggridmodel.h"

#include <algorithm>

ShownRows::ShownRows(LogGridModel *grid, QObject *parent)
    : QAbstractTableModel(parent), grid_(grid), known_(gridRows())
{
    pace_.setSingleShot(true);
    pace_.setInterval(paceMs);
    connect(&pace_, &QTimer::timeout, this, &ShownRows::takeNewRows);

    connect(grid, &LogGridModel::rowsChanged, this, &ShownRows::followRows);
    connect(grid, &LogGridModel::cellsChanged, this, &ShownRows::showChangedCells);
    connect(grid, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    connect(grid, &QAbstractItemModel::modelAboutToBeReset, this, &ShownRows::beginResetModel);
    connect(grid, &QAbstractItemModel::modelReset, this, &ShownRows::takeNewFill);
    // A grid that goes before its view leaves the view empty rather than pointing nowhere.
    connect(grid, &QObject::destroyed, this, &ShownRows::forgetGrid);
}

void ShownRows::setWindow(qint64 top, int rows)
{
    capacity_ = std::max(0, rows);
    top = std::clamp<qint64>(top, 0, std::max<qint64>(0, known_ - 1));
    const qint64 end = std::min(known_, top + capacity_);
    // Rows that stay in the window stay where they are for the view, selection and all; the
    // rest leave at one end and come in at the other. Either way what moves is at most a
    // window of rows.
    const qint64 keptFirst = std::max(top, top_);
    const qint64 keptEnd = std::min(end, top_ + shown_);
    if (keptFirst >= keptEnd) {
        removeBack(shown_);
        top_ = top;
        insertBack(int(end - top));
        return;
    }
    removeFront(int(keptFirst - top_));
    removeBack(int(top_ + shown_ - keptEnd));
    insertFront(int(top_ - top));
    insertBack(int(end - (top_ + shown_)));
}

int ShownRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int ShownRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !grid_ ? 0 : LogGridModel::columns;
}

QVariant ShownRows::data(const QModelIndex &index, int role) const
{
    if (!grid_ || !index.isValid() || role != Qt::DisplayRole)
        return {};
    return grid_->textMatrix(top_ + index.row() + 1, index.column());
}

QVariant ShownRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    return grid_ ? grid_->headerData(section, orientation, role) : QVariant();
}

qint64 ShownRows::gridRows() const
{
    return grid_ ? grid_->rows() - 1 : 0;
}

void ShownRows::followRows()
{
    if (gridRows() < known_)
        dropGoneRows();
    else if (gridRows() > known_ && !pace_.isActive())
        pace_.start();
}

void ShownRows::takeNewRows()
{
    if (gridRows() <= known_)
        return;
    known_ = gridRows();
    // New rows fill the window's free places below the last row; the window never moves.
    setWindow(top_, capacity_);
    emit knownRowsChanged();
}

void ShownRows::dropGoneRows()
{
    // The grid drops rows at its end only: the rows that stay show what they showed.
    known_ = gridRows();
    if (top_ + shown_ > known_)
        removeBack(int(top_ + shown_ - std::max(top_, known_)));
    if (top_ >= known_)
        setWindow(known_ - 1, capacity_);
    emit knownRowsChanged();
}

void ShownRows::showChangedCells(qint64 firstRow, qint64 lastRow, int firstColumn, int lastColumn)
{
    // A row out of the window is drawn with whatever its cells hold when it comes in.
    const qint64 first = std::max(firstRow - 1, top_);
    const qint64 last = std::min(lastRow - 1, top_ + shown_ - 1);
    if (first > last)
        return;
    emit dataChanged(index(int(first - top_), firstColumn), index(int(last - top_), lastColumn),
                     {Qt::DisplayRole});
}

void ShownRows::takeNewFill()
{
    // The window stays where it was, within the rows of the new fill.
    pace_.stop();
    known_ = gridRows();
    top_ = std::clamp<qint64>(top_, 0, std::max<qint64>(0, known_ - 1));
    shown_ = int(std::min<qint64>(known_ - top_, capacity_));
    endResetModel();
    emit knownRowsChanged();
}

void ShownRows::forgetGrid()
{
    beginResetModel();
    pace_.stop();
    known_ = top_ = shown_ = 0;
    endResetModel();
    emit knownRowsChanged();
}

void ShownRows::removeFront(int rows)
{
    if (rows <= 0)
        return;
    beginRemoveRows({}, 0, rows - 1);
    top_ += rows;
    shown_ -= rows;
    endRemoveRows();
}

void ShownRows::removeBack(int rows)
{
    if (rows <= 0)
        return;
    beginRemoveRows({}, shown_ - rows, shown_ - 1);
    shown_ -= rows;
    endRemoveRows();
}

void ShownRows::insertFront(int rows)
{
    if (rows <= 0)
        return;
    beginInsertRows({}, 0, rows - 1);
    top_ -= rows;
    shown_ += rows;
    endInsertRows();
}

void ShownRows::insertBack(int rows)
{
    if (rows <= 0)
        return;
    beginInsertRows({}, shown_, shown_ + rows - 1);
    shown_ += rows;
    endInsertRows();
}
