#include "logging/loggridmodel.h"

#include "logging/lognavigator.h"

#include <algorithm>

LogGridModel::LogGridModel(QObject *parent) : QAbstractTableModel(parent) {}

LogGridModel::~LogGridModel() = default;

void LogGridModel::setRows(int rows)
{
    if (rows < 2 || rows == rows_)
        return;
    // Model rows are grid rows less one: grid row 0 is the header.
    if (rows > rows_) {
        beginInsertRows({}, rows_ - 1, rows - 2);
        rows_ = rows;
        endInsertRows();
        return;
    }
    beginRemoveRows({}, rows - 1, rows_ - 2);
    rows_ = rows;
    forgetRowsFrom(rows);
    endRemoveRows();
}

QString LogGridModel::textMatrix(int row, int column) const
{
    if (!isCell(row, column))
        return {};
    if (row == 0)
        return header_[column];
    if (const auto set = cells_.constFind(row); set != cells_.cend())
        return (*set)[column];
    return storedText(row, column);
}

void LogGridModel::setTextMatrix(int row, int column, const QString &text)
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
    const QModelIndex changed = index(row - 1, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void LogGridModel::clear()
{
    header_ = {};
    runs_.clear();
    cells_.clear();
    cache_.clear();
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (rows_ > 1)
        emit dataChanged(index(0, 0), index(rows_ - 2, columns - 1), {Qt::DisplayRole});
}

void LogGridModel::bind(const LogNavigator &navigator)
{
    if (!navigator.isOpen())
        return; // the grid keeps the shape it has
    beginResetModel();
    navigator_ = &navigator;
    const QStringList names = navigator.fieldNames();
    for (int column = 0; column < columns; ++column)
        header_[column] = column < names.size() ? names[column] : QString();
    runs_.clear();
    cells_.clear();
    cache_.clear();
    const int count = static_cast<int>(navigator.recordCount());
    if (count > 0) {
        runs_.push_back(navigator.isContiguous() ? Run{1, navigator.firstRowid(), count, false}
                                                 : Run{1, 0, count, true});
    }
    rows_ = count + 2;
    endResetModel();
}

void LogGridModel::markStored(int row, qint64 rowid)
{
    // With no store to read it from, or before the end of what is stored already, the row
    // keeps the texts it was given.
    if (!navigator_ || row < 1 || row >= rows_ || (!runs_.empty() && row < runs_.back().endRow()))
        return;
    const Cells written = cells_.take(row);
    Run *last = runs_.empty() ? nullptr : &runs_.back();
    if (last && !last->byPosition && row == last->endRow() && rowid == last->first + last->length)
        ++last->length;
    else
        runs_.push_back({row, rowid, 1, false});

    // The texts just written are the ones the store gives back for the record, so they go into
    // the cached page as they are: reading the record back would cost more than saving it.
    if (Page *page = cachedPage(row))
        page->records[row - page->firstRow] = QStringList(written.begin(), written.end());
}

int LogGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_ - 1;
}

int LogGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant LogGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return textMatrix(index.row() + 1, index.column());
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns)
        return {};
    return header_[section];
}

bool LogGridModel::isCell(int row, int column) const
{
    return row >= 0 && row < rows_ && column >= 0 && column < columns;
}

const LogGridModel::Run *LogGridModel::runAt(int row) const
{
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), row,
                                        [](int r, const Run &run) { return r < run.firstRow; });
    if (after == runs_.begin())
        return nullptr;
    const Run &run = *std::prev(after);
    return row < run.endRow() ? &run : nullptr;
}

QString LogGridModel::storedText(int row, int column) const
{
    if (!runAt(row))
        return {};
    const Page &page = pageOf(row);
    const QStringList &texts = page.records[row - page.firstRow];
    return column < texts.size() ? texts[column] : QString();
}

int LogGridModel::firstRowOfPage(int row)
{
    return 1 + (row - 1) / pageRows * pageRows;
}

LogGridModel::Page *LogGridModel::cachedPage(int row) const
{
    const int firstRow = firstRowOfPage(row);
    const auto page = std::find_if(cache_.begin(), cache_.end(),
                                   [firstRow](const Page &p) { return p.firstRow == firstRow; });
    return page == cache_.end() ? nullptr : &*page;
}

const LogGridModel::Page &LogGridModel::pageOf(int row) const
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
    const int endRow = page.firstRow + pageRows;
    const auto firstRun = std::partition_point(runs_.begin(), runs_.end(), [&page](const Run &run) {
        return run.endRow() <= page.firstRow;
    });
    for (auto run = firstRun; run != runs_.end() && run->firstRow < endRow; ++run) {
        const int from = std::max(page.firstRow, run->firstRow);
        const int count = std::min(endRow, run->endRow()) - from;
        const qint64 first = run->first + (from - run->firstRow);
        std::vector<QStringList> records = run->byPosition
                                               ? navigator_->fetchFromPosition(first, count)
                                               : navigator_->fetchFromRowid(first, count);
        const int fetched = std::min(count, static_cast<int>(records.size()));
        std::move(records.begin(), records.begin() + fetched,
                  page.records.begin() + (from - page.firstRow));
    }
}

void LogGridModel::forgetRowsFrom(int row)
{
    while (!runs_.empty() && runs_.back().firstRow >= row)
        runs_.pop_back();
    if (!runs_.empty())
        runs_.back().length = std::min(runs_.back().length, row - runs_.back().firstRow);
    cells_.removeIf([row](const auto &set) { return set.key() >= row; });
    cache_.clear();
}
