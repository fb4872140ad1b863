#pragma once

#include "trend/clockturns.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"

#include <QHash>
#include <QList>

// The plot's pixel columns as columns of time: column k holds the records whose time falls in
// [k * columnMsecs(), (k + 1) * columnMsecs()), a grid counted from the epoch, so that a pan
// leaves each column's records where they were. The width of a column is the range's over the
// plot's width; while a growing log is followed it is kept as long as the range's width stays
// within half a column of it, so that each poll reads only the columns that new records reach.
// Columns that the log has passed are kept until the width changes or the log is replaced.
// Where the clock was set back, a column holds the records of its time from each pass.
class TimeColumns
{
public:
    TimeColumns(TrendSource &source, TrendReducer &reducer);

    // The columns over from..to (milliseconds since the epoch) at `width` columns, in order,
    // those without records left out; empty, with the reducer's error() set, when the log
    // cannot be read. `following`: the range has moved on with a growing log.
    QList<TrendColumn> reduce(double from, double to, int width, bool following = false);
    double columnMsecs() const { return columnMsecs_; }
    // The middle of the column that holds the time `msecs`.
    double middleOf(double msecs) const;
    void forget();

private:
    TrendSource &source_;
    TrendReducer &reducer_;
    ClockTurns turns_;
    double columnMsecs_ = 0;
    // By column, those the log's last record has passed; a column without records has none.
    QHash<qint64, TrendColumn> kept_;
};
