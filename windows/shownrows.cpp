#include "windows/shownrows.h"

#include "logging/logrecords.h"

#include <algorithm>

ShownRows::ShownRows(LogRecords *records, QObject *parent)
    : QAbstractTableModel(parent), records_(records), known_(rowsOfRecords())
{
    pace_.setSingleShot(true);
    pace_.setInterval(paceMs);
    connect(&pace_, &QTimer::timeout, this, &ShownRows::takeNewRows);

    connect(records, &LogRecords::appended, this, &ShownRows::followRecords);
    connect(records, &LogRecords::refilled, this, &ShownRows::takeNewFill);
    connect(records, &LogRecords::recounted, this, &ShownRows::takeNewFill);
    connect(records, &LogRecords::headingsChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, LogRecords::fields - 1); });
    connect(records, &LogRecords::droppedFirst, this, &ShownRows::followDroppedFront);
    connect(records, &LogRecords::textsChanged, this, &ShownRows::showTexts);
    // Records that go before their view leave it empty rather than pointing nowhere.
    connect(records, &QObject::destroyed, this, &ShownRows::forgetRecords);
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
    return parent.isValid() || !records_ ? 0 : LogRecords::fields;
}

QVariant ShownRows::data(const QModelIndex &index, int role) const
{
    if (!records_ || !index.isValid() || role != Qt::DisplayRole)
        return {};
    // Below the last record is the blank row.
    return records_->shownText(top_ + index.row(), index.column());
}

QVariant ShownRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!records_ || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return records_->heading(section);
}

qint64 ShownRows::rowsOfRecords() const
{
    // Every record, and the blank row below them.
    return records_ ? records_->count() + 1 : 0;
}

void ShownRows::followRecords(qint64 first)
{
    // The first of them fills the blank row, which is drawn again at once, or once its texts
    // have come from the reader.
    if (first >= top_ && first < top_ + shown_ && records_->isRead(first)) {
        const QModelIndex row = index(int(first - top_), 0);
        emit dataChanged(row, row.siblingAtColumn(LogRecords::fields - 1), {Qt::DisplayRole});
    }
    if (!pace_.isActive())
        pace_.start();
}

void ShownRows::showTexts(qint64 first, qint64 count)
{
    const qint64 from = std::max(first, top_);
    const qint64 end = std::min(first + count, top_ + shown_);
    if (from < end)
        emit dataChanged(index(int(from - top_), 0),
                         index(int(end - 1 - top_), LogRecords::fields - 1), {Qt::DisplayRole});
}

void ShownRows::takeNewRows()
{
    if (rowsOfRecords() <= known_)
        return;
    known_ = rowsOfRecords();
    // New rows fill the window's free places below the last row; the window never moves.
    setWindow(top_, capacity_);
    emit knownRowsChanged();
}

void ShownRows::takeNewFill()
{
    // The window stays where it was, within the rows of the new fill.
    beginResetModel();
    pace_.stop();
    known_ = rowsOfRecords();
    top_ = std::clamp<qint64>(top_, 0, std::max<qint64>(0, known_ - 1));
    shown_ = int(std::min<qint64>(known_ - top_, capacity_));
    endResetModel();
    emit knownRowsChanged();
}

void ShownRows::followDroppedFront(qint64 count)
{
    // The rows shown stay where they are on screen while the start of the log moves on below
    // them; a window over records that went moves to the first record left.
    known_ = std::max<qint64>(1, known_ - count);
    if (top_ >= count) {
        top_ -= count;
    } else {
        top_ = 0;
        const int shown = int(std::min<qint64>(known_, capacity_));
        removeBack(shown_ - shown);
        insertBack(shown - shown_);
        if (shown_ > 0)
            emit dataChanged(index(0, 0), index(shown_ - 1, LogRecords::fields - 1),
                             {Qt::DisplayRole});
    }
    emit knownRowsChanged();
}

void ShownRows::forgetRecords()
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
