#include "logging/loggridmodel.h"

#include "logging/lognavigator.h"

#include <algorithm>
#include <limits>

LogGridModel::LogGridModel(QObject *parent) : QAbstractTableModel(parent) {}

LogGridModel::~LogGridModel() = default;

void LogGridModel::setRows(qint64 rows)
{
    if (rows < 2 || rows == rows_)
        return;
    // Qt's model hears only of the rows within its reach.
    const int before = modelRows(rows_);
    const int after = modelRows(rows);
    if (after > before)
        beginInsertRows({}, before, after - 1);
    if (after < before)
        beginRemoveRows({}, after, before - 1);
    if (rows < rows_)
        forgetRowsFrom(rows);
    rows_ = rows;
    if (after > before)
        endInsertRows();
    if (after < before)
        endRemoveRows();
    emit rowsChanged();
}

QString LogGridModel::textMatrix(qint64 row, int column) const
{
    if (!isCell(row, column))
        return {};
    if (row == 0)
        return header_[column];
    if (const auto set = cells_.constFind(row); set != cells_.cend())
        return (*set)[column];
    return storedText(row, column);
}

void LogGridModel::setTextMatrix(qint64 row, int column, const QString &text)
{
    if (!isCell(row, column))
        return;
    if (row == 0) {
        header_[column] = text;
        emit headerDataChanged(Qt::Horizontal, column, column);
        return;
    }
    auto set = cells_.find(row);
    if (set == cells_.end()) {
        // The row's other cells keep what they showed, stored or blank.
        Cells cells;
        for (int c = 0; c < columns; ++c)
            cells[c] = storedText(row, c);
        set = cells_.insert(row, cells);
    }
    (*set)[column] = text;
    reportChangedCells(row, row, column, column);
}

void LogGridModel::clear()
{
    header_ = {};
    runs_.clear();
    cells_.clear();
    cache_.clear();
    extentRows_ = 0;
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (rows_ > 1)
        reportChangedCells(1, rows_ - 1, 0, columns - 1);
}

void LogGridModel::bind(const LogNavigator &navigator)
{
    if (!navigator.isOpen())
        return; // the grid keeps the shape it has
    beginResetModel();
    if (navigator_)
        disconnect(navigator_, nullptr, this, nullptr);
    navigator_ = &navigator;
    connect(navigator_, &LogNavigator::recordsCounted, this, &LogGridModel::takeCount);
    const QStringList names = navigator.fieldNames();
    for (int column = 0; column < columns; ++column)
        header_[column] = column < names.size() ? names[column] : QString();
    runs_.clear();
    cells_.clear();
    cache_.clear();
    const qint64 count = navigator.recordCount();
    extentRows_ = navigator.isContiguous() ? count : 0;
    if (count > 0) {
        runs_.push_back(navigator.isContiguous() ? Run{1, navigator.firstRowid(), count, false}
                                                 : Run{1, 0, count, true});
    }
    rows_ = count + 2;
    endResetModel();
}

void LogGridModel::appendStored(qint64 firstRowid, qint64 count)
{
    if (count <= 0)
        return;
    // The blank last row becomes the first of the new records. With no store to read them
    // from, the rows stay blank.
    const qint64 firstRow = rows_ - 1;
    if (navigator_) {
        Run *last = runs_.empty() ? nullptr : &runs_.back();
        if (last && !last->byPosition && firstRow == last->endRow() &&
            firstRowid == last->first + last->length)
            last->length += count;
        else
            runs_.push_back({firstRow, firstRowid, count, false});
    }
    cells_.removeIf([firstRow](const auto &set) { return set.key() >= firstRow; });
    // A cached page read those rows while they were blank. It takes the new records, read once
    // here, rather than reading all its rows again at the paint after each commit.
    for (Page &page : cache_) {
        const qint64 from = std::max(page.firstRow, firstRow);
        const qint64 end = std::min(page.firstRow + pageRows, firstRow + count);
        if (!navigator_ || from >= end)
            continue;
        std::vector<QStringList> records =
            navigator_->fetchFromRowid(firstRowid + (from - firstRow), int(end - from));
        const auto fetched = std::min<std::ptrdiff_t>(end - from, std::ssize(records));
        std::move(records.begin(), records.begin() + fetched,
                  page.records.begin() + (from - page.firstRow));
    }
    setRows(rows_ + count);
    reportChangedCells(firstRow, firstRow, 0, columns - 1);
}

int LogGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : modelRows(rows_);
}

int LogGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant LogGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return textMatrix(qint64(index.row()) + 1, index.column());
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns)
        return {};
    return header_[section];
}

int LogGridModel::modelRows(qint64 rows)
{
    return int(std::min<qint64>(rows - 1, std::numeric_limits<int>::max()));
}

