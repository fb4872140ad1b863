#include "trend/columnpath.h"

#include <algorithm>

namespace {
struct Column {
    double x;
    double min;
    double max;
};

QList<Column> columnsOf(const QList<QPointF> &points)
{
    QList<Column> columns;
    for (const QPointF &point : points) {
        if (!columns.isEmpty() && columns.back().x == point.x()) {
            columns.back().min = std::min(columns.back().min, point.y());
            columns.back().max = std::max(columns.back().max, point.y());
        } else {
            columns.append({point.x(), point.y(), point.y()});
        }
    }
    return columns;
}

// Where the line passes from one column to the next: on a value both reach where there is one,
// else at the end of `from` nearer to `to`.
double leaving(const Column &from, const Column &to)
{
    const double low = std::max(from.min, to.min);
    const double high = std::min(from.max, to.max);
    if (low <= high)
        return (low + high) / 2;
    return to.min > from.max ? from.max : from.min;
}
} // namespace

QList<QPointF> joinedInColumns(const QList<QPointF> &points)
{
    const QList<Column> columns = columnsOf(points);
    QList<QPointF> path;
    const auto add = [&path](double x, double y) {
        if (path.isEmpty() || path.back() != QPointF(x, y))
            path.append({x, y});
    };
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column &column = columns[i];
        const double in = i > 0 ? leaving(column, columns[i - 1]) : column.min;
        const double out = i + 1 < columns.size() ? leaving(column, columns[i + 1]) : column.max;
        // Through both ends, in the order of the shorter way: every stroke stays upright
        // inside the column's span.
        const bool lowFirst =
            (in - column.min) + (column.max - out) <= (column.max - in) + (out - column.min);
        add(column.x, in);
        add(column.x, lowFirst ? column.min : column.max);
        add(column.x, lowFirst ? column.max : column.min);
        add(column.x, out);
    }
    return path;
}
