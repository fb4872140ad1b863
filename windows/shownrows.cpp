#include "windows/shownrows.h"

#include <algorithm>

ShownRows::ShownRows(QAbstractItemModel *grid, QObject *parent)
    : QAbstractTableModel(parent), grid_(grid), known_(gridRows())
{
    pace_.setSingleShot(true);
    pace_.setInterval(paceMs);
    connect(&pace_, &QTimer::timeout, this, &ShownRows::takeNewRows);

    connect(grid, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!pace_.isActive())
            pace_.start();
    });
    connect(grid, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { dropGoneRows(first); });
    connect(grid, &QAbstractItemModel::dataChanged, this, &ShownRows::showChangedCells);
    connect(grid, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    connect(grid, &QAbstractItemModel::modelAboutToBeReset, this, &ShownRows::beginResetModel);
    connect(grid, &QAbstractItemModel::modelReset, this, &ShownRows::takeNewFill);
    // A grid that goes before its view leaves the view empty rather than pointing nowhere.
    connect(grid, &QObject::destroyed, this, &ShownRows::forgetGrid);
}

void ShownRows::setWindow(int top, int rows)
{
    capacity_ = std::max(0, rows);
    top = std::clamp(top, 0, std::max(0, known_ - 1));
    const int end = std::min(known_, top + capacity_);
    // Rows that stay in the window stay where they are for the view, selection and all; the
    // rest leave at one end and come in at the other.
    const int keptFirst = std::max(top, top_);
    const int keptEnd = std::min(end, top_ + shown_);
    if (keptFirst >= keptEnd) {
        removeBack(shown_);
        top_ = top;
        insertBack(end - top);
        return;
    }
    removeFront(keptFirst - top_);
    removeBack(top_ + shown_ - keptEnd);
    insertFront(top_ - top);
    insertBack(end - (top_ + shown_));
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
    return grid_->index(top_ + index.row(), index.column()).data(role);
}

QVariant ShownRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    return grid_ ? grid_->headerData(section, orientation, role) : QVariant();
}

int ShownRows::gridRows() const
{
    return grid_ ? grid_->rowCount() : 0;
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

void ShownRows::dropGoneRows(int first)
{
    const int rows = gridRows();
    if (rows < known_) {
        known_ = rows;
        if (top_ + shown_ > known_)
            removeBack(top_ + shown_ - std::max(top_, known_));
        if (top_ >= known_)
            setWindow(known_ - 1, capacity_);
    }
    // Rows that moved up into the place of removed ones show other texts now.
    if (first < top_ + shown_) {
        const int from = std::max(first, top_) - top_;
        if (from < shown_)
            emit dataChanged(index(from, 0), index(shown_ - 1, columnCount() - 1),
                             {Qt::DisplayRole});
    }
    emit knownRowsChanged();
}

void ShownRows::showChangedCells(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    // A row out of the window is drawn with whatever its cells hold when it comes in.
    const int first = std::max(topLeft.row(), top_);
    const int last = std::min(bottomRight.row(), top_ + shown_ - 1);
    if (first > last)
        return;
    emit dataChanged(index(first - top_, topLeft.column()),
                     index(last - top_, bottomRight.column()), roles);
}

void ShownRows::takeNewFill()
{
    pace_.stop();
    known_ = gridRows();
    top_ = 0;
    shown_ = std::min(known_, capacity_);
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