void LogGridModel::reportChangedCells(qint64 firstRow, qint64 lastRow, int firstColumn,
                                      int lastColumn)
{
    const int lastModelRow = int(std::min<qint64>(lastRow, modelRows(rows_))) - 1;
    if (firstRow - 1 <= lastModelRow)
        emit dataChanged(index(int(firstRow - 1), firstColumn), index(lastModelRow, lastColumn),
                         {Qt::DisplayRole});
    emit cellsChanged(firstRow, lastRow, firstColumn, lastColumn);
}

void LogGridModel::takeCount()
{
    // After the log's reset the records of the open are gone, and so is their count.
    const qint64 count = navigator_->recordCount();
    if (extentRows_ == 0 || count == extentRows_) {
        extentRows_ = 0;
        return;
    }
    beginResetModel();
    const qint64 gone = extentRows_ - count;
    const qint64 extentEnd = 1 + extentRows_;
    // Records stored since the open and read by their rowids make a run of their own; they
    // and the rows after them move up into the place of the records that were never there.
    const Run front = runs_.front();
    if (front.length > extentRows_)
        runs_.insert(runs_.begin() + 1,
                     Run{extentEnd, front.first + extentRows_, front.length - extentRows_, false});
    for (auto run = runs_.begin() + 1; run != runs_.end(); ++run)
        run->firstRow -= gone;
    if (count > 0)
        runs_.front() = Run{1, 0, count, true};
    else
        runs_.erase(runs_.begin());
    QHash<qint64, Cells> kept;
    for (auto set = cells_.cbegin(); set != cells_.cend(); ++set) {
        if (set.key() <= count)
            kept.insert(set.key(), *set);
        else if (set.key() >= extentEnd)
            kept.insert(set.key() - gone, *set);
    }
    cells_ = std::move(kept);
    cache_.clear();
    rows_ -= gone;
    extentRows_ = 0;
    endResetModel();
}

bool LogGridModel::isCell(qint64 row, int column) const
{
    return row >= 0 && row < rows_ && column >= 0 && column < columns;
}

const LogGridModel::Run *LogGridModel::runAt(qint64 row) const
{
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), row,
                                        [](qint64 r, const Run &run) { return r < run.firstRow; });
    if (after == runs_.begin())
        return nullptr;
    const Run &run = *std::prev(after);
    return row < run.endRow() ? &run : nullptr;
}

QString LogGridModel::storedText(qint64 row, int column) const
{
    if (!runAt(row))
        return {};
    const Page &page = pageOf(row);
    const QStringList &texts = page.records[row - page.firstRow];
    return column < texts.size() ? texts[column] : QString();
}

qint64 LogGridModel::firstRowOfPage(qint64 row)
{
    return 1 + (row - 1) / pageRows * pageRows;
}

LogGridModel::Page *LogGridModel::cachedPage(qint64 row) const
{
    const qint64 firstRow = firstRowOfPage(row);
    const auto page = std::find_if(cache_.begin(), cache_.end(),
                                   [firstRow](const Page &p) { return p.firstRow == firstRow; });
    return page == cache_.end() ? nullptr : &*page;
}

const LogGridModel::Page &LogGridModel::pageOf(qint64 row) const
{
    Page *page = cachedPage(row);
    if (!page) {
        if (cache_.size() < cachedPages) {
            page = &cache_.emplace_back();
        } else {
            // The page shown longest ago makes room.
            page =
                &*std::min_element(cache_.begin(), cache_.end(), [](const Page &a, const Page &b) {
                    return a.lastUse < b.lastUse;
                });
        }
        page->firstRow = firstRowOfPage(row);
        fillPage(*page);
    }
    page->lastUse = ++useCount_;
    return *page;
}

void LogGridModel::fillPage(Page &page) const
{
    page.records.assign(pageRows, {});
    const qint64 endRow = page.firstRow + pageRows;
    const auto firstRun = std::partition_point(runs_.begin(), runs_.end(), [&page](const Run &run) {
        return run.endRow() <= page.firstRow;
    });
    for (auto run = firstRun; run != runs_.end() && run->firstRow < endRow; ++run) {
        const qint64 from = std::max(page.firstRow, run->firstRow);
        const int count = int(std::min(endRow, run->endRow()) - from);
        const qint64 first = run->first + (from - run->firstRow);
        std::vector<QStringList> records = run->byPosition
                                               ? navigator_->fetchFromPosition(first, count)
                                               : navigator_->fetchFromRowid(first, count);
        const int fetched = std::min(count, static_cast<int>(records.size()));
        std::move(records.begin(), records.begin() + fetched,
                  page.records.begin() + (from - page.firstRow));
    }
}

void LogGridModel::forgetRowsFrom(qint64 row)
{
    if (row <= extentRows_)
        extentRows_ = 0;
    while (!runs_.empty() && runs_.back().firstRow >= row)
        runs_.pop_back();
    if (!runs_.empty())
        runs_.back().length = std::min(runs_.back().length, row - runs_.back().firstRow);
    cells_.removeIf([row](const auto &set) { return set.key() >= row; });
    cache_.clear();
}
